// MainCharacter: the player's hero (record type 86). This holds what the profile needs beyond the
// character: the orb count. Input handling, moves and the special attacks arrive with the
// combat code.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"

class MainCharacter : public Character {
 public:
  static constexpr int32_t kRecordType = 86;

  MainCharacter() {
    m_pushStrength = 2.0f;
    m_team = 0;
  }

  int32_t GetKind() const override { return kKindHero; }
  // The level factory's creator: the hero with gravity down and its probe height; becomes the
  // level's hero.
  static void RegisterLevelKind();
  int32_t GetOrbs() const { return m_orbs; }
  void SetOrbs(int32_t n) { m_orbs = n; }

 private:
  int32_t m_orbs = 0;
};
