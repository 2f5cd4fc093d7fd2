// The demo's first level with the hero's special attacks: the factory reads the records into the
// table by type, the hero owns them, a held control starts the electric chain through the hero's
// state machine and the level update runs it: the chain grows at the state's CUSTOM_ events,
// every strike pays, and mana refills after the restore delay once the set holds the mana element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/PackArchive.h"
#include "core/Random.h"
#include "core/Platform.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ProjectilePool.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/ModelInstance.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/characters/SpecialAttack.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/characters/SpecialAttackShared.h"
#include "game/application/LevelLists.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "states/StatesFixture.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace specials_test {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SpecialsInDemoLevel : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    SetPrintSink([](const char*, bool) {});
    bake::ModelSource source;
    std::string error;
    ASSERT_TRUE(bake::ParseModelSource(ReadSource("assets/demo/models/models.txt"), &source, &error)) << error;
    bake::PackWriter models;
    for (const auto& model : source.models) models.Add(model.first, bake::BuildModel(model.second));
    bake::CharacterShape hero, grunt;
    models.Add("arm_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
    models.Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(hero)));
    models.Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    // The animations in name order, as the baker packs them.
    std::vector<std::string> names = {"arm_wave"};
    for (const char* n : {"attack1", "attack2", "attack3", "block", "death", "fall", "hurt", "idle", "jump", "land",
                          "ledge", "run", "walk"}) {
      names.push_back(std::string("char_") + n);
    }
    bake::PackWriter anims;
    for (const std::string& name : names) {
      bake::AnimRecord anim;
      ASSERT_TRUE(bake::ParseAnimSource(ReadSource("assets/demo/anims/" + name + ".anim"), &anim, &error)) << error;
      anims.Add(name, bake::BuildAnimation(anim));
    }
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    std::ofstream states(m_bundle + "/states_game", std::ios::binary);
    states << states_test::Compile(ReadSource("assets/demo/states/states.txt"));
    states.close();
    TextureLibrary::SetNoLoad(true);
    WriteLevels({{1, ReadSource("assets/demo/levels/level1.txt")}});
  }
  void TearDown() override {
    GameplayTest::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  std::vector<Npc*> LiveNpcs() {
    std::vector<Npc*> live;
    NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
    for (int32_t i = 0; spawns && i < NPCSpawnMgr::kNpcCount; ++i) {
      if (spawns->GetNpcPool().IsUsed(i)) live.push_back(spawns->GetNpcPool().Item(i));
    }
    return live;
  }
  // What the hero's controls do with a held control: queue the input and process it.
  void Press(int32_t event, int32_t slot) {
    g_hero->GetStateMachine()->PostInputMarker(event, slot, 0);
    g_hero->GetStateMachine()->ProcessInputMarkers(false);
  }
  // Level 1 playing, with the arena's first two grunts out round the hero; empty on a failure.
  std::vector<Npc*> PlayWithGrunts() {
    GameplayState* state = LoadAndPlay(1);
    // The opening cinematic would hold the hero while the grunts come.
    EXPECT_TRUE(SkipTheOpening());
    if (state->GetSubState() != GameplayState::kSubPlaying || !g_hero) return {};
    // The sparker placed near the hero would join the chains and fans: out of the way.
    if (auto* sparker = dynamic_cast<Npc*>(GetLevelObjectById(362))) sparker->Die(0);
    for (int i = 0; i < 20; ++i) Step();  // 400 ms between instances, passing twice as fast
    std::vector<Npc*> grunts = LiveNpcs();
    return grunts.size() == 2 ? grunts : std::vector<Npc*>();
  }
  // A point by the hero: ahead along its facing and aside to its left.
  Vector3 ByHero(float ahead, float aside) {
    Vector3 at;
    g_hero->GetCharacterPosition(at);
    Quaternion rotation;
    g_hero->GetRotation(rotation);
    const Vector3 forward = ai_geometry::Forward(rotation);
    return at + forward * ahead + Vector3(-forward.y, forward.x, 0.0f) * aside;
  }
  int32_t HeroLabel() { return g_hero->GetStateMachine()->GetState(-1)->GetStateLabel(); }

  PackArchive m_models;
  PackArchive m_anims;
};

