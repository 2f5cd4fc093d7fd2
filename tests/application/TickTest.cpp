// GameApp's tick on a manual clock: steps per tick, the carried remainder, render before the
// steps, at most three steps, and the dropped backlog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include <lua.hpp>

#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/application/GameState.h"
#include "game/application/StateManager.h"
#include "game/script/ScriptHost.h"
#include "game/sound/SoundMgr.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "support/TempDir.h"

namespace {
class RecordingState : public GameState {
 public:
  explicit RecordingState(std::string* log) : m_log(log) {}
  void Enter() override { *m_log += 'E'; }
  void Update(int32_t dt) override {
    *m_log += 'U';
    m_lastDt = dt;
  }
  void Render() override { *m_log += 'R'; }
  void PrepareUndrawnFrame() override { *m_log += 'P'; }
  int32_t m_lastDt = 0;

 private:
  std::string* m_log;
};

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock.Install();
    g_onlineInfoState = 5;
    m_app = new GameApp;
    StateManager::SetNextState(new RecordingState(&m_log));
  }
  void TearDown() override {
    delete m_app;
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
    host::SetClock({});
  }
  int Steps() const { return static_cast<int>(std::count(m_log.begin(), m_log.end(), 'U')); }
  int32_t Carry() const { return m_clock.Now() - m_app->m_lastUpdateTime; }

  host::ManualClock m_clock{100000};
  GameApp* m_app = nullptr;
  std::string m_log;
};

TEST_F(TickTest, StepsAndCarryByElapsedTime) {
  struct Case {
    int32_t elapsed;
    int steps;
    int32_t carry;
  };
  const Case cases[] = {{0, 0, 0},     {39, 0, 39},   {40, 1, 0},   {100, 2, 20},
                        {159, 3, 39}, {160, 3, 0},   {500, 3, 0},  {-250, 0, 0}};
  for (const Case& c : cases) {
    TearDown();
    m_log.clear();
    SetUp();
    m_clock.Advance(c.elapsed);
    m_app->Tick();
    EXPECT_EQ(Steps(), c.steps) << "elapsed " << c.elapsed;
    EXPECT_EQ(Carry(), c.carry) << "elapsed " << c.elapsed;
    EXPECT_EQ(m_app->m_frameSimTime, c.steps * 40) << "elapsed " << c.elapsed;
  }
}

TEST_F(TickTest, RendersBeforeStepsAndEntersBeforeTheFirstUpdate) {
  m_clock.Advance(100);
  m_app->Tick();
  EXPECT_EQ(m_log, "EUU");  // nothing current to render before the first switch
  m_log.clear();
  m_clock.Advance(80);
  m_app->Tick();
  EXPECT_EQ(m_log, "RUU");

  // With drawing off the frame is only prepared, in the same place.
  m_log.clear();
  m_app->SetDrawing(false);
  m_clock.Advance(80);
  m_app->Tick();
  EXPECT_EQ(m_log, "PUU");
}

TEST_F(TickTest, CarryReachesTheNextTickAndABacklogIsDropped) {
  m_clock.Advance(39);
  m_app->Tick();
  EXPECT_EQ(Steps(), 0);
  m_clock.Advance(1);  // 39 carried + 1
  m_app->Tick();
  EXPECT_EQ(Steps(), 1);
  m_clock.Advance(500);
  m_app->Tick();
  EXPECT_EQ(Steps(), 4);
  m_clock.Advance(40);  // the stall's remainder is gone: one step, not more
  m_app->Tick();
  EXPECT_EQ(Steps(), 5);
  EXPECT_EQ(m_app->m_totalSimTime, 200);
}

