// The statue's use: the walk, the opening, the tap meter, success with its delayed rewards (lost
// when the hero's animation ends first), failure and retry, and the saved state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/level/StatueObject.h"
#include "tests/objects/ModelFixture.h"

namespace {

using objects_test::kLongMove;
using objects_test::kShortMove;
using objects_test::kWalker;

// "Walker": the hero walks to the statue's first "Position_Dummy" (5 units along x); the gem is
// the hand dummy (group 9). The hero's animations are the 200 ms and 400 ms takes.
const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
struct 1003 CollisionData
  vec3 Size
end
struct 1005 OrbEntry
  int Type
  int Quantity
end
class 192 CollectableDef
  block Model ModelData
  int CollectableType
  int Stat
  int Value
end
class 243 StatueObject
  block Position PlacementData
  block Model ModelData
  block Collision CollisionData
  int MCWalk
  int MCInit
  int MCMinigame
  int MCSuccess
  int MCFail
  int MCTargetPos
  int GemPos
  int MGTotalTaps
  int MGMaxTime
  float MGPtgDesSpeed
  nodes Orbs OrbEntry
  float ITFrontOffset
  float ITWidth
  float ITDepth
  float ITHeight
  int EffectsTime
end
object 7 CollectableDef "Mana"
  Model {
    Model 2
  }
  CollectableType 0
  Stat 1
  Value 5
end
object 30 StatueObject "Shrine"
  Position {
    Position 0 0 0
  }
  Model {
    Model 1
  }
  Collision {
    Size 2 2 4
  }
  MCWalk 1
  MCInit 1
  MCMinigame 2
  MCSuccess 2
  MCFail 1
  MCTargetPos 0
  GemPos 9
  MGTotalTaps 10
  MGMaxTime 400
  MGPtgDesSpeed 5
  Orbs [
    { 
      Type 7
      Quantity 3
    }
    {
      Type 999
      Quantity 1
    }
  ]
  ITFrontOffset 1
  ITWidth 4
  ITDepth 4
  ITHeight 4
  EffectsTime 200
end
)";

constexpr uint32_t kInteract = TriggerVolumeBase::kInside | TriggerVolumeBase::kInteraction;

class StatueTest : public objects_test::ModelObjectFixture {
 protected:
  void SetUp() override {
    ModelObjectFixture::SetUp();
    ASSERT_TRUE(m_hero.GetModelInstance().LoadModel(kWalker));
    m_hero.GetModelInstance().SetPosition(Vector3(0, -3, 0));
    m_hero.GetMovementController().m_grounded = 1;
    m_heroDef.m_walkSpeed = 3.0f;
    m_hero.SetDefinition(&m_heroDef);
    g_hero = &m_hero;
    // Start would show the hero; this one is never started.
    m_hero.SetVisible(true);
    LoadLevel(kLevel, m_file);
    m_statue = static_cast<StatueObject*>(GetLevelObjectById(30));
    ASSERT_NE(m_statue, nullptr);
  }
  void TearDown() override {
    DeleteLevelObjects();
    CollisionWorld::DestroyInstance();
    MiniGame::Destroy();
    GamePlayUI::DestroyInstance();
    OrbMgr::Destroy();
    ObjectTable<CollectableDef>::DestroyInstance();
    g_hero = nullptr;
    m_hero.GetModelInstance().ReleaseModel();
    ModelObjectFixture::TearDown();
  }
  // A level step: the hero's model object, the prompt, then the statue.
  void Step() {
    static_cast<ModelObject&>(m_hero).ModelObject::Update(40);
    if (MiniGame::IsPromptShown()) MiniGame::Peek()->Update(40);
    m_statue->Update(40);
  }
  int StepsUntilLeft(int32_t state, int limit = 200) {
    int steps = 0;
    while (m_statue->GetState() == state && steps < limit) {
      Step();
      ++steps;
    }
    return steps;
  }

  LevelDataFile m_file;
  MCDef m_heroDef;
  MainCharacter m_hero;
  StatueObject* m_statue = nullptr;
};