TEST_F(SpecialsInDemoLevel, TheHeldSwipeRunsTheElectricChainThroughTheLevelUpdate) {
  std::vector<Npc*> grunts = PlayWithGrunts();
  ASSERT_EQ(grunts.size(), 2u);
  ObjectTable<SpecialAttack>* table = SpecialAttack::Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Ids(), (std::vector<int32_t>{10, 8, 7, 0, 3}));
  for (SpecialAttack* attack : table->Items()) EXPECT_EQ(attack->GetOwner(), static_cast<Character*>(g_hero));
  auto* electric = dynamic_cast<ElectricAttack*>(SpecialAttack::Find(10));
  ASSERT_NE(electric, nullptr);
  EXPECT_NE(electric->m_impact, nullptr);
  Random::Seed(7);
  // Where they landed is random: put them within the chain's reach, the first one nearer.
  grunts[0]->SetSpawnPosition(ByHero(2.0f, 1.0f));
  grunts[1]->SetSpawnPosition(ByHero(3.0f, -2.5f));
  Step();
  const float before = grunts[0]->m_health;
  grunts[1]->m_health = 7.0f;  // two strikes leave it without health, but alive
  const float mana = g_hero->m_mana;
  ASSERT_GT(mana, 30.0f);

  ASSERT_EQ(HeroLabel(), 1);
  Press(1, 1);  // the swipe area held
  ASSERT_EQ(HeroLabel(), 20);
  EXPECT_TRUE(electric->IsActive());
  Step();
  ASSERT_EQ(HeroLabel(), 20);
  EXPECT_TRUE(electric->IsActive());
  // CUSTOM_ events at 210, 450 and 690 ms: a grunt joins at the first two, all are struck at each.
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(electric->m_count, 1);
  for (int i = 0; i < 7; ++i) Step();
  EXPECT_EQ(electric->m_count, 2);
  for (int i = 0; i < 7; ++i) Step();
  EXPECT_EQ(electric->m_count, 2);
  EXPECT_FLOAT_EQ(g_hero->m_mana, mana - 30.0f);  // a fixed 10 per strike
  EXPECT_FLOAT_EQ(before - grunts[0]->m_health, 3 * 6.0f);  // struck at each of the three events
  EXPECT_LE(grunts[1]->m_health, 0.0f);
  EXPECT_FALSE(grunts[1]->m_dead);  // strikes never kill

  // The state ends by itself (900 ms); leaving it stops the chain and sets the restore delay.
  for (int i = 0; i < 8 && HeroLabel() == 20; ++i) Step();
  EXPECT_EQ(HeroLabel(), 1);
  EXPECT_FALSE(electric->IsActive());
  EXPECT_EQ(electric->m_count, 0);
  EXPECT_TRUE(grunts[1]->m_dead);  // the stop lets the strikes' work finish
  EXPECT_FALSE(grunts[0]->m_dead);
  EXPECT_GT(g_hero->m_manaRestoreDelay, 0);
  EXPECT_LE(g_hero->m_manaRestoreDelay, 1500);

  // Mana refills only with the mana element in all three slots, and only after the delay.
  const float spent = g_hero->m_mana;
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_FLOAT_EQ(g_hero->m_mana, spent);  // no element: no refill
  for (int32_t slot = 0; slot < 3; ++slot) g_hero->GetWeaponSets().SetUpgradeSlot(0, slot, 180);
  ASSERT_TRUE(g_hero->GetWeaponSets().HasElement(0));
  Step();
  // "Level5" (the top magic level) refills 200 per 5000 ms, times the easiest difficulty's ManaFillrateMod.
  EXPECT_GT(g_hero->m_mana, spent);
  EXPECT_LE(g_hero->m_mana, g_hero->GetMaxMana());
}

