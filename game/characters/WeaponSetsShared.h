// What the weapon sets' files share: the attack list's growth step and the event track a state's
// record holds.
#pragma once
#include <cstdint>

#include "game/characters/CharacterState.h"

namespace weapon_sets {

// The attack list grows by this many entries at a time.
constexpr int32_t kAttackListStep = 20;

inline const EventTrack* StateTrack(const CharacterState* state, int32_t track) {
  StateRecord* record = state ? state->GetRecord() : nullptr;
  return record ? record->GetTrack(0, track) : nullptr;
}

}  // namespace weapon_sets
