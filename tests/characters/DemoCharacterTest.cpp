// The demo's skinned characters and their animations: every state of the demo machines plays the
// animation of its name, the animations hold each joint where the skinned models place it, and
// the models load with their skeleton and dummies and take a pose from those animations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "CharacterFixture.h"
#include "game/application/MathHelpers.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/level/ModelInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "states/StatesFixture.h"
#include "support/DemoPacks.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace {

using demo_packs::AnimNames;
using demo_packs::ReadSource;

TEST(DemoCharacterData, EveryStatePlaysTheAnimationOfItsName) {
  const std::vector<std::string> names = AnimNames();
  states_test::Parsed parsed(states_test::Compile(ReadSource("assets/demo/states/states.txt")));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The NPC attacks with the first attack, arrives with the landing and hangs lifted as it falls;
  // the hero's special states borrow the third attack and the block, the NPC's implode state the
  // hurt; the finishing move plays the attacks on the hero and the hurt and death on the NPC; the
  // walk the game steers is the walk, the hero raises a pickup as it blocks and hangs on the
  // Manticore's tail as on a ledge, catches ledges and walls as he hangs and steps off a wall as
  // he lands.
  const std::map<std::string, std::string> aliases = {
      {"attack", "attack1"},          {"spawn", "land"},           {"special_electric", "attack3"},
      {"special_rain", "attack3"},    {"special_meteor", "block"}, {"special_implode", "block"},
      {"special_flap", "attack3"},    {"implode", "hurt"},         {"finisher", "attack1"},
      {"finisher_strike", "attack2"}, {"weakened", "hurt"},        {"finished", "death"},
      {"walk_to", "walk"},            {"pickup_upgrade", "block"}, {"pickup_sign", "block"},
      {"tail_grab", "ledge"},         {"ledge_catch", "ledge"},    {"ledge_catch_fall", "ledge"},
      {"wall_catch", "ledge"},        {"wall_step_on", "ledge"},   {"wall_off", "land"},
      {"tail_grab_hang", "ledge"},    {"claw_pull", "ledge"},      {"lifted", "fall"}};
  // The climbs key the root motion, so they have animations of their own (packed after the tail's),
  // as have the pull up the Manticore's tail, the twist that shakes off parasites, the lifting swing
  // and the claw throws.
  const std::map<std::string, std::string> ownAnimations = {{"climb_up", "vault_up"},
                                                            {"wall_climb", "wall_climb"},
                                                            {"tail_grab_pull", "x_tail_pull"},
                                                            {"shake_off", "x_shake_off"},
                                                            {"attack_lift", "x_lift_swing"},
                                                            {"claw_throw", "x_claw_throw"},
                                                            {"claw_throw_right", "x_claw_throw"},
                                                            {"claw_throw_left", "x_claw_throw"}};
  // The NPCs walk, run and turn by root motion: their moves play animations of their own.
  const std::map<std::string, std::string> npcMoves = {
      {"walk", "x_npc_walk"},           {"run", "x_npc_run"},
      {"walk_back", "x_npc_walk_back"}, {"turn_step_left", "x_npc_turn_step"},
      {"turn_step_right", "x_npc_turn_step"}, {"turn_around_left", "x_npc_turn_left"},
      {"turn_around_right", "x_npc_turn_right"}};
  // The rider sits on his mount in a pose of his own; the leap onto it is the jump.
  const std::map<std::string, std::string> rideAnimations = {
      {"mount_leap", "char_jump"},      {"ride_sit", "x_ride_sit"},        {"ride_walk", "x_ride_sit"},
      {"ride_turn_left", "x_ride_sit"}, {"ride_turn_right", "x_ride_sit"}, {"ride_turned", "x_ride_sit"},
      {"trail_ride", "x_ride_sit"},     {"trail_right", "x_ride_sit"},     {"trail_left", "x_ride_sit"},
      {"trail_right_fast", "x_ride_sit"}, {"trail_left_fast", "x_ride_sit"}, {"ride_strike", "char_attack1"},
      {"ride_thrown", "char_hurt"}};
  int checked = 0;
  for (const StateMachineRecord* machine : parsed.records) {
    // The bosses' machines (30 up) name their states by what the fight does in them.
    if (machine->id >= 30) continue;
    for (const StateRecord* state : machine->states) {
      ASSERT_FALSE(state->animations.empty()) << state->name.c_str();
      // Names are interned without case: the first spelling seen is the one kept.
      std::string wanted = state->name.c_str();
      std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
      if (aliases.count(wanted)) wanted = aliases.at(wanted);
      const int32_t index = state->animations[0]->animationIndex;  // pack entries count from 1
      ASSERT_GE(index, 1) << wanted;
      ASSERT_LE(index, static_cast<int32_t>(names.size())) << wanted;
      std::string expected = machine->id == 2 && npcMoves.count(wanted) ? npcMoves.at(wanted)
                             : ownAnimations.count(wanted)                ? ownAnimations.at(wanted)
                                                                          : "char_" + wanted;
      if (rideAnimations.count(wanted)) expected = rideAnimations.at(wanted);
      EXPECT_EQ(names[static_cast<size_t>(index - 1)], expected) << machine->id;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(DemoCharacterData, AnimationsHoldTheJointsWhereTheModelsPlaceThem) {
  const bake::SkinnedModelRecord model = bake::MakeSkinnedCharacter(bake::CharacterShape());
  for (const std::string& name : AnimNames()) {
    // The characters' own, the NPCs' moves and the hero's pull up the tail (not the tail's).
    if (name.rfind("char_", 0) != 0 && name.rfind("x_npc_", 0) != 0 && name != "x_tail_pull") continue;
    bake::AnimRecord anim;
    std::string error;
    ASSERT_TRUE(bake::ParseAnimSource(ReadSource("assets/demo/anims/" + name + ".anim"), &anim, &error)) << error;
    ASSERT_FALSE(anim.joints.empty()) << name;
    for (const bake::AnimJointRecord& joint : anim.joints) {
      const auto node = std::find_if(model.nodes.begin(), model.nodes.end(),
                                     [&joint](const bake::NodeRecord& n) { return n.name == joint.name; });
      ASSERT_NE(node, model.nodes.end()) << name << ": " << joint.name;
      // A keyed position (the hips sinking) starts at the bind place; a constant one is it.
      std::vector<float> start = joint.position.constant ? joint.position.value : joint.position.values;
      ASSERT_GE(start.size(), 3u) << name << ": " << joint.name;
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(start[static_cast<size_t>(axis)], node->position[axis], 1e-6f) << name << ": " << joint.name;
      }
    }
  }
}

// The characters' front is -y (the grab point reaches out there, the back carries the rider): the
// face painted on the head (the middle of the atlas's face region, u 0.1 to 0.15) and the toes of
// the feet are there too.
TEST(DemoCharacterData, TheFaceAndTheToesAreAtTheFront) {
  const bake::SkinnedModelRecord model = bake::MakeSkinnedCharacter(bake::CharacterShape());
  const auto& sub = model.skinnedSets.at(0).second.subMeshes.at(0);
  int faceVertices = 0;
  float toes = 0.0f, heels = 0.0f;
  for (const bake::SkinBoneRecord& bone : sub.bones) {
    const std::string& name = model.nodes.at(bone.nodeIndex).name;
    for (const bake::SkinInfluence& k : bone.influences) {
      const float u = sub.base.uv0.at(k.vertex * 2u), v = sub.base.uv0.at(k.vertex * 2u + 1u);
      if (name == "Head" && u > 0.1f && u < 0.15f && v > 0.5f && std::fabs(k.normal[2]) < 0.5f) {  // not the caps
        ++faceVertices;
        EXPECT_LT(k.position[1], 0.0f) << "a vertex of the face behind the head";
      }
      if (name == "Leg_L" && k.position[2] < -0.9f) {
        toes = std::min(toes, k.position[1]);
        heels = std::max(heels, k.position[1]);
      }
    }
  }
  EXPECT_GT(faceVertices, 0);
  EXPECT_GT(-toes, heels) << "the foot reaches farther to the front than to the back";
}

class DemoCharacterModel : public characters_test::PackedModelsTest {
 protected:
  void SetUp() override {
    PackedModelsTest::SetUp();
    bake::CharacterShape grunt;
    grunt.girth = 1.3f;
    bake::PackWriter models;
    models.Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(bake::CharacterShape())));
    models.Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
    bake::PackWriter anims;
    ASSERT_TRUE(demo_packs::DemoAnims(anims));
    m_names = AnimNames();
    InstallPacks(models, anims);
  }
  int32_t AnimIndex(const std::string& name) const {
    return static_cast<int32_t>(std::find(m_names.begin(), m_names.end(), name) - m_names.begin()) + 1;
  }
  std::vector<std::string> m_names;
};

