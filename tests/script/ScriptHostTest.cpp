// The script host's scheduling: waits counted in 40 ms steps, the results of starting a
// coroutine, fast-forwarding with its resume cap and stop flag, chunks loaded without running,
// the refusal of precompiled chunks, the panic handler and a script that guards its globals; the
// instruction budget of each call and the memory cap.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/script/ScriptHost.h"

namespace {

double Number(ScriptHost& host, const char* name) {
  lua_State* L = host.GetState();
  lua_getglobal(L, name);
  double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

int ActiveSlots(const ScriptHost& host) {
  int n = 0;
  for (int i = 0; i < ScriptHost::kSlotCount; ++i) n += host.GetSlot(i).active;
  return n;
}

// Steps of 40 ms until the global "resumed" is set; -1 after 100 steps.
int StepsUntilResumed(ScriptHost& host) {
  for (int steps = 1; steps <= 100; ++steps) {
    host.Update(40);
    if (Number(host, "resumed") != 0) return steps;
  }
  return -1;
}

TEST(ScriptScheduling, AWaitOfTMsResumesAfterCeilTOver40Steps) {
  struct Case {
    int64_t wait;
    int steps;
  };
  // Waits of 2^31 and beyond (or below -2^31) are read held to 32 bits, never wrapped: the most
  // negative one resumes at once rather than in 24 days.
  const std::vector<Case> cases = {{-5, 1}, {0, 1}, {1, 1}, {39, 1}, {40, 1}, {41, 2}, {80, 2}, {100, 3}, {1000, 25},
                                   {-2147483647 - 1, 1}, {-1099511627776, 1}};
  for (const Case& c : cases) {
    ScriptHost host;
    const std::string text = "resumed = 0 function Run() coroutine.yield(" + std::to_string(c.wait) + ") resumed = 1 end";
    ASSERT_TRUE(host.RunString(text.c_str()));
    ASSERT_EQ(host.StartCoroutine(host.GetFunctionRef("Run")), ScriptHost::kStarted);
    EXPECT_EQ(Number(host, "resumed"), 0) << "a start runs only to the first yield";
    EXPECT_EQ(StepsUntilResumed(host), c.steps) << "wait " << c.wait;
    EXPECT_EQ(ActiveSlots(host), 0) << "the ended coroutine frees its slot";
  }
}

TEST(ScriptScheduling, StartingReportsStartedAlreadyRunningOrNoFreeSlot) {
  ScriptHost host;
  std::string text = "function Done() finished = true end ";
  for (int i = 0; i <= ScriptHost::kSlotCount; ++i) text += "function F" + std::to_string(i) + "() coroutine.yield(1000) end ";
  ASSERT_TRUE(host.RunString(text.c_str()));

  // A function that ends before its first yield takes no slot.
  EXPECT_EQ(host.StartCoroutine(host.GetFunctionRef("Done")), ScriptHost::kStarted);
  EXPECT_EQ(ActiveSlots(host), 0);
  // An undefined function starts nothing and still answers 1.
  EXPECT_EQ(host.StartCoroutine(host.GetFunctionRef("Missing")), ScriptHost::kStarted);
  EXPECT_EQ(ActiveSlots(host), 0);

  const int32_t first = host.GetFunctionRef("F0");
  EXPECT_EQ(host.StartCoroutine(first), ScriptHost::kStarted);
  EXPECT_EQ(host.StartCoroutine(first), ScriptHost::kAlreadyRunning);
  EXPECT_EQ(host.StartCoroutine(host.GetFunctionRef("F0")), ScriptHost::kAlreadyRunning) << "another reference, same function";
  EXPECT_EQ(ActiveSlots(host), 1);
  for (int i = 1; i < ScriptHost::kSlotCount; ++i)
    ASSERT_EQ(host.StartCoroutine(host.GetFunctionRef(("F" + std::to_string(i)).c_str())), ScriptHost::kStarted);
  const int32_t last = host.GetFunctionRef(("F" + std::to_string(ScriptHost::kSlotCount)).c_str());
  EXPECT_EQ(host.StartCoroutine(last), ScriptHost::kNoFreeSlot);
  EXPECT_FALSE(host.IsRunning(last));
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

TEST(ScriptScheduling, StartArgumentsArriveAsIntegersAndFloats) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Run(a, b) got = a + b coroutine.yield(0) end"));
  ScriptArg args[2];
  args[0].tag = 0;
  args[0].i = 7;
  args[1].tag = 1;
  args[1].f = 0.5f;
  EXPECT_EQ(host.StartCoroutine(host.GetFunctionRef("Run"), 2, args), ScriptHost::kStarted);
  EXPECT_DOUBLE_EQ(Number(host, "got"), 7.5);
}

TEST(ScriptFastForward, RunsEveryWaitingCoroutineAndReportsTheLongestSkip) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function A() coroutine.yield(500) coroutine.yield(250) a = 1 end "
                             "function B() coroutine.yield(100) b = 1 coroutine.yield(2000) b = 2 end "
                             "function C() coroutine.yield(40) c = 1 end "
                             "function Seen() seen = ScriptFastForwarding() coroutine.yield(1000) seen = ScriptFastForwarding() end"));
  host.RegisterFunction("ScriptFastForwarding", [](lua_State* L) {
    lua_pushboolean(L, ScriptHost::IsFastForwarding());
    return 1;
  });
  for (const char* name : {"A", "B", "C", "Seen"}) host.StartCoroutine(host.GetFunctionRef(name));
  host.Update(40);  // A waits 460 more, B 60, Seen 960
  EXPECT_EQ(ActiveSlots(host), 3) << "C ended at the first update";
  EXPECT_EQ(host.FastForwardAll(), 60 + 2000) << "B's rest and its next wait; A skipped 460 + 250";
  EXPECT_EQ(Number(host, "a"), 1);
  EXPECT_EQ(Number(host, "b"), 2);
  lua_getglobal(host.GetState(), "seen");
  EXPECT_TRUE(lua_toboolean(host.GetState(), -1)) << "script functions see the fast-forward";
  lua_pop(host.GetState(), 1);
  EXPECT_FALSE(ScriptHost::IsFastForwarding());
  EXPECT_EQ(ActiveSlots(host), 0);
  EXPECT_EQ(host.FastForwardAll(), 0) << "nothing left to skip";
}

