// Every registered script function called from Lua in the running demo level 1: once with good
// arguments, once with references that name nothing and once with arguments of the wrong types.
// Nothing may crash or upset the sanitizers; the hero, NPC, combat, boss, sound and level-flow
// functions that refuse a call say so in one log line each.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/characters/AISwitch.h"
#include "game/sound/SoundMgr.h"
#include "game/script/ScriptBindings.h"
#include "tests/gameplay/LevelOneScriptFixture.h"

namespace gameplay_test {
namespace {

// Good calls in demo level 1 (records: hero 85, crate 30, sparker 362, lamp 62, path 40, sound
// definitions 19 and 501, emitter 227, spawn area 50, turret 184); the rest take (crate, 1, 1).
const std::map<std::string, std::string> kGoodCalls = {
    {"EnableAI", "EnableAI(362 * 16 + 1, true)"},
    {"IsDead", "IsDead(362 * 16 + 1)"},
    {"EnableSpawnArea", "EnableSpawnArea(50 * 16 + 1, true, false)"},
    {"WasHit", "WasHit(85 * 16 + 1)"},
    {"StartMinigame", "StartMinigame(0, 3, 1, 2000)"},
    {"StartMinigameEx", "StartMinigameEx(0, 3, 1, 2000, 501 * 16 + 1, 100)"},
    {"StartClawPath", "StartClawPath(85 * 16 + 1, 30 * 16 + 1, 40 * 16 + 1, 500)"},
    {"StartFatalRide", "StartFatalRide(5, 0)"},
    {"StartRidePath", "StartRidePath(362 * 16 + 1, 5, 0, 40 * 16 + 1, 2, 100)"},
    {"SpawnNPC", "SpawnNPC(88, 1, 224 * 16 + 1)"},
    {"AddWart", "AddWart(362 * 16 + 1)"},
    {"ClearAllWarts", "ClearAllWarts(362 * 16 + 1)"},
    {"StartFatalityMinigame", "StartFatalityMinigame(2, 0)"},
    {"FatalizeEnemy", "FatalizeEnemy(362 * 16 + 1, 2, 0)"},
    {"SeleneTitanHit", "SeleneTitanHit(85 * 16 + 1)"},
    {"ForceSphynxAttack", "ForceSphynxAttack(184 * 16 + 1, 500)"},
    {"PlayPositionalSound", "PlayPositionalSound(501 * 16 + 1, 30 * 16 + 1)"},
    {"PlaySound", "PlaySound(501 * 16 + 1)"},
    {"StopSound", "StopSound(501 * 16 + 1)"},
    {"StopSoundFade", "StopSoundFade(19 * 16 + 1, 500)"},
    {"EnableBGMusic", "EnableBGMusic(1, 500)"},
    {"DisableBGMusic", "DisableBGMusic(1, 500)"},
    {"PlaySoundEntity", "PlaySoundEntity(227 * 16 + 1)"},
    {"StopSoundEntity", "StopSoundEntity(227 * 16 + 1)"},
    {"SetMCFlyParams", "SetMCFlyParams(5, 1, 2, 3, 30, 20, 4, 6, false, 7, 8, 900, 50, 50)"},
    {"ExecuteAttack", "ExecuteAttack(85 * 16 + 1, 0)"},
    {"SetSpecialEnabled", "SetSpecialEnabled(true)"},
    {"AddWeaponSet", "AddWeaponSet(1)"},
    {"SetWeaponSet", "SetWeaponSet(1)"},
    {"StartNearestClawPath", "StartNearestClawPath(85 * 16 + 1)"},
    {"CollossusFire", "CollossusFire(85 * 16 + 1, 1, 2, 3, 0, 0, 0, 0, 0, 0, true)"},
    {"LightFadeIn", "LightFadeIn(62 * 16 + 1, 100)"},
    {"LightFadeOut", "LightFadeOut(62 * 16 + 1, 100)"},
    {"SetSeleneTitanAttack", "SetSeleneTitanAttack(85 * 16 + 1, 0, 100, 0)"},
    {"UnlockAchievement", "UnlockAchievement(1 * 16 + 1)"},
    {"Damage", "Damage(362 * 16 + 1, 1)"},
    {"KhronosEndVulnerable", "KhronosEndVulnerable(85 * 16 + 1)"},
    {"FinishLevel", "FinishLevel(2)"},
    {"FinishArena", "FinishArena(3)"},
    {"GoToArena", "GoToArena(4)"},
};

// The functions that refuse a reference naming nothing, or an argument of the wrong type, with
// one log line.
const std::set<std::string> kRefusing = {
    "EnableAI", "IsDead", "EnableSpawnArea", "WasHit", "StartClawPath", "StartFatalRide", "StartRidePath",
    "SpawnNPC", "AddWart", "ClearAllWarts", "FatalizeEnemy", "SeleneTitanHit", "ForceSphynxAttack",
    "PlayPositionalSound", "PlaySound", "StopSound", "StopSoundFade", "PlaySoundEntity", "StopSoundEntity",
    "ExecuteAttack", "StartNearestClawPath", "CollossusFire", "SetSeleneTitanAttack", "UnlockAchievement",
    "Damage", "KhronosEndVulnerable"};

// The functions that end the level or open a screen over it go last.
const std::set<std::string> kLast = {"FinishLevel", "FinishArena", "GoToArena"};

std::string Repeat(const std::string& argument, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + argument;
  return out;
}

class ScriptApiSmokeTest : public LevelOneScriptTest {
 protected:
  void SetUp() override {
    LevelOneScriptTest::SetUp();
    int32_t count = 0;
    const ScriptBinding* bindings = GetScriptBindings(count);
    std::set<std::string> seen;
    for (int32_t i = 0; i < count; ++i)
      if (seen.insert(bindings[i].name).second && !kLast.count(bindings[i].name)) m_names.push_back(bindings[i].name);
    m_names.insert(m_names.end(), kLast.begin(), kLast.end());
  }
  void TearDown() override {
    SetAIEnabled(true);
    LevelOneScriptTest::TearDown();
  }
  // Runs the call and a step of the level after it.
  void Call(const std::string& code) {
    EXPECT_TRUE(m_host->RunString(code.c_str())) << code;
    EXPECT_EQ(lua_gettop(m_host->GetState()), 0) << code;
    Step();
  }

