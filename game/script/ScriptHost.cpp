// The level script host: its Lua state, the coroutine slots, the cinematic fast-forward and the
// checkpoint globals.
#include "game/script/ScriptHost.h"

#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/Memory.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"
#include "game/script/ScriptLibrary.h"

namespace {
constexpr int32_t kTypeBoolean = 1;

// The watchdog's clock: real time, whatever clock the game runs on.
int64_t MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
constexpr int32_t kTypeNumber = 3;
constexpr size_t kClockBytes = size_t{1} << 20;

// Compiled chunks bypass the parser's checks and can break the interpreter: text only.
bool IsPrecompiled(const void* buffer, int32_t size) {
  return size > 0 && static_cast<const char*>(buffer)[0] == LUA_SIGNATURE[0];
}

// Runs f(L) in a protected call: an error (a guarded global table, no memory) is logged with
// `what` and never reaches the panic handler. False when it failed.
template <typename F>
int Trampoline(lua_State* L) {
  F* f = static_cast<F*>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  (*f)(L);
  return 0;
}
template <typename F>
bool Protected(lua_State* L, const char* what, F&& f) {
  using Fn = std::remove_reference_t<F>;
  const int top = lua_gettop(L);
  const int status = lua_cpcall(L, &Trampoline<Fn>, &f);
  // A stopped call's allocations are refused until it has unwound: its own line says why.
  if (status != 0 && !ScriptHost::IsStopped(L)) {
    const char* message = lua_tostring(L, -1);
    Log("script: %s: %s", what, message ? message : "error");
  }
  lua_settop(L, top);
  return status == 0;
}

// Host-owned globals are read and written raw: a script's metatable on its globals guards its
// own names, not these.
void RawSetGlobalPointer(lua_State* L, const char* name, void* pointer) {
  Protected(L, name, [name, pointer](lua_State* S) {
    lua_pushstring(S, name);
    lua_pushlightuserdata(S, pointer);
    lua_rawset(S, LUA_GLOBALSINDEX);
  });
}

// Restores one saved global, raw: the values were the script's own when they were written.
template <typename Push>
void SetGlobal(lua_State* L, const char* name, int32_t length, Push push) {
  Protected(L, "restoring a global", [name, length, &push](lua_State* S) {
    lua_pushlstring(S, name, static_cast<size_t>(length));
    push(S);
    lua_rawset(S, LUA_GLOBALSINDEX);
  });
}

bool IsSavedGlobal(lua_State* L) {
  // Key at -2, value at -1. lua_type, not lua_isstring: a number key must not be converted
  // in place during lua_next.
  if (lua_type(L, -2) != LUA_TSTRING) return false;
  int t = lua_type(L, -1);
  return t == LUA_TBOOLEAN || t == LUA_TNUMBER;
}
}  // namespace

void ScriptSlot::Free() {
  if (state && threadRef >= 0) luaL_unref(state, LUA_REGISTRYINDEX, threadRef);
  active = false;
  wait = 0;
  thread = nullptr;
  threadRef = -1;
}

namespace {
constexpr int32_t kLongestWait = INT32_MAX;

// The time a coroutine yielded, held to 0 .. INT32_MAX ms: a yield of 0 or less (or no number)
// resumes at the next step, and a wait of 2^31 ms or more is the longest one there is.
int32_t YieldedWait(lua_State* T) {
  if (lua_gettop(T) < 1) return 0;
  const lua_Number ms = lua_tonumber(T, 1);
  if (!(ms >= 1.0)) return 0;
  if (ms >= static_cast<lua_Number>(kLongestWait)) return kLongestWait;
  return static_cast<int32_t>(ms);
}

int32_t HeldToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// After lua_resume of T: a yield keeps the slot with the yielded wait; an end or error frees it.
// A slot that the script itself stopped while it ran (StopAll from the API) is left alone.
void AfterResume(ScriptSlot& slot, lua_State* T, int status, int32_t overrun) {
  if (slot.thread != T) return;
  if (status == LUA_YIELD && overrun == ScriptHost::kNoOverrun) {
    slot.active = true;
    slot.wait = YieldedWait(T);
    lua_settop(T, 0);
    return;
  }
  if (status != 0) slot.LogFailure(T, status, overrun);
  slot.Free();
}
}  // namespace

