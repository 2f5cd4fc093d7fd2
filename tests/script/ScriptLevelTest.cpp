// Level scripts in the running level: the demo level 1's start script waits and sets a global
// that a checkpoint keeps; scripts that reach for the system or for bytecode fail while the
// level goes on, also when a script guards its globals; script objects run with a "this" that
// names no object; the settings start the initial script on a fresh start of any level; the
// memory purge collects the level script's garbage; scripts that loop or take memory without end
// are stopped with a log line and the level goes on.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/Platform.h"
#include "game/level/LevelSettings.h"
#include "game/script/ScriptHost.h"
#include "host/Clock.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

int GlobalType(ScriptHost* host, const char* name) {
  lua_State* L = host->GetState();
  lua_getglobal(L, name);
  int type = lua_type(L, -1);
  lua_pop(L, 1);
  return type;
}

double GlobalNumber(ScriptHost* host, const char* name) {
  lua_State* L = host->GetState();
  lua_getglobal(L, name);
  double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

TEST_F(GameplayTest, DemoLevelOnesStartScriptWaitsThenSetsAGlobalThatACheckpointKeeps) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ScriptHost* host = state->GetScriptHost();
  ASSERT_NE(host->GetSlot(0).active, false) << "the settings started the level's start script on the fresh start";
  EXPECT_EQ(GlobalType(host, "levelStarted"), LUA_TNIL);
  // Wait(100) takes three 40 ms steps of play.
  Step();
  Step();
  EXPECT_EQ(GlobalType(host, "levelStarted"), LUA_TNIL);
  Step();
  EXPECT_EQ(GlobalNumber(host, "levelStarted"), 1);
  EXPECT_TRUE(host->GetSlot(0).active) << "it goes on to dim the lamp";

  SaveCheckpoint();  // false while the level has no hero whose profile it could save
  ASSERT_EQ(access((m_documents + "/savegame").c_str(), F_OK), 0);
  ASSERT_TRUE(host->RunString("levelStarted = nil"));
  ASSERT_TRUE(RestoreCheckpoint());
  EXPECT_EQ(GlobalNumber(host, "levelStarted"), 1) << "read back from \"savegame\"";
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
}

// A level whose scripts try the system, files and bytecode, with a start script after them.
const char* kSandboxLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
class 18 RunOnceScript
  text OnEnter
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int InitialScript
end
class 60 ScriptObject
  text OnEnter
end
class 61 LevelProp
  block Position PlacementData
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
  InitialScript 9
end
object 2 RunOnceScript "Exec"
  OnEnter "function Exec_OnEnter() tried = (tried or 0) + 1 os.execute('touch DOCS/executed') reached = true end"
end
object 3 RunOnceScript "Open"
  OnEnter "function Open_OnEnter() tried = (tried or 0) + 1 io.open('DOCS/opened', 'w') reached = true end"
end
object 4 RunOnceScript "Bytes"
  OnEnter "function Bytes_OnEnter() tried = (tried or 0) + 1 loadstring(string.dump(function() end))() reached = true end"
end
object 5 RunOnceScript "TopLevel"
  OnEnter "chunkRan = 1 io.open('DOCS/chunk', 'w') chunkEnded = 1"
end
object 9 ScriptObject "Start"
  OnEnter "function Start_OnEnter() me = this Wait(40) goesOn = 1 end"
end
object 10 LevelProp "Crate"
  Position { id 0
    Position 1 2 3
  }
end
)";