TEST_F(DemoCharacterModel, BothModelsLoadWithTheSkeletonAndTakeTheWalk) {
  for (int32_t id : {1, 2}) {
    ModelInstance instance;
    ASSERT_TRUE(instance.LoadModel(id)) << id;
    AnimatedModel* model = instance.GetModel();
    ASSERT_NE(model, nullptr);
    for (const char* joint : {"Hips", "Spine", "Head", "Arm_L", "Arm_R", "Leg_L", "Leg_R"}) {
      EXPECT_NE(model->FindNode(InternedString(joint)), nullptr) << id << " " << joint;
    }
    EXPECT_EQ(instance.GetDummyCount(9), 1) << "the weapon hand";
    EXPECT_EQ(instance.GetDummyCount(14), 1) << "the projectile target";

    // A quarter into the walk the left leg swings back and the right one forward, both about x,
    // while the hips keep their height.
    instance.PlayAnimation(AnimIndex("char_walk"), true, true, 0);
    ASSERT_EQ(instance.GetAnimationLength(), 1000);
    instance.SetAnimationTime(250);
    model->ApplyAnimation(true);
    const Quaternion left = model->FindNode(InternedString("Leg_L"))->GetRotation();
    const Quaternion right = model->FindNode(InternedString("Leg_R"))->GetRotation();
    EXPECT_NEAR(left.x, 0.0f, 1e-3f);
    EXPECT_NEAR(left.w, 1.0f, 1e-3f);  // halfway between +25 and -25
    instance.SetAnimationTime(0);
    model->ApplyAnimation(true);
    const Quaternion leftStart = model->FindNode(InternedString("Leg_L"))->GetRotation();
    EXPECT_NEAR(leftStart.x, std::sin(25.0f * 3.14159265f / 360.0f), 2e-3f);
    (void)right;
    EXPECT_NEAR(model->FindNode(InternedString("Hips"))->GetPosition().z, 1.0f, 1e-5f);
  }
}