void ScriptSlot::Start(lua_State* L, int32_t function, int32_t argCount, const ScriptArg* args) {
  state = L;
  self = ScriptHost::ReadGlobalPointer(L, "this");
  // The thread is made in a protected call: with the state at its memory cap the start fails
  // here, logged, rather than in the panic handler.
  lua_State* made = nullptr;
  int32_t ref = -1;
  Protected(L, "starting a coroutine", [&made, &ref](lua_State* S) {
    lua_State* T = lua_newthread(S);
    ref = luaL_ref(S, LUA_REGISTRYINDEX);
    made = T;
  });
  if (!made) return;
  thread = made;
  threadRef = ref;
  functionRef = function;
  lua_rawgeti(thread, LUA_REGISTRYINDEX, function);
  if (lua_isnil(thread, -1)) {
    lua_pop(thread, 1);
    Free();
    return;
  }
  for (int32_t i = 0; i < argCount; ++i) {
    if (args[i].tag == 1)
      lua_pushnumber(thread, args[i].f);
    else
      lua_pushinteger(thread, args[i].i);
  }
  // Taken while it runs, so a coroutine started from inside it finds another slot.
  active = true;
  wait = 0;
  lua_State* T = thread;
  int status = 0;
  int32_t overrun = ScriptHost::kNoOverrun;
  {
    ScriptHost::Call call(ScriptHost::FromState(L), T);
    status = lua_resume(T, argCount);
    overrun = call.Overrun();
  }
  AfterResume(*this, T, status, overrun);
}

void ScriptSlot::Update(int32_t dtMs) {
  if (CountDown(dtMs)) Resume();
}

bool ScriptSlot::CountDown(int32_t dtMs) {
  if (!active) return false;
  wait = HeldToInt32(static_cast<int64_t>(wait) - dtMs);
  return wait < 1;
}

void ScriptSlot::Resume() {
  if (!active) return;
  RawSetGlobalPointer(state, "this", self);
  lua_State* T = thread;
  int status = 0;
  int32_t overrun = ScriptHost::kNoOverrun;
  {
    ScriptHost::Call call(ScriptHost::FromState(state), T);
    status = lua_resume(T, 0);
    overrun = call.Overrun();
  }
  AfterResume(*this, T, status, overrun);
}

int32_t ScriptSlot::FastForward() {
  if (!active) return 0;
  // Waits are 0 .. INT32_MAX each; their sum is held there too.
  int64_t skipped = wait;
  wait = 0;
  RawSetGlobalPointer(state, "this", self);
  lua_State* T = thread;
  int status = 0;
  int32_t overrun = ScriptHost::kNoOverrun;
  int32_t resumes = 0;
  {
    // One budget for the whole skip of this slot: its resumes run back to back.
    ScriptHost::Call call(ScriptHost::FromState(state), T);
    status = lua_resume(T, 0);
    // A script that stops its own slot while it runs (StopAll from the API) leaves it alone.
    while (status == LUA_YIELD && thread == T && !ScriptHost::s_fastForwardStop &&
           resumes < ScriptHost::kFastForwardResumes && call.Overrun() == ScriptHost::kNoOverrun) {
      const int32_t w = YieldedWait(T);
      lua_settop(T, 0);
      status = lua_resume(T, 0);
      skipped += w;
      ++resumes;
    }
    overrun = call.Overrun();
  }
  if (resumes == ScriptHost::kFastForwardResumes) skipped = 0;
  if (thread == T) {
    if (status == LUA_YIELD && ScriptHost::s_fastForwardStop && overrun == ScriptHost::kNoOverrun) {
      // The cinematic ended here: the rest of the script runs from the next update.
      lua_settop(T, 0);
      wait = 0;
    } else {
      if (status != 0 && (status != LUA_YIELD || overrun != ScriptHost::kNoOverrun)) LogFailure(T, status, overrun);
      Free();
    }
  }
  ScriptHost::s_fastForwardStop = false;
  return HeldToInt32(skipped);
}

void ScriptSlot::LogFailure(lua_State* T, int status, int32_t overrun) const {
  const ScriptHost* host = ScriptHost::FromState(state);
  if (host) host->LogFailure(host->DescribeRef(functionRef), T, status, overrun);
}

ScriptHost* ScriptHost::FromState(lua_State* L) {
  if (!L) return nullptr;
  void* userData = nullptr;
  return lua_getallocf(L, &userData) == &ScriptHost::Allocate ? static_cast<ScriptHost*>(userData) : nullptr;
}

