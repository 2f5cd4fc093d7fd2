// MainCharacter: the player's hero (record type 86). This holds what the profile needs beyond the
// character: the orb count. Input handling, moves and the special attacks arrive with the
// combat code.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"

class MainCharacter : public Character {
 public:
  static constexpr int32_t kRecordType = 86;

  MainCharacter() { m_pushStrength = 2.0f; }

  int32_t GetKind() const override { return kKindHero; }
  // Takes its "MCDef" from the level's character definitions, then starts as a character.
  void Start() override;
  // Finds the "MCDef" the record names and marks it in use.
  void ResolveDefinition() override;
  bool CanBePushLifted() const override { return true; }
  // The level factory's creator: the hero with gravity down and its probe height; becomes the
  // level's hero.
  static void RegisterLevelKind();
  int32_t GetOrbs() const { return m_orbs; }
  void SetOrbs(int32_t n) { m_orbs = n; }

  // ---- Special attacks and mana (MainCharacterSpecials.cpp) ----
  // Every state change: entering a special-attack state starts its attack unless it runs;
  // otherwise leaving one stops its attack when it runs.
  void SwitchSpecialAttack(CharacterState* oldState, CharacterState* newState) override;
  // Told by a stopping attack: mana does not refill for its level's "manaRestoreDelay".
  void OnSpecialAttackStopped(void* specialAttack) override;
  // Each step: the attacks run; with none active and the delay over, mana refills by the pool
  // of the magic level when the current set holds the mana element.
  void UpdateMana(int32_t dtMs);
  // Makes the hero the owner of every attack of the level's table (once the level has started).
  void SetUpSpecialAttacks();
  int32_t m_manaRestoreDelay = 0;  // ms
  // ---- end of special attacks ----

 private:
  int32_t m_orbs = 0;
  int32_t m_definitionId = -1;
};
