// The level script API's registration: the order of the 127 registrations of 125 names, the
// shared functions, the prelude's Wait and SetLoop, the utility functions, and functions not
// built yet, which take their arguments, answer nothing and say so once.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/ObjectTable.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "game/application/GameplayState.h"
#include "game/sound/SoundDef.h"

namespace {

// The expected registration table, compared by index, so a binding added or moved in the middle
// shifts the entries after it. SetState and GetState stand at 0 and 1 and again at 15 and 16,
// which is why 127 entries give 125 names.
const std::vector<std::string> kOrder = {
    "SetState", "GetState", "Enable", "Disable", "IsEnabled", "Show", "Hide", "IsVisible", "PlayAnim",
    "PlayInverseAnim", "SetCamera", "DefaultCamera", "SetPreviousCamera", "SaveCamera", "RestoreCamera", "SetState",
    "GetState", "SetInputEnabled", "ShowUI", "HideUI", "SetCinematicEnabled", "IsCinematicEnabled",
    "SetUnskippableCinematic", "SetGroupClip", "ResetClip", "SetVisibility", "AddVisibility", "EnableAI", "IsDead",
    "ReleaseOrbs", "GetWaitTime", "CheckKeyEvent", "SetAnimPercent", "GetAnimPercent", "EnableSpawnArea", "RunPath",
    "MoveEntityToEntity", "MoveEntity", "FaceToYaw", "FaceToPitch", "FaceToRoll", "MoveToClosestEntityPositionDummy",
    "ShowTextBox", "HideTextBox", "LinkToClosestEntityPositionDummy", "SpawnOrbs", "WasHit", "SpawnImpact",
    "StartMinigame", "StartMinigameEx", "GetMinigamePercent", "DecreaseMinigameSteps", "FinishMinigame",
    "IsMinigameLost", "StartClawPath", "StartFatalRide", "KillMCMount", "StartRidePath", "HideWeapons", "ShowWeapons",
    "SpawnNPC", "AddWart", "ClearAllWarts", "StartCameraShake", "GetCPSpawnCount", "SetCameraSource",
    "SetCameraTarget", "PauseAI", "ResumeAI", "StartFatalityMinigame", "FatalizeEnemy", "SeleneTitanHit",
    "ForceSphynxAttack", "SetCameraFov", "SaveCameraFov", "RestoreCameraFov", "FinishLevel", "GoToArena",
    "PlayPositionalSound", "PlaySound", "StopSound", "StopSoundFade", "StopAllSounds", "DisableSounds",
    "EnableSounds", "EnableBGMusic", "DisableBGMusic", "PlaySoundEntity", "StopSoundEntity", "AttachToPath",
    "DettachFromPath", "SetStateInPath", "SetMCFlyParams", "ExecuteAttack", "ShowTutorial", "HideTutorial",
    "SetSpecialEnabled", "IsMcRiding", "PauseAnim", "ResumeAnim", "AddWeaponSet", "SetWeaponSet",
    "StartNearestClawPath", "CollossusFire", "LightFadeIn", "LightFadeOut", "SetSeleneTitanAttack",
    "ShowPresentation", "UnlockAchievement", "GetHurtCount", "Damage", "SetCinematicLoop", "KhronosEndVulnerable",
    "ResetMaterialAnim", "GetEntityTimeToFinishAnim", "ShowCurrAndMaxWave", "SetWaterDamage", "ShowCredits",
    "StartTimer", "StopTimer", "EnableGroundRotation", "FinishArena", "EnableDestructDeco", "RemoveAllProjectiles",
    "GetEntityId", "GetTextId", "GetAnimId"};

// Lives in a function so that the print sink, a lambda that captures nothing, can reach it. The
// lines outlast a single test, so the fixture clears them in SetUp.
std::vector<std::string>& Printed() {
  static std::vector<std::string> lines;
  return lines;
}

class ScriptBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Printed().clear();
    // Installed before the bindings are registered, so a line printed during registration is
    // recorded too.
    SetPrintSink([](const char* text, bool) { Printed().push_back(text); });
    RegisterScriptBindings(&m_host);
    // Borrowed from m_host, which is declared before it; the tests use this pointer without
    // closing it.
    L = m_host.GetState();
  }
  // Runs before m_host is destroyed, so lines printed while the host goes away no longer reach
  // Printed().
  void TearDown() override { SetPrintSink(nullptr); }

  // Reads a global that a script has set and leaves the Lua stack as it was, which the tests check
  // with lua_gettop. lua_tonumber turns nil and booleans into 0, so an expected 0 also holds for a
  // global that was not set.
  double Number(const char* name) {
    lua_getglobal(L, name);
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // Counts the lines that contain the text, not its occurrences: a line holding it twice adds 1.
  int CountPrinted(const std::string& part) {
    int n = 0;
    for (const std::string& line : Printed()) n += line.find(part) != std::string::npos;
    return n;
  }

  ScriptHost m_host;
  lua_State* L = nullptr;
};