void* ScriptHost::Allocate(void* userData, void* block, size_t oldSize, size_t newSize) {
  auto* host = static_cast<ScriptHost*>(userData);
  const size_t had = block ? oldSize : 0;
  if (newSize == 0) {
    FreeIfNotNull(block);
    host->m_memoryUsed -= had;
    return nullptr;
  }
  // Only while a script runs: the host's own small allocations happen outside any protected
  // call, where a refusal would reach the panic handler.
  if (newSize > had && host->m_callDepth > 0) {
    if (s_memoryCap > 0 && host->m_memoryUsed + (newSize - had) > s_memoryCap) return nullptr;
    // Joining long texts is one instruction that copies megabytes: the clock is read after every
    // MiB a call allocates. The allocator cannot raise the error itself; refusing to grow makes
    // Lua raise one, and the count hook stops the call at its next step.
    host->m_allocatedSinceClock += newSize - had;
    if (host->m_allocatedSinceClock >= kClockBytes) {
      host->m_allocatedSinceClock = 0;
      host->PastLimits(true);
    }
    if (host->m_overrun != kNoOverrun) return nullptr;
  }
  void* grown = ReallocZeroFill(block, had, newSize);
  if (grown) host->m_memoryUsed = host->m_memoryUsed - had + newSize;
  return grown;
}

void ScriptHost::OnCount(lua_State* L, lua_Debug*) {
  ScriptHost* host = FromState(L);
  if (!host || host->m_callDepth == 0) return;
  if (host->m_overrun == kNoOverrun) {
    host->m_instructions += lua_gethookcount(L);
    if (!host->PastLimits(true)) return;
  }
  StopCall(L);
}

bool ScriptHost::PastLimits(bool readClock) {
  if (m_overrun != kNoOverrun) return true;
  if (s_instructionBudget > 0 && m_instructions > s_instructionBudget) {
    m_overrun = kInstructionOverrun;
  } else if (readClock && s_timeLimitMs > 0 && MonotonicUs() - m_callStartUs > int64_t{s_timeLimitMs} * 1000) {
    m_overrun = kTimeOverrun;
  }
  return m_overrun != kNoOverrun;
}

void ScriptHost::StopCall(lua_State* L) {
  lua_sethook(L, &ScriptHost::OnCount, LUA_MASKCOUNT, 1);
  luaL_error(L, "ran past its instruction budget");
  __builtin_unreachable();
}

void ScriptHost::Charge(lua_State* L, int64_t instructions) {
  ScriptHost* host = FromState(L);
  if (!host || host->m_callDepth == 0) return;
  if (host->m_overrun == kNoOverrun) {
    if (instructions > 0) {
      host->m_instructions += instructions;
      host->m_chargedSinceClock += instructions;
    }
    // The clock as often as the hook reads it, counted in charged work.
    const bool readClock = host->m_chargedSinceClock >= kBudgetStep;
    if (readClock) host->m_chargedSinceClock = 0;
    if (!host->PastLimits(readClock)) return;
  }
  StopCall(L);
}

bool ScriptHost::IsStopped(lua_State* L) {
  const ScriptHost* host = FromState(L);
  return host && host->m_callDepth > 0 && host->m_overrun != kNoOverrun;
}

int32_t ScriptHost::CountPrintLine(lua_State* L) {
  ScriptHost* host = FromState(L);
  if (!host || host->m_callDepth == 0) return 0;
  if (host->m_printed < INT32_MAX) ++host->m_printed;
  return host->m_printed;
}

bool ScriptHost::IsSlotThread(lua_State* L, lua_State* thread) {
  const ScriptHost* host = FromState(L);
  if (!host || !thread) return false;
  for (const ScriptSlot& slot : host->m_slots) {
    if (slot.thread == thread) return true;
  }
  return false;
}

ScriptHost::Call::Call(ScriptHost* host, lua_State* thread) : m_host(host) {
  if (!m_host) return;
  m_savedCount = m_host->m_instructions;
  m_savedStartUs = m_host->m_callStartUs;
  m_savedOverrun = m_host->m_overrun;
  m_savedPrinted = m_host->m_printed;
  m_host->m_instructions = 0;
  m_host->m_callStartUs = MonotonicUs();
  m_host->m_overrun = kNoOverrun;
  m_host->m_printed = 0;
  ++m_host->m_callDepth;
  // Also undoes the every-instruction hook an earlier overrun left on this thread.
  lua_sethook(thread, &ScriptHost::OnCount, LUA_MASKCOUNT, kBudgetStep);
}