// Two links at one point: the beam between them has no direction and is never shown.
TEST_F(SpecialsInDemoLevel, ABeamWhoseEndsCoincideIsSkipped) {
  std::vector<Npc*> grunts = PlayWithGrunts();
  ASSERT_EQ(grunts.size(), 2u);
  auto* electric = dynamic_cast<ElectricAttack*>(SpecialAttack::Find(10));
  ASSERT_NE(electric, nullptr);
  Random::Seed(3);
  electric->Start();
  electric->m_chain[0] = grunts[0];
  electric->m_chain[1] = grunts[1];
  electric->m_count = 2;
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ASSERT_NE(models, nullptr);
  electric->m_beamSlots[1] = ImpactDef::Spawn(electric->m_impact, Vector3(), Quaternion(), true);
  ModelInstance* beam = models->GetModel(electric->m_beamSlots[1]);
  ASSERT_NE(beam, nullptr);
  // The same model in the same pose and facing, so the same bounds, at the same place.
  Vector3 at;
  grunts[0]->GetCharacterPosition(at);
  grunts[1]->GetModelInstance().SetPosition(at);
  Quaternion facing;
  grunts[0]->GetRotation(facing);
  grunts[1]->GetModelInstance().SetRotation(facing);
  AnimatedModel* first = grunts[0]->GetModelInstance().GetModel();
  AnimatedModel* second = grunts[1]->GetModelInstance().GetModel();
  // Either grunt may be in any state by now: both play the first one's animation, unfaded.
  Animation* animation = first->GetAnimation();
  ASSERT_NE(animation, nullptr);
  for (AnimatedModel* model : {first, second}) model->SetAnimation(animation, 0, true);
  second->SetTime(first->m_time);
  first->ApplyAnimation(true);
  second->ApplyAnimation(true);
  first->PrepareRender();
  second->PrepareRender();
  ASSERT_EQ(special_attacks::BoundsCentre(*grunts[0]), special_attacks::BoundsCentre(*grunts[1]));
  for (int i = 0; i < 12; ++i) {
    electric->UpdateBeams();
    EXPECT_FALSE(beam->IsVisible());
    const Vector3 p = beam->GetPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  electric->Stop();
  EXPECT_EQ(electric->m_beamSlots[1], -1);
}

// The flap's CUSTOM_ event fans three stones from the hand 0.5 radians apart and pushes the
// grunts in front into their hurt state, which their brains, thinking later in the same step,
// leave to play out over the push.
TEST_F(SpecialsInDemoLevel, TheFlapFansItsProjectilesAndPushesThoseInFront) {
  std::vector<Npc*> grunts = PlayWithGrunts();
  ASSERT_EQ(grunts.size(), 2u);
  grunts[0]->SetSpawnPosition(ByHero(2.0f, 0.0f));   // in front, within 4
  grunts[1]->SetSpawnPosition(ByHero(-2.5f, 0.0f));  // behind
  ProjectilePool* pool = ProjectilePool::Get();
  pool->RemoveAll();
  Press(9, 1);  // a swipe down
  ASSERT_EQ(HeroLabel(), 24);
  std::vector<Projectile*> fan;
  for (int i = 0; i < 16 && fan.empty(); ++i) {
    Step();
    for (int32_t k = 0; k < ProjectilePool::kSize; ++k) {
      Projectile* p = pool->GetProjectile(k);
      if (!p->IsFree() && p->GetOwner() == g_hero) fan.push_back(p);
    }
  }
  ASSERT_EQ(fan.size(), 3u);
  auto label = [](Npc* npc) { return npc->GetStateMachine()->GetState(-1)->GetStateLabel(); };
  EXPECT_EQ(label(grunts[0]), 6);
  EXPECT_NE(label(grunts[1]), 6);
  std::vector<float> yaw;
  for (Projectile* p : fan) yaw.push_back(std::atan2(p->GetFacing()[1], p->GetFacing()[0]));
  auto turn = [](float a, float b) { return std::remainder(b - a, 6.2831853f); };
  EXPECT_NEAR(std::fabs(turn(yaw[0], yaw[1])), 0.5f, 1e-3f);
  EXPECT_NEAR(std::fabs(turn(yaw[1], yaw[2])), 0.5f, 1e-3f);
  EXPECT_NEAR(std::fabs(turn(yaw[0], yaw[2])), 1.0f, 1e-3f);
  // The hurt is stretched over the push's 500 ms; the grunt thinks again once it has played.
  int hurtSteps = 1;
  for (; hurtSteps < 30 && label(grunts[0]) == 6; ++hurtSteps) Step();
  EXPECT_GE(hurtSteps, 500 / 40);
  EXPECT_LE(hurtSteps, 500 / 40 + 2);
  for (int i = 0; i < 100 && !grunts[0]->GetBrain()->IsEnabled(); ++i) Step();
  EXPECT_TRUE(grunts[0]->GetBrain()->IsEnabled());
}

// The mega meteor aims at the grunt ahead, grows while held and leaves at it, scaled.
TEST_F(SpecialsInDemoLevel, TheMegaMeteorGrowsAndLeavesAtTheGruntAhead) {
  std::vector<Npc*> grunts = PlayWithGrunts();
  ASSERT_EQ(grunts.size(), 2u);
  grunts[0]->SetSpawnPosition(ByHero(6.0f, 1.0f));   // ahead
  grunts[1]->SetSpawnPosition(ByHero(-3.0f, 0.0f));  // behind, nearer
  Step();
  auto* meteor = dynamic_cast<MegaMeteorAttack*>(SpecialAttack::Find(7));
  ASSERT_NE(meteor, nullptr);
  ProjectilePool::Get()->RemoveAll();
  Press(1, 7);
  ASSERT_EQ(HeroLabel(), 35);
  EXPECT_EQ(meteor->m_target, static_cast<Character*>(grunts[0]));
  EXPECT_GE(meteor->m_modelSlot, 0);
  for (int i = 0; i < 40 && HeroLabel() == 35; ++i) Step();
  EXPECT_FALSE(meteor->IsActive());
  EXPECT_EQ(meteor->m_modelSlot, -1);
  EXPECT_GT(meteor->m_scale, 1.0f);
  EXPECT_LE(meteor->m_scale, 2.0f);
  Projectile* launched = nullptr;
  for (int32_t k = 0; k < ProjectilePool::kSize; ++k) {
    Projectile* p = ProjectilePool::Get()->GetProjectile(k);
    if (!p->IsFree() && p->GetOwner() == g_hero) launched = p;
  }
  ASSERT_NE(launched, nullptr);
  EXPECT_EQ(launched->GetTarget(), static_cast<Character*>(grunts[0]));
  EXPECT_FLOAT_EQ(launched->GetAttack()->m_damage, meteor->m_damage);
  EXPECT_FLOAT_EQ(launched->GetAttack()->m_radiusScale, meteor->m_scale);
}

// Each held control of the demo's hero machine starts its attack, and leaving the state stops it.
TEST_F(SpecialsInDemoLevel, EverySpecialStateStartsAndStopsItsAttack) {
  GameplayState* state = LoadAndPlay(1);
  // The opening cinematic holds the hero.
  EXPECT_TRUE(StepPastTheOpening());
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  struct Row {
    int32_t event, slot, label, type;
  };
  const Row rows[] = {{1, 2, 21, 8}, {1, 7, 35, 7}, {1, 3, 36, 0}, {9, 1, 24, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    g_hero->m_mana = g_hero->GetMaxMana();
    for (int i = 0; i < 40 && HeroLabel() != 1; ++i) Step();
    ASSERT_EQ(HeroLabel(), 1);
    SpecialAttack* attack = SpecialAttack::Find(row.type);
    ASSERT_NE(attack, nullptr);
    Press(row.event, row.slot);
    ASSERT_EQ(HeroLabel(), row.label);
    EXPECT_TRUE(attack->IsActive());
    for (int i = 0; i < 40 && HeroLabel() == row.label; ++i) Step();
    Step();  // the implosion explodes in the step after it stops
    EXPECT_FALSE(attack->IsActive());
    EXPECT_LT(g_hero->m_mana, g_hero->GetMaxMana());
  }
}

}  // namespace
}  // namespace specials_test