TEST_F(ScriptBindingsTest, RegistersOneHundredTwentyFiveNamesInOneHundredTwentySevenRegistrationsInOrder) {
  int32_t count = 0;
  const ScriptBinding* bindings = GetScriptBindings(count);
  // Fatal on a mismatch, because the loop below indexes kOrder by count and a larger count would
  // read past its end.
  ASSERT_EQ(count, 127);
  std::set<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(bindings[i].name, kOrder[static_cast<size_t>(i)]) << "registration " << i;
    names.insert(bindings[i].name);
    // What the host holds under the name is the registered function.
    lua_getglobal(L, bindings[i].name);
    EXPECT_EQ(lua_tocfunction(L, -1), bindings[i].function) << bindings[i].name;
    lua_pop(L, 1);
  }
  EXPECT_EQ(names.size(), 125u);
  EXPECT_EQ(bindings[0].function, bindings[15].function) << "SetState registered again with the same function";
  EXPECT_EQ(bindings[1].function, bindings[16].function) << "GetState too";
  EXPECT_EQ(bindings[125].function, bindings[126].function) << "GetTextId and GetAnimId share one function";
  std::set<int (*)(lua_State*)> functions;
  for (int32_t i = 0; i < count; ++i) functions.insert(bindings[i].function);
  // From 125 names, GetTextId and GetAnimId sharing one function takes away 1, and three names
  // sharing the no-effect function take away 2: 125 - 1 - 2 = 122.
  EXPECT_EQ(functions.size(), 122u) << "one function per name but those shared and the no-effect three";
}

TEST_F(ScriptBindingsTest, UtilityFunctions) {
  // The entity number is above the 32-bit signed range and has a fraction, so either kind of
  // conversion would show. select('#', ...) counts results, which tells no result from a nil one.
  ASSERT_TRUE(m_host.RunString("w0 = GetWaitTime(0) w40 = GetWaitTime(40) w100 = GetWaitTime(100) w39 = GetWaitTime(39) "
                               "e = GetEntityId(4294967281.5) t = GetTextId(1025.9) a = GetAnimId(-3) "
                               "n1 = select('#', StartTimer(1)) n2 = select('#', StopTimer()) n3 = select('#', ReleaseOrbs(5))"));
  // The answer is the next multiple of 40 strictly above the argument: 39 / 40 is 0, plus 1, times
  // 40 gives 40, while 40 itself already gives 80 and 100 gives 120.
  EXPECT_EQ(Number("w0"), 40);
  EXPECT_EQ(Number("w40"), 80);
  EXPECT_EQ(Number("w100"), 120);
  EXPECT_EQ(Number("w39"), 40);
  EXPECT_EQ(Number("e"), 4294967281.5) << "GetEntityId passes the number unchanged";
  EXPECT_EQ(Number("t"), 1025);
  EXPECT_EQ(Number("a"), -3);
  EXPECT_EQ(Number("n1") + Number("n2") + Number("n3"), 0) << "no results";
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptBindingsTest, WaitYieldsItsTimeAndReturnsTheTimeItTook) {
  ASSERT_TRUE(m_host.RunString("step = 0 function Run() step = 1 took = Wait(100) step = 2 zero = Wait(0) step = 3 end"));
  // The coroutine runs at once up to its first yield, so the slot holds the 100 that Wait passed
  // before any Update.
  m_host.StartCoroutine(m_host.GetFunctionRef("Run"));
  EXPECT_EQ(m_host.GetSlot(0).wait, 100);
  m_host.Update(40);
  m_host.Update(40);
  EXPECT_EQ(Number("step"), 1);
  // The third step brings the elapsed time to 120, the first total that reaches 100. Wait returns
  // that 120, and the same resume runs on into Wait(0), which yields again; step therefore reads 2
  // here and not 3.
  m_host.Update(40);
  EXPECT_EQ(Number("step"), 2);
  EXPECT_EQ(Number("took"), 120);
  m_host.Update(40);
  EXPECT_EQ(Number("step"), 3) << "Wait(0) resumes at the next step";
  EXPECT_EQ(Number("zero"), 40);
}

