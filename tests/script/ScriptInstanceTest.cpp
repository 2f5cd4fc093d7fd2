// Script instances of stand-alone script objects: their events are bound by the object's name,
// but run with a "this" that names no object unless the caller gives one.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/script/ScriptHost.h"
#include "game/script/ScriptInstance.h"

namespace {

// Gives null both for a light userdata that holds null and for a value that is no userdata, nil
// included, so a null answer needs a type check beside it. The pop leaves the stack as it was.
void* ThisSeenBy(ScriptHost& host, const char* global) {
  lua_State* L = host.GetState();
  lua_getglobal(L, global);
  void* seen = lua_touserdata(L, -1);
  lua_pop(L, 1);
  return seen;
}

TEST(ScriptObjectInstances, BindByTheObjectsNameAndRunWithoutAnOwner) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Door_OnEnter() enter = this coroutine.yield(100) end "
                             "function Door_OnExit() exit = this end "
                             "function maw_OnEnter() maw = true end"));
  LevelNode record;
  record.m_name = InternedString("Door");
  LevelObject namer;
  namer.Load(&record);
  LevelObject self;

  ScriptInstance script(&host, nullptr);
  script.BindToName(&namer);
  EXPECT_EQ(script.GetOwner(), nullptr);
  EXPECT_TRUE(script.IsEventBound(ScriptInstance::kOnEnter));
  // The chunk defines only two Door functions, so this third event finds nothing to bind.
  EXPECT_FALSE(script.IsEventBound(ScriptInstance::kWhileIn));

  // The global starts out naming the namer, so a call that left it untouched would show the script
  // &namer and fail the null check below.
  host.SetGlobalPointer("this", &namer);
  EXPECT_EQ(script.CallEvent(ScriptInstance::kOnEnter), ScriptHost::kStarted);
  // Tells a null pointer apart from an "enter" that was never set, which ThisSeenBy would report
  // the same way.
  lua_getglobal(host.GetState(), "enter");
  EXPECT_EQ(lua_type(host.GetState(), -1), LUA_TLIGHTUSERDATA);
  lua_pop(host.GetState(), 1);
  EXPECT_EQ(ThisSeenBy(host, "enter"), nullptr) << "not the object that only named the functions";
  EXPECT_EQ(host.GetSlot(0).self, nullptr) << "nor after the first wait";
  script.CallEvent(ScriptInstance::kOnExit, &self);
  EXPECT_EQ(ThisSeenBy(host, "exit"), &self) << "a caller's own self still counts";

  ScriptInstance unnamed(&host, nullptr);
  unnamed.BindToName(nullptr);
  EXPECT_TRUE(unnamed.IsEventBound(ScriptInstance::kOnEnter)) << "\"maw\" without an object";
}

}  // namespace
