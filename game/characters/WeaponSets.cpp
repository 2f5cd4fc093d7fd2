// The weapon sets' upgrade records and their profile record.
#include "game/characters/WeaponSets.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/level/CollectableDef.h"

namespace {
CollectableDef* FindCollectable(int32_t id) {
  if (id < 0) return nullptr;
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}
}  // namespace

void WeaponSets::AllocUpgrades(int32_t setCount) {
  m_setCount = setCount < 0 ? 0 : setCount;
  m_slots.assign(static_cast<size_t>(m_setCount) * kSlotsPerSet, nullptr);
  m_damageOrbs.assign(static_cast<size_t>(m_setCount), 0);
  m_magicOrbs.assign(static_cast<size_t>(m_setCount), 0);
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
  return true;
}