TEST_F(GameplayTest, ScriptsReachingForTheSystemOrBytecodeFailAndTheLevelGoesOn) {
  std::string source = kSandboxLevel;
  for (size_t at = source.find("DOCS"); at != std::string::npos; at = source.find("DOCS", at)) source.replace(at, 4, m_documents);
  WriteLevels({{1, source}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ScriptHost* host = state->GetScriptHost();
  EXPECT_EQ(GlobalNumber(host, "tried"), 3) << "each run-once script ran up to its forbidden call";
  EXPECT_EQ(GlobalType(host, "reached"), LUA_TNIL);
  EXPECT_EQ(GlobalNumber(host, "chunkRan"), 1);
  EXPECT_EQ(GlobalType(host, "chunkEnded"), LUA_TNIL);
  for (const char* name : {"/executed", "/opened", "/chunk"})
    EXPECT_NE(access((m_documents + name).c_str(), F_OK), 0) << name;

  Step();
  Step();
  EXPECT_EQ(GlobalNumber(host, "goesOn"), 1) << "the level's own script still runs";
  EXPECT_EQ(LevelObjectList.size(), 2u);
  // Script objects keep no owner for "this": the start script ran with "this" naming nothing.
  lua_State* L = host->GetState();
  lua_getglobal(L, "me");
  EXPECT_EQ(lua_type(L, -1), LUA_TLIGHTUSERDATA);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
  lua_pop(L, 1);
}

// A probe level: the settings name a script object whose "OnEnter" counts its starts, waits a
// step and marks that it went on.
std::string ProbeLevel(const char* name) {
  return std::string(R"(
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int InitialScript
end
class 60 ScriptObject
  text OnEnter
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
  InitialScript 9
end
object 9 ScriptObject ")") + name + R"("
  OnEnter "function )" + name + R"(_OnEnter() started = (started or 0) + 1 Wait(40) wentOn = 1 end"
end
)";
}

TEST_F(GameplayTest, TheInitialScriptRunsOnAFreshStartOfEveryLevelTheStateLoads) {
  WriteLevels({{1, ProbeLevel("LevelStart")}, {100, ProbeLevel("MenuStart")}});
  // The menu level, then level 1 as the menu's new game leaves for it (the menu state is
  // deleted by the switch), then level 1 again as a command-line start makes it.
  GameplayState* menu = LoadAndPlay(100, true);
  ASSERT_EQ(menu->GetSubState(), GameplayState::kSubMainMenu);
  EXPECT_EQ(GlobalNumber(menu->GetScriptHost(), "started"), 1);
  Step();
  EXPECT_EQ(GlobalNumber(menu->GetScriptHost(), "wentOn"), 1);

  StateManager::SetNextStateClearHistory(new GameplayState(1, false, false));
  Step();
  auto* level = static_cast<GameplayState*>(StateManager::GetCurrentState());
  ASSERT_TRUE(StepToStage(level, GameplayState::kStageCount - 1));
  TapAndStep();
  ASSERT_EQ(level->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_levelSettings, nullptr);
  ASSERT_NE(g_levelSettings->GetInitialScript(), nullptr);
  EXPECT_EQ(GlobalNumber(level->GetScriptHost(), "started"), 1) << "once, by the settings' reset";
  Step();
  EXPECT_EQ(GlobalNumber(level->GetScriptHost(), "wentOn"), 1);

  StateManager::DestroyAll();
  StateManager::Reset();
  level = LoadAndPlay(1);
  ASSERT_EQ(level->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_EQ(GlobalNumber(level->GetScriptHost(), "started"), 1);
}

// A level whose first script guards the globals: reading any missing name is an error, as a
// script that wants its typos caught does.
const char* kGuardedLevel = R"(
class 18 RunOnceScript
  text OnEnter
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int InitialScript
end
class 60 ScriptObject
  text OnEnter
end
object 2 RunOnceScript "Guard"
  OnEnter "function Guard_OnEnter() setmetatable(_G, {__index = function(_, k) error('undeclared ' .. tostring(k), 2) end}) end"
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
  InitialScript 9
end
object 9 ScriptObject "Start"
  OnEnter "function Start_OnEnter() started = 1 Wait(40) wentOn = 1 local x = typo afterTypo = 1 end"
end
)";

TEST_F(GameplayTest, ALevelScriptGuardingItsGlobalsGetsAnErrorAndTheLevelGoesOn) {
  WriteLevels({{1, kGuardedLevel}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ScriptHost* host = state->GetScriptHost();
  // Unbound events of every script object were looked up through the guard.
  EXPECT_EQ(GlobalNumber(host, "started"), 1);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(GlobalNumber(host, "wentOn"), 1);
  lua_State* L = host->GetState();
  lua_pushliteral(L, "afterTypo");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isnil(L, -1)) << "the typo ended that coroutine";
  lua_pop(L, 1);
  EXPECT_FALSE(host->GetSlot(0).active);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // A checkpoint round trip goes through the guarded globals too.
  SaveCheckpoint();
  ASSERT_TRUE(host->RunString("wentOn = 2"));
  ASSERT_TRUE(RestoreCheckpoint());
  EXPECT_EQ(GlobalNumber(host, "wentOn"), 1);
}

// A level whose scripts run away: one loops for ever as it loads, one as a coroutine, one takes
// memory without end; the start script beats on. (Run-once scripts start before the API and its
// Wait are registered: they yield themselves.)
const char* kRunawayLevel = R"(
class 18 RunOnceScript
  text OnEnter
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int InitialScript
end
class 60 ScriptObject
  text OnEnter
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
  InitialScript 9
end
object 2 RunOnceScript "Spin"
  OnEnter "spinning = 1 while true do end"
end
object 3 RunOnceScript "Loop"
  OnEnter "function Loop_OnEnter() coroutine.yield(40) looping = 1 while true do pcall(function() while true do end end) end end"
end
object 4 RunOnceScript "Bomb"
  OnEnter "function Bomb_OnEnter() coroutine.yield(40) local s = 'x' while true do s = s .. s end end"
end
object 9 ScriptObject "Start"
  OnEnter "function Start_OnEnter() for i = 1, 5 do beat = i Wait(40) end end"
end
)";

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
int Logged(const std::string& part) {
  int n = 0;
  for (const std::string& line : Lines()) n += line.find(part) != std::string::npos;
  return n;
}

TEST_F(GameplayTest, RunawayScriptsAreStoppedWithALogLineAndTheLevelGoesOn) {
  Lines().clear();
  SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  // The budget and the cap stop these, however slow the machine: no time limit.
  ScriptHost::SetTimeLimitMs(0);
  WriteLevels({{1, kRunawayLevel}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ScriptHost* host = state->GetScriptHost();
  EXPECT_EQ(GlobalNumber(host, "spinning"), 1);
  EXPECT_EQ(Logged("script \"Spin\" event \"OnEnter\" (loading) ran past its budget"), 1);
  for (int i = 0; i < 6; ++i) Step();
  SetPrintSink(nullptr);
  ScriptHost::SetTimeLimitMs(ScriptHost::kDefaultTimeLimitMs);
  EXPECT_EQ(GlobalNumber(host, "looping"), 1);
  EXPECT_EQ(Logged("script \"Loop\" event \"OnEnter\" ran past its budget of 5000000 instructions and was stopped"), 1);
  EXPECT_EQ(Logged("script \"Bomb\" event \"OnEnter\" ran out of memory"), 1);
  EXPECT_EQ(GlobalNumber(host, "beat"), 5) << "the start script ran its five beats";
  for (int i = 0; i < ScriptHost::kSlotCount; ++i) EXPECT_FALSE(host->GetSlot(i).active) << i;
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_EQ(StateManager::GetCurrentState(), state);
}

TEST_F(GameplayTest, AMemoryWarningCollectsTheLevelScriptsGarbage) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  lua_State* L = state->GetScriptHost()->GetState();
  lua_gc(L, LUA_GCSTOP, 0);
  ASSERT_TRUE(state->GetScriptHost()->RunString("local t = {} for i = 1, 20000 do t[i] = {i} end t = nil"));
  const int before = lua_gc(L, LUA_GCCOUNT, 0);
  host::ManualClock clock{500000};
  clock.Install();
  m_app->OnMemoryWarning();
  ASSERT_TRUE(m_app->IsPurgePending());
  clock.Advance(40);
  m_app->Tick();
  host::SetClock({});
  EXPECT_FALSE(m_app->IsPurgePending());
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before / 2);
}

}  // namespace
}  // namespace gameplay_test
