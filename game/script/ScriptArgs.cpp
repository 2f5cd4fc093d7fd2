// Argument reading of the level script functions.
#include "game/script/ScriptArgs.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/script/ScriptEntity.h"

// Numeric text such as "12" passes, because lua_isnumber accepts what Lua can convert. Only the
// first bad argument is kept for Done to report.
bool ScriptArgs::Check(int arg) {
  const int type = lua_type(m_state, arg);
  if (type == LUA_TNONE || type == LUA_TNIL || lua_isnumber(m_state, arg)) return true;
  if (m_badArg == 0) {
    m_badArg = arg;
    m_badType = type;
  }
  return false;
}

int32_t ScriptInt(double number) {
  // Only NaN differs from itself. The range tests then come before the cast, since converting an
  // out-of-range double is undefined: 3000000000 gives INT32_MAX and -2.7 gives -2.
  if (!(number == number)) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(number);
}

int32_t ScriptArgs::Int(int arg) { return Check(arg) ? ScriptInt(lua_tonumber(m_state, arg)) : 0; }

double ScriptArgs::Number(int arg) { return Check(arg) ? static_cast<double>(lua_tonumber(m_state, arg)) : 0.0; }

float ScriptArgs::Float(int arg) { return Check(arg) ? static_cast<float>(lua_tonumber(m_state, arg)) : 0.0f; }

// No Check here, because any Lua value has a truth value. Only nil and false are false, so the
// number 0 reads as true.
bool ScriptArgs::Flag(int arg) { return lua_toboolean(m_state, arg) != 0; }

LevelObject* ScriptArgs::Entity(int arg) { return Check(arg) ? GetScriptEntity(m_state, arg) : nullptr; }

int32_t ScriptArgs::Group(int arg) { return Check(arg) ? GetScriptGroup(m_state, arg) : -1; }

int32_t ScriptArgs::DefinitionId(int arg) { return Check(arg) ? GetScriptDefinitionId(m_state, arg) : -1; }

int ScriptArgs::Refuse(int arg, const char* wanted) const {
  LogScriptRefusal(m_function, arg, wanted);
  return 0;
}

bool ScriptArgs::Done() {
  // The type was saved by Check, so the message below can still name it after the stack is
  // emptied.
  lua_settop(m_state, 0);
  if (m_badArg == 0) return true;
  Log("script: %s: argument %d is a %s, not a number; the call does nothing", m_function, m_badArg,
      lua_typename(m_state, m_badType));
  return false;
}