  std::vector<std::string> m_names;
};

TEST_F(ScriptApiSmokeTest, EveryFunctionWithGoodArguments) {
  ASSERT_EQ(m_names.size(), 125u);
  for (const std::string& name : m_names) {
    auto good = kGoodCalls.find(name);
    PrintedLines().clear();
    Call(good != kGoodCalls.end() ? good->second : name + "(30 * 16 + 1, 1, 1)");
    if (good == kGoodCalls.end()) continue;
    EXPECT_EQ(CountPrinted("is not built yet"), 0) << name;
    // Those calls that name what the level has (not a boss, no finishing-move victim) are taken.
    if (name != "StartFatalRide" && name != "SeleneTitanHit" && name != "SetSeleneTitanAttack" &&
        name != "CollossusFire" && name != "KhronosEndVulnerable" && name != "UnlockAchievement" &&
        name != "StartClawPath" && name != "StartNearestClawPath")
      EXPECT_EQ(CountPrinted("script: " + name + ":"), 0) << name << ": " << (PrintedLines().empty() ? "" : PrintedLines()[0]);
  }
  // FinishArena opened the finish screen, FinishLevel waited for it, GoToArena came last and
  // kept its arena (this fixture loads no layouts, so its question screen is not pushed and
  // the level plays on).
  EXPECT_EQ(m_state->GetArenaLevel(), 4);
}

TEST_F(ScriptApiSmokeTest, EveryFunctionWithReferencesThatNameNothingAndWithWrongTypes) {
  const std::string nothing[] = {"9999 * 16 + 1", "-1", "99 * 16 + 2", "4294967281"};
  for (const std::string& name : m_names) {
    for (const std::string& ref : nothing) {
      PrintedLines().clear();
      // "this" names nothing here: no coroutine is running.
      Call("this = nil " + name + "(" + Repeat(ref, 14) + ")");
      if (kRefusing.count(name)) EXPECT_EQ(CountPrinted("script: " + name + ":"), 1) << name << "(" << ref << ", ...)";
    }
    PrintedLines().clear();
    Call("this = nil " + name + "({}, 'text', true, {}, function() end, 'x', {}, 1.5, 'y', {}, 'z', {}, true, {})");
    if (kRefusing.count(name)) EXPECT_EQ(CountPrinted("script: " + name + ":"), 1) << name << " with wrong types";
  }
}

}  // namespace
}  // namespace gameplay_test
