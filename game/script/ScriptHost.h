// The level's script interpreter: one Lua 5.1 state per level, opened with the safe libraries
// only, with 50 coroutine slots in which script functions run until they end, each woken when
// the time it yielded has passed, or all run to their end at once when a cinematic is skipped.
// It also writes and reads the script's boolean and number globals for checkpoints. The level
// script API registers its functions through RegisterFunction.
//
// Scripts come from the bundle and may be damaged: every call into them (a chunk run, a resume,
// one slot's fast-forward) has an instruction budget and a time limit, and the state's memory has
// a cap. A call past one fails with a logged line naming the script and its event; the level goes
// on. The count hook sees only the virtual machine's instructions: the library functions that
// work long in C (ScriptLibrary.h) charge that work to the same budget and read the same clock,
// and so does a call that allocates a lot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class SaveStream;
class Stream;
struct lua_Debug;
struct lua_State;

// One argument of a started coroutine: tag 0 pushes the integer, tag 1 the float.
struct ScriptArg {
  uint8_t tag = 0;
  int32_t i = 0;
  float f = 0.0f;
};

// One coroutine slot of a host.
struct ScriptSlot {
  bool active = false;
  int32_t wait = 0;  // ms before the next resume
  lua_State* thread = nullptr;
  lua_State* state = nullptr;
  int32_t functionRef = -1;
  int32_t threadRef = -1;
  void* self = nullptr;  // "this" before every resume

  // Starts the referenced function as a coroutine and runs it to its first yield.
  void Start(lua_State* L, int32_t function, int32_t argCount, const ScriptArg* args);
  // Counts the wait down and resumes when it has run out.
  void Update(int32_t dtMs);
  // Counts the wait down: true when it has run out and the slot is due.
  bool CountDown(int32_t dtMs);
  // Resumes the coroutine now (nothing when inactive).
  void Resume();
  // Resumes the coroutine until it ends (at most 200 resumes after the first) or the host's
  // fast-forward stop flag is raised; the time skipped, 0 when the resumes ran out.
  int32_t FastForward();
  // Ends the coroutine without resuming it.
  void Free();
  // The log line of a resume that failed, naming the script and event the slot runs.
  void LogFailure(lua_State* T, int status, int32_t overrun) const;
};

class ScriptHost {
 public:
  static constexpr int32_t kSlotCount = 50;
  // Global names longer than this are not kept in a checkpoint.
  static constexpr int32_t kMaxGlobalName = 99;
  // StartCoroutine's results.
  enum StartResult : int32_t { kStarted = 1, kAlreadyRunning = 2, kNoFreeSlot = 3 };

  ScriptHost();
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Null when the state could not be created (logged).
  lua_State* GetState() const { return m_state; }

  // Fast-forward resumes of one slot after its first.
  static constexpr int32_t kFastForwardResumes = 200;
  // The budget is counted, and the clock read, in steps of this many instructions: single
  // instructions that work on long texts (comparing, converting) take up to milliseconds each.
  static constexpr int32_t kBudgetStep = 100;
  // Work done in C is charged as one instruction per this many bytes touched.
  static constexpr int32_t kBytesPerInstruction = 32;
  // Far above what any level script needs for one call (the demo's busiest takes 32), and a few
  // tens of milliseconds of a runaway loop.
  static constexpr int64_t kDefaultInstructionBudget = 5000000;
  // The whole state: the demo's levels take about 100 KiB.
  static constexpr size_t kDefaultMemoryCap = size_t{64} << 20;
  // Some single instructions and library calls take time in proportion to the data they touch
  // (joining, comparing or searching long texts): a call is also stopped once it has run this
  // long. Read at each budget step, each charge and each MiB a call allocates.
  static constexpr int32_t kDefaultTimeLimitMs = 1000;
  // Why a call was stopped.
  enum Overrun : int32_t { kNoOverrun = 0, kInstructionOverrun = 1, kTimeOverrun = 2 };

  // Instructions one call into the script may run; 0 or less is no limit. Read at every call.
  static void SetInstructionBudget(int64_t instructions) { s_instructionBudget = instructions; }
  static int64_t GetInstructionBudget() { return s_instructionBudget; }
  // Bytes the state may hold while a script runs; 0 is no cap. Read at every allocation.
  static void SetMemoryCap(size_t bytes) { s_memoryCap = bytes; }
  static size_t GetMemoryCap() { return s_memoryCap; }
  // Milliseconds one call may run, checked with the budget; 0 or less is no limit.
  static void SetTimeLimitMs(int32_t ms) { s_timeLimitMs = ms; }
  static int32_t GetTimeLimitMs() { return s_timeLimitMs; }
  size_t GetMemoryUsed() const { return m_memoryUsed; }
  // Work a library function did (or is about to do) in C, charged to the running call as that
  // many instructions. Past the budget or the time limit the call is stopped as the count hook
  // stops it: this raises a Lua error and does not return. Nothing outside a call.
  static void Charge(lua_State* L, int64_t instructions);
  // Whether the call running on L was stopped: an error caught in it is to be raised again.
  static bool IsStopped(lua_State* L);
  // Lines one call may print; the rest are dropped.
  static constexpr int32_t kPrintLinesPerCall = 100;
  // Counts one printed line of the running call: its number in the call, 0 outside any call.
  static int32_t CountPrintLine(lua_State* L);
  // Whether the thread is one of the coroutine slots', which only the host resumes.
  static bool IsSlotThread(lua_State* L, lua_State* thread);

