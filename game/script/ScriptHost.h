// The level's script interpreter: one Lua 5.1 state per level, opened with the safe libraries
// only. This is the part the checkpoint needs (the level script's boolean and number globals
// written to and read from a save stream); coroutine slots and the level script API arrive with
// the script subsystem.
#pragma once
#include <cstdint>

class Stream;
struct lua_State;

class ScriptHost {
 public:
  // Global names longer than this are not kept in a checkpoint.
  static constexpr int32_t kMaxGlobalName = 99;

  ScriptHost();
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Null when the state could not be created (logged).
  lua_State* GetState() const { return m_state; }

  // Runs a chunk of script text; false (logged) on a load or run error.
  bool RunString(const char* text);
  // Ends every running coroutine slot and clears the script stack.
  void StopAll();
  // Sets to nil every global whose key is a string and whose value is a boolean or a number.
  void ClearVariables();
  // Writes every string-keyed boolean or number global: int32 type (1 boolean, 3 number), u16
  // name length, the name, then 1 byte or an 8-byte double. False when the stream fell short.
  bool WriteGlobals(Stream& out);
  // Stops the coroutines, clears the variables, then reads entries until length bytes are
  // consumed, setting each global. Stops at a short read or an entry that overruns the length;
  // names over kMaxGlobalName bytes are skipped.
  void ReadGlobals(Stream& in, int32_t length);

 private:
  lua_State* m_state = nullptr;
};