ScriptHost::Call::~Call() {
  if (!m_host) return;
  --m_host->m_callDepth;
  m_host->m_instructions = m_savedCount;
  m_host->m_callStartUs = m_savedStartUs;
  m_host->m_overrun = m_savedOverrun;
  m_host->m_printed = m_savedPrinted;
}

std::string ScriptHost::DescribeRef(int32_t functionRef) const {
  auto it = m_refNames.find(functionRef);
  if (it == m_refNames.end()) return "a coroutine";
  // Event functions are named by their script's object, an underscore and the event.
  const std::string& name = it->second;
  const size_t cut = name.rfind('_');
  if (cut == std::string::npos) return "function \"" + name + "\"";
  return "script \"" + name.substr(0, cut) + "\" event \"" + name.substr(cut + 1) + "\"";
}

void ScriptHost::LogFailure(const std::string& what, lua_State* L, int status, int32_t overrun) const {
  if (overrun == kInstructionOverrun) {
    Log("script: %s ran past its budget of %lld instructions and was stopped; the level goes on", what.c_str(),
        static_cast<long long>(s_instructionBudget));
    return;
  }
  if (overrun == kTimeOverrun) {
    Log("script: %s ran past its time limit of %d ms and was stopped; the level goes on", what.c_str(), s_timeLimitMs);
    return;
  }
  if (status == LUA_ERRMEM) {
    Log("script: %s ran out of memory (cap %zu bytes) and was stopped; the level goes on", what.c_str(), s_memoryCap);
    return;
  }
  // lua_type first: converting a number in place would allocate outside any protected call.
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
  Log("script: %s: %s", what.c_str(), message ? message : "error in a coroutine");
}

void* ScriptHost::ReadGlobalPointer(lua_State* L, const char* name) {
  void* pointer = nullptr;
  Protected(L, name, [name, &pointer](lua_State* S) {
    lua_pushstring(S, name);
    lua_rawget(S, LUA_GLOBALSINDEX);
    // Scripts cannot make light user data; full user data, numbers and the rest are theirs.
    if (lua_type(S, -1) == LUA_TLIGHTUSERDATA) pointer = lua_touserdata(S, -1);
  });
  return pointer;
}

int ScriptHost::OnPanic(lua_State* L) {
  // Reading "ERROR" raw calls no script; should anything here fail again, this handler is
  // already running and must not go round once more.
  static bool s_inPanic = false;
  if (s_inPanic) return 0;
  s_inPanic = true;
  const char* message = lua_tostring(L, -1);
  Log("script panic: %s", message ? message : "unprotected error");
  lua_pop(L, 1);
  lua_pushliteral(L, "ERROR");
  lua_rawget(L, LUA_GLOBALSINDEX);
  Log("script panic: ERROR = %g", static_cast<double>(lua_tonumber(L, -1)));
  s_inPanic = false;
  return 0;
}

ScriptHost::ScriptHost() {
  m_state = lua_newstate(&ScriptHost::Allocate, this);
  if (!m_state) {
    Log("script host: no Lua state");
    return;
  }
  lua_atpanic(m_state, &ScriptHost::OnPanic);
  // Threads take their hook from the state that makes them: every coroutine is counted.
  lua_sethook(m_state, &ScriptHost::OnCount, LUA_MASKCOUNT, kBudgetStep);
  OpenScriptLibraries(m_state);
}

ScriptHost::~ScriptHost() {
  if (m_state) {
    for (int32_t i = kSlotCount - 1; i >= 0; --i) {
      if (m_slots[i].active) m_slots[i].Free();
    }
    lua_close(m_state);
  }
  m_state = nullptr;
}

bool ScriptHost::RunString(const char* text) {
  if (!m_state || !text) return false;
  return LoadChunk(text, static_cast<int32_t>(std::strlen(text)), "=script", true) == 0;
}

