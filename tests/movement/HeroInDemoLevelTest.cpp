// The hero of the demo's first level, loaded through the gameplay state and moved by the level
// update: it stands on the level's floor, walks along it, is held at the foot of the step (one
// probe height tall) and slides along the east wall. The level's collision model goes into the
// world here, as the level's collision objects will do once they are built.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/PackArchive.h"
#include "support/DemoBundle.h"
#include "core/Platform.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/collision/LevelCollision.h"
#include "game/level/LevelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "support/DemoPacks.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"
#include "tests/states/StatesFixture.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace movement_test {
namespace {

class HeroInDemoLevel : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    SetPrintSink([](const char*, bool) {});  // the models' materials find no driver here
    bake::PackWriter pack;
    ASSERT_TRUE(demo_packs::DemoModels(pack, true, "Level1Collision", &m_collisionBytes));
    ASSERT_TRUE(pack.WriteTo(m_bundle + "/models"));
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    TextureLibrary::SetNoLoad(true);
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    WriteLevels({{1, demo_packs::ReadSource("assets/demo/levels/level1.txt")}});
  }
  void TearDown() override {
    m_collision.Clear();
    m_collisionModel.reset();
    GameplayTest::TearDown();
    ReleaseModelPacks();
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
  // The opening cinematic holds the hero.
  EXPECT_TRUE(StepPastTheOpening());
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
  // The opening cinematic holds the hero.
  EXPECT_TRUE(StepPastTheOpening());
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

// The level played through the HUD: the demo's animations installed as the bake puts them in the
// "anims" pack (every source in name order), and fingers on the screen.
class HeroPlayedByTouch : public HeroInDemoLevel {
 protected:
  void SetUp() override {
    HeroInDemoLevel::SetUp();
    bake::PackWriter anims;
    ASSERT_TRUE(demo_packs::DemoAnims(anims));
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    // The demo's machines as the bake compiles them.
    std::ofstream(m_bundle + "/states_game", std::ios::binary) << states_test::Compile(demo_packs::ReadSource("assets/demo/states/states.txt"));
    ASSERT_TRUE(m_anims.Open(InternedString("anims")));
    AnimationCache::SetPack(&m_anims);
    // The HUD places its controls from its layout and its sprite bank, as the boot loads them.
    ASSERT_FALSE(ss_test::DemoBundle().empty());
    for (const char* pack : {"gui", "sprites"})
      std::filesystem::copy_file(ss_test::DemoBundle() + "/" + pack, m_bundle + "/" + pack,
                                 std::filesystem::copy_options::overwrite_existing);
    ASSERT_GT(GuiManager::GetInstance()->LoadLayouts(), 0);
    ResourcePack sprites;
    ASSERT_TRUE(sprites.Open("sprites"));
    LoadSpritesFromPack(&sprites, m_banks, kBankCount, GamePlayUI::kHudBank, GamePlayUI::kHudBank + 2);
    GuiManager::GetInstance()->SetSpriteBanks(m_banks, kBankCount);
  }
  void TearDown() override {
    HeroInDemoLevel::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    if (GuiManager* gui = GuiManager::PeekInstance()) gui->SetSpriteBanks(nullptr, 0);
    for (Sprite*& bank : m_banks) {
      delete bank;
      bank = nullptr;
    }
  }
  static constexpr int32_t kBankCount = 150;
  Sprite* m_banks[kBankCount] = {};
  int32_t Label() {
    const CharacterState* state = g_hero->GetStateMachine()->GetState(-1);
    return state ? state->GetStateLabel() : -1;
  }
  // Steps until the hero's state has the label; false after the limit.
  bool StepUntilLabel(int32_t label, int limit = 60) {
    for (int i = 0; i < limit && Label() != label; ++i) Step();
    return Label() == label;
  }
  PackArchive m_anims;
};

TEST_F(HeroPlayedByTouch, TheStickRunsTheHeroTheSwipeAreaSwingsAndJumpsIt) {
  GameplayState* state = LoadAndPlay(1);
  // The opening cinematic holds the hero.
  EXPECT_TRUE(StepPastTheOpening());
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(NPCSpawnMgr::Peek(), nullptr);
  NPCSpawnMgr::Peek()->StopAllSpawners(1);
  // The road's teaching hints halt the game until their own touch; this run teaches nothing.
  for (int32_t hint : {657, 658, 659}) {
    LevelObject* trigger = GetLevelObjectById(hint);
    ASSERT_NE(trigger, nullptr);
    trigger->SetEnabled(false);
  }
  ASSERT_TRUE(StepUntilLabel(1));  // idle
  const Vector3 start = HeroPosition();

  // A finger lands on the stick and pushes the knob 35 pixels up: the hero runs up the road.
  m_app->OnTouchBegan(2, 100, 210);
  Step();
  m_app->OnTouchMoved(2, 100, 175);
  ASSERT_TRUE(StepUntilLabel(2, 5));
  for (int i = 0; i < 20; ++i) Step();
  const Vector3 ran = HeroPosition();
  EXPECT_GT(std::hypot(ran.x - start.x, ran.y - start.y), 3.0f);
  EXPECT_NEAR(ran.z, 0.0f, 1e-3f);
  // Let go: it stops.
  m_app->OnTouchEnded(2, 100, 175);
  ASSERT_TRUE(StepUntilLabel(1, 5));
  Step();
  const Vector3 stopped = HeroPosition();
  Step();
  EXPECT_NEAR(HeroPosition().x, stopped.x, 1e-4f);

  // A tap on the swipe area: the first swing, then idle again.
  m_app->OnTouchBegan(3, 360, 140);
  Step();
  m_app->OnTouchEnded(3, 360, 140);
  ASSERT_TRUE(StepUntilLabel(43, 5));
  ASSERT_TRUE(StepUntilLabel(1));

  // A swipe up: the jump leaves the floor and lands on it again.
  m_app->OnTouchBegan(4, 360, 200);
  Step();
  m_app->OnTouchMoved(4, 360, 170);
  Step();
  m_app->OnTouchMoved(4, 360, 130);
  Step();
  m_app->OnTouchEnded(4, 360, 130);
  ASSERT_TRUE(StepUntilLabel(8, 5));
  float highest = 0.0f;
  for (int i = 0; i < 60 && Label() != 1; ++i) {
    Step();
    highest = std::fmax(highest, HeroPosition().z);
  }
  EXPECT_GT(highest, 1.0f);
  EXPECT_NEAR(HeroPosition().z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace movement_test