TEST_F(StatueTest, AFullMeterGivesTheRewardsAfterTheDelay) {
  EXPECT_EQ(m_statue->GetOrbEntryCount(), 2);
  ASSERT_NE(m_statue->GetCollider(), nullptr);
  m_hero.GetMovementController().m_grounded = 0;
  m_statue->HandleVolume(kInteract);  // in the air: nothing
  EXPECT_EQ(m_statue->GetState(), StatueObject::kIdle);
  m_hero.GetMovementController().m_grounded = 1;
  m_statue->HandleVolume(TriggerVolumeBase::kInside);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kIdle);
  m_statue->HandleVolume(kInteract);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kWalking);
  EXPECT_EQ(m_hero.GetModelInstance().GetAnimationId(), kShortMove);

  StepsUntilLeft(StatueObject::kWalking);
  ASSERT_EQ(m_statue->GetState(), StatueObject::kOpening);
  const Vector3 at = m_hero.GetModelInstance().GetPosition();
  EXPECT_NEAR(at.x, 5.0f, 1e-3f);
  EXPECT_NEAR(at.y, 0.0f, 1e-3f);
  StepsUntilLeft(StatueObject::kOpening);
  ASSERT_EQ(m_statue->GetState(), StatueObject::kMinigame);
  ASSERT_TRUE(MiniGame::IsPromptShown());
  EXPECT_EQ(MiniGame::Peek()->GetType(), 1);
  EXPECT_EQ(m_hero.GetModelInstance().GetAnimationId(), kLongMove);

  MiniGame::Peek()->Complete();  // the player filled the meter
  Step();
  ASSERT_EQ(m_statue->GetState(), StatueObject::kSuccess);
  EXPECT_EQ(m_statue->GetEffectsTimer(), 200);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(OrbMgr::Get()->CountEnabled(), 0);  // 200 ms not yet over
  Step();
  // Three mana orbs; the unknown collectable spawns nothing.
  EXPECT_EQ(OrbMgr::Get()->CountEnabled(), 3);
  StepsUntilLeft(StatueObject::kSuccess);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kUsed);
  m_statue->HandleVolume(kInteract);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kUsed);

  // Saved used, it reloads used; a statue saved mid-use reloads idle.
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(m_statue->SaveState(out));
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Tell());
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(m_statue->LoadState(in));
  EXPECT_EQ(m_statue->GetState(), StatueObject::kUsed);
  const int32_t minigame = StatueObject::kMinigame;
  std::memcpy(&bytes[bytes.size() - 4], &minigame, 4);
  MemoryStream mid;
  mid.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(m_statue->LoadState(mid));
  EXPECT_EQ(m_statue->GetState(), StatueObject::kIdle);
}

TEST_F(StatueTest, RewardsStillWaitingWhenTheHerosAnimationEndsAreLost) {
  m_statue->HandleVolume(kInteract);
  StepsUntilLeft(StatueObject::kWalking);
  StepsUntilLeft(StatueObject::kOpening);
  MiniGame::Peek()->Complete();
  Step();
  ASSERT_EQ(m_statue->GetState(), StatueObject::kSuccess);
  // The hero's success take is ended at once, before the 200 ms delay has run.
  m_hero.GetModelInstance().SetAnimationTime(400);
  StepsUntilLeft(StatueObject::kSuccess);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kUsed);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(OrbMgr::Get()->CountEnabled(), 0);
}

TEST_F(StatueTest, ARunOutMeterFailsAndTheStatueCanBeUsedAgain) {
  m_statue->HandleVolume(kInteract);
  StepsUntilLeft(StatueObject::kWalking);
  StepsUntilLeft(StatueObject::kOpening);
  ASSERT_EQ(m_statue->GetState(), StatueObject::kMinigame);
  StepsUntilLeft(StatueObject::kMinigame);  // 400 ms without taps
  ASSERT_EQ(m_statue->GetState(), StatueObject::kFailed);
  EXPECT_EQ(m_hero.GetModelInstance().GetAnimationId(), kShortMove);
  StepsUntilLeft(StatueObject::kFailed);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kIdle);
  m_statue->HandleVolume(kInteract);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kWalking);

  // Without a hero the statue waits where it is.
  g_hero = nullptr;
  m_statue->Update(40);
  EXPECT_EQ(m_statue->GetState(), StatueObject::kWalking);
  g_hero = &m_hero;
}

// The hero walks in at its definition's "Walk Speed"; a parasite or a jump keeps it from the
// statue and from the action button's highlight, which a mounted hero leaves as it was.
TEST_F(StatueTest, OnlyAGroundedHeroWithoutParasitesUsesTheStatueOrSeesTheHighlight) {
  Character clinger;
  struct Case {
    bool grounded, parasite, mounted;
    uint32_t result;
    int32_t state;
    bool highlight;
    const char* why;
  } cases[] = {
      {true, false, false, TriggerVolumeBase::kInside, StatueObject::kIdle, true, "standing in front"},
      {false, false, true, TriggerVolumeBase::kInside, StatueObject::kIdle, true, "mounted: left as it was"},
      {false, false, false, TriggerVolumeBase::kInside, StatueObject::kIdle, false, "in the air"},
      {true, false, false, TriggerVolumeBase::kInside, StatueObject::kIdle, true, "back on the ground"},
      {true, true, false, TriggerVolumeBase::kInside, StatueObject::kIdle, false, "carrying a parasite"},
      {true, true, false, kInteract, StatueObject::kIdle, false, "a parasite blocks the use"},
      {true, false, false, kInteract, StatueObject::kWalking, false, "the use starts"},
  };
  for (const Case& c : cases) {
    m_hero.GetMovementController().m_grounded = c.grounded ? 1 : 0;
    m_hero.m_parasites.clear();
    if (c.parasite) m_hero.m_parasites.push_back(Character::Parasite{&clinger, 0.0f, 0.0f});
    m_hero.SetMount(c.mounted ? &clinger : nullptr);
    m_statue->HandleVolume(c.result);
    EXPECT_EQ(m_statue->GetState(), c.state) << c.why;
    EXPECT_EQ(GamePlayUI::GetInstance()->IsInteractHighlighted(), c.highlight) << c.why;
  }
  m_hero.m_parasites.clear();
  // From (0, -3) to (5, 0): 5.83 units at the definition's 3 a second.
  EXPECT_NEAR(StepsUntilLeft(StatueObject::kWalking), 49, 1);
}

}  // namespace
