// Character: the combat-capable actor, base of the hero, the NPCs and the bosses. This holds what
// the profile and the level figures need: health and mana with their maxima, the weapon sets,
// the current set and its re-equip, and the mount it rides. Models, state machines, movement and
// combat arrive with the combat code.
#pragma once
#include <cstdint>

#include "game/characters/WeaponSets.h"
#include "game/level/LevelObject.h"

class Character : public LevelObject {
 public:
  Character() { m_weaponSets.SetOwner(this); }

  // The maxima of the character's definition.
  virtual float GetMaxHealth() const { return m_maxHealth; }
  virtual float GetMaxMana() const { return m_maxMana; }
  void SetMaxima(float maxHealth, float maxMana) {
    m_maxHealth = maxHealth;
    m_maxMana = maxMana;
  }
  virtual int32_t GetWeaponSet() const { return m_weaponSet; }
  // Records the set and switches the weapon sets to it when it exists and is not current.
  virtual void SetWeaponSet(int32_t index);
  // Told by the weapon sets after a switch; nothing for a plain character.
  virtual void OnWeaponSetChanged() {}
  // Applies the current set again (its weapons hung on anew) when one of its weapons is shown,
  // unless the character rides a mount or a quick-time prompt is shown.
  void ReequipWeaponSet();

  // The creature the character rides; null when none.
  Character* GetMount() const { return m_mount; }
  void SetMount(Character* mount) { m_mount = mount; }

  WeaponSets& GetWeaponSets() { return m_weaponSets; }
  // Whether the character's definition marks it as one that blocks attacks (the level settings'
  // block-breaker prompt); false until definitions say otherwise.
  virtual bool IsAttackBlocker() const { return false; }

  float m_health = 0.0f;
  float m_mana = 0.0f;
  // Set once the character has died; sound definitions stay still while the hero's is set.
  bool m_dead = false;

 protected:
  WeaponSets m_weaponSets;
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  int32_t m_weaponSet = 0;
  Character* m_mount = nullptr;  // not owned
};
