// The script host's own forms of Lua's library functions (patterns, table and stack functions,
// xpcall, collectgarbage, the environment functions, coroutine.resume) give Lua 5.1's results for
// ordinary arguments: each case runs in the host and in a plain state with Lua's own libraries,
// and both results, errors included, must read the same.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "game/script/ScriptHost.h"

namespace {

// Writes what a call returned: the count, then each value's type and text; tables by their keys
// -3 .. 10 and their number of keys (functions and tables print addresses otherwise).
const char* const kShow = R"(
function Show(...)
  local out = select('#', ...) .. ':'
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'table' then
      local keys = 0
      for _ in pairs(v) do keys = keys + 1 end
      out = out .. 'table' .. keys .. '{'
      for k = -3, 10 do
        if rawget(v, k) ~= nil then out = out .. k .. '=' .. tostring(rawget(v, k)) .. ',' end
      end
      out = out .. '};'
    elseif type(v) == 'function' or type(v) == 'thread' then
      out = out .. type(v) .. ';'
    else
      out = out .. type(v) .. ' ' .. tostring(v) .. ';'
    end
  end
  return out
end
)";

// Turns one Lua expression into text that can be compared between two states. The inner pcall
// makes a runtime error an ordinary result, false and the error value, so error messages are
// compared like any other value. With "string.rep('ab', 3)" pcall returns true and "ababab", and
// Show makes of them "2:boolean true;string ababab;". Show must already be defined in the state.
std::string Evaluate(lua_State* L, const std::string& expression) {
  // The expression lands behind "return" inside a function of its own, so it may give several
  // values, and all of them reach Show.
  const std::string chunk = "return Show(pcall(function() return " + expression + " end))";
  // A chunk that does not compile short-circuits past lua_pcall. Either failure leaves its error
  // value on top of the stack, so one branch serves both. What can still fail in the call is Show
  // itself, since the inner pcall has caught the errors of the expression. The single result asked
  // for is Show's string.
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    // lua_tostring gives null for an error value that is neither string nor number, and a
    // std::string must not be built from null, hence the "?". The text is copied here because
    // Lua's pointer is good only while the value stays on the stack.
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    // Empties the whole stack, so the next case starts from the same state whichever way this one
    // ended.
    lua_settop(L, 0);
    return "chunk failed: " + error;
  }
  // Taking the length along keeps a result with a zero byte in it whole; reading it as a C string
  // would end it at that byte, and two different results could then look equal. A result that is
  // no string comes out as an empty one.
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  std::string result(text ? text : "", text ? length : 0);
  lua_settop(L, 0);
  return result;
}