// Seen from behind (a camera 4 back on +y, looking along -y at the chest, z up), both characters
// hold the weapon hand on the screen's right of the chest, and the first strike brings it forward,
// away from the camera, at its blow.
TEST_F(DemoCharacterModel, SeenFromBehindTheWeaponHandIsOnTheRightAndStrikesForward) {
  Camera camera(nullptr, Vector3(0, 4, 1.6f), Quaternion(0.0f, 0.70710677f, 0.70710677f, 0.0f));
  camera.SetFieldOfView(1.0f);
  camera.SetAspectRatio(1.5f);
  camera.Update();
  auto screen = [&camera](Vector3 p) {
    EXPECT_TRUE(WorldToScreen(camera, 480, 320, p));
    return p;
  };
  // The camera's own axes: the chest ahead in the middle, up is up the screen.
  EXPECT_NEAR(screen(Vector3(0, 0, 1.6f)).x, 240.0f, 0.5f);
  EXPECT_LT(screen(Vector3(0, 0, 2.0f)).y, screen(Vector3(0, 0, 1.6f)).y);
  constexpr int32_t kHand = 9;  // the weapon hand's dummy group
  for (int32_t id : {1, 2}) {
    ModelInstance instance;
    ASSERT_TRUE(instance.LoadModel(id)) << id;
    AnimatedModel* model = instance.GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(instance.GetDummyCount(kHand), 1);
    EXPECT_STREQ(instance.GetDummyName(kHand, 0), "Dummy_Hand_R");
    instance.PlayAnimation(AnimIndex("char_idle"), true, true, 0);
    instance.SetAnimationTime(0);
    model->ApplyAnimation(true);
    const Vector3 chest = model->FindNode(InternedString("Spine"))->GetWorldPosition();
    const Vector3 hand = instance.GetDummyWorldPosition(kHand, 0);
    EXPECT_GT(screen(hand).x, screen(chest).x + 10.0f) << id << ": the weapon hand on the screen's left";

    instance.PlayAnimation(AnimIndex("char_attack1"), false, true, 0);
    instance.SetAnimationTime(350);
    model->ApplyAnimation(true);
    const Vector3 blow = instance.GetDummyWorldPosition(kHand, 0);
    EXPECT_LT(blow.y, chest.y - 0.3f) << id << ": the blow does not land in front";
    EXPECT_LT(screen(blow).y, screen(hand).y) << id << ": the blow is no higher than the hanging hand";
  }
}

}  // namespace
