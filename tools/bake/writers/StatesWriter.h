// Writes the characters' state-machine library ("states_game"): machines with their Lua set
// script and name list, states with attributes, transitions, animation entries (with their
// event tracks) and variant groups. CompileStates reads the readable source form:
//
//   machine NAME ID                    a machine; its states follow
//   script / endscript                 the lines between are the machine's Lua script, as they stand
//   name NUMBER NAME                   an entry of the machine's name list
//   state NAME                         a state of the machine
//   attr KEY INT | attr KEY unset      an integer attribute (unset writes -1)
//   fattr KEY VALUE [BITS]             a fixed-point attribute with BITS fraction bits (default 8)
//   on EVENT -> TARGET [at MS]         an event transition
//   input EVENT SLOT -> TARGET [value V] [at MS]   an input transition
//   auto -> TARGET                     an automatic transition
//   unnamed EVENT KIND SLOT CHUNKNAME TEXT...      a transition with a chunk and no target
//   anim INDEX|NAME [extra N]          an animation entry (NAME: its pack entry, after the name table); its tracks follow
//   track NAME [weapon TAG]            an event track of the last animation entry
//   event START LENGTH VALUE | event START LENGTH fields A B C   (10-bit fields packed)
//   group NAME FIRST LAST              a variant group
// '#' at the start of a line (outside a script) is a comment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

struct StatesEvent {
  int32_t start = 0;
  int32_t length = 0;
  int32_t value = 0;
};

struct StatesTrack {
  std::string name;
  std::vector<StatesEvent> events;
  int32_t weaponTag = -1;
};

struct StatesAnimation {
  int32_t index = 0;
  uint16_t extra = 0;
  std::vector<StatesTrack> tracks;
};

struct StatesTransition {
  int32_t event = 0;
  int32_t kind = 0;
  int32_t inputSlot = 0;
  int32_t spare1 = 0;
  int32_t inputValue = 0;
  int32_t spare2 = 0;
  int32_t earliestTime = 0;
  bool named = true;
  std::string target;      // named transitions
  std::string chunk;       // unnamed transitions
  std::string chunkName;
};

struct StatesGroup {
  std::string name;
  uint16_t first = 0;
  uint16_t last = 0;
};

struct StatesState {
  std::string name;
  std::vector<std::pair<std::string, int32_t>> attributes;
  std::vector<StatesTransition> transitions;
  std::vector<StatesAnimation> animations;
  std::vector<StatesGroup> groups;
};

struct StatesMachine {
  std::string name;
  int32_t id = 0;
  std::string script;
  std::vector<std::pair<int32_t, std::string>> names;
  std::vector<StatesState> states;
};

struct StatesLibrary {
  std::vector<StatesMachine> machines;
};

// The fixed-point word of a value with `bits` fraction bits (0..15); false when it does not fit.
bool EncodeFixedPoint(double value, int bits, int32_t* word);
// Packs three 10-bit fields.
int32_t PackTenBitFields(int32_t a, int32_t b, int32_t c);

std::string WriteStatesLibrary(const StatesLibrary& library);
// False with "line N: reason" in *error. `animNames` are the animation pack's entries in order.
bool CompileStates(const std::string& text, StatesLibrary* library, std::string* error,
                   const std::vector<std::string>& animNames = {});

}  // namespace bake