// Both states live through the whole list, so a case that changed a global or a library table
// would be felt by those after it. That is why the cases work on local tables and functions.
// Values that may rightly differ between the states, such as the memory count, are reduced to
// their type, and environments are compared with _G inside Lua.
TEST(ScriptLibrary, OrdinaryArgumentsGiveLuasOwnResults) {
  // Each entry has to be an expression; statements go into a function called on the spot. Literals
  // with no comma between them join into one case, as in the first gmatch and coroutine entries,
  // and a doubled backslash leaves one for Lua to read. Odd positions count as well: inserting 9
  // at -1 into {1, 2} moves the old values up to keys 2 and 3 and gives "table3{-1=9,2=1,3=2,};",
  // which is why Show looks at keys below 1. A case that does not compile fails alike in both
  // states and so checks nothing.
  const std::vector<std::string> cases = {
      // find
      "string.find('hello world', 'o w')", "string.find('hello', 'l')", "string.find('hello', 'l', 4)",
      "string.find('hello', 'l', -2)", "string.find('hello', 'xyz')", "string.find('hello', '', 10)",
      "string.find('hello', '', -10)", "string.find('a.b', '.', 1, true)", "string.find('a+b', '+', 1, true)",
      "string.find('abc', '[a-', 1, true)", "string.find('hello', '^h')", "string.find('hello', '^e')",
      "string.find('hello', 'o$')", "string.find('he$llo', '$l')", "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.find('abc', '()b()')", "string.find('a\\0b', '%z')", "string.find('xa\\0b', 'a\\0b')",
      "string.find('THE (quick) fox', '%((%a+)%)')", "string.find('f(a(b)c)d', '%b()')",
      "string.find('THE quick', '%f[%a]%a+', 4)", "string.find('aaa', 'a-', 2)", "string.find('aaab', 'a-b')",
      "string.find('ab', 'a?b')", "string.find('b', 'a?b')", "string.find('xyzzy', 'z+')", "string.find('xyzzy', 'q*')",
      "string.find('hello hello', '(h%a+) %1')", "string.find(12345, 3)", "('abc'):find('b')",
      "string.find('x', '%')", "string.find('x', '[a')", "string.find('x', '(')", "string.find('x', ')')",
      "string.find('x', '%1')", "string.find('x', '%f')", "string.find('x', '%b')", "string.find('x', 'x', 2^60)",
      // match
      "string.match('2024-01-02', '(%d+)-(%d+)-(%d+)')", "string.match('  trim  ', '^%s*(.-)%s*$')",
      "string.match('hello', '.-')", "string.match('hello', '()ll()')", "string.match('abc', 'x')",
      "string.match('[[x]]', '%[(%b[])%]')", "string.match('hello', 'l+', -3)", "string.match('%d', '%%d')",
      "string.match('A1b2', '%u%d%l%d')", "string.match('a,b;c', '[^,;]+$')", "string.match('x-y', '[a%-z]+')",
      "string.match(']', '[]]')", "string.match('^a', '[%^]a')", "string.match('ab', '[^%a]')",
      "string.match('abc', '[a-c]+')", "string.match('abc', '[c-a]')", "string.match('hello', '(h)(e)(l)(l)(o)')",
      "string.match('.x', '%.%x')", "string.match('\\t x', '%s+%S')", "string.match('a', '%W')",
      "string.match('hello', 'x*')", "string.match('THE END', '%f[%w]%w+$')", "string.match('a1', '%w%p?%d')",
      // gmatch
      "(function() local r = '' for a, b in string.gmatch('k1=v1, k2=v2', '(%w+)=(%w+)') do r = r .. a .. b .. ';' end "
      "return r end)()",
      "(function() local r = '' for w in string.gmatch('one two  three', '%a+') do r = r .. w .. '|' end return r end)()",
      "(function() local r = '' for w in string.gmatch('abc', '') do r = r .. '[' .. w .. ']' end return r end)()",
      "(function() local r = '' for p in string.gmatch('abc', '()') do r = r .. p end return r end)()",
      "(function() local r = '' for w in string.gmatch('^a^a', '^a') do r = r .. w end return r end)()",
      // gsub
      "string.gsub('hello world', 'o', '0')", "string.gsub('hello world', 'o', '0', 1)", "string.gsub('hello', '', '-')",
      "string.gsub('hello world', '(%w+)', '<%1>')", "string.gsub('hello world', '%w+', '%0 %0', 1)",
      "string.gsub('abc', '%w', '%%')", "string.gsub('abc', 'b', '%')", "string.gsub('abc', 'b', '%x')",
      "string.gsub('$name is $age', '%$(%w+)', {name = 'bob', age = 3})", "string.gsub('$name', '%$(%w+)', {})",
      "string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)",
      "string.gsub('abc', '%w', function(c) if c == 'b' then return false end return 1 end)",
      "string.gsub('abc', '%w', function() return {} end)", "string.gsub('hello', '^h', 'H')",
      "string.gsub('hello', '^l', 'L')", "string.gsub('abc', '(a)(b)(c)', '%3%2%1')", "string.gsub('abc', 'b', '%2')",
      "string.gsub('abc', 'b', true)", "string.gsub('a b c', ' ', '', 0)", "string.gsub('a b c', ' ', '', -1)",
      "string.gsub(123, 2, 9)", "string.gsub('abc', '', function(x) return '#' end)",
      "string.gsub('hello world', '(o)', '%1%1', 2.7)", "string.gsub('abc', '()', '%1')",
      // rep
      "string.rep('ab', 3)", "string.rep('ab', 0)", "string.rep('', 5)", "string.rep('x', 2.9)", "string.rep('x', -1)",
      // insert and remove
      "(function() local t = {1, 2, 3} table.insert(t, 4) return t end)()",
      "(function() local t = {1, 2, 3} table.insert(t, 1, 0) return t end)()",
      "(function() local t = {1, 2, 3} table.insert(t, 6, 9) return t end)()",
      "(function() local t = {1, 2} table.insert(t, 0, 9) return t end)()",
      "(function() local t = {1, 2} table.insert(t, -1, 9) return t end)()", "table.insert({}, 1, 2, 3)",
      "table.insert({})", "table.insert(5, 1)",
      "(function() local t = {1, 2, 3} local v = table.remove(t) return v, t end)()",
      "(function() local t = {1, 2, 3} local v = table.remove(t, 1) return v, t end)()", "table.remove({})",
      "table.remove({1}, 5)", "(function() local t = {1, 2, 3} return table.remove(t, 0), t end)()",
      // concat, unpack, maxn
      "table.concat({1, 'a', 2.5})", "table.concat({'a', 'b', 'c'}, ', ')", "table.concat({'a', 'b', 'c'}, '-', 2)",
      "table.concat({'a', 'b', 'c'}, '-', 2, 2)", "table.concat({'a', 'b', 'c'}, '-', 3, 2)",
      "table.concat({'a', {}, 'c'})", "table.concat({}, 'x', 1, 3)", "table.concat({'a', 'b'}, 1)",
      "unpack({1, 2, 3})", "unpack({1, 2, 3}, 2)", "unpack({1, 2, 3}, 2, 5)", "unpack({1, 2, 3}, 3, 1)",
      "unpack({[0] = 'z', 'a'}, 0, 1)", "unpack({1, nil, 3})", "unpack({1, 2}, -1)", "unpack(5)",
      "table.maxn({1, 2, [10] = 3, [2.5] = 1, x = 1})", "table.maxn({})", "table.maxn({[-1] = 1})",
      // foreach and sort
      "(function() local r = 0 table.foreachi({5, 6, 7}, function(i, v) r = r + i * v end) return r end)()",
      "table.foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end)",
      "table.foreach({a = 1}, function(k, v) return k .. v end)",
      "(function() local n = 0 table.foreach({1, 2, x = 3}, function() n = n + 1 end) return n end)()",
      "(function() local t = {3, 1, 2} table.sort(t) return t end)()",
      "(function() local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return t end)()",
      "(function() local t = {'b', 'a', 'c'} table.sort(t) return t end)()",
      // xpcall and collectgarbage
      "xpcall(function() return 1, 2 end, print)", "xpcall(function() error('boom') end, function(e) return 'handled: ' .. e end)",
      "xpcall(function() error({}) end, function(e) return type(e) end)",
      "xpcall(function() error('x') end, function(e) error('again') end)", "xpcall(error)",
      "type(collectgarbage('count'))", "collectgarbage('collect')", "collectgarbage()", "collectgarbage('bogus')",
      "type(collectgarbage('step'))",
      // environments
      "getfenv(1) == _G", "getfenv() == _G", "getfenv(print) == _G",
      "(function() local f = function() return x end setfenv(f, {x = 5}) return f() end)()", "getfenv(-1)",
      "getfenv(50)", "setfenv(print, {})", "setfenv(1, 5)", "setfenv('a', {})",
      // coroutines
      "(function() local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end) "
      "local r1 = {coroutine.resume(co, 1, 2)} local r2 = {coroutine.resume(co, 10)} "
      "return r1[1], r1[2], r2[1], r2[2], coroutine.status(co), coroutine.resume(co) end)()",
      "coroutine.resume(5)", "coroutine.wrap(function() return 1 end)()",
      "(function() local co = coroutine.create(function() error('in co') end) return coroutine.resume(co) end)()",
  };
  // The yardstick: a state that gets Lua's standard libraries and nothing from the host.
  lua_State* plain = luaL_newstate();
  luaL_openlibs(plain);
  ScriptHost host;
  lua_State* L = host.GetState();
  // Both states get Show from the same source, so the results are written in the same form. The
  // two asserts matter: if Show were missing from both, every case would end in the same "chunk
  // failed" text and the comparisons would all pass without testing anything.
  ASSERT_EQ(luaL_dostring(plain, kShow), 0);
  ASSERT_EQ(luaL_dostring(L, kShow), 0);
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
  // expression tells which one differed. The host's result stands first in the failure message,
  // the plain state's second.
  for (const std::string& expression : cases) EXPECT_EQ(Evaluate(L, expression), Evaluate(plain, expression)) << expression;
  // Only the state opened here is closed by hand; the other one was borrowed from the host through
  // GetState.
  lua_close(plain);
}

}  // namespace
