// The level script host's state and its checkpoint globals.
#include "game/script/ScriptHost.h"

#include <lua.hpp>

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"

namespace {
constexpr int32_t kTypeBoolean = 1;
constexpr int32_t kTypeNumber = 3;

void OpenSafeLibraries(lua_State* L) {
  static const luaL_Reg kLibs[] = {{"", luaopen_base},       {LUA_TABLIBNAME, luaopen_table},
                                   {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math}};
  for (const luaL_Reg& lib : kLibs) {
    lua_pushcfunction(L, lib.func);
    lua_pushstring(L, lib.name);
    lua_call(L, 1, 0);
  }
  // Scripts are data: nothing that reads files or loads code from text.
  for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require"}) {
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
  }
}

bool IsSavedGlobal(lua_State* L) {
  // Key at -2, value at -1. lua_type, not lua_isstring: a number key must not be converted
  // in place during lua_next.
  if (lua_type(L, -2) != LUA_TSTRING) return false;
  int t = lua_type(L, -1);
  return t == LUA_TBOOLEAN || t == LUA_TNUMBER;
}
}  // namespace

ScriptHost::ScriptHost() {
  m_state = luaL_newstate();
  if (!m_state) {
    Log("script host: no Lua state");
    return;
  }
  OpenSafeLibraries(m_state);
}

ScriptHost::~ScriptHost() {
  if (m_state) lua_close(m_state);
  m_state = nullptr;
}

bool ScriptHost::RunString(const char* text) {
  if (!m_state || !text) return false;
  if (luaL_loadbuffer(m_state, text, std::strlen(text), "=script") != 0 || lua_pcall(m_state, 0, 0, 0) != 0) {
    const char* message = lua_tostring(m_state, -1);
    Log("script: %s", message ? message : "error");
    lua_settop(m_state, 0);
    return false;
  }
  return true;
}

void ScriptHost::StopAll() {
  if (m_state) lua_settop(m_state, 0);
}

void ScriptHost::ClearVariables() {
  if (!m_state) return;
  lua_State* L = m_state;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    bool clear = IsSavedGlobal(L);
    lua_pop(L, 1);
    if (clear) {
      // Clearing an existing field is allowed during the walk.
      lua_pushvalue(L, -1);
      lua_pushnil(L);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
  }
}

bool ScriptHost::WriteGlobals(Stream& out) {
  if (!m_state) return true;
  lua_State* L = m_state;
  bool ok = true;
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
  return ok;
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
      lua_pushlstring(L, name, static_cast<size_t>(nameLength));
      lua_pushboolean(L, value != 0);
      lua_settable(L, LUA_GLOBALSINDEX);
    } else if (type == kTypeNumber) {
      double value = 0.0;
      if (in.Read(&value, 8) != 8) break;
      if (!keep) continue;
      lua_pushlstring(L, name, static_cast<size_t>(nameLength));
      lua_pushnumber(L, value);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
  }
  lua_settop(L, 0);
}
