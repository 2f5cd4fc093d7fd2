// Character basics the profile uses.
#include "game/characters/Character.h"

void Character::SetWeaponSet(int32_t index) {
  if (index == m_weaponSet || !m_weaponSets.IsValidSet(index)) return;
  m_weaponSet = index;
}
