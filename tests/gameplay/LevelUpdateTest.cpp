// One level step and the render passes: the step's order, the time scale's reach, the update
// order (parents first, the hero's objects last, a parent cycle stopped), the profiler slots'
// fill order and the order of the 3D and HUD passes.
#include <gtest/gtest.h>

#include "game/characters/MainCharacter.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

// A level object that records its updates and may hang on a parent.
class Probe : public LevelObject {
 public:
  explicit Probe(int32_t id, LevelObject* parent = nullptr, bool wantsUpdate = true) : m_parent(parent) {
    m_id = id;
    m_wantsUpdate = wantsUpdate;
  }
  void Update(int32_t dtMs) override { updates.push_back(dtMs); }
  LevelObject* GetParent() const override { return m_parent; }
  LevelObject* m_parent = nullptr;
  std::vector<int32_t> updates;
};

std::vector<int32_t> Ids(const std::vector<LevelObject*>& order) {
  std::vector<int32_t> ids;
  for (LevelObject* o : order) ids.push_back(o ? o->GetId() : -99);
  return ids;
}

const std::vector<std::string> kStepOrder = {
    "SoundDataMgr", "GamePlayUI",      "InputHistory", "TextBoxWidget",   "MaterialMgr", "LaserTrigger::ClearHits",
    "Entities",     "LaserTrigger",    "FatalityMgr",  "BlobSystem",      "NPCSpawnMgr", "ProjectileMgr",
    "TrailMgr",     "LightMgr",        "DinamicModelMgr", "FogMgr",       "OrbMgr",      "MiniGame",
    "PropMgr",      "Script",          "CameraMgr",    "InputHistory::EndFrame"};

TEST_F(GameplayTest, OneStepRunsTheManagersInTheirOrderWithTheTimeScaleOnlyWhereItBelongs) {
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  Probe probe(500);
  Probe idle(501, nullptr, false);
  LevelObjectList.push_back(&probe);
  LevelObjectList.push_back(&idle);
  state->BuildUpdateOrder();

  g_timeScale = 0.5f;
  SetLevelStepTrace(&RecordTrace);
  const int32_t playTime = g_playTimeMs;
  Step(40);
  SetLevelStepTrace(nullptr);
  LevelObjectList.resize(LevelObjectList.size() - 2);
  state->BuildUpdateOrder();

  ASSERT_EQ(TraceLog(), kStepOrder);
  for (size_t i = 0; i < kStepOrder.size(); ++i) {
    const bool unscaled = i < 4;  // the sound ring, the HUD, the input history's record, the text box
    EXPECT_EQ(TraceDt()[i], unscaled ? 40 : 20) << kStepOrder[i];
  }
  EXPECT_EQ(probe.updates, std::vector<int32_t>{20});
  EXPECT_TRUE(idle.updates.empty()) << "an object that wants no updates is not updated";
  EXPECT_EQ(g_playTimeMs, playTime + 40) << "play time counts real time";

  // The cinematic skip updates it all the same.
  LevelObjectList.push_back(&idle);
  FastForwardLevelObjects(100);
  LevelObjectList.pop_back();
  EXPECT_EQ(idle.updates, (std::vector<int32_t>{33, 33, 33}));
}

TEST_F(GameplayTest, UpdateOrderPutsParentsFirstAndTheHerosObjectsLast) {
  GameplayState state(1, false, false);
  MainCharacter hero;
  hero.SetId(1);
  g_hero = &hero;
  Probe sword(2, &hero);       // hangs on the hero
  Probe child(3);              // listed before its parent
  Probe parent(4);
  child.m_parent = &parent;
  Probe plain(5);
  LevelObjectList = {&hero, &sword, &child, &parent, &plain};
  EXPECT_TRUE(state.BuildUpdateOrder());
  // The hero goes to the end (plain comes to 0), the sword is exchanged with the new boundary
  // (parent comes to 1, in front of its child); then parents first moves the hero before its sword.
  EXPECT_EQ(Ids(state.GetUpdateOrder()), (std::vector<int32_t>{5, 4, 3, 1, 2}));
  LevelObjectList.clear();
  g_hero = nullptr;
}

