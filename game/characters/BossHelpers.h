// What the scripted bosses share: their attacks come from their own scripts and state labels
// rather than the weapon sets, so each attack takes a bit of its own from the global pool and
// watches its state's attack track itself.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"

// Gives the character's bit back and takes the next free one (none: -1).
inline void TakeFreshHitBit(Character& character) {
  SlotBitset& pool = Character::HitBitPool();
  character.ReleaseHitBit();
  const int32_t bit = pool.NextFree();
  if (bit >= 0) pool.words[bit >> 5] |= 1u << (bit & 31);
  character.SetHitBit(bit);
}

// Forgets every attacker bit the character was hit by.
inline void ClearHitBySet(Character& character) {
  for (int32_t i = 0; i < character.m_hitBy.wordCount; ++i) character.m_hitBy.words[i] = 0u;
}

// The first event of the state's attack track; null when it has none.
inline const TrackEvent* FirstAttackEvent(const CharacterState* state) {
  if (!state || state->m_attacks.empty()) return nullptr;
  StateRecord* record = state->GetRecord();
  const EventTrack* track = record ? record->GetTrack(0, state->m_attacks.front().trackIndex) : nullptr;
  return track && !track->events.empty() ? &track->events.front() : nullptr;
}

// Whether an event of the current state's attack track falls in this step's animation window.
inline bool AttackEventInStep(Character& character) {
  const CharacterState* state = character.GetStateMachine()->GetState(-1);
  if (!state || state->m_attacks.empty()) return false;
  StateRecord* record = state->GetRecord();
  const EventTrack* track = record ? record->GetTrack(0, state->m_attacks.front().trackIndex) : nullptr;
  return track && track->FindEvent(character.GetPreviousAnimTime(), character.GetAnimTime()) >= 0;
}
