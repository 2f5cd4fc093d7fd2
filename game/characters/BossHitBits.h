// Hit-bit handling the scripted bosses share: their attacks come from their own scripts and state
// labels rather than the weapon sets, so each attack takes a bit of its own from the global pool.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"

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
