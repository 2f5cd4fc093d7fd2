// Reading the arguments of a level script function by the calling rules: numbers truncated or
// fractional, truth values by Lua's truth, missing arguments as 0 or false, entities and groups
// by their reference numbers. An argument no number can come from (a table, a function, a word)
// is a script fault: one log line names the function and the argument, and the call does
// nothing (or gives the answer its family gives for a reference that names nothing).
#pragma once
#include <cstdint>

class LevelObject;
struct lua_State;

// A script's number as a whole 32-bit value: truncated toward zero, held to the range, NaN 0.
int32_t ScriptInt(double number);

class ScriptArgs {
 public:
  ScriptArgs(lua_State* L, const char* function) : m_state(L), m_function(function) {}
  ScriptArgs(const ScriptArgs&) = delete;
  ScriptArgs& operator=(const ScriptArgs&) = delete;

  // Truncated toward zero and held to the 32-bit range (NaN 0): whole values are 32-bit.
  int32_t Int(int arg);
  float Float(int arg);
  double Number(int arg);
  bool Flag(int arg);
  // The level object, group or definition id the reference names (null or -1 for nothing).
  LevelObject* Entity(int arg);
  int32_t Group(int arg);
  int32_t DefinitionId(int arg);

  // Empties the stack; false (logged with the function's name) when an argument had a wrong type.
  bool Done();
  const char* GetFunction() const { return m_function; }
  // Logs that the argument names no `wanted`: the call does nothing and returns this (no results).
  int Refuse(int arg, const char* wanted) const;

 private:
  // Whether the argument is a number, a numeric text, nil or missing; records the first that is not.
  bool Check(int arg);

  lua_State* m_state;
  const char* m_function;
  int m_badArg = 0;
  int m_badType = 0;
};
