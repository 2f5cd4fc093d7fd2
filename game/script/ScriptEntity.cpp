// Turning the numbers level scripts pass into level objects, object groups and definition ids.
#include "game/script/ScriptEntity.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/level/ObjectGroups.h"
#include "game/script/ScriptHost.h"

// Script arguments are read as Lua numbers, clamped to 32 bits and split into a kind and an index,
// which the lookups turn into an object, a group index or a definition id, giving null or -1 for
// unsuitable kinds.
uint32_t ScriptRef::ToValue(double number) {
  if (!(number > 0.0)) return 0;  // negative numbers and NaN
  // Casting an out-of-range double is undefined, so large values saturate; the result has kind 15,
  // which names nothing.
  if (number >= 4294967296.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(number);
}

ScriptRef ScriptRef::FromNumber(double number) {
  ScriptRef ref;
  ref.value = ToValue(number);
  // 33 is 0x21: kind 1, index 2.
  ref.kind = ref.value & 0xF;
  ref.index = ref.value >> 4;
  return ref;
}

int32_t ScriptRef::GetDefinitionId() const {
  // "this" also has kind 1, so without this test its index, 0x0FFFFFFF, would pass for a record
  // id.
  if (IsThis()) return -1;
  if (kind != kLevelObject && kind != kGroup) return -1;
  return static_cast<int32_t>(index);
}

LevelObject* GetScriptThis(lua_State* L) { return static_cast<LevelObject*>(ScriptHost::ReadGlobalPointer(L, "this")); }

LevelObject* GetScriptEntity(lua_State* L, int arg) {
  ScriptRef ref = ScriptRef::FromNumber(lua_tonumber(L, arg));
  if (ref.kind != ScriptRef::kLevelObject) return nullptr;
  if (ref.IsThis()) return GetScriptThis(L);
  return GetLevelObjectById(static_cast<int32_t>(ref.index));
}

int32_t GetScriptGroup(lua_State* L, int arg) {
  ScriptRef ref = ScriptRef::FromNumber(lua_tonumber(L, arg));
  if (ref.kind != ScriptRef::kGroup) return -1;
  // The index is at most 28 bits, so the cast below cannot turn negative.
  if (ref.index >= static_cast<uint32_t>(ObjectGroups::GetCount())) return -1;
  return static_cast<int32_t>(ref.index);
}

int32_t GetScriptDefinitionId(lua_State* L, int arg) { return ScriptRef::FromNumber(lua_tonumber(L, arg)).GetDefinitionId(); }

void LogScriptRefusal(const char* function, int arg, const char* wanted) {
  Log("script: %s: argument %d names no %s; the call does nothing", function, arg, wanted);
}
