// The hero of the demo's first level, loaded through the gameplay state and moved by the level
// update: it stands on the level's floor, walks along it, is held at the foot of the step (one
// probe height tall) and slides along the east wall. The level's collision model goes into the
// world here, as the level's collision objects will do once they are built.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/collision/LevelCollision.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "tests/gameplay/GameplayFixture.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace movement_test {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HeroInDemoLevel : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    SetPrintSink([](const char*, bool) {});  // the models' materials find no driver here
    bake::ModelSource source;
    std::string error;
    ASSERT_TRUE(bake::ParseModelSource(ReadSource("assets/demo/models/models.txt"), &source, &error)) << error;
    bake::PackWriter pack;
    for (const auto& model : source.models) {
      const std::string bytes = bake::BuildModel(model.second);
      pack.Add(model.first, bytes);
      if (model.first == "Level1Collision") m_collisionBytes = bytes;
    }
    // The baker's skinned entries follow the source's models: the arm, then the hero and its NPC.
    bake::CharacterShape hero, grunt;
    pack.Add("arm_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
    pack.Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(hero)));
    pack.Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
    ASSERT_TRUE(pack.WriteTo(m_bundle + "/models"));
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    TextureLibrary::SetNoLoad(true);
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    WriteLevels({{1, ReadSource("assets/demo/levels/level1.txt")}});
  }
  void TearDown() override {
    m_collision.Clear();
    m_collisionModel.reset();
    GameplayTest::TearDown();
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  // The level's collision model into the running level's world.
  void AddLevelCollision() {
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(m_collisionBytes.size()), m_collisionBytes.data());
    m_collisionModel = std::make_unique<StaticModel>();
    ASSERT_EQ(m_collisionModel->Load(stream, InternedString("level1")), 0);
    ASSERT_NE(m_collision.AddModel(m_collisionModel.get(), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)),
              nullptr);
    m_collision.Build();
  }
  Vector3 HeroPosition() const {
    Vector3 p;
    g_hero->GetCharacterPosition(p);
    return p;
  }

  PackArchive m_models;
  std::string m_collisionBytes;
  std::unique_ptr<StaticModel> m_collisionModel;
  LevelCollision m_collision;
};

TEST_F(HeroInDemoLevel, WalksTheFloorToTheStepAndAlongTheWall) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  ASSERT_NE(g_hero->GetModelInstance().GetModel(), nullptr);
  EXPECT_NEAR(HeroPosition().x, -4.0f, 1e-4f);
  // The arena's NPCs would jostle the hero off its measured walk.
  ASSERT_NE(NPCSpawnMgr::Peek(), nullptr);
  NPCSpawnMgr::Peek()->StopAllSpawners(1);
  // Its body: its definition's "Collision" box (0.8 x 0.8 x 2) less the probe height.
  const Vector3 body = g_hero->GetMovementController().GetBodySize();
  EXPECT_NEAR(body.x, 0.8f, 1e-4f);
  EXPECT_NEAR(body.z, 1.0f, 1e-4f);
  // Without level geometry there is no ground: the hero stays where it was placed.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_NEAR(HeroPosition().x, -4.0f, 1e-4f);

  AddLevelCollision();
  MovementController& mc = g_hero->GetMovementController();
  mc.DropToGround();
  ASSERT_TRUE(mc.IsGrounded());
  EXPECT_NEAR(HeroPosition().z, 0.0f, 1e-4f);

  // The walk is driven through the motion record, so the stick must not steer.
  g_hero->SetInputEnabled(false);
  // Facing +x, towards the step (x 1 to 5, y -5 to -1, 1 unit tall) and the east wall at x 10.
  g_hero->SetRotation(Quaternion(0, 0, -0.70710677f, 0.70710677f));
  MotionState& motion = g_hero->GetMotionState();
  float closest = 99.0f;
  for (int i = 0; i < 30; ++i) {
    motion.m_forwardSpeed = 4.0f;
    Step();
    closest = std::fmin(closest, 1.0f - HeroPosition().x);
  }
  // Held at the step's foot: its body box, one probe height above the feet, meets the step's top.
  EXPECT_NEAR(HeroPosition().z, 0.0f, 1e-4f);
  EXPECT_LT(HeroPosition().x, 1.0f - 0.4f + 1e-3f);
  EXPECT_LT(closest, 0.8f);

  // Turned a little north of east, it runs along the step's side and on to the east wall, where
  // it slides along the wall instead of passing it.
  g_hero->SetRotation(Quaternion(0, 0, -0.8f, 0.6f));
  const float startY = HeroPosition().y;
  for (int i = 0; i < 150; ++i) {
    motion.m_forwardSpeed = 4.0f;
    Step();
    ASSERT_LE(HeroPosition().x, 10.0f - 0.4f + 1e-3f) << i;
    ASSERT_NEAR(HeroPosition().z, 0.0f, 1e-3f) << i;
  }
  EXPECT_GT(HeroPosition().x, 9.0f);
  EXPECT_GT(HeroPosition().y, startY + 3.0f);
}

TEST_F(HeroInDemoLevel, TheLevelStepKillsTheHeroOnADeathSurface) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  AddLevelCollision();
  g_hero->GetMovementController().DropToGround();
  g_hero->m_health = 100.0f;
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(g_hero->m_dead);
  // Lava without a slide definition round the hero's body.
  const Vector3 at = HeroPosition();
  BoxCollider lava(0, SurfaceFlags::kDeath, at + Vector3(0, 0, 1.5f), Quaternion(), Vector3(2, 2, 1));
  lava.m_static = 0;
  lava.CommitUpdate();
  CollisionWorld::GetInstance()->AddCollider(&lava);
  for (int i = 0; i < 10 && !g_hero->m_dead; ++i) Step();
  EXPECT_TRUE(g_hero->m_dead);
  EXPECT_EQ(g_hero->m_health, 0.0f);
  CollisionWorld::GetInstance()->RemoveCollider(&lava);
}

}  // namespace
}  // namespace movement_test
