// The level script's orders to the hero in the running demo level: damage, the flight parameters
// with their percent rule, the riding question, the special-attack switch, and orders naming
// something that is no character (or a character without a claw mover) doing nothing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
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

}  // namespace
}  // namespace gameplay_test
