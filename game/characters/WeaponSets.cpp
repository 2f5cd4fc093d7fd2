// The weapon sets: their weapons, the switch between sets, the upgrade records and their
// profile record.
#include "game/characters/WeaponSets.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/Character.h"
#include "game/level/CollectableDef.h"

namespace {
CollectableDef* FindCollectable(int32_t id) {
  if (id < 0) return nullptr;
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}
}  // namespace

void WeaponSets::Resize(int32_t setCount) {
  m_setCount = setCount < 0 ? 0 : setCount;
  m_setWeapons.resize(static_cast<size_t>(m_setCount));
  m_slots.assign(static_cast<size_t>(m_setCount) * kSlotsPerSet, nullptr);
  m_damageOrbs.assign(static_cast<size_t>(m_setCount), 0);
  m_magicOrbs.assign(static_cast<size_t>(m_setCount), 0);
}

void WeaponSets::AllocSets(int32_t setCount) {
  DetachAll(false);
  m_setWeapons.clear();
  m_previousSet = -1;
  Resize(setCount);
}

void WeaponSets::AllocUpgrades(int32_t setCount) {
  if (m_currentSet >= setCount || m_currentWeapons >= setCount) {
    DetachAll(false);
    m_currentSet = -1;
  }
  Resize(setCount);
}

void WeaponSets::AddWeapon(int32_t set, int32_t weaponId, int32_t dummy, int32_t hideDummy) {
  if (!IsValidSet(set)) return;
  WeaponInstance weapon;
  weapon.Init(weaponId, dummy, hideDummy);
  m_setWeapons[static_cast<size_t>(set)].push_back(weapon);
}

void WeaponSets::SwitchSet(int32_t index, bool enterDefaultState) {
  // Entering the set's default state arrives with the sets' state machines.
  (void)enterDefaultState;
  if (index == -1) index = m_currentSet;
  if (!IsValidSet(index)) return;
  if (m_previousSet == -1) m_previousSet = m_currentSet;
  DetachAll(false);
  m_currentWeapons = index;
  m_currentSet = index;
  for (WeaponInstance& weapon : m_setWeapons[static_cast<size_t>(index)])
    weapon.AttachToOwner(m_owner, weapon.GetDummy());
  if (m_owner) m_owner->OnWeaponSetChanged();
}

void WeaponSets::DetachAll(bool returnToOwnMachine) {
  // Going back to the owner's own state machine arrives with the state machines.
  (void)returnToOwnMachine;
  if (m_currentWeapons >= 0 && m_currentWeapons < static_cast<int32_t>(m_setWeapons.size())) {
    for (WeaponInstance& weapon : m_setWeapons[static_cast<size_t>(m_currentWeapons)]) weapon.Detach(m_owner);
  }
  m_currentWeapons = -1;
}

int32_t WeaponSets::GetCurrentWeaponCount() const {
  if (m_currentWeapons < 0 || m_currentWeapons >= static_cast<int32_t>(m_setWeapons.size())) return 0;
  return static_cast<int32_t>(m_setWeapons[static_cast<size_t>(m_currentWeapons)].size());
}

WeaponInstance* WeaponSets::GetWeapon(int32_t index) {
  if (index < 0 || index >= GetCurrentWeaponCount()) return nullptr;
  return &m_setWeapons[static_cast<size_t>(m_currentWeapons)][static_cast<size_t>(index)];
}

bool WeaponSets::HasActiveWeapon() const {
  if (GetCurrentWeaponCount() == 0) return false;
  for (const WeaponInstance& weapon : m_setWeapons[static_cast<size_t>(m_currentWeapons)]) {
    if (weapon.IsModelVisible()) return true;
  }
  return false;
}

void WeaponSets::RefreshWeapons(bool ownerVisible) {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    GetWeapon(i)->Show(m_owner);
    GetWeapon(i)->SetVisible(ownerVisible);
  }
}

void WeaponSets::HideWeapons() {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->Hide(m_owner);
}

void WeaponSets::SetWeaponsVisible(bool visible) {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->SetVisible(visible);
}

void WeaponSets::ResetUpgrades() {
  for (CollectableDef*& slot : m_slots) slot = nullptr;
  for (int32_t& n : m_damageOrbs) n = 0;
  for (int32_t& n : m_magicOrbs) n = 0;
}

void WeaponSets::SetUpgradeSlot(int32_t set, int32_t slot, int32_t collectableId) {
  if (!IsValidSet(set) || slot < 0 || slot >= kSlotsPerSet || collectableId < 0) return;
  m_slots[static_cast<size_t>(set * kSlotsPerSet + slot)] = FindCollectable(collectableId);
}

void WeaponSets::ClearUpgradeSlot(int32_t set, int32_t slot) {
  if (!IsValidSet(set) || slot < 0 || slot >= kSlotsPerSet) return;
  m_slots[static_cast<size_t>(set * kSlotsPerSet + slot)] = nullptr;
}

CollectableDef* WeaponSets::GetUpgradeSlot(int32_t set, int32_t slot) const {
  if (!IsValidSet(set) || slot < 0 || slot >= kSlotsPerSet) return nullptr;
  return m_slots[static_cast<size_t>(set * kSlotsPerSet + slot)];
}

void WeaponSets::SetOrbs(int32_t set, int32_t damage, int32_t magic) {
  if (!IsValidSet(set)) return;
  m_damageOrbs[static_cast<size_t>(set)] = damage;
  m_magicOrbs[static_cast<size_t>(set)] = magic;
}

bool WeaponSets::SaveUpgrades(Stream& out) const {
  bool ok = true;
  for (int32_t set = 0; set < m_setCount; ++set) {
    for (int32_t slot = 0; slot < kSlotsPerSet; ++slot) {
      const CollectableDef* def = GetUpgradeSlot(set, slot);
      ok = WriteS32(out, def ? def->m_id : -1) && ok;
    }
    ok = WriteS32(out, m_damageOrbs[static_cast<size_t>(set)]) && ok;
    ok = WriteS32(out, m_magicOrbs[static_cast<size_t>(set)]) && ok;
  }
  return ok;
}

bool WeaponSets::LoadUpgrades(Stream& in) {
  std::vector<int32_t> values(static_cast<size_t>(m_setCount) * 5);
  int32_t bytes = GetSavedSize();
  if (bytes > 0 && in.Read(values.data(), bytes) != bytes) {
    Log("weapon upgrades: record cut short; not applied");
    return false;
  }
  for (int32_t set = 0; set < m_setCount; ++set) {
    const int32_t* v = &values[static_cast<size_t>(set) * 5];
    for (int32_t slot = 0; slot < kSlotsPerSet; ++slot)
      m_slots[static_cast<size_t>(set * kSlotsPerSet + slot)] = FindCollectable(v[slot]);
    m_damageOrbs[static_cast<size_t>(set)] = v[3];
    m_magicOrbs[static_cast<size_t>(set)] = v[4];
  }
  if (m_owner) m_owner->ReequipWeaponSet();
  return true;
}