  // Runs a chunk of script text; true on success, false (logged) on a load or run error.
  bool RunString(const char* text);
  // Loads a chunk of script text. With run set, runs it and empties the stack: 0 or the Lua
  // status. Without, the load status; a loaded chunk stays on the stack for the caller.
  // Precompiled chunks are refused (LUA_ERRSYNTAX): level scripts are text. The owner (the
  // object whose record holds the text, or null) names the script in the log.
  int32_t LoadChunk(const void* buffer, int32_t size, const char* chunkName, bool run, const char* owner = nullptr);
  // The native function becomes a global of that name.
  void RegisterFunction(const char* name, int (*function)(lua_State*));
  // The global becomes the pointer as light user data.
  void SetGlobalPointer(const char* name, void* pointer);
  // A registry reference to the named global, or -1 (nil) when it is missing.
  int32_t GetFunctionRef(const char* name);
  // Starts the function in the first free slot and runs it up to its first yield. kStarted also
  // when the reference names nothing to run.
  int32_t StartCoroutine(int32_t functionRef, int32_t argCount = 0, const ScriptArg* args = nullptr);
  // Whether an active slot runs that function.
  bool IsRunning(int32_t functionRef) const;
  // One step of every slot, in slot order. Once the step's resumes have run past the time limit
  // together, the slots still due resume at the next step.
  void Update(int32_t dtMs);
  // Runs every waiting coroutine on at once (a skipped cinematic); the longest time skipped.
  int32_t FastForwardAll();
  // Ends every running coroutine slot and clears the script stack.
  void StopAll();
  // A full garbage collection (after a memory warning).
  void CollectGarbage();
  const ScriptSlot& GetSlot(int32_t i) const { return m_slots[i]; }
  // True while StopAll, FastForwardAll or ReadGlobals run: script functions may act differently.
  static bool IsFastForwarding() { return s_fastForwarding; }
  // Raised by the script when a skipped cinematic ends, so that the skip stops there.
  static void SetFastForwardStop() { s_fastForwardStop = true; }
  static bool IsFastForwardStopSet() { return s_fastForwardStop; }
  // The Lua panic handler: logs the message and reads the global "ERROR" raw; Lua then ends the
  // process. Every host access to the globals runs protected, so only a broken state gets here.
  static int OnPanic(lua_State* L);
  // A host-owned global ("this") read raw in a protected call; null unless it holds light user
  // data, which only the host makes (a script can put anything else there).
  static void* ReadGlobalPointer(lua_State* L, const char* name);
  // The host whose state (or thread) that is; null for a state made elsewhere.
  static ScriptHost* FromState(lua_State* L);

  // Sets to nil every global whose key is a string and whose value is a boolean or a number.
  void ClearVariables();
  // Writes every string-keyed boolean or number global: int32 type (1 boolean, 3 number), u16
  // name length, the name, then 1 byte or an 8-byte double. False when the stream fell short.
  bool WriteGlobals(Stream& out);
  // Stops the coroutines, clears the variables, then reads entries until length bytes are
  // consumed, setting each global. Stops at a short read or an entry that overruns the length;
  // names over kMaxGlobalName bytes are skipped.
  void ReadGlobals(Stream& in, int32_t length);
  // The globals as one chunk of a save: false when the stream fell short.
  bool WriteGlobalsChunk(SaveStream& save);
  // Reads that chunk (ReadGlobals over its length) and moves to its end, whatever was read.
  void ReadGlobalsChunk(SaveStream& save);

 private:
  // One call from the host into the script: a fresh budget for its run; the calling script's own
  // count comes back when it ends (a script can start another, which runs inside its call).
  class Call {
   public:
    Call(ScriptHost* host, lua_State* thread);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    int32_t Overrun() const { return m_host ? m_host->m_overrun : kNoOverrun; }

   private:
    ScriptHost* m_host = nullptr;
    int64_t m_savedCount = 0;
    int64_t m_savedStartUs = 0;
    int32_t m_savedOverrun = kNoOverrun;
    int32_t m_savedPrinted = 0;
  };

  static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize);
  static void OnCount(lua_State* L, lua_Debug* ar);
  // Whether the running call has passed its budget or time limit (and notes which), reading the
  // clock when `readClock` is set.
  bool PastLimits(bool readClock);
  // Stops the call running on L: from here every instruction fails, so that no pcall in the
  // script can hold the run. Raises a Lua error.
  [[noreturn]] static void StopCall(lua_State* L);
  // How the log names what a call ran: the script and its event, from the bound function's name.
  std::string DescribeRef(int32_t functionRef) const;
  // One line for a call that failed: the budget, the memory cap or the script's own error.
  void LogFailure(const std::string& what, lua_State* L, int status, int32_t overrun) const;

  lua_State* m_state = nullptr;
  ScriptSlot m_slots[kSlotCount];
  size_t m_memoryUsed = 0;
  int32_t m_callDepth = 0;
  int64_t m_instructions = 0;  // run by the present call
  int64_t m_callStartUs = 0;   // when it began, on a monotonic clock
  int32_t m_overrun = kNoOverrun;
  int64_t m_chargedSinceClock = 0;   // instructions charged since the clock was last read
  size_t m_allocatedSinceClock = 0;  // bytes allocated since then
  int32_t m_printed = 0;             // lines the present call printed
  bool m_saidLate = false;
  std::unordered_map<int32_t, std::string> m_refNames;  // registry reference -> global name
  static inline int64_t s_instructionBudget = kDefaultInstructionBudget;
  static inline size_t s_memoryCap = kDefaultMemoryCap;
  static inline int32_t s_timeLimitMs = kDefaultTimeLimitMs;
  static inline bool s_fastForwarding = false;
  static inline bool s_fastForwardStop = false;
  friend struct ScriptSlot;
};