TEST_F(TickTest, FrameRateAveragingAndMemoryWarnings) {
  m_app->Tick();
  m_app->Tick();
  EXPECT_EQ(m_app->m_framesPerSecond, 1000);  // two ticks in the same millisecond
  m_app->SetFpsAveraging(true);
  for (int i = 0; i < 4; ++i) {
    m_clock.Advance(250);
    m_app->Tick();
  }
  EXPECT_EQ(m_app->m_framesPerSecond, 4);

  m_clock.Advance(20000);
  m_app->OnMemoryWarning();
  EXPECT_TRUE(m_app->IsPurgePending());
  m_clock.Advance(5000);
  m_app->Tick();  // served at the end of the tick
  EXPECT_FALSE(m_app->IsPurgePending());
  m_app->OnMemoryWarning();  // 5 s after the first: ignored
  EXPECT_FALSE(m_app->IsPurgePending());
  m_clock.Advance(5000);
  m_app->OnMemoryWarning();
  EXPECT_TRUE(m_app->IsPurgePending());
}

class ScriptedState : public GameState {
 public:
  void Update(int32_t) override {}
  void Render() override {}
  ScriptHost* GetScriptHost() override { return &m_host; }
  ScriptHost m_host;
};

TEST_F(TickTest, TheMemoryPurgeCollectsTheLevelScriptsGarbage) {
  auto* state = new ScriptedState;
  StateManager::SetNextState(state);
  m_clock.Advance(40);
  m_app->Tick();
  lua_State* L = state->m_host.GetState();
  ASSERT_NE(L, nullptr);
  lua_gc(L, LUA_GCSTOP, 0);
  ASSERT_TRUE(state->m_host.RunString("local t = {} for i = 1, 20000 do t[i] = {i} end t = nil"));
  const int before = lua_gc(L, LUA_GCCOUNT, 0);
  m_app->OnMemoryWarning();
  m_clock.Advance(40);
  m_app->Tick();
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before / 2);
}

TEST_F(TickTest, OnlineSequenceNeverHoldsATick) {
  // A bundle without the online configuration: nothing to ask, the sequence ends.
  const ss_test::ScopedTempDir bundle("tick_bundle");
  const std::string savedBundle = host::BundleDir();
  host::SetBundleDir(bundle.Path());
  ArcnetSereverConfig::ResetLoaded();
  g_onlineInfoState = 0;
  m_clock.Advance(40);
  m_app->Tick();
  EXPECT_NE(g_onlineInfoState, 0);
  m_app->Tick();
  EXPECT_EQ(g_onlineInfoState, 5);
  // A request left waiting for an answer gives up after its time-out.
  g_onlineInfoState = 3;
  m_app->Tick();
  EXPECT_EQ(g_onlineInfoState, 3);
  m_clock.Advance(GameApp::kOnlineAnswerTimeoutMs);
  m_app->Tick();
  m_app->Tick();
  EXPECT_EQ(g_onlineInfoState, 5);
  host::SetBundleDir(savedBundle);
}

TEST_F(TickTest, ShutdownSavesTheSettingsAndFreesTheStates) {
  // Reading the Documents folder would create the player's own; the test's is set instead.
  const ss_test::ScopedTempDir documents("shutdown_documents");
  host::SetDocumentsDir(documents.Path());
  LoadSettings(0);  // the boot state reads them in a real run; unread settings are never saved
  m_clock.Advance(40);
  m_app->Tick();
  ASSERT_NE(StateManager::GetCurrentState(), nullptr);
  m_app->Shutdown();
  EXPECT_EQ(StateManager::GetCurrentState(), nullptr);
  EXPECT_EQ(SoundMgr::PeekInstance(), nullptr);
  EXPECT_EQ(m_app->GetInputState(), nullptr);
  FILE* f = std::fopen((documents.Path() + "/savesettings").c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  host::SetDocumentsDir("");  // back to the default, found when next asked for
}

TEST_F(TickTest, LanguagesAndRotation) {
  struct Case {
    int32_t language, xpr, social;
  };
  for (Case c : {Case{0, 0, 0}, Case{1, 1, 3}, Case{5, 5, 1}, Case{6, 0, 7}, Case{7, 0, 6}, Case{-1, 0, 0}}) {
    m_app->m_language = c.language;
    EXPECT_EQ(m_app->GetXprLanguage(), c.xpr) << c.language;
    EXPECT_EQ(m_app->GetSocialLanguage(), c.social) << c.language;
  }
  EXPECT_TRUE(m_app->CanRotateScreen());  // not in gameplay
  EXPECT_TRUE(m_app->IsNotPaused());
}
}  // namespace
