// The script host's coroutine slots and the script instances bound to level objects: starting,
// waiting, refusing a second copy or a 51st coroutine, stopping, and binding by owner name.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/level/LevelObject.h"
#include "game/script/ScriptHost.h"
#include "game/script/ScriptInstance.h"
#include "saves/LevelRecords.h"
#include "saves/ScriptFixtures.h"

namespace {
using saves_test::NumberGlobal;
using saves_test::ScriptedState;

// Drives ScriptHost with small Lua functions and reads their progress back through globals.
// StartCoroutine runs a function up to its first yield and keeps it in a slot, Update counts down
// the yielded milliseconds and resumes it, and the slot is free again once the function ends,
// fails or is stopped. ScriptInstance sits on top: it turns its owner's name and an event into a
// function and starts that through the same slots, so its results are the host's.
TEST(ScriptSlots, ACoroutineWaitsWhatItYieldsInWholeSteps) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("step = 0 function Run() step = 1 coroutine.yield(41) step = 2 "
                             "coroutine.yield(0) step = 3 end"));
  int32_t ref = host.GetFunctionRef("Run");
  ASSERT_GE(ref, 0);
  EXPECT_EQ(host.StartCoroutine(ref), ScriptHost::kStarted);
  EXPECT_EQ(NumberGlobal(host, "step"), 1.0);  // ran at once up to its first yield
  EXPECT_TRUE(host.IsRunning(ref));
  EXPECT_EQ(host.StartCoroutine(ref), ScriptHost::kAlreadyRunning);
  host.Update(40);
  EXPECT_EQ(NumberGlobal(host, "step"), 1.0);  // 41 ms need two 40 ms steps
  // 80 ms have now passed, enough for the 41. The resumed function yields 0 at once, yet step
  // stays 2, since one Update does not resume it twice.
  host.Update(40);
  EXPECT_EQ(NumberGlobal(host, "step"), 2.0);
  host.Update(40);  // a yield of 0 resumes at the next step
  EXPECT_EQ(NumberGlobal(host, "step"), 3.0);
  EXPECT_FALSE(host.IsRunning(ref));
  EXPECT_FALSE(host.GetSlot(0).active);
}

TEST(ScriptSlots, FiftySlotsThenRefusalAndStopAllFreesThem) {
  ScriptHost host;
  std::string text;
  // Each coroutine needs a function of its own: starting one function twice gives kAlreadyRunning,
  // and the slots would not fill.
  for (int i = 0; i < ScriptHost::kSlotCount + 1; ++i)
    text += "function F" + std::to_string(i) + "() coroutine.yield(1000) done = 1 end ";
  ASSERT_TRUE(host.RunString(text.c_str()));
  for (int i = 0; i < ScriptHost::kSlotCount; ++i)
    EXPECT_EQ(host.StartCoroutine(host.GetFunctionRef(("F" + std::to_string(i)).c_str())), ScriptHost::kStarted);
  int32_t last = host.GetFunctionRef(("F" + std::to_string(ScriptHost::kSlotCount)).c_str());
  EXPECT_EQ(host.StartCoroutine(last), ScriptHost::kNoFreeSlot);
  host.StopAll();
  for (int i = 0; i < ScriptHost::kSlotCount; ++i) EXPECT_FALSE(host.GetSlot(i).active);
  // Twice the 1000 ms each coroutine was waiting for, so one that had survived StopAll would set
  // done here.
  host.Update(2000);
  EXPECT_EQ(NumberGlobal(host, "done"), -1.0);  // stopped coroutines never resume
  EXPECT_EQ(host.StartCoroutine(last), ScriptHost::kStarted);
}

TEST(ScriptSlots, ErrorsAndMissingFunctionsEndQuietly) {
  ScriptHost host;
  // The yield before the error makes it rise inside Update and not inside StartCoroutine; the slot
  // must be given up all the same.
  ASSERT_TRUE(host.RunString("function Bad() coroutine.yield(0) error('boom') end"));
  int32_t bad = host.GetFunctionRef("Bad");
  EXPECT_EQ(host.StartCoroutine(bad), ScriptHost::kStarted);
  host.Update(40);
  EXPECT_FALSE(host.IsRunning(bad));
  EXPECT_EQ(host.GetFunctionRef("Missing"), -1);
  EXPECT_EQ(host.StartCoroutine(-1), ScriptHost::kStarted);  // nothing to run
  EXPECT_FALSE(host.GetSlot(0).active);
  ScriptArg args[2];
  // The tag says which member is read: 0 takes the integer i, 1 the float f. The sum 6 + 0.5 = 6.5
  // comes out wrong if either is misread.
  args[0].tag = 0;
  args[0].i = 6;
  args[1].tag = 1;
  args[1].f = 0.5f;
  ASSERT_TRUE(host.RunString("function Sum(a, b) total = a + b end"));
  host.StartCoroutine(host.GetFunctionRef("Sum"), 2, args);
  EXPECT_EQ(NumberGlobal(host, "total"), 6.5);
  EXPECT_NE(host.LoadChunk("x = ", 4, "broken", true), 0);
}

class Named : public LevelObject {
 public:
  explicit Named(LevelNode* record) { Load(record); }
};

TEST(ScriptInstances, EventsBindToTheOwnersNameAndRunWithThisSet) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Door_OnEnter() who = this coroutine.yield(100) end "
                             "function _OnExit() unnamed = 1 end function maw_WhileIn() maw = 1 end"));
  auto file = saves_test::MakeLevelRecords({{3, "Door", true, ""}, {4, "", true, ""}}, {});
  Named door(file->GetObjectNode(0)), unnamed(file->GetObjectNode(1));
  ScriptInstance a(&host, nullptr), b(&host, nullptr), c(&host, nullptr), d(&host, nullptr);
  // The function name is the owner's name, an underscore and the event. An empty name therefore
  // binds to "_OnExit", while a null owner binds to names starting with "maw_".
  a.SetOwner(&door);
  b.SetOwner(&door);
  c.SetOwner(&unnamed);
  d.SetOwner(nullptr);
  EXPECT_TRUE(a.IsEventBound(ScriptInstance::kOnEnter));
  EXPECT_FALSE(a.IsEventBound(ScriptInstance::kOnExit));
  EXPECT_EQ(a.CallEvent(ScriptInstance::kOnEnter), ScriptHost::kStarted);
  lua_State* L = host.GetState();
  lua_getglobal(L, "who");
  EXPECT_EQ(lua_touserdata(L, -1), static_cast<void*>(&door));
  lua_pop(L, 1);
  EXPECT_TRUE(b.IsEventRunning(ScriptInstance::kOnEnter));  // one owner name, one function
  // Door_OnEnter is still in its yield of 100, as Update is not called in this test, so the second
  // instance is refused.
  EXPECT_EQ(b.CallEvent(ScriptInstance::kOnEnter), ScriptHost::kAlreadyRunning);
  c.CallEvent(ScriptInstance::kOnExit);
  d.CallEvent(ScriptInstance::kWhileIn);
  EXPECT_EQ(NumberGlobal(host, "unnamed"), 1.0);
  EXPECT_EQ(NumberGlobal(host, "maw"), 1.0);
  EXPECT_EQ(a.CallEvent(ScriptInstance::kGlobalScript), ScriptHost::kStarted);  // unbound: nothing
  // An event number out of range is treated like an unbound event: it reports kStarted, so that
  // result does not prove that a script ran.
  EXPECT_EQ(a.CallEvent(99), ScriptHost::kStarted);
}

}  // namespace
