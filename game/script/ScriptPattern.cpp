// The pattern functions of level scripts: find, match, gmatch and gsub with Lua 5.1's pattern
// language and results, matched by a matcher of ours that limits how deep a pattern may nest (the
// library's own recurses once per item and overflows the C stack on a long pattern) and charges
// every step to the running call, so that a backtracking pattern is stopped like a loop.
//
// Errors are raised with luaL_error, which unwinds past these frames: nothing here may own
// anything with a destructor.
#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

#include "game/script/ScriptHost.h"
#include "game/script/ScriptLibrary.h"

namespace {

constexpr char kEscape = '%';
constexpr char kSpecials[] = "^$*+?.([%-";
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Steps are charged in batches: one charge costs about what this many steps do.
constexpr int kStepsPerCharge = 256;

struct MatchState {
  const char* sourceInit;
  const char* sourceEnd;
  lua_State* L;
  int level;  // captures open or closed
  int depth;  // nested Match calls
  int steps;  // not charged yet
  struct {
    const char* init;
    ptrdiff_t length;
  } capture[LUA_MAXCAPTURES];
};

void InitState(MatchState* ms, lua_State* L, const char* source, size_t length) {
  ms->sourceInit = source;
  ms->sourceEnd = source + length;
  ms->L = L;
  ms->level = 0;
  ms->depth = 0;
  ms->steps = 0;
}

void Step(MatchState* ms, ptrdiff_t n = 1) {
  if (n >= kStepsPerCharge) {
    ScriptHost::Charge(ms->L, n);
    return;
  }
  ms->steps += static_cast<int>(n);
  if (ms->steps >= kStepsPerCharge) {
    ScriptHost::Charge(ms->L, ms->steps);
    ms->steps = 0;
  }
}

// A class of the pattern ("[...]") is read whole at each use: long ones cost in proportion.
ptrdiff_t ClassSteps(const char* p, const char* ep) { return (ep - p) >> 3; }

void ChargeRest(MatchState* ms) {
  ScriptHost::Charge(ms->L, ms->steps);
  ms->steps = 0;
}

unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

ptrdiff_t OptPosition(lua_State* L, int arg, ptrdiff_t otherwise) {
  return static_cast<ptrdiff_t>(OptScriptInteger(L, arg, otherwise));
}

// A position counted from the end when negative, as Lua 5.1's string functions take it.
ptrdiff_t RelativePosition(ptrdiff_t position, size_t length) {
  if (position < 0) position += static_cast<ptrdiff_t>(length) + 1;
  return position >= 0 ? position : 0;
}

int CheckCapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].length == kCaptureUnfinished) return luaL_error(ms->L, "invalid capture index");
  return l;
}

int CaptureToClose(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--) {
    if (ms->capture[level].length == kCaptureUnfinished) return level;
  }
  return luaL_error(ms->L, "invalid pattern capture");
}

const char* ClassEnd(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEscape:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == kEscape && *p != '\0') p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool MatchClass(int c, int cl) {
  bool result;
  switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = c == 0; break;
    default: return cl == c;
  }
  return std::isupper(cl) ? !result : result;
}

// p at the '[', end at its ']'.
bool MatchBracketClass(int c, const char* p, const char* end) {
  bool match = true;
  if (*(p + 1) == '^') {
    match = false;
    p++;
  }
  while (++p < end) {
    if (*p == kEscape) {
      p++;
      if (MatchClass(c, Byte(p))) return match;
    } else if (*(p + 1) == '-' && p + 2 < end) {
      p += 2;
      if (Byte(p - 2) <= c && c <= Byte(p)) return match;
    } else if (Byte(p) == c) {
      return match;
    }
  }
  return !match;
}

bool SingleMatch(MatchState* ms, int c, const char* p, const char* ep) {
  Step(ms, 1 + ClassSteps(p, ep));
  switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, Byte(p + 1));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return Byte(p) == c;
  }
}

const char* Match(MatchState* ms, const char* s, const char* p);

const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
  if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->sourceEnd || *s != *p) return nullptr;
  const char open = *p;
  const char close = *(p + 1);
  int depth = 1;
  while (++s < ms->sourceEnd) {
    Step(ms);
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      depth++;
    }
  }
  return nullptr;
}

