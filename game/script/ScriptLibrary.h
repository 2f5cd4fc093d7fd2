// The Lua libraries a level script sees: the base, coroutine, string, table and math libraries,
// without anything that reads files or loads code, and with bounded forms of every function that
// could work long or deep in C, where the count hook never reaches. Those keep Lua 5.1's results
// for ordinary arguments; they charge their work to the call's budget (ScriptHost::Charge), check
// sizes against the Lua stack and the memory cap before they build anything, and the pattern
// functions limit how deep a pattern may nest.
#pragma once

struct lua_State;

// Opens the libraries in a fresh state of the script host.
void OpenScriptLibraries(lua_State* L);

// string.find, string.match, string.gmatch and string.gsub become the bounded pattern functions
// (ScriptPattern.cpp); the string table is at the top of the stack.
void OpenScriptPatterns(lua_State* L);

// A script's number as a whole position or count: nil or none gives the default; the value is
// truncated and held within +-2^53 (a cast of 2^63 would be undefined), NaN reads as 0.
long long OptScriptInteger(lua_State* L, int arg, long long otherwise);

// How deep a pattern may nest (each capture and each optional or repeated item is a level).
constexpr int kMaxPatternDepth = 200;