TEST(ScriptFastForward, ACoroutineThatNeverEndsStopsAfter200ResumesAndReportsNothing) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("resumes = 0 function Loop() while true do coroutine.yield(40) resumes = resumes + 1 end end "
                             "function Short() for i = 1, 201 do coroutine.yield(10) end short = true end"));
  host.StartCoroutine(host.GetFunctionRef("Loop"));
  EXPECT_EQ(host.FastForwardAll(), 0);
  EXPECT_EQ(Number(host, "resumes"), 1 + 200) << "the first resume and 200 more";
  EXPECT_EQ(ActiveSlots(host), 0) << "freed although it could still yield";

  // A coroutine that ends on the last of the 200 further resumes is skipped whole but reports no
  // time; one that ends a resume earlier reports its wait and the waits it yielded.
  host.StartCoroutine(host.GetFunctionRef("Short"));
  EXPECT_EQ(host.FastForwardAll(), 0);
  lua_getglobal(host.GetState(), "short");
  EXPECT_TRUE(lua_toboolean(host.GetState(), -1));
  lua_pop(host.GetState(), 1);
  ASSERT_TRUE(host.RunString("function Shorter() for i = 1, 200 do coroutine.yield(10) end end"));
  host.StartCoroutine(host.GetFunctionRef("Shorter"));
  EXPECT_EQ(host.FastForwardAll(), 10 + 199 * 10);
}

TEST(ScriptScheduling, TheLongestWaitCountsDownWithoutWrapping) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("resumed = 0 function Run() coroutine.yield(2^31) resumed = 1 end"));
  host.StartCoroutine(host.GetFunctionRef("Run"));
  EXPECT_EQ(host.GetSlot(0).wait, INT32_MAX);
  host.Update(40);
  host.Update(-40);  // a clock that steps back must not wrap it either
  host.Update(40);
  EXPECT_EQ(host.GetSlot(0).wait, INT32_MAX - 40);
  EXPECT_EQ(Number(host, "resumed"), 0);
  host.Update(INT32_MAX);
  EXPECT_EQ(Number(host, "resumed"), 1);
}

TEST(ScriptFastForward, WaitsNearTheLongestAddUpToTheLongest) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Long() coroutine.yield(2147483000) coroutine.yield(2147483000) "
                             "coroutine.yield(2^40) end"));
  host.StartCoroutine(host.GetFunctionRef("Long"));
  EXPECT_EQ(host.FastForwardAll(), INT32_MAX);
  EXPECT_EQ(ActiveSlots(host), 0);
}