int32_t ScriptHost::LoadChunk(const void* buffer, int32_t size, const char* chunkName, bool run, const char* owner) {
  if (!m_state || !buffer || size < 0) return LUA_ERRRUN;
  const char* name = chunkName ? chunkName : "chunk";
  if (IsPrecompiled(buffer, size)) {
    Log("script %s: precompiled chunks are refused", name);
    return LUA_ERRSYNTAX;
  }
  int top = lua_gettop(m_state);
  int status = luaL_loadbuffer(m_state, static_cast<const char*>(buffer), static_cast<size_t>(size), name);
  if (status == 0 && !run) return 0;  // the loaded chunk stays on the stack
  int32_t overrun = ScriptHost::kNoOverrun;
  if (status == 0) {
    Call call(this, m_state);
    status = lua_pcall(m_state, 0, 0, 0);
    overrun = call.Overrun();
  }
  if (overrun != kNoOverrun || status == LUA_ERRMEM) {
    std::string what = owner ? "script \"" + std::string(owner) + "\" event \"" + name + "\"" : "chunk \"" + std::string(name) + "\"";
    LogFailure(what + " (loading)", m_state, status, overrun);
  } else if (status != 0) {
    const char* message = lua_type(m_state, -1) == LUA_TSTRING ? lua_tostring(m_state, -1) : nullptr;
    Log("script %s: %s", name, message ? message : "error");
  }
  if (run)
    lua_settop(m_state, 0);
  else
    lua_settop(m_state, top);
  return status;
}

void ScriptHost::RegisterFunction(const char* name, int (*function)(lua_State*)) {
  if (!m_state || !name) return;
  Protected(m_state, name, [name, function](lua_State* L) {
    lua_pushstring(L, name);
    lua_pushcclosure(L, function, 0);
    lua_rawset(L, LUA_GLOBALSINDEX);
  });
}

void ScriptHost::SetGlobalPointer(const char* name, void* pointer) {
  if (!m_state || !name) return;
  RawSetGlobalPointer(m_state, name, pointer);
}

int32_t ScriptHost::GetFunctionRef(const char* name) {
  if (!m_state || !name) return LUA_REFNIL;
  // Event functions are plain globals the level's chunks define: a raw read, so that a script
  // guarding its missing names with an erroring __index is not run for every unbound event.
  int32_t ref = LUA_REFNIL;
  Protected(m_state, name, [name, &ref](lua_State* L) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  });
  lua_settop(m_state, 0);
  if (ref >= 0) m_refNames[ref] = name;
  return ref;
}

int32_t ScriptHost::StartCoroutine(int32_t functionRef, int32_t argCount, const ScriptArg* args) {
  if (!m_state) return kStarted;
  if (IsRunning(functionRef)) return kAlreadyRunning;
  if (argCount < 0 || (argCount > 0 && !args)) argCount = 0;
  for (ScriptSlot& slot : m_slots) {
    if (slot.active) continue;
    slot.Start(m_state, functionRef, argCount, args);
    lua_settop(m_state, 0);
    return kStarted;
  }
  lua_settop(m_state, 0);
  return kNoFreeSlot;
}

bool ScriptHost::IsRunning(int32_t functionRef) const {
  bool any = false;
  for (const ScriptSlot& slot : m_slots) {
    if (!slot.active) continue;
    if (slot.functionRef == functionRef) return true;
    any = true;
  }
  if (!any || !m_state || functionRef < 0) return false;
  // Two references to one function (two instances bound to the same name) are the same script.
  lua_State* L = m_state;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
  bool running = false;
  if (!lua_isnil(L, -1)) {
    for (const ScriptSlot& slot : m_slots) {
      if (!slot.active || slot.functionRef < 0) continue;
      lua_rawgeti(L, LUA_REGISTRYINDEX, slot.functionRef);
      running = lua_rawequal(L, -1, -2) != 0;
      lua_pop(L, 1);
      if (running) break;
    }
  }
  lua_settop(L, top);
  return running;
}

void ScriptHost::Update(int32_t dtMs) {
  if (!m_state) return;
  // Each call has its own limits, but fifty slots could each use most of them in one step: once
  // the step's resumes have together run past the time limit, the slots still due wait for the
  // next step.
  const int64_t start = MonotonicUs();
  bool late = false;
  for (ScriptSlot& slot : m_slots) {
    if (!slot.CountDown(dtMs)) continue;
    if (!late && s_timeLimitMs > 0 && MonotonicUs() - start > int64_t{s_timeLimitMs} * 1000) {
      late = true;
      if (!m_saidLate) Log("script: the coroutines of one step ran past %d ms together; the rest resume at the next step", s_timeLimitMs);
      m_saidLate = true;
    }
    if (!late) slot.Resume();
  }
  lua_settop(m_state, 0);
}