const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (s + i < ms->sourceEnd && SingleMatch(ms, Byte(s + i), p, ep)) i++;
  // Tries the longest repetition first, then one fewer.
  for (; i >= 0; i--) {
    const char* result = Match(ms, s + i, ep + 1);
    if (result) return result;
  }
  return nullptr;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* result = Match(ms, s, ep + 1);
    if (result) return result;
    if (s < ms->sourceEnd && SingleMatch(ms, Byte(s), p, ep))
      s++;
    else
      return nullptr;
  }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
  const int level = ms->level;
  if (level >= LUA_MAXCAPTURES) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].length = what;
  ms->level = level + 1;
  const char* result = Match(ms, s, p);
  if (!result) ms->level--;
  return result;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
  const int l = CaptureToClose(ms);
  ms->capture[l].length = s - ms->capture[l].init;
  const char* result = Match(ms, s, p);
  if (!result) ms->capture[l].length = kCaptureUnfinished;
  return result;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  const size_t length = static_cast<size_t>(ms->capture[l].length);
  ScriptHost::Charge(ms->L, static_cast<int64_t>(length / ScriptHost::kBytesPerInstruction));
  if (static_cast<size_t>(ms->sourceEnd - s) >= length && std::memcmp(ms->capture[l].init, s, length) == 0) return s + length;
  return nullptr;
}

// The match of pattern p at s: the end of the match, or null. Pattern items that match one
// character in sequence loop here; captures and optional or repeated items go one level deeper.
const char* DoMatch(MatchState* ms, const char* s, const char* p) {
  for (;;) {
    Step(ms);
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return StartCapture(ms, s, p + 2, kCapturePosition);
        return StartCapture(ms, s, p + 1, kCaptureUnfinished);
      case ')':
        return EndCapture(ms, s, p + 1);
      case '\0':
        return s;
      case kEscape:
        if (*(p + 1) == 'b') {
          s = MatchBalance(ms, s, p + 2);
          if (!s) return nullptr;
          p += 4;
          continue;
        }
        if (*(p + 1) == 'f') {
          p += 2;
          if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
          const char* ep = ClassEnd(ms, p);
          Step(ms, 2 * ClassSteps(p, ep));
          // Lua's texts end in a zero byte: the frontier at the end sees it.
          const int previous = s == ms->sourceInit ? '\0' : Byte(s - 1);
          if (MatchBracketClass(previous, p, ep - 1) || !MatchBracketClass(Byte(s), p, ep - 1)) return nullptr;
          p = ep;
          continue;
        }
        if (std::isdigit(Byte(p + 1))) {
          s = MatchCapture(ms, s, Byte(p + 1));
          if (!s) return nullptr;
          p += 2;
          continue;
        }
        break;
      case '$':
        if (*(p + 1) == '\0') return s == ms->sourceEnd ? s : nullptr;
        break;
      default:
        break;
    }
    const char* ep = ClassEnd(ms, p);
    Step(ms, ClassSteps(p, ep));
    const bool m = s < ms->sourceEnd && SingleMatch(ms, Byte(s), p, ep);
    switch (*ep) {
      case '?': {
        if (m) {
          const char* result = Match(ms, s + 1, ep + 1);
          if (result) return result;
        }
        p = ep + 1;
        continue;
      }
      case '*':
        return MaxExpand(ms, s, p, ep);
      case '+':
        return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
      case '-':
        return MinExpand(ms, s, p, ep);
      default:
        if (!m) return nullptr;
        s++;
        p = ep;
        continue;
    }
  }
}

const char* Match(MatchState* ms, const char* s, const char* p) {
  if (ms->depth >= kMaxPatternDepth) luaL_error(ms->L, "pattern too complex");
  ms->depth++;
  const char* result = DoMatch(ms, s, p);
  ms->depth--;
  return result;
}

void PushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
  if (i >= ms->level) {
    if (i == 0)
      lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));  // the whole match
    else
      luaL_error(ms->L, "invalid capture index");
    return;
  }
  const ptrdiff_t l = ms->capture[i].length;
  if (l == kCaptureUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapturePosition)
    lua_pushinteger(ms->L, ms->capture[i].init - ms->sourceInit + 1);
  else
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
  const int levels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, levels, "too many captures");
  for (int i = 0; i < levels; i++) PushOneCapture(ms, i, s, e);
  return levels;
}