TEST(ScriptFastForward, TheStopFlagEndsTheSkipAndKeepsTheSlotForTheNextUpdate) {
  ScriptHost host;
  host.RegisterFunction("EndCinematic", [](lua_State*) {
    if (ScriptHost::IsFastForwarding()) ScriptHost::SetFastForwardStop();
    return 0;
  });
  ASSERT_TRUE(host.RunString("step = 0 function Cinematic() coroutine.yield(300) step = 1 coroutine.yield(200) step = 2 "
                             "EndCinematic() coroutine.yield(1000) step = 3 end "
                             "function Other() coroutine.yield(5000) other = 1 end"));
  host.StartCoroutine(host.GetFunctionRef("Cinematic"));
  host.StartCoroutine(host.GetFunctionRef("Other"));
  EXPECT_EQ(host.FastForwardAll(), 5000) << "the other slot skips its wait whole";
  EXPECT_EQ(Number(host, "step"), 2);
  EXPECT_FALSE(ScriptHost::IsFastForwardStopSet()) << "cleared after the slot";
  EXPECT_EQ(Number(host, "other"), 1) << "the flag stops only its own slot";
  ASSERT_TRUE(host.GetSlot(0).active);
  EXPECT_EQ(host.GetSlot(0).wait, 0);
  host.Update(40);
  EXPECT_EQ(Number(host, "step"), 3);
  EXPECT_EQ(ActiveSlots(host), 0);
}

TEST(ScriptFastForward, ThisIsSetToEachSlotsObjectBeforeItRuns) {
  ScriptHost host;
  int first = 0, second = 0;
  ASSERT_TRUE(host.RunString("function Save(slot) coroutine.yield(100) seen[slot] = this end seen = {}"));
  ScriptArg arg;
  host.SetGlobalPointer("this", &first);
  arg.i = 1;
  host.StartCoroutine(host.GetFunctionRef("Save"), 1, &arg);
  ASSERT_TRUE(host.RunString("function Save2() coroutine.yield(100) seen[2] = this end"));
  host.SetGlobalPointer("this", &second);
  host.StartCoroutine(host.GetFunctionRef("Save2"));
  host.SetGlobalPointer("this", nullptr);
  host.FastForwardAll();
  lua_State* L = host.GetState();
  lua_getglobal(L, "seen");
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -2, 2);
  EXPECT_EQ(lua_touserdata(L, -2), &first);
  EXPECT_EQ(lua_touserdata(L, -1), &second);
  lua_settop(L, 0);
}

