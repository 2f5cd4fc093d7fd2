// Character basics: the weapon set the profile keeps and its re-equip.
#include "game/characters/Character.h"

#include "game/characters/MiniGame.h"

void Character::SetWeaponSet(int32_t index) {
  if (!m_weaponSets.IsValidSet(index)) return;
  m_weaponSet = index;
  if (index != m_weaponSets.GetCurrentSet()) m_weaponSets.SwitchSet(index, true);
}

void Character::ReequipWeaponSet() {
  if (!m_weaponSets.HasActiveWeapon() || m_mount || MiniGame::IsPromptShown()) return;
  m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
}