TEST_F(ScriptBindingsTest, SetLoopWithoutAnObjectStillWaitsOneStep) {
  ASSERT_TRUE(m_host.RunString("function Run() SetLoop(16 + 1, 0, 1000, 100, 2) looped = 1 end"));
  m_host.StartCoroutine(m_host.GetFunctionRef("Run"));
  // The global is still nil at this point and Number reads it as 0; the active slot below shows
  // that the coroutine is suspended and not finished.
  EXPECT_EQ(Number("looped"), 0);
  EXPECT_TRUE(m_host.GetSlot(0).active);
  m_host.Update(40);
  EXPECT_EQ(Number("looped"), 1);
}

TEST_F(ScriptBindingsTest, TheScreenFunctionsWithoutALevelTakeTheirArgumentsAndAnswerNothing) {
  ASSERT_TRUE(m_host.RunString("n = select('#', ShowCredits(17, 2, 3)) "
                               "ShowTutorial(33, 0, true, -1, 0, -1, 0, 30) HideTutorial() "
                               "shown = ShowPresentation(17)"));
  EXPECT_EQ(Number("n"), 0);
  // Checked on the stack and not through Number, which would give 0 for nil and for false alike.
  lua_getglobal(L, "shown");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(CountPrinted("ShowCredits: no level is being played"), 1);
  EXPECT_EQ(CountPrinted("ShowTutorial: no level is being played"), 1);
  EXPECT_EQ(CountPrinted("ShowPresentation: no level is being played"), 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptBindingsTest, ThePromptFunctionsDriveTheQuickTimePrompt) {
  MiniGame::Get()->Init(nullptr, nullptr, nullptr);
  ASSERT_TRUE(m_host.RunString("StartMinigame(0, 0, 5, 200) p = GetMinigamePercent() lost = IsMinigameLost()"));
  MiniGame* prompt = MiniGame::Peek();
  EXPECT_TRUE(prompt->IsShown());
  EXPECT_EQ(prompt->GetType(), 0);
  EXPECT_EQ(prompt->GetTapsNeeded(), 1) << "a script's 0 taps counts as 1";
  EXPECT_EQ(Number("p"), 0);
  // Five steps of 40 ms use up the 200 ms given as the last argument of StartMinigame.
  for (int i = 0; i < 5; ++i) prompt->Update(40);
  // The loss is read first, since the prompt started next replaces the lost one. It is turned into
  // 1 or 0 because Number reads either boolean as 0.
  ASSERT_TRUE(m_host.RunString("lost = IsMinigameLost() and 1 or 0 "
                               "StartMinigameEx(3, 4, 0, 0, 12345, 10) DecreaseMinigameSteps(2) FinishMinigame()"));
  EXPECT_EQ(Number("lost"), 1) << "200 ms ran out";
  EXPECT_EQ(prompt->GetType(), 3);
  EXPECT_FALSE(prompt->IsShown());
  EXPECT_EQ(lua_gettop(L), 0);
  // Without a chosen victim the finishing move does not start.
  ASSERT_TRUE(m_host.RunString("StartFatalityMinigame(2, 0) FatalizeEnemy(99, 2, 0)"));
  EXPECT_FALSE(FatalityMgr::IsActive());
  // The prompt's sound is the definition the reference names by record id.
  auto* chime = new SoundDef;
  ASSERT_TRUE(ObjectTable<SoundDef>::GetOrCreate()->Add(chime, 7));
  // A reference is the record id times 16 plus a kind: 7 * 16 + 1 = 113, which splits back into id
  // 7 and kind 1. The bare 7 used further down splits into id 0 and kind 7.
  ASSERT_TRUE(m_host.RunString("StartMinigameEx(0, 4, 0, 1000, 7 * 16 + 1, 10)"));
  EXPECT_EQ(prompt->GetProgressSound(), chime);
  ASSERT_TRUE(m_host.RunString("StartMinigameEx(0, 4, 0, 1000, 7, 10)"));
  EXPECT_EQ(prompt->GetProgressSound(), nullptr) << "the bare number 7 is of kind 7: no definition";
  ObjectTable<SoundDef>::DestroyInstance();
  MiniGame::Destroy();
}

// Whole values are the 32-bit values scripts mean: held there, never wrapped or widened.
TEST_F(ScriptBindingsTest, WholeValuesAreHeldToThirtyTwoBits) {
  ASSERT_TRUE(m_host.RunString("w = GetWaitTime(2147483647) w2 = GetWaitTime(2^40) wn = GetWaitTime(-2147483648) "
                               "t = GetTextId(2^40) a = GetAnimId(-2^40) nan = GetTextId(0/0) big = GetAnimId(2147483647.9)"));
  // The next multiple of 40 would be 2147483680, past the 32-bit top, so the result is held at
  // 2147483647.
  EXPECT_EQ(Number("w"), 2147483647);
  EXPECT_EQ(Number("w2"), 2147483647);
  // The division truncates toward zero: -2147483648 / 40 gives -53687091, plus 1 is -53687090,
  // times 40 is -2147483600. Rounding down would give -2147483640.
  EXPECT_EQ(Number("wn"), -2147483600);
  EXPECT_EQ(Number("t"), 2147483647);
  EXPECT_EQ(Number("a"), -2147483648.0);
  EXPECT_EQ(Number("nan"), 0);
  EXPECT_EQ(Number("big"), 2147483647);
}

// A prompt started with a decay that is no number, or driven far past its ends, keeps a meter
// and counts a script can read.
TEST_F(ScriptBindingsTest, PromptValuesFromAScriptStayInRange) {
  MiniGame::Get()->Init(nullptr, nullptr, nullptr);
  MiniGame* prompt = MiniGame::Peek();
  ASSERT_TRUE(m_host.RunString("StartMinigame(0, 5, 0/0, 1000) DecreaseMinigameSteps(-2147483648)"));
  prompt->Update(40);
  ASSERT_TRUE(m_host.RunString("p = GetMinigamePercent()"));
  EXPECT_EQ(Number("p"), 0);
  // Taking away -2147483648 adds 2147483648 to a count of 0, one more than an int32_t holds, so
  // the count stops at the top.
  EXPECT_EQ(prompt->GetTapCount(), INT32_MAX);
  // The first call brings the count from 2147483647 to exactly 0; the second would make it
  // negative and is held at 0.
  ASSERT_TRUE(m_host.RunString("DecreaseMinigameSteps(2147483647) DecreaseMinigameSteps(2147483647)"));
  EXPECT_EQ(prompt->GetTapCount(), 0);
  ASSERT_TRUE(m_host.RunString("StartMinigame(1, 5, -1e38, 1000)"));
  prompt->Update(40);
  ASSERT_TRUE(m_host.RunString("p = GetMinigamePercent()"));
  EXPECT_EQ(Number("p"), 100) << "a negative decay fills the meter up to its top";
  // This prompt of type 2 is checked through its step count, where the type 0 prompt above was
  // checked through its tap count. The argument lies far outside 32 bits, and the count still ends
  // at the top.
  ASSERT_TRUE(m_host.RunString("StartMinigame(2, 1, 0, 0) DecreaseMinigameSteps(-2^40)"));
  EXPECT_EQ(prompt->GetStepCount(), INT32_MAX);
  MiniGame::Destroy();
}

// Every function built on reading numbers names itself and the argument when it is given a
// table, and does nothing (IsDead answers false, as for a reference that names nothing).
TEST_F(ScriptBindingsTest, AnArgumentOfAWrongTypeIsLoggedOnceAndTheCallDoesNothing) {
  struct Case {
    const char* function;
    // The 1-based position of the argument that gets the table; it is also the last one passed.
    int arg;
  };
  const std::vector<Case> cases = {
      {"GetWaitTime", 1}, {"EnableBGMusic", 1}, {"DisableBGMusic", 2}, {"StartMinigame", 3}, {"StartMinigameEx", 5},
      {"DecreaseMinigameSteps", 1}, {"StartFatalityMinigame", 2}, {"FatalizeEnemy", 1}, {"GetEntityId", 1},
      {"SeleneTitanHit", 1}, {"SetSeleneTitanAttack", 4}, {"Damage", 2}, {"ExecuteAttack", 2}, {"StartClawPath", 4},
      {"StartNearestClawPath", 1}, {"SetMCFlyParams", 14}, {"AddWeaponSet", 1}, {"SetWeaponSet", 1},
      {"StartFatalRide", 2}, {"StartRidePath", 5}, {"SpawnNPC", 3}, {"EnableAI", 1}, {"IsDead", 1}, {"WasHit", 1},
      {"AddWart", 1}, {"ClearAllWarts", 1}, {"EnableSpawnArea", 1}, {"PlaySound", 1}, {"PlayPositionalSound", 2},
      {"StopSound", 1}, {"StopSoundFade", 2}, {"PlaySoundEntity", 1}, {"StopSoundEntity", 1}, {"FinishLevel", 1},
      {"FinishArena", 1}, {"GoToArena", 1}, {"UnlockAchievement", 1}, {"ShowTutorial", 8}, {"ShowPresentation", 1},
      {"CollossusFire", 10}, {"KhronosEndVulnerable", 1}, {"ForceSphynxAttack", 2},
  };
  MiniGame::Get()->Init(nullptr, nullptr, nullptr);
  // Remembered so that the AddWeaponSet and SetWeaponSet cases can be shown to leave this global
  // alone, whatever it held before.
  const int32_t weaponSets = g_weaponSetsAvailable;
  for (const Case& c : cases) {
    // Builds a call with valid numbers before the wrong argument: for StartMinigame and 3 it is "r
    // = {StartMinigame(17, 17, {})} n = #r". The outer braces collect the results, so n is 0 for
    // none and 1 for IsDead, whose false still takes a place in the table.
    std::string call = std::string("r = {") + c.function + "(";
    for (int i = 1; i <= c.arg; ++i) call += std::string(i > 1 ? ", " : "") + (i == c.arg ? "{}" : "17");
    call += ")} n = #r";
    // Cleared for each case, so the size check below counts the lines of this call alone and
    // catches a second message of any wording.
    Printed().clear();
    ASSERT_TRUE(m_host.RunString(call.c_str())) << call;
    const std::string line = std::string(c.function) + ": argument " + std::to_string(c.arg) + " is a table, not a number";
    EXPECT_EQ(CountPrinted(line), 1) << call;
    EXPECT_EQ(Printed().size(), 1u) << call << ": " << (Printed().empty() ? "" : Printed().back());
    EXPECT_EQ(Number("n"), std::string(c.function) == "IsDead" ? 1 : 0) << call;
    EXPECT_EQ(lua_gettop(L), 0);
  }
  EXPECT_FALSE(MiniGame::Peek()->IsShown()) << "no prompt started";
  EXPECT_EQ(g_weaponSetsAvailable, weaponSets);
  ASSERT_TRUE(m_host.RunString("id = GetTextId('twelve')"));
  // Both names share one function, which cannot tell which of them was called, so its message
  // gives both.
  EXPECT_EQ(CountPrinted("GetTextId or GetAnimId: argument 1 is a string"), 1);
  MiniGame::Destroy();
}

TEST_F(ScriptBindingsTest, ASetsHostHasItsTwoFunctions) {
  // A second host with a Lua state of its own; the fixture's host already holds the level API, so
  // the check for a missing Wait has to look in this one.
  ScriptHost set;
  RegisterSetScriptBindings(&set);
  ASSERT_TRUE(set.RunString("ground = IsAboveGround() n = select('#', SetState(3))"));
  lua_State* S = set.GetState();
  lua_getglobal(S, "ground");
  // The type is checked apart from the value, because lua_tointeger gives 0 for false and for nil
  // as well.
  EXPECT_EQ(lua_type(S, -1), LUA_TNUMBER) << "an integer answer, not a boolean";
  EXPECT_EQ(lua_tointeger(S, -1), 0) << "no character in \"this\"";
  lua_getglobal(S, "n");
  EXPECT_EQ(lua_tointeger(S, -1), 0);
  ASSERT_TRUE(set.RunString("SetState({})"));
  EXPECT_EQ(CountPrinted("SetState: argument 1 is a table"), 1);
  lua_getglobal(S, "Wait");
  EXPECT_TRUE(lua_isnil(S, -1)) << "no level API in a Set's host";
  // Drops the three globals pushed above in one go, as this test does not pop them one by one.
  lua_settop(S, 0);
}

}  // namespace
