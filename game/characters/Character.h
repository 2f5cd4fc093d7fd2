// Character: the combat-capable actor, base of the hero, the NPCs and the bosses. This holds what
// the profile and the level figures need: health and mana with their maxima, the weapon sets
// and the current set. Models, state machines, movement and combat arrive with the combat code.
#pragma once
#include <cstdint>

#include "game/characters/WeaponSets.h"
#include "game/level/LevelObject.h"

class Character : public LevelObject {
 public:
  // The maxima of the character's definition.
  virtual float GetMaxHealth() const { return m_maxHealth; }
  virtual float GetMaxMana() const { return m_maxMana; }
  void SetMaxima(float maxHealth, float maxMana) {
    m_maxHealth = maxHealth;
    m_maxMana = maxMana;
  }
  virtual int32_t GetWeaponSet() const { return m_weaponSet; }
  // Switches to the set when it differs and exists.
  virtual void SetWeaponSet(int32_t index);

  WeaponSets& GetWeaponSets() { return m_weaponSets; }

  float m_health = 0.0f;
  float m_mana = 0.0f;
  // Set once the character has died; sound definitions stay still while the hero's is set.
  bool m_dead = false;

 protected:
  WeaponSets m_weaponSets;
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  int32_t m_weaponSet = 0;
};
