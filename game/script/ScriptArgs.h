// Reading the arguments of a level script function by the calling rules: numbers truncated or
// fractional, truth values by Lua's truth, missing arguments as 0 or false, entities and groups
// by their reference numbers. An argument no number can come from (a table, a function, a word)
// is a script fault: the function is named in the log and does nothing.
#pragma once
#include <cstdint>

class LevelObject;
struct lua_State;

class ScriptArgs {
 public:
  ScriptArgs(lua_State* L, const char* function) : m_state(L), m_function(function) {}
  ScriptArgs(const ScriptArgs&) = delete;
  ScriptArgs& operator=(const ScriptArgs&) = delete;

  int32_t Int(int arg);
  float Float(int arg);
  bool Flag(int arg);
  // The level object, group or definition id the reference names (null or -1 for nothing).
  LevelObject* Entity(int arg);
  int32_t Group(int arg);
  int32_t DefinitionId(int arg);

  // Empties the stack; false (logged with the function's name) when an argument had a wrong type.
  bool Done();
  const char* GetFunction() const { return m_function; }

 private:
  // Whether the argument is a number, a numeric text, nil or missing; records the first that is not.
  bool Check(int arg);

  lua_State* m_state;
  const char* m_function;
  int m_badArg = 0;
  int m_badType = 0;
};