TEST(ScriptChunks, LoadingWithoutRunningLeavesTheChunkForTheCaller) {
  ScriptHost host;
  lua_State* L = host.GetState();
  const std::string text = "loaded = 5";
  EXPECT_EQ(host.LoadChunk(text.data(), static_cast<int32_t>(text.size()), "Chunk", false), 0);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_TRUE(lua_isfunction(L, -1));
  EXPECT_EQ(Number(host, "loaded"), 0) << "not run";
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_EQ(Number(host, "loaded"), 5);

  // A load error is the status, with nothing left behind; a run error empties the stack.
  EXPECT_EQ(host.LoadChunk("x = ", 4, "Broken", false), LUA_ERRSYNTAX);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_pushinteger(L, 1);
  EXPECT_EQ(host.LoadChunk("error('no')", 11, "Fails", true), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(host.RunString("ok = 1")) << "true on success: the registration's prelude relies on it";
  EXPECT_FALSE(host.RunString("ok = "));
}

TEST(ScriptChunks, PrecompiledChunksAreRefused) {
  // Compile in a plain state of our own: the host has no way to produce bytecode it could load.
  lua_State* plain = luaL_newstate();
  ASSERT_EQ(luaL_loadstring(plain, "compiled = 1"), 0);
  std::string bytes;
  lua_dump(plain, [](lua_State*, const void* p, size_t n, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
    return 0;
  }, &bytes);
  lua_close(plain);
  ASSERT_EQ(bytes[0], '\033');

  ScriptHost host;
  EXPECT_EQ(host.LoadChunk(bytes.data(), static_cast<int32_t>(bytes.size()), "Compiled", true), LUA_ERRSYNTAX);
  EXPECT_EQ(Number(host, "compiled"), 0);
  EXPECT_FALSE(host.RunString(bytes.c_str()));
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

TEST(ScriptChunks, OnlyTheSafeLibrariesAreOpen) {
  ScriptHost host;
  lua_State* L = host.GetState();
  for (const char* name :
       {"os", "io", "debug", "package", "dofile", "loadfile", "load", "loadstring", "require", "newproxy", "gcinfo"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  // No bytecode is made, and the texts' shared metatable is out of reach.
  EXPECT_TRUE(host.RunString("assert(string.dump == nil and ('').dump == nil)"));
  EXPECT_TRUE(host.RunString("assert(getmetatable('') == false and ('x'):upper() == 'X')"));
  EXPECT_FALSE(host.RunString("getmetatable('').__index = {}"));
  EXPECT_FALSE(host.RunString("collectgarbage('stop')"));
  EXPECT_TRUE(host.RunString("assert(collectgarbage('count') > 0 and collectgarbage() == 0)"));
  for (const char* name : {"coroutine", "string", "table", "math", "pairs"}) {
    lua_getglobal(L, name);
    EXPECT_FALSE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
}

TEST(ScriptChunks, GarbageCollectionFreesTheUnreferencedTables) {
  ScriptHost host;
  lua_State* L = host.GetState();
  lua_gc(L, LUA_GCSTOP, 0);
  ASSERT_TRUE(host.RunString("local t = {} for i = 1, 20000 do t[i] = {i} end t = nil"));
  const int before = lua_gc(L, LUA_GCCOUNT, 0);
  host.CollectGarbage();
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before / 2);
}

TEST(ScriptPanicDeathTest, AnUnprotectedErrorReachesThePanicHandlerWithItsMessage) {
  EXPECT_EXIT(
      {
        ScriptHost host;
        host.RunString("ERROR = 42");
        lua_State* L = host.GetState();
        lua_pushstring(L, "out of protection");
        lua_error(L);  // no pcall: Lua calls the panic handler, then exits
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST(ScriptPanic, TheHandlerTakesTheMessageAndReadsERROR) {
  ScriptHost host;
  lua_State* L = host.GetState();
  ASSERT_TRUE(host.RunString("ERROR = 42"));
  lua_pushstring(L, "message");
  EXPECT_EQ(ScriptHost::OnPanic(L), 0);
  ASSERT_EQ(lua_gettop(L), 1) << "the message popped, ERROR pushed";
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_settop(L, 0);
}

// What a level script does to catch typos: every missing global read or written is an error.
const char* kGuard =
    "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. tostring(k), 2) end, "
    "__newindex = function(_, k) error('assignment to undeclared ' .. tostring(k), 2) end})";

int NoOp(lua_State*) { return 0; }

TEST(ScriptGuardedGlobals, EveryHostAccessRunsProtectedAndTheScriptGoesOn) {
  ScriptHost host;
  lua_State* L = host.GetState();
  ASSERT_TRUE(host.RunString("count = 0 flag = true function Probe_OnEnter() count = count + 1 "
                             "coroutine.yield(40) count = count + 1 end"));
  ASSERT_TRUE(host.RunString(kGuard));
  EXPECT_FALSE(host.RunString("typo = 1")) << "the guard works for the script itself";

  // Binding an object's events looks up names the script never defined.
  EXPECT_EQ(host.GetFunctionRef("Probe_OnExit"), LUA_REFNIL);
  const int32_t onEnter = host.GetFunctionRef("Probe_OnEnter");
  ASSERT_GE(onEnter, 0);
  host.RegisterFunction("Late", &NoOp);
  int self = 0;
  host.SetGlobalPointer("this", &self);  // a name the script never declared
  EXPECT_EQ(ScriptHost::ReadGlobalPointer(L, "this"), &self);
  EXPECT_EQ(host.StartCoroutine(onEnter), ScriptHost::kStarted);
  EXPECT_EQ(Number(host, "count"), 1);
  host.Update(40);
  EXPECT_EQ(Number(host, "count"), 2);

  // A checkpoint round trip restores the script's values through the guard.
  ASSERT_TRUE(host.RunString("count = 7"));
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(host.WriteGlobals(out));
  std::vector<uint8_t> chunk(out.Data(), out.Data() + out.Tell());
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(chunk.size()), chunk.data());
  host.ReadGlobals(in, static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(Number(host, "count"), 7);
  EXPECT_TRUE(host.RunString("assert(flag == true)"));
  EXPECT_EQ(host.FastForwardAll(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(ScriptGuardedGlobals, ThePanicHandlerReadsERRORRawAndReturns) {
  ScriptHost host;
  lua_State* L = host.GetState();
  ASSERT_TRUE(host.RunString(kGuard));
  lua_pushstring(L, "message");
  EXPECT_EQ(ScriptHost::OnPanic(L), 0);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_TRUE(lua_isnil(L, -1)) << "no ERROR: nil, and no call into the guard";
  lua_settop(L, 0);
}

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
int Logged(const std::string& part) {
  int n = 0;
  for (const std::string& line : Lines()) n += line.find(part) != std::string::npos;
  return n;
}

// Ends the test program with a message when a test has not finished within its deadline: a limit
// that no longer stops a script would otherwise hang the run until ctest's time-out.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : m_thread([this, seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) return;
          const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
          std::fprintf(stderr, "watchdog: %s still runs after %d s: a script was never stopped\n",
                       test ? test->name() : "a test", seconds);
          std::fflush(stderr);
          std::_Exit(EXIT_FAILURE);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// Without the time limit, so that what stops a call does not hang on the machine's speed; the
// watchdog ends a run in which nothing stops a call at all.
class ScriptLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
    ScriptHost::SetTimeLimitMs(0);
  }
  void TearDown() override {
    SetPrintSink(nullptr);
    ScriptHost::SetTimeLimitMs(ScriptHost::kDefaultTimeLimitMs);
    ScriptHost::SetInstructionBudget(ScriptHost::kDefaultInstructionBudget);
    ScriptHost::SetMemoryCap(ScriptHost::kDefaultMemoryCap);
  }
  Watchdog m_watchdog{60};
};

TEST_F(ScriptLimits, AnEndlessLoopIsStoppedAtItsBudgetAndTheHostGoesOn) {
  ScriptHost host;
  EXPECT_FALSE(host.RunString("while true do end"));
  EXPECT_EQ(Logged("chunk \"=script\" (loading) ran past its budget of 5000000 instructions"), 1);

  // In a coroutine, behind pcalls and inside a coroutine of the script's own.
  ASSERT_TRUE(host.RunString(
      "function Spin_OnEnter() coroutine.yield(0) while true do pcall(function() while true do end end) end end "
      "function Wrap_OnEnter() coroutine.yield(0) coroutine.wrap(function() while true do end end)() wrapEnded = 1 end "
      "function Steady_OnEnter() for i = 1, 3 do steady = i coroutine.yield(40) end end"));
  for (const char* name : {"Spin_OnEnter", "Wrap_OnEnter", "Steady_OnEnter"}) host.StartCoroutine(host.GetFunctionRef(name));
  EXPECT_EQ(ActiveSlots(host), 3);
  host.Update(40);
  EXPECT_EQ(Logged("script \"Spin\" event \"OnEnter\" ran past its budget"), 1);
  EXPECT_EQ(Logged("script \"Wrap\" event \"OnEnter\" ran past its budget"), 1);
  EXPECT_EQ(Number(host, "wrapEnded"), 0);
  EXPECT_EQ(ActiveSlots(host), 1) << "both stopped; the steady one goes on";
  host.Update(40);
  host.Update(40);
  EXPECT_EQ(Number(host, "steady"), 3);
  EXPECT_TRUE(host.RunString("after = 1")) << "a new call has a whole budget again";

  // Each call has the budget: many short calls are never stopped.
  ASSERT_TRUE(host.RunString("function Busy_OnEnter() while true do for i = 1, 100000 do end coroutine.yield(0) end end"));
  host.StartCoroutine(host.GetFunctionRef("Busy_OnEnter"));
  for (int i = 0; i < 60; ++i) host.Update(40);
  EXPECT_EQ(ActiveSlots(host), 1);
  // A skip runs a slot's resumes under one budget.
  host.FastForwardAll();
  EXPECT_EQ(Logged("script \"Busy\" event \"OnEnter\" ran past its budget"), 1);
  EXPECT_EQ(ActiveSlots(host), 0);
}

TEST_F(ScriptLimits, AScriptPastTheMemoryCapGetsAnOutOfMemoryErrorAndTheHostGoesOn) {
  ScriptHost host;
  EXPECT_FALSE(host.RunString("local s = 'x' while true do s = s .. s end"));
  EXPECT_EQ(Logged("ran out of memory (cap 67108864 bytes)"), 1);
  EXPECT_LE(host.GetMemoryUsed(), ScriptHost::GetMemoryCap());
  ASSERT_TRUE(host.RunString("function Hog_OnEnter() coroutine.yield(0) hog = {} while true do hog[#hog + 1] = "
                             "string.rep('y', 1000000) .. #hog end end"));
  host.StartCoroutine(host.GetFunctionRef("Hog_OnEnter"));
  host.Update(40);
  EXPECT_EQ(Logged("script \"Hog\" event \"OnEnter\" ran out of memory"), 1);
  EXPECT_EQ(ActiveSlots(host), 0);
  // What it holds stays the script's; it can let go of it and go on.
  EXPECT_TRUE(host.RunString("hog = nil collectgarbage() fine = 1"));
  EXPECT_EQ(Number(host, "fine"), 1);

  // string.rep runs in C: an empty text repeated for ever is empty at once, a result past the cap
  // an error before any of it is built.
  EXPECT_TRUE(host.RunString("empty = #string.rep('', 2^50) .. ''"));
  EXPECT_EQ(Number(host, "empty"), 0);
  EXPECT_FALSE(host.RunString("string.rep('ab', 2^40)"));
  EXPECT_TRUE(host.RunString("three = #('ab'):rep(3)"));
  EXPECT_EQ(Number(host, "three"), 6);
}

// Instructions that take time in proportion to their data: joining a long text again and again
// runs far within the instruction budget for minutes; the time limit stops it.
TEST_F(ScriptLimits, ACallThatTakesTooLongIsStoppedAtItsTimeLimit) {
  ScriptHost host;
  ScriptHost::SetTimeLimitMs(100);
  EXPECT_FALSE(host.RunString("local s = string.rep('a', 1000000) while true do local t = s .. 'b' end"));
  EXPECT_EQ(Logged("chunk \"=script\" (loading) ran past its time limit of 100 ms"), 1);
  EXPECT_TRUE(host.RunString("after = 1"));
}

TEST_F(ScriptLimits, TheSettingsChangeTheLimitsOfEveryCall) {
  ScriptHost host;
  ScriptHost::SetInstructionBudget(20000);
  EXPECT_FALSE(host.RunString("for i = 1, 100000 do end"));
  ScriptHost::SetInstructionBudget(0);
  EXPECT_TRUE(host.RunString("for i = 1, 100000 do end")) << "0 is no limit";
  ScriptHost::SetInstructionBudget(ScriptHost::kDefaultInstructionBudget);
  ScriptHost::SetMemoryCap(1 << 20);
  EXPECT_FALSE(host.RunString("big = string.rep('z', 2000000)"));
  ScriptHost::SetMemoryCap(ScriptHost::kDefaultMemoryCap);
  EXPECT_TRUE(host.RunString("big = string.rep('z', 2000000)"));
}

// Library functions that work in C, where the count hook never reaches: each probe crashed the
// game, or ran for minutes, before their work was bounded. Each is stopped with the log line of
// its limit (or fails as a script error) and the host goes on.
TEST_F(ScriptLimits, LibraryWorkInCIsChargedToTheBudget) {
  struct Probe {
    const char* name;
    const char* setup;  // run first, with the whole budget
    const char* body;   // the event, with a budget of a million
  };
  const std::vector<Probe> probes = {
      // Backtracking: 200^12 steps of the pattern matcher; 2^34 of them; a class read whole 2^16 times.
      {"Backtrack", "", "string.find(string.rep('a', 200), string.rep('a*', 12) .. 'b')"},
      {"Class", "s = string.rep('b', 2^16) p = '[' .. string.rep('a', 2^16) .. ']'", "string.find(s, p)"},
      {"Gsub", "s = string.rep('a', 2^17)", "string.gsub(s, 'a-b', '')"},
      {"Gmatch", "s = string.rep('a', 2^17)", "for w in string.gmatch(s, 'a-b') do end"},
      // A plain find compared the needle at every position of the text.
      {"Needle", "h = string.rep('a', 2^22) n = string.rep('a', 2^20) .. 'b'", "while true do h:find(n, 1, true) end"},
      // Two thousand million table slots moved; sixty thousand at each call.
      {"Insert", "", "table.insert({}, -2^31, 1)"},
      {"Remove", "t = {} for i = 1, 2^16 do t[i] = i end", "while true do table.remove(t, 1) t[#t + 1] = 0 end"},
      {"Sort", "t = {} for i = 1, 2^16 do t[i] = -i end", "while true do table.sort(t) end"},
      // The handler of an error: Lua 5.1 runs it with the count hook off.
      {"Handler", "", "xpcall(error, function() while true do end end)"},
      {"Handler2", "", "xpcall(function() while true do end end, function() while true do end end)"},
      // Full collections of a large heap, a few instructions each.
      {"Collect", "heap = {} for i = 1, 2^17 do heap[i] = {} end", "while true do collectgarbage() end"},
  };
  for (const Probe& probe : probes) {
    ScriptHost host;
    const std::string text = std::string(probe.setup) + " function " + probe.name + "_OnEnter() " + probe.body + " end";
    ASSERT_TRUE(host.RunString(text.c_str())) << probe.name;
    ScriptHost::SetInstructionBudget(1000000);
    host.StartCoroutine(host.GetFunctionRef((std::string(probe.name) + "_OnEnter").c_str()));
    ScriptHost::SetInstructionBudget(ScriptHost::kDefaultInstructionBudget);
    EXPECT_EQ(Logged("script \"" + std::string(probe.name) + "\" event \"OnEnter\" ran past its budget of 1000000"), 1)
        << probe.name;
    EXPECT_EQ(ActiveSlots(host), 0) << probe.name;
    EXPECT_TRUE(host.RunString("after = 1")) << probe.name;
  }
}

// The same work without an instruction budget: the clock is read during a long C call too.
TEST_F(ScriptLimits, ALongCallIntoTheLibraryIsStoppedAtItsTimeLimit) {
  ScriptHost::SetInstructionBudget(0);
  ScriptHost::SetTimeLimitMs(100);
  ScriptHost host;
  EXPECT_FALSE(host.RunString("string.find(string.rep('a', 200), string.rep('a*', 12) .. 'b')"));
  EXPECT_FALSE(host.RunString("table.insert({}, -2^40, 1)"));
  EXPECT_EQ(Logged("chunk \"=script\" (loading) ran past its time limit of 100 ms"), 2);
  EXPECT_TRUE(host.RunString("after = 1"));
}

// A slot stopped only by the clock uses the whole time limit of its step: the slots after it that
// are due wait for the next step, so that fifty such slots cannot hold one frame for fifty limits.
TEST_F(ScriptLimits, SlotsDueAfterAStepRanPastTheTimeLimitResumeAtTheNextStep) {
  ScriptHost::SetInstructionBudget(0);
  ScriptHost::SetTimeLimitMs(100);
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Slow_OnEnter() coroutine.yield(0) while true do end end "
                             "function Quick_OnEnter() coroutine.yield(0) quick = 1 end"));
  host.StartCoroutine(host.GetFunctionRef("Slow_OnEnter"));
  host.StartCoroutine(host.GetFunctionRef("Quick_OnEnter"));
  host.Update(40);
  EXPECT_EQ(Logged("script \"Slow\" event \"OnEnter\" ran past its time limit of 100 ms"), 1);
  EXPECT_EQ(Number(host, "quick"), 0);
  EXPECT_EQ(Logged("the rest resume at the next step"), 1);
  host.Update(40);
  EXPECT_EQ(Number(host, "quick"), 1);
  EXPECT_EQ(ActiveSlots(host), 0);
}

// Crashes in C: a pattern that nests a million levels overflowed the C stack, and unpack over a
// range of 2^31 wrote past the Lua stack.
TEST_F(ScriptLimits, DeepPatternsAndHugeUnpacksAreErrorsOfTheScript) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("ok1, e1 = pcall(string.find, '', string.rep('a*', 1e6)) "
                             "ok3, e3 = pcall(unpack, {}, 0, 2^31 - 1) "
                             "ok4, e4 = pcall(unpack, {}, 1, 2^31 - 1) "
                             "ok5, e5 = pcall(unpack, {}, -2^53, 2^53) "
                             "ok6, e6 = pcall(function() return string.char(unpack({}, 1, 9000)) end) "
                             "n = select('#', unpack({}, 1, 7000))"));
  lua_State* L = host.GetState();
  for (const char* name : {"ok1", "ok3", "ok4", "ok5", "ok6"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1)) << name;
    lua_pop(L, 1);
  }
  auto message = [L](const char* name) {
    lua_getglobal(L, name);
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  };
  EXPECT_NE(message("e1").find("pattern too complex"), std::string::npos) << message("e1");
  for (const char* name : {"e3", "e4", "e5", "e6"}) EXPECT_NE(message(name).find("too many results to unpack"), std::string::npos) << name;
  EXPECT_EQ(Number(host, "n"), 7000) << "a range the stack holds is unpacked";
}

// A result past the memory cap is refused before it is built: nothing of it is allocated.
TEST_F(ScriptLimits, ResultsPastTheMemoryCapAreRefusedBeforeTheyAreBuilt) {
  ScriptHost::SetMemoryCap(8 << 20);
  ScriptHost host;
  ASSERT_TRUE(host.RunString("sep = string.rep('x', 2^20) t = {} for i = 1, 16 do t[i] = 'y' end "
                             "ok, e = pcall(table.concat, t, sep) "
                             "ok2, e2 = pcall(string.rep, sep, 16)"));
  lua_State* L = host.GetState();
  for (const char* name : {"e", "e2"}) {
    lua_getglobal(L, name);
    EXPECT_NE(std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "").find("would not fit the script memory cap"),
              std::string::npos)
        << name;
    lua_pop(L, 1);
  }
  EXPECT_EQ(Logged("ran out of memory"), 0);
  EXPECT_TRUE(host.RunString("assert(table.concat(t, ',', 1, 3) == 'y,y,y')"));
}

// setfenv(0) swapped the globals the host reads: the events a chunk had defined went unbound, and
// in a coroutine the host's "this" was lost.
TEST_F(ScriptLimits, TheThreadsGlobalsCannotBeSwapped) {
  ScriptHost host;
  EXPECT_FALSE(host.RunString("function Door_OnEnter() opened = 1 end setfenv(0, {})"));
  EXPECT_FALSE(host.RunString("local g = getfenv(0)"));
  EXPECT_EQ(Logged("level 0 (the thread's globals) is not open to level scripts"), 2);
  const int32_t door = host.GetFunctionRef("Door_OnEnter");
  ASSERT_GE(door, 0) << "the event is still bound";
  host.StartCoroutine(door);
  EXPECT_EQ(Number(host, "opened"), 1);

  host.RegisterFunction("HasThis", [](lua_State* L) {
    lua_pushboolean(L, ScriptHost::ReadGlobalPointer(L, "this") != nullptr);
    return 1;
  });
  int self = 0;
  host.SetGlobalPointer("this", &self);
  ASSERT_TRUE(host.RunString("function Gate_OnEnter() pcall(setfenv, 0, {}) seen = HasThis() end"));
  host.StartCoroutine(host.GetFunctionRef("Gate_OnEnter"));
  lua_getglobal(host.GetState(), "seen");
  EXPECT_TRUE(lua_toboolean(host.GetState(), -1));
  lua_pop(host.GetState(), 1);

  // A function's own environment is the script's to set.
  ASSERT_TRUE(host.RunString("local env, get, check = {}, getfenv, assert setfenv(1, env) x = 1 check(get(1) == env)"));
  EXPECT_EQ(Number(host, "x"), 0);
}

// A script that resumed another's slot from its own ran it under the host's feet; the host then
// resumed a dead coroutine.
TEST_F(ScriptLimits, TheGamesCoroutinesAreResumedByTheGameOnly) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("function Held_OnEnter() held = coroutine.running() coroutine.yield(80) done = 1 end "
                             "function Other_OnEnter() ok, e = coroutine.resume(held) end"));
  host.StartCoroutine(host.GetFunctionRef("Held_OnEnter"));
  host.StartCoroutine(host.GetFunctionRef("Other_OnEnter"));
  lua_State* L = host.GetState();
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(Number(host, "done"), 0);
  EXPECT_EQ(ActiveSlots(host), 1);
  host.Update(40);
  host.Update(40);
  EXPECT_EQ(Number(host, "done"), 1);
  EXPECT_EQ(ActiveSlots(host), 0);
  EXPECT_TRUE(host.RunString("local co = coroutine.create(function(a) coroutine.yield(a + 1) end) "
                             "local ok, v = coroutine.resume(co, 1) assert(ok and v == 2)"));
}

