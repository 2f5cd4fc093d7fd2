// The level script's orders to the hero in the running demo level: damage, the flight parameters
// with their percent rule, the riding question, the special-attack switch, and orders naming
// something that is no character (or a character without a claw mover) doing nothing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/MainCharacter.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

TEST_F(GameplayTest, TheLevelScriptOrdersTheHero) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  ScriptHost host;
  RegisterScriptBindings(&host);
  lua_State* L = host.GetState();
  const int hero = 85 * 16 + 1;  // the hero's record as a script entity
  const float health = g_hero->m_health;
  static std::vector<std::string> printed;
  printed.clear();
  SetPrintSink([](const char* text, bool) { printed.push_back(text); });
  // The settings record (1) is no character: that call does nothing and says so.
  ASSERT_TRUE(host.RunString(("Damage(" + std::to_string(hero) + ", 10) Damage(1 * 16 + 1, 10)").c_str()));
  SetPrintSink(nullptr);
  EXPECT_FLOAT_EQ(g_hero->m_health, health - 10.0f);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("Damage: argument 1 names no character"), std::string::npos) << printed[0];

  ASSERT_TRUE(host.RunString("SetMCFlyParams(5, 1, 2, 3, 30.7, 20, 4, 6, 1, 7, 8, 900, 0, 50)"));
  const MainCharacter::FlyParams& fly = g_hero->GetFlyParams();
  EXPECT_FLOAT_EQ(fly.maxSpeed, 5.0f);
  EXPECT_FLOAT_EQ(fly.deceleration, 3.0f);
  EXPECT_EQ(fly.maxRoll, 30);
  EXPECT_EQ(fly.maxPitch, 20);
  EXPECT_TRUE(fly.invertSide);
  EXPECT_FLOAT_EQ(fly.dashAcceleration, 7.0f);
  EXPECT_FLOAT_EQ(fly.dashMaxSpeed, 8.0f);
  EXPECT_EQ(fly.dashDuration, 900);
  if (PlacementBlock* placement = g_hero->GetPlacement()) {
    EXPECT_EQ(placement->m_sidePercent, 100) << "0 is outside 1 to 100";
    EXPECT_EQ(placement->m_upPercent, 50);
  }

  ASSERT_TRUE(host.RunString("riding = IsMcRiding() SetSpecialEnabled(false)"));
  lua_getglobal(L, "riding");
  EXPECT_TRUE(lua_isboolean(L, -1));
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(g_specialAttacksEnabled, 0);
  ASSERT_TRUE(host.RunString("SetSpecialEnabled(1)"));
  EXPECT_EQ(g_specialAttacksEnabled, 1);

  // The demo hero holds no claw weapon: no mover, so the claw orders do nothing.
  EXPECT_EQ(g_hero->GetClawPathMover(), nullptr);
  ASSERT_TRUE(host.RunString(("StartNearestClawPath(" + std::to_string(hero) + ") KillMCMount() ExecuteAttack(17, 0)").c_str()));
  EXPECT_FALSE(g_hero->m_dead);
}

// The demo hero has two weapon sets (sword and axe).
TEST_F(GameplayTest, WeaponSetOrdersStayWithinTheSetsTheHeroHas) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  ASSERT_EQ(g_hero->GetWeaponSets().GetSetCount(), 2);
  ScriptHost host;
  RegisterScriptBindings(&host);
  struct AddCase {
    int32_t available, n, expected;
  };
  // a := max(min(available, sets), n + 1), never above the hero's two sets.
  const AddCase adds[] = {{1, 0, 1}, {1, 1, 2}, {2, 0, 2}, {1, -5, 1}, {2, 1, 2}, {1, 5, 2}, {1, 2147483647, 2}};
  for (const AddCase& c : adds) {
    g_weaponSetsAvailable = c.available;
    ASSERT_TRUE(host.RunString(("AddWeaponSet(" + std::to_string(c.n) + ")").c_str()));
    EXPECT_EQ(g_weaponSetsAvailable, c.expected) << "available " << c.available << ", n " << c.n;
  }
  struct SetCase {
    int32_t available, n, expected;
  };
  // n when available, else the last available set; never a set the hero lacks.
  const SetCase sets[] = {{2, 1, 1}, {1, 1, 0}, {2, 7, 1}, {2, 0, 0}, {5, 3, 1}, {2, -2, 0}};
  for (const SetCase& c : sets) {
    g_weaponSetsAvailable = c.available;
    ASSERT_TRUE(host.RunString(("SetWeaponSet(" + std::to_string(c.n) + ")").c_str()));
    EXPECT_EQ(g_hero->GetWeaponSet(), c.expected) << "available " << c.available << ", n " << c.n;
  }
}