int FindAux(lua_State* L, bool find) {
  size_t sourceLength = 0;
  size_t patternLength = 0;
  const char* s = luaL_checklstring(L, 1, &sourceLength);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  ptrdiff_t init = RelativePosition(OptPosition(L, 3, 1), sourceLength) - 1;
  if (init < 0)
    init = 0;
  else if (static_cast<size_t>(init) > sourceLength)
    init = static_cast<ptrdiff_t>(sourceLength);
  // As Lua 5.1 decides it: the pattern's specials are looked for up to its first zero byte.
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
    const size_t rest = sourceLength - static_cast<size_t>(init);
    // memmem stays linear in the text and the needle whatever they hold.
    const void* found = patternLength == 0 ? s + init : memmem(s + init, rest, p, patternLength);
    ScriptHost::Charge(L, static_cast<int64_t>((rest + patternLength) / ScriptHost::kBytesPerInstruction));
    if (found) {
      const ptrdiff_t at = static_cast<const char*>(found) - s;
      lua_pushinteger(L, at + 1);
      lua_pushinteger(L, at + static_cast<ptrdiff_t>(patternLength));
      return 2;
    }
  } else {
    MatchState ms;
    InitState(&ms, L, s, sourceLength);
    const bool anchor = *p == '^';
    if (anchor) p++;
    const char* s1 = s + init;
    do {
      ms.level = 0;
      ms.depth = 0;
      const char* end = Match(&ms, s1, p);
      if (end) {
        ChargeRest(&ms);
        if (find) {
          lua_pushinteger(L, s1 - s + 1);
          lua_pushinteger(L, end - s);
          return PushCaptures(&ms, nullptr, nullptr) + 2;
        }
        return PushCaptures(&ms, s1, end);
      }
    } while (s1++ < ms.sourceEnd && !anchor);
    ChargeRest(&ms);
  }
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFunction(lua_State* L) { return FindAux(L, false); }

int GmatchStep(lua_State* L) {
  size_t length = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  MatchState ms;
  InitState(&ms, L, s, length);
  for (const char* source = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); source <= ms.sourceEnd; source++) {
    ms.level = 0;
    ms.depth = 0;
    const char* end = Match(&ms, source, p);
    if (end) {
      lua_Integer next = end - s;
      if (end == source) next++;  // an empty match: go on one position further
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      ChargeRest(&ms);
      return PushCaptures(&ms, source, end);
    }
  }
  ChargeRest(&ms);
  return 0;
}

int Gmatch(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, &GmatchStep, 3);
  return 1;
}

// A replacement text: "%0" to "%9" name the match and its captures, "%" before anything else
// stands for that character.
void AddText(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  size_t length = 0;
  const char* text = lua_tolstring(ms->L, 3, &length);
  for (size_t i = 0; i < length; i++) {
    if (text[i] != kEscape) {
      luaL_addchar(b, text[i]);
      continue;
    }
    i++;  // Lua's texts end in a zero byte: a final "%" adds it, as Lua 5.1 does
    if (!std::isdigit(Byte(text + i))) {
      luaL_addchar(b, text[i]);
    } else if (text[i] == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else {
      PushOneCapture(ms, text[i] - '1', s, e);
      luaL_addvalue(b);
    }
  }
}

void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      AddText(ms, b, s, e);
      return;
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      break;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<size_t>(e - s));  // nil or false keeps the match
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int Gsub(lua_State* L) {
  size_t length = 0;
  const char* source = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checkstring(L, 2);
  const int type = lua_type(L, 3);
  const ptrdiff_t most = OptPosition(L, 4, static_cast<ptrdiff_t>(length) + 1);
  const bool anchor = *p == '^';
  if (anchor) p++;
  luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                "string/function/table expected");
  ptrdiff_t n = 0;
  MatchState ms;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  InitState(&ms, L, source, length);
  while (n < most) {
    ms.level = 0;
    ms.depth = 0;
    const char* end = Match(&ms, source, p);
    if (end) {
      n++;
      AddValue(&ms, &b, source, end);
    }
    if (end && end > source) {
      source = end;
    } else if (source < ms.sourceEnd) {
      luaL_addchar(&b, *source++);
    } else {
      break;
    }
    if (anchor) break;
  }
  ChargeRest(&ms);
  luaL_addlstring(&b, source, static_cast<size_t>(ms.sourceEnd - source));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

void OpenScriptPatterns(lua_State* L) {
  static const luaL_Reg kFunctions[] = {{"find", &Find}, {"match", &MatchFunction}, {"gmatch", &Gmatch}, {"gsub", &Gsub}};
  for (const luaL_Reg& f : kFunctions) {
    lua_pushcfunction(L, f.func);
    lua_setfield(L, -2, f.name);
  }
}