// A nested call (a script function that starts another coroutine) has a budget of its own; the
// caller's count and state come back when it ends, also after the nested one was stopped.
TEST_F(ScriptLimits, ANestedCallThatIsStoppedLeavesItsCallerRunning) {
  ScriptHost host;
  host.RegisterFunction("StartSpin", [](lua_State* L) {
    ScriptHost* self = ScriptHost::FromState(L);
    self->StartCoroutine(self->GetFunctionRef("Spin_OnEnter"));
    return 0;
  });
  ASSERT_TRUE(host.RunString("function Spin_OnEnter() while true do end end"));
  EXPECT_TRUE(host.RunString("StartSpin() for i = 1, 100000 do end after = 1"));
  EXPECT_EQ(Logged("script \"Spin\" event \"OnEnter\" ran past its budget"), 1);
  EXPECT_EQ(Logged("chunk"), 0) << "the caller was not stopped";
  EXPECT_EQ(Number(host, "after"), 1);
}

// What print writes to standard output: one line per call of it, cut when long, and no more than
// the cap of lines per call (the rest dropped, said once in the log).
TEST_F(ScriptLimits, PrintWritesCutLinesUpToACapPerCall) {
  ScriptHost host;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(host.RunString("print('a', 1, nil, true) print(string.rep('z', 5000))"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\t1\tnil\ttrue\n" + std::string(1024, 'z') + "...\n");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(host.RunString("for i = 1, 150 do print(i) end"));
  ASSERT_TRUE(host.RunString("print('next call')"));
  std::string expected;
  for (int i = 1; i <= ScriptHost::kPrintLinesPerCall; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "next call\n");
  EXPECT_EQ(Logged("the rest of them are dropped"), 1);
}

}  // namespace
