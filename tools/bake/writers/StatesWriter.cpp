// The state-machine library writer and its source compiler.
#include "tools/bake/writers/StatesWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/bake/writers/ByteWriter.h"

namespace bake {

// Compiles a line-based source text into a tree of machines, states, transitions and animations,
// and writes such a tree as one stream of counted records. CompileStates runs SourceCompiler over
// the lines, each of which adds to the element opened last, and then checks transition targets
// once all states are known. Writing is a separate step that takes the finished tree and checks
// nothing itself. The two packing functions turn fractions and triples of small numbers into the
// plain 32-bit words the tree stores.
bool EncodeFixedPoint(double value, int bits, int32_t* word) {
  if (bits < 0 || bits > 15 || !std::isfinite(value)) return false;
  // Scaling by a power of two keeps that many binary places: 1.5 with 8 bits becomes 384.
  const double scaled = std::round(value * static_cast<double>(1 << bits));
  // The scaled number must fit 27 bits with its sign. With 8 bits that allows values from -262144
  // to just under 262144.
  if (scaled < -67108864.0 || scaled > 67108863.0) return false;
  // The bit count goes into the top five bits and the number, cut to 27 bits, below it: 384 with 8
  // bits gives 0x40000180, and -384 gives 0x47FFFE80. As bits is at most 15, the word is never
  // negative.
  const int32_t m = static_cast<int32_t>(scaled);
  *word = static_cast<int32_t>((static_cast<uint32_t>(bits) << 27) | (static_cast<uint32_t>(m) & 0x07FFFFFFu));
  return true;
}

// The first field takes the lowest ten bits: 1, 2, 3 gives 0x300801. Larger values lose their
// upper bits here, so callers check the range first.
int32_t PackTenBitFields(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>((static_cast<uint32_t>(a) & 0x3FF) | ((static_cast<uint32_t>(b) & 0x3FF) << 10) |
                              ((static_cast<uint32_t>(c) & 0x3FF) << 20));
}

// Every list is preceded by its 16-bit count and nothing is padded or indexed, so the order of
// these calls is the format itself.
std::string WriteStatesLibrary(const StatesLibrary& library) {
  ByteWriter out;
  out.U16(static_cast<uint32_t>(library.machines.size()));
  for (const StatesMachine& m : library.machines) {
    // The script is raw bytes after an explicit 32-bit length, so it may hold line breaks.
    out.Str(m.name).S32(m.id).S32(static_cast<int32_t>(m.script.size())).Bytes(m.script);
    out.U16(static_cast<uint32_t>(m.names.size()));
    for (const auto& n : m.names) out.S32(n.first).Str(n.second);
    out.U16(static_cast<uint32_t>(m.states.size()));
    for (const StatesState& s : m.states) {
      out.Str(s.name).U16(static_cast<uint32_t>(s.attributes.size()));
      for (const auto& a : s.attributes) out.Str(a.first).S32(a.second);
      out.U16(static_cast<uint32_t>(s.transitions.size()));
      for (const StatesTransition& t : s.transitions) {
        out.S32(t.event).S32(t.kind).S32(t.inputSlot).S32(t.spare1).S32(t.inputValue).S32(t.spare2);
        // This byte tells which form follows: a target name, or a chunk with its length and then
        // its name.
        out.S32(t.earliestTime).U8(t.named ? 1 : 0);
        if (t.named) {
          out.Str(t.target);
        } else {
          out.S32(static_cast<int32_t>(t.chunk.size())).Bytes(t.chunk).Str(t.chunkName);
        }
      }
      out.U16(static_cast<uint32_t>(s.animations.size()));
      for (const StatesAnimation& a : s.animations) {
        out.S32(a.index).U16(a.extra).U16(static_cast<uint32_t>(a.tracks.size()));
        for (const StatesTrack& track : a.tracks) {
          out.Str(track.name).U16(static_cast<uint32_t>(track.events.size()));
          for (const StatesEvent& e : track.events) out.S32(e.start).S32(e.length).S32(e.value);
          out.S32(track.weaponTag);
        }
      }
      out.U16(static_cast<uint32_t>(s.groups.size()));
      for (const StatesGroup& g : s.groups) out.Str(g.name).U16(g.first).U16(g.last);
    }
  }
  return out.AsString();
}

namespace {

// Takes decimal, 0x hex and, through base 0, octal with a leading zero. *out is written only on
// success.
bool ParseInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // Words outside the signed 32-bit range are refused, so 0xFFFFFFFF fails and has to be written
  // as -1.
  if (*end || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Works in one pass without a stack: the current machine, state, animation and track are simply
// the last elements of their lists. Errors are written through m_error unchecked, so it must not
// be null.
class SourceCompiler {
 public:
  SourceCompiler(StatesLibrary* library, std::string* error, const std::vector<std::string>& animNames)
      : m_library(library), m_error(error), m_animNames(animNames) {}

  bool Run(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      ++m_line;
      // Script lines bypass the word parser and are kept as they stand, with their indentation and
      // any # lines. Only a line whose first word is endscript ends them; a second script block in
      // the same machine is appended to the first.
      if (m_inScript) {
        std::istringstream words(line);
        std::string first;
        if ((words >> first) && first == "endscript") {
          m_inScript = false;
          continue;
        }
        m_library->machines.back().script += line + "\n";
        continue;
      }
      std::istringstream words(line);
      std::vector<std::string> w;
      std::string word;
      while (words >> word) w.push_back(word);
      // A # starts a comment only at the first word; further along it is part of an ordinary word.
      if (w.empty() || w[0][0] == '#') continue;
      if (!Line(w)) return false;
    }
    // Reaching the end of the text inside a script is reported with the number of the last line.
    if (m_inScript) return Fail("a script without endscript");
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    *m_error = "line " + std::to_string(m_line) + ": " + why;
    return false;
  }
  StatesMachine* Machine() { return m_library->machines.empty() ? nullptr : &m_library->machines.back(); }
  // Null again right after a new machine line, so a state's words cannot land in the previous
  // machine. The pointer is good only until the next state or machine is added.
  StatesState* State() {
    StatesMachine* m = Machine();
    return m && !m->states.empty() ? &m->states.back() : nullptr;
  }

  // Reads "-> TARGET" and the options after it from w[at].
  bool Target(const std::vector<std::string>& w, size_t at, StatesTransition* t) {
    // For on 5 -> Idle at 12 value 3 the target is Idle, earliestTime 12 and inputValue 3. Whether
    // Idle exists is not checked here, as it may be defined further down.
    if (at + 1 >= w.size() || w[at] != "->") return Fail("expected -> TARGET");
    t->target = w[at + 1];
    // Options come in pairs and in any order; a repeated one overwrites the earlier value.
    for (size_t i = at + 2; i < w.size(); i += 2) {
      int32_t v = 0;
      if (i + 1 >= w.size() || !ParseInt(w[i + 1], &v)) return Fail("option " + w[i] + " needs a number");
      if (w[i] == "at") {
        t->earliestTime = v;
      } else if (w[i] == "value") {
        t->inputValue = v;
      } else {
        return Fail("unknown transition option " + w[i]);
      }
    }
    return true;
  }

  bool Line(const std::vector<std::string>& w) {
    const std::string& key = w[0];
    int32_t a = 0, b = 0, c = 0;
    // The words are tested from the outside in: machine needs nothing, the next group needs a
    // machine, and all after that a state. A word's place in this chain decides what must be open
    // before it.
    if (key == "machine") {
      if (w.size() != 3 || !ParseInt(w[2], &a)) return Fail("machine NAME ID");
      m_library->machines.push_back(StatesMachine());
      m_library->machines.back().name = w[1];
      m_library->machines.back().id = a;
      return true;
    }
    StatesMachine* machine = Machine();
    if (!machine) return Fail(key + " before any machine");
    if (key == "script") {
      m_inScript = true;
      return true;
    }
    if (key == "name") {
      if (w.size() != 3 || !ParseInt(w[1], &a)) return Fail("name NUMBER NAME");
      machine->names.emplace_back(a, w[2]);
      return true;
    }
    if (key == "state") {
      if (w.size() != 2) return Fail("state NAME");
      machine->states.push_back(StatesState());
      machine->states.back().name = w[1];
      return true;
    }
    StatesState* state = State();
    if (!state) return Fail(key + " before any state");
    if (key == "attr") {
      if (w.size() != 3) return Fail("attr KEY INT");
      // Stores the same word as writing -1, which no fattr value can produce.
      if (w[2] == "unset") {
        a = -1;
      } else if (!ParseInt(w[2], &a)) {
        return Fail("attr " + w[1] + ": not an integer");
      }
      state->attributes.emplace_back(w[1], a);
      return true;
    }
    if (key == "fattr") {
      // Without BITS a value gets 8 binary places. Words such as nan or inf pass strtod but are
      // turned down by EncodeFixedPoint.
      int32_t bits = 8;
      char* end = nullptr;
      if (w.size() < 3 || w.size() > 4) return Fail("fattr KEY VALUE [BITS]");
      const double value = std::strtod(w[2].c_str(), &end);
      if (*end) return Fail("fattr " + w[1] + ": not a number");
      if (w.size() == 4 && !ParseInt(w[3], &bits)) return Fail("fattr: BITS is not a number");
      if (!EncodeFixedPoint(value, bits, &a)) return Fail("fattr " + w[1] + ": does not fit the fixed-point word");
      state->attributes.emplace_back(w[1], a);
      return true;
    }
    if (key == "on") {
      StatesTransition t;
      if (w.size() < 4 || !ParseInt(w[1], &t.event)) return Fail("on EVENT -> TARGET");
      // An on transition has kind 1 and no slot; input has kind 0 with a slot from 0 to 7; auto
      // has kind 0 with both event and slot at -1.
      t.kind = 1;
      t.inputSlot = -1;
      if (!Target(w, 2, &t)) return false;
      state->transitions.push_back(t);
      return true;
    }
    if (key == "input") {
      StatesTransition t;
      if (w.size() < 5 || !ParseInt(w[1], &t.event) || !ParseInt(w[2], &t.inputSlot)) {
        return Fail("input EVENT SLOT -> TARGET");
      }
      if (t.inputSlot < 0 || t.inputSlot > 7) return Fail("input slots are 0 to 7");
      t.kind = 0;
      if (!Target(w, 3, &t)) return false;
      state->transitions.push_back(t);
      return true;
    }
    if (key == "auto") {
      StatesTransition t;
      t.event = -1;
      t.kind = 0;
      t.inputSlot = -1;
      // No length test is needed before this, because Target itself refuses a line that is too
      // short.
      if (!Target(w, 1, &t)) return false;
      state->transitions.push_back(t);
      return true;
    }
    if (key == "unnamed") {
      StatesTransition t;
      if (w.size() < 5 || !ParseInt(w[1], &t.event) || !ParseInt(w[2], &t.kind) || !ParseInt(w[3], &t.inputSlot)) {
        return Fail("unnamed EVENT KIND SLOT CHUNKNAME TEXT...");
      }
      // Makes the writer emit the chunk in place of a target and exempts the transition from the
      // target check in CompileStates.
      t.named = false;
      t.chunkName = w[4];
      // The text is rebuilt from its words, so runs of blanks shrink to one space. With no words
      // after the name the chunk stays empty.
      for (size_t i = 5; i < w.size(); ++i) t.chunk += (i > 5 ? " " : "") + w[i];
      state->transitions.push_back(t);
      return true;
    }
    if (key == "anim") {
      StatesAnimation animation;
      if (w.size() < 2) return Fail("anim INDEX|NAME [extra N]");
      // A number is tried first and used as given; only other words are looked up. The first name
      // in the list gives index 1, and of two equal names the earlier one wins.
      if (!ParseInt(w[1], &animation.index)) {
        const auto at = std::find(m_animNames.begin(), m_animNames.end(), w[1]);
        if (at == m_animNames.end()) return Fail("anim " + w[1] + ": no animation of that name");
        animation.index = static_cast<int32_t>(at - m_animNames.begin()) + 1;  // entry 0 is the pack's name table
      }
      // The line must have exactly two or four words; a bad extra value falls through to the usage
      // message. The range is that of the 16-bit field.
      if (w.size() == 4 && w[2] == "extra" && ParseInt(w[3], &a) && a >= 0 && a <= 0xFFFF) {
        animation.extra = static_cast<uint16_t>(a);
      } else if (w.size() != 2) {
        return Fail("anim INDEX|NAME [extra N]");
      }
      state->animations.push_back(animation);
      return true;
    }
    if (key == "track") {
      if (state->animations.empty()) return Fail("track before any anim");
      StatesTrack track;
      if (w.size() == 4 && w[2] == "weapon" && ParseInt(w[3], &a)) {
        track.weaponTag = a;
      } else if (w.size() != 2) {
        return Fail("track NAME [weapon TAG]");
      }
      track.name = w[1];
      state->animations.back().tracks.push_back(track);
      return true;
    }
    if (key == "event") {
      // An event goes to the last track of the last animation, so a new anim line needs its own
      // track before any event.
      if (state->animations.empty() || state->animations.back().tracks.empty()) return Fail("event before any track");
      StatesEvent e;
      if (w.size() < 4 || !ParseInt(w[1], &e.start) || !ParseInt(w[2], &e.length)) return Fail("event START LENGTH VALUE");
      if (w[3] == "fields") {
        if (w.size() != 7 || !ParseInt(w[4], &a) || !ParseInt(w[5], &b) || !ParseInt(w[6], &c)) {
          return Fail("event START LENGTH fields A B C");
        }
        // Checked here because packing would silently cut larger numbers: 1024 would become 0.
        if (a < 0 || a > 1023 || b < 0 || b > 1023 || c < 0 || c > 1023) return Fail("fields are 0 to 1023");
        e.value = PackTenBitFields(a, b, c);
      } else if (w.size() != 4 || !ParseInt(w[3], &e.value)) {
        return Fail("event START LENGTH VALUE");
      }
      state->animations.back().tracks.back().events.push_back(e);
      return true;
    }
    if (key == "group") {
      // With FIRST at least 0 and LAST not below it, testing only LAST against 0xFFFF keeps both
      // within 16 bits.
      if (w.size() != 4 || !ParseInt(w[2], &a) || !ParseInt(w[3], &b) || a < 0 || b < a || b > 0xFFFF) {
        return Fail("group NAME FIRST LAST");
      }
      state->groups.push_back({w[1], static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
      return true;
    }
    return Fail("unknown word " + key);
  }

  // The library, the error string and the name list belong to the caller and must outlive the
  // compiler.
  StatesLibrary* m_library;
  std::string* m_error;
  int m_line = 0;
  bool m_inScript = false;
  const std::vector<std::string>& m_animNames;
};

}  // namespace

// The library is emptied first, and after a failure it holds what was compiled so far, so it
// should be used only when the result is true.
bool CompileStates(const std::string& text, StatesLibrary* library, std::string* error,
                   const std::vector<std::string>& animNames) {
  *library = StatesLibrary();
  // Stands in for a null error, since the compiler writes its messages without a test.
  std::string ignored;
  SourceCompiler compiler(library, error ? error : &ignored, animNames);
  if (!compiler.Run(text)) return false;
  // Named targets must name a state of their own machine.
  for (const StatesMachine& m : library->machines) {
    for (const StatesState& s : m.states) {
      for (const StatesTransition& t : s.transitions) {
        if (!t.named) continue;
        // The match is exact and stays within the same machine. This runs after the whole text is
        // read, which is what lets a transition name a later state.
        bool found = false;
        for (const StatesState& other : m.states) found = found || other.name == t.target;
        if (!found) {
          if (error) *error = "machine " + m.name + ", state " + s.name + ": no state named " + t.target;
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace bake