int32_t ScriptHost::FastForwardAll() {
  if (!m_state) return 0;
  s_fastForwarding = true;
  int32_t longest = 0;
  for (ScriptSlot& slot : m_slots) {
    int32_t skipped = slot.FastForward();
    if (skipped > longest) longest = skipped;
  }
  lua_settop(m_state, 0);
  s_fastForwarding = false;
  return longest;
}

void ScriptHost::StopAll() {
  s_fastForwarding = true;
  for (ScriptSlot& slot : m_slots) {
    if (slot.active) slot.Free();
  }
  if (m_state) lua_settop(m_state, 0);
  s_fastForwarding = false;
}

void ScriptHost::CollectGarbage() {
  if (m_state) lua_gc(m_state, LUA_GCCOLLECT, 0);
}

void ScriptHost::ClearVariables() {
  if (!m_state) return;
  Protected(m_state, "clearing the globals", [](lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
      bool clear = IsSavedGlobal(L);
      lua_pop(L, 1);
      if (clear) {
        // Clearing an existing field is allowed during the walk.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
      }
    }
  });
}

bool ScriptHost::WriteGlobals(Stream& out) {
  if (!m_state) return true;
  bool ok = true;
  const bool walked = Protected(m_state, "writing the globals", [&out, &ok](lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
      if (IsSavedGlobal(L)) {
        size_t length = 0;
        const char* name = lua_tolstring(L, -2, &length);
        if (length <= static_cast<size_t>(kMaxGlobalName)) {
          bool isBool = lua_type(L, -1) == LUA_TBOOLEAN;
          uint8_t len16[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
          ok = WriteS32(out, isBool ? kTypeBoolean : kTypeNumber) && ok;
          ok = out.Write(len16, 2) == 2 && ok;
          ok = out.Write(name, static_cast<int32_t>(length)) == static_cast<int32_t>(length) && ok;
          if (isBool) {
            ok = WriteU8(out, lua_toboolean(L, -1) ? 1 : 0) && ok;
          } else {
            double value = lua_tonumber(L, -1);
            ok = out.Write(&value, 8) == 8 && ok;
          }
        }
      }
      lua_pop(L, 1);
    }
  });
  return walked && ok;
}

bool ScriptHost::WriteGlobalsChunk(SaveStream& save) {
  save.BeginChunk();
  const bool ok = WriteGlobals(save.GetStream());
  save.EndChunk();
  return ok;
}

void ScriptHost::ReadGlobalsChunk(SaveStream& save) {
  const int32_t length = save.BeginChunk();
  ReadGlobals(save.GetStream(), length < 0 ? 0 : length);
  save.EndChunk();
}

void ScriptHost::ReadGlobals(Stream& in, int32_t length) {
  StopAll();
  ClearVariables();
  if (!m_state || length <= 0) return;
  lua_State* L = m_state;
  int32_t end = in.Tell() + length;
  char name[kMaxGlobalName + 1];
  while (in.Tell() < end) {
    int32_t type = 0;
    uint8_t len16[2] = {};
    if (!ReadS32(in, type) || in.Read(len16, 2) != 2) break;
    int32_t nameLength = len16[0] | (len16[1] << 8);
    int32_t valueLength = type == kTypeBoolean ? 1 : type == kTypeNumber ? 8 : 0;
    if (nameLength + valueLength > end - in.Tell()) {
      Log("script globals: entry runs past its chunk; the rest is skipped");
      break;
    }
    bool keep = nameLength <= kMaxGlobalName;
    if (keep) {
      if (in.Read(name, nameLength) != nameLength) break;
    } else {
      Log("script globals: a name of %d bytes is skipped", nameLength);
      in.Seek(nameLength, kSeekCur);
    }
    if (type == kTypeBoolean) {
      uint8_t value = 0;
      if (!ReadU8(in, value)) break;
      if (!keep) continue;
      SetGlobal(L, name, nameLength, [value](lua_State* S) { lua_pushboolean(S, value != 0); });
    } else if (type == kTypeNumber) {
      double value = 0.0;
      if (in.Read(&value, 8) != 8) break;
      if (!keep) continue;
      SetGlobal(L, name, nameLength, [value](lua_State* S) { lua_pushnumber(S, value); });
    }
  }
  lua_settop(L, 0);
}
