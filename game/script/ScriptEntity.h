// How level scripts name objects: a Lua number whose unsigned value is (index << 4) | kind. Kind 1
// names a level object by record id (every value from 0xFFFFFFF0 up names the script's own
// object, the global "this"), kind 2 an object group; anything else names nothing. Definitions
// are named by record id the same way.
#pragma once
#include <cstdint>

class LevelObject;
struct lua_State;

struct ScriptRef {
  static constexpr uint32_t kLevelObject = 1;
  static constexpr uint32_t kGroup = 2;
  static constexpr uint32_t kThisFrom = 0xFFFFFFF0u;  // usually written 4294967281

  uint32_t value = 0;
  uint32_t kind = 0;
  uint32_t index = 0;

  // The number as an unsigned 32-bit value: truncated toward zero, negative (and NaN) 0, 2^32
  // or more 0xFFFFFFFF.
  static uint32_t ToValue(double number);
  static ScriptRef FromNumber(double number);
  static double Make(uint32_t index, uint32_t kind) { return static_cast<double>((index << 4) | (kind & 0xF)); }

  bool IsThis() const { return kind == kLevelObject && value >= kThisFrom; }
  // The record id of a definition: the index for kinds 1 and 2, else -1; "this" is no id.
  int32_t GetDefinitionId() const;
};

// The level object the argument names: by record id, or the global "this" (null there names
// nothing). Null for a group, another kind or a missing object.
LevelObject* GetScriptEntity(lua_State* L, int arg);
// The object group the argument names, or -1 (another kind, or an index beyond the level's groups).
int32_t GetScriptGroup(lua_State* L, int arg);
// The definition id the argument names, or -1.
int32_t GetScriptDefinitionId(lua_State* L, int arg);
// The object in the global "this", or null.
LevelObject* GetScriptThis(lua_State* L);
// One log line for a call that does nothing because an argument names nothing it can act on.
void LogScriptRefusal(const char* function, int arg, const char* wanted);