TEST_F(GameplayTest, AFlagIsFalseOnlyWhenNilOrFalse) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  ScriptHost host;
  RegisterScriptBindings(&host);
  struct Case {
    const char* flag;
    bool on;
  };
  const Case cases[] = {{"0", true}, {"1", true}, {"true", true}, {"'no'", true}, {"false", false}, {"nil", false}};
  for (const Case& c : cases) {
    const std::string flag = c.flag;
    ASSERT_TRUE(host.RunString(("SetSpecialEnabled(" + flag + ") SetMCFlyParams(1, 1, 1, 1, 10, 10, 4, 6, " + flag +
                                ", 1, 1, 100, 50, 50)")
                                   .c_str()));
    EXPECT_EQ(g_specialAttacksEnabled != 0, c.on) << flag;
    EXPECT_EQ(g_hero->GetFlyParams().invertSide, c.on) << flag;
  }
  ASSERT_TRUE(host.RunString("SetSpecialEnabled(1) SetSpecialEnabled()"));
  EXPECT_EQ(g_specialAttacksEnabled, 0) << "a missing flag is nil";
}

TEST_F(GameplayTest, ASetsIsAboveGroundAnswersWhetherTheHeroIsOffTheGround) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  for (int i = 0; i < 10; ++i) Step();  // the hero lands on the floor
  ScriptHost set;
  RegisterSetScriptBindings(&set);
  set.SetGlobalPointer("this", static_cast<LevelObject*>(g_hero));
  lua_State* S = set.GetState();
  ASSERT_TRUE(set.RunString("above = IsAboveGround()"));
  lua_getglobal(S, "above");
  EXPECT_EQ(lua_tointeger(S, -1), g_hero->m_movement.IsGrounded() ? 0 : 1);
  EXPECT_EQ(lua_tointeger(S, -1), 0) << "the hero stands on the floor";
  lua_settop(S, 0);
}

TEST_F(GameplayTest, WeaponsAndRidesOfTheHero) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  ScriptHost host;
  RegisterScriptBindings(&host);
  static std::vector<std::string> printed;
  printed.clear();
  SetPrintSink([](const char* text, bool) { printed.push_back(text); });
  // No finishing-move victim, a crate for a mount, the hero on itself: nobody rides.
  ASSERT_TRUE(host.RunString("StartFatalRide(5, 0) StartRidePath(30 * 16 + 1, 5, 0, 40 * 16 + 1, 2, 100) "
                             "StartRidePath(85 * 16 + 1, 5, 0, nil, 2, 100)"));
  SetPrintSink(nullptr);
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_NE(printed[0].find("StartFatalRide: no finishing-move victim"), std::string::npos) << printed[0];
  EXPECT_NE(printed[1].find("StartRidePath: argument 1 names no character"), std::string::npos) << printed[1];
  EXPECT_NE(printed[2].find("StartRidePath: the hero cannot ride itself"), std::string::npos) << printed[2];

  // Weapons away and back: the hero's states of labels 22 and 23, when its machine has them.
  for (int32_t label : {22, 23}) {
    if (!g_hero->HasStateLabel(label, Character::kStateLabelTable)) continue;
    ASSERT_TRUE(host.RunString(label == 22 ? "HideWeapons()" : "ShowWeapons()"));
    CharacterState* state = g_hero->GetStateMachine()->GetState(-1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetStateLabel(), label);
  }
}

}  // namespace
}  // namespace gameplay_test
