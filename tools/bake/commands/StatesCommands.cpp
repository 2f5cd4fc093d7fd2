// bake states OUT SRC  : the characters' state-machine library from a readable source (the form
//                        is told in tools/bake/writers/StatesWriter.h).
// bake dump states FILE: every machine, state, attribute, transition, animation entry and track
//                        as the game's reader sees them, and each state as the game digests it.
// The demo bundle's "states_game" (and its "@2x" twin) come from assets/demo/states/states.txt.
#include <cstdio>
#include <string>
#include <vector>

#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/StateMachineLibrary.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/StatesWriter.h"

namespace bake {
namespace {

// Animations are named by their source files in the anims folder beside the states folder.
std::vector<std::string> AnimNamesBeside(const std::string& path) {
  // A path without a slash gives ".", the current folder. For "assets/demo/states/states.txt" the
  // folder is "assets/demo/states", so the names are listed from "assets/demo/states/../anims".
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return ListSources(folder + "/../anims", ".anim");
}

// Shared by the verb and the demo step. It prints its own error, so callers only turn false into
// an exit code or a stopped step. *bytes is assigned on success alone and must not be used after a
// false return.
bool Compile(const std::string& path, std::string* bytes) {
  bool ok = false;
  const std::string text = ReadWholeFile(path, &ok);
  if (!ok) {
    std::fprintf(stderr, "bake states: cannot read %s\n", path.c_str());
    return false;
  }
  StatesLibrary library;
  std::string error;
  // The animation names come from the source's own location, so moving states.txt without its
  // neighbouring anims folder changes what the compiler is given.
  if (!CompileStates(text, &library, &error, AnimNamesBeside(path))) {
    std::fprintf(stderr, "bake states: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  *bytes = WriteStatesLibrary(library);
  return true;
}

// The output comes first on the command line, so the source is args[1]. Exit codes are 2 for a
// wrong argument count, 1 for a failed compile or write and 0 for success. Compiling ends before
// the output is touched, so a bad source leaves an earlier library file as it was.
int StatesCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake states OUT SRC\n");
    return 2;
  }
  std::string bytes;
  if (!Compile(args[1], &bytes)) return 1;
  return WriteWholeFile(args[0], bytes) ? 0 : 1;
}

// Prints the record as stored, then the "=>" line with the values the game derives from it. digest
// may be null, in which case that last line is left out.
void PrintState(const StateRecord& s, const CharacterState* digest) {
  std::printf("  state \"%s\"\n", s.name.c_str());
  for (const StateAttribute& a : s.attributes) {
    // The raw integer and its fixed-point reading are printed side by side. A raw -1 bypasses the
    // decoder and shows as -1 in both places.
    std::printf("    attr %s = %d (fixed %g)\n", a.key.c_str(), a.value, a.value == -1 ? -1.0 : DecodeFixedPoint(a.value));
  }
  for (const StateTransition& t : s.transitions) {
    std::printf("    transition event %d kind %d slot %d value %d earliest %d spare %d %d", t.event, t.kind, t.inputSlot,
                t.inputValue, t.earliestTime, t.spare1, t.spare2);
    // The target name and index are printed for a named transition only; the other kind has just
    // its chunk name and size to show.
    if (t.named) {
      std::printf(" -> \"%s\" (%d)\n", t.target.c_str(), t.targetIndex);
    } else {
      std::printf(" unnamed chunk \"%s\" %d bytes (never run)\n", t.chunkName.c_str(), t.chunkSize);
    }
  }
  for (const StateAnimation* a : s.animations) {
    std::printf("    anim %d extra %u, %zu tracks\n", a->animationIndex, a->extra, a->tracks.size());
    for (const EventTrack* t : a->tracks) {
      std::printf("      track \"%s\" weapon %d:", t->name.c_str(), t->weaponTag);
      // %x takes an unsigned argument, hence the cast; a negative value shows as its two's
      // complement bits, so -1 prints as 0xffffffff.
      for (const TrackEvent& e : t->events) std::printf(" [%d +%d = 0x%x]", e.start, e.length, static_cast<unsigned>(e.value));
      std::printf("\n");
    }
  }
  for (const VariantGroup& g : s.groups) std::printf("    group \"%s\" %u..%u\n", g.name.c_str(), g.first, g.last);
  if (digest) {
    std::printf("    => type %d label %d sub-label %d flags 0x%x loop %d lock %d range %d..%d blend %d attacks %zu\n",
                digest->GetStateType(), digest->GetStateLabel(), digest->GetSubLabel(), digest->GetFlags(),
                digest->m_loop ? 1 : 0, digest->m_transition ? 1 : 0, digest->m_rangeStart, digest->m_rangeEnd,
                digest->m_blendTime, digest->m_attacks.size());
  }
}

// Prints whatever was parsed even when the parse fails, so a damaged file can be inspected up to
// the point of the error; the exit code is still 1 then.
int DumpStates(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump states FILE\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("states", args[0]) || !source.Expect(",", "a state-machine library")) return 1;
  // The limit is the library reader's own constant, and it is tested before the contents are read
  // into memory.
  if (source.Size() > StateMachineLibrary::kMaxFileSize) {
    std::fprintf(stderr, "bake dump states: %s is larger than the game reads as a state-machine library\n",
                 source.Label().c_str());
    return 1;
  }
  std::string data;
  if (!source.ReadPrefix(source.Size(), &data)) return 1;
  const std::vector<uint8_t> bytes(data.begin(), data.end());
  std::vector<StateMachineRecord*> records;
  std::vector<int32_t> ids;
  std::string error;
  // The result is kept instead of returned at once, because records may already hold machines when
  // the parse fails. This function owns them: the loop below prints and then deletes each one.
  const bool ok = StateMachineLibrary::Parse(bytes, nullptr, &records, &ids, &error);
  std::printf("states %s: %zu machines%s\n", source.Label().c_str(), records.size(), ok ? "" : " before the error");
  for (StateMachineRecord* m : records) {
    std::printf("machine \"%s\" id %d, script %d bytes, %zu names, %zu states\n", m->name.c_str(), m->id, m->scriptSize,
                m->nameList.size(), m->states.size());
    for (const NameListEntry& n : m->nameList) std::printf("  name %d \"%s\"\n", n.number, n.name.c_str());
    {
      // The graph is built on the record m, so the inner block ends its life before m is deleted.
      // Without the braces it would be destroyed after its record.
      CharacterStateGraph graph(m, nullptr);
      // The same index addresses the raw state and its digest, which is how PrintState can show
      // them together.
      for (int32_t i = 0; i < m->GetStateCount(); ++i) PrintState(*m->GetState(i), graph.GetStateAt(i));
    }
    delete m;
  }
  if (!ok) {
    // stdout is buffered, so it is flushed first; otherwise the error could appear ahead of the
    // machines it follows when both streams go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "bake dump states: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// One compile feeds both files, so they are byte for byte the same. The chain stops at the first
// failure, and a failed second write leaves the first file in place.
bool DemoStates(const std::string& assets, const std::string& bundle) {
  std::string bytes;
  return Compile(assets + "/states/states.txt", &bytes) && WriteWholeFile(bundle + "/states_game", bytes) &&
         WriteWholeFile(bundle + "/states_game@2x", bytes);
}

Registrar statesVerb("states", "OUT SRC", "write the state-machine library from its source", StatesCommand);
// The word "states" is registered for two commands; the trailing true is what this one has and the
// compile verb above lacks.
Registrar statesDump("states", "FILE", "a state-machine library: machines, states, transitions, tracks", DumpStates, true);
Registrar statesStep(39, "states", DemoStates);

}  // namespace
}  // namespace bake