TEST_F(GameplayTest, UpdateOrderStopsOnAParentCycle) {
  GameplayState state(1, false, false);
  Probe a(1), b(2), c(3);
  a.m_parent = &b;
  b.m_parent = &a;
  c.m_parent = &a;
  LevelObjectList = {&a, &b, &c};
  EXPECT_FALSE(state.BuildUpdateOrder());
  EXPECT_EQ(state.GetUpdateOrder().size(), 3u);
  LevelObjectList.clear();
}

// A clock that advances one ms per read and notes which slots were filled since the last read.
std::vector<int32_t> s_fillOrder;
std::vector<bool> s_filled;
int64_t s_now = 0;
void NoteFilled() {
  const ProfilerTimings& t = GetProfilerTimings();
  for (int32_t i = 0; i < kProfSlotCount; ++i) {
    if (!s_filled[i] && t.slots[i].last > 0) {
      s_filled[i] = true;
      s_fillOrder.push_back(i);
    }
  }
}
int64_t CountingClock() {
  NoteFilled();
  return ++s_now;
}

TEST_F(GameplayTest, ProfilerSlotsFillInTheStepsAndThePassesOrder) {
  WriteLevels({{1, PropLevel(2)}});
  LoadAndPlay(1);
  GetProfilerTimings() = ProfilerTimings();
  s_fillOrder.clear();
  s_filled.assign(kProfSlotCount, false);
  SetProfilerClock(&CountingClock);
  g_firstStep = 1;
  Step();
  StateManager::Render();
  NoteFilled();
  g_firstStep = 0;
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < kProfSlotCount; ++i) expected.push_back(i);
  EXPECT_EQ(s_fillOrder, expected);

  // Outside a tick's first step nothing is measured.
  GetProfilerTimings() = ProfilerTimings();
  Step();
  for (const ProfilerSlotTimes& slot : GetProfilerTimings().slots) EXPECT_EQ(slot.last, 0);
}

TEST_F(GameplayTest, LoadingStepsAreNotMeasured) {
  WriteLevels({{1, PropLevel(2)}});
  Start(1);
  GetProfilerTimings() = ProfilerTimings();
  s_filled.assign(kProfSlotCount, false);
  SetProfilerClock(&CountingClock);
  g_firstStep = 1;
  Step();
  g_firstStep = 0;
  EXPECT_GT(GetProfilerTimings().slots[kProfSoundMgr].last, 0) << "the state manager measures the sound manager";
  for (int32_t i = kProfSoundDataMgr; i < kProfSlotCount; ++i) EXPECT_EQ(GetProfilerTimings().slots[i].last, 0) << i;
}

const std::vector<std::string> kRenderOrder = {
    "EmmiterMgr::Update", "ParticleMgr::Update",  "LightMgr::Render",       "Scene::RenderAll",
    "Actors",             "MaterialDefs",         "DinamicModelMgr::PrepareRender", "ProjectilePool::Draw",
    "CameraMgr::DrawDebug", "EmmiterMgr::UpdateLod", "ParticleMgr::Draw",   "TrailPool::Draw",
    "FatalityMgr::DrawIcons", "GamePlayUI::Draw",  "TextBoxWidget::Draw",   "InputHistory::Draw",
    "LoadingImageFade"};

TEST_F(GameplayTest, RenderDrawsTheWorldThenIconsHudTextBoxAndFade) {
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  SetLevelStepTrace(&RecordTrace);
  StateManager::Render();
  EXPECT_EQ(TraceLog(), kRenderOrder);

  // Paused, the 3D pass does not advance emitters and particles.
  TraceLog().clear();
  state->SetSubState(GameplayState::kSubPause);
  // The pause menu draws the level behind it when the GUI asks for it (as the game's screens do).
  GuiManager::GetInstance()->SetDrawLevelUnderMenus(true);
  StateManager::Render();
  std::vector<std::string> paused(kRenderOrder.begin() + 2, kRenderOrder.end());
  EXPECT_EQ(TraceLog(), paused);
  SetLevelStepTrace(nullptr);
}

}  // namespace
}  // namespace gameplay_test
