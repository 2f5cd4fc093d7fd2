// The weapon sets' upgrades: slots, elements, damage and magic orbs, and their saves.
#include "game/characters/WeaponSets.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/Achievements.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/Character.h"
#include "game/characters/WeaponDef.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"

namespace {

// A negative id stands for an empty slot and gives null, the same result as when the table does
// not exist.
CollectableDef* FindCollectable(int32_t id) {
  if (id < 0) return nullptr;
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}

}  // namespace

// ---- Upgrades ----

void WeaponSets::ResetUpgrades() {
  // Only the contents are cleared; the arrays keep their size, so every set still has its slots
  // and counts.
  for (CollectableDef*& slot : m_slots) slot = nullptr;
  for (int32_t& n : m_damageOrbs) n = 0;
  for (int32_t& n : m_magicOrbs) n = 0;
}

// A negative id leaves the slot as it was; emptying one is the job of ClearUpgradeSlot. The slots
// of all sets lie in one array, three per set, so slot 1 of set 2 is entry 7.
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

// True only if every slot of the current set is filled and all belong to the same kind. A single
// empty slot is enough for false.
bool WeaponSets::HasElement(int32_t kind) const {
  if (!IsValidSet(m_currentSet)) return false;
  for (int32_t slot = 0; slot < kSlotsPerSet; ++slot) {
    const CollectableDef* def = GetUpgradeSlot(m_currentSet, slot);
    if (!def || def->m_signGroup != kind) return false;
  }
  return true;
}

void WeaponSets::SetOrbs(int32_t set, int32_t damage, int32_t magic) {
  if (!IsValidSet(set)) return;
  m_damageOrbs[static_cast<size_t>(set)] = damage;
  m_magicOrbs[static_cast<size_t>(set)] = magic;
}

// The first weapon of a set supplies the orb thresholds and multipliers for the whole set. A set
// of -1 means the current one. Null comes back for an invalid or empty set, and the callers each
// have a value of their own for that.
const WeaponDef* WeaponSets::FirstWeaponDef(int32_t set) const {
  if (set == -1) set = m_currentSet;
  if (!IsValidSet(set) || m_setWeapons[static_cast<size_t>(set)].empty()) return nullptr;
  return m_setWeapons[static_cast<size_t>(set)][0]->GetDefinition();
}

int32_t WeaponSets::GetDamageOrbLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  // FirstWeaponDef resolves -1 only in its own copy of the argument, so it has to be resolved
  // again for the orb count.
  return def ? def->GetLevel(GetDamageOrbs(set == -1 ? m_currentSet : set), false) : -1;
}

float WeaponSets::GetDamageMultiplier() const {
  const WeaponDef* def = FirstWeaponDef(-1);
  if (!def) return 1.0f;
  // The clamp keeps the index inside the multiplier table, and a level of -1 uses the first entry.
  const int32_t level = std::max(0, std::min(GetDamageOrbLevel(-1), WeaponDef::kLevels - 1));
  return def->m_damageMult[level];
}

int32_t WeaponSets::GetMagicOrbLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetLevel(GetMagicOrbs(set == -1 ? m_currentSet : set), true) : -1;
}

float WeaponSets::GetDamageProgress(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  // Without a weapon definition the set counts as complete: progress is 1 here, and the orbs
  // missing to the next level are 0.
  return def ? def->GetProgress(GetDamageOrbs(set == -1 ? m_currentSet : set), false) : 1.0f;
}

float WeaponSets::GetMagicProgress(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetProgress(GetMagicOrbs(set == -1 ? m_currentSet : set), true) : 1.0f;
}

int32_t WeaponSets::GetDamageOrbsToNextLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetOrbsToNextLevel(GetDamageOrbs(set == -1 ? m_currentSet : set), false) : 0;
}

int32_t WeaponSets::GetMagicOrbsToNextLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetOrbsToNextLevel(GetMagicOrbs(set == -1 ? m_currentSet : set), true) : 0;
}

// Returns the orbs that were not taken. With 90 held, 30 added and a maximum of 100, the total is
// 120, so 100 are held and 20 come back. For an invalid set all of n comes back.
int32_t WeaponSets::AddOrbs(std::vector<int32_t>& orbs, int32_t set, int32_t n, bool magic) {
  if (set == -1) set = m_currentSet;
  if (!IsValidSet(set)) return n;
  const WeaponDef* def = FirstWeaponDef(set);
  const int32_t max = def ? def->GetMaxOrbs(magic) : 0;
  int32_t& held = orbs[static_cast<size_t>(set)];
  // What does not fit below the top threshold comes back; with no top threshold nothing fits.
  const int64_t total = static_cast<int64_t>(held) + n;
  const int64_t excess = max > 0 ? std::max<int64_t>(0, total - max) : n;
  held = static_cast<int32_t>(total - excess);
  bool all = true;
  // Runs after the new count is stored, so the orbs just added already count. The last set is left
  // out of the test, and a set without a weapon definition has level -1 and fails it.
  for (int32_t s = 0; s + 1 < m_setCount; ++s) {
    const WeaponDef* d = FirstWeaponDef(s);
    const int32_t level = d ? d->GetLevel(magic ? m_magicOrbs[static_cast<size_t>(s)] : m_damageOrbs[static_cast<size_t>(s)], magic) : -1;
    if (level < 4) all = false;
  }
  if (all) CheckLevelUpAchievements(magic ? 3 : 2);
  return static_cast<int32_t>(excess);
}

int32_t WeaponSets::AddDamageOrbs(int32_t set, int32_t n) { return AddOrbs(m_damageOrbs, set, n, false); }

int32_t WeaponSets::AddMagicOrbs(int32_t set, int32_t n) { return AddOrbs(m_magicOrbs, set, n, true); }

// Spawns m_valueBoost orbs of the collectable's kind for each filled slot of the current set. The
// slots themselves stay filled.
void WeaponSets::DropUpgradeOrbs(const Vector3& position) {
  OrbMgr* orbs = OrbMgr::Get();
  if (!orbs || !IsValidSet(m_currentSet)) return;
  const float at[3] = {position.x, position.y, position.z};
  for (int32_t slot = 0; slot < kSlotsPerSet; ++slot) {
    const CollectableDef* def = GetUpgradeSlot(m_currentSet, slot);
    if (!def) continue;
    for (int32_t k = 0; k < def->m_valueBoost; ++k) orbs->Spawn(def->m_orbBoost, at);
  }
}

// Writes five numbers per set: three slot ids, with -1 for an empty slot, then the damage and the
// magic orbs. LoadUpgrades depends on this order.
bool WeaponSets::SaveUpgrades(Stream& out) const {
  bool ok = true;
  for (int32_t set = 0; set < m_setCount; ++set) {
    for (int32_t slot = 0; slot < kSlotsPerSet; ++slot) {
      const CollectableDef* def = GetUpgradeSlot(set, slot);
      // The write stands before ok in the condition, so it is still attempted after an earlier one
      // has failed.
      ok = WriteS32(out, def ? def->m_id : -1) && ok;
    }
    ok = WriteS32(out, m_damageOrbs[static_cast<size_t>(set)]) && ok;
    ok = WriteS32(out, m_magicOrbs[static_cast<size_t>(set)]) && ok;
  }
  return ok;
}

bool WeaponSets::LoadUpgrades(Stream& in) {
  // The whole record is read into this buffer before anything is changed, so a short read leaves
  // the upgrades as they were. GetSavedSize must not exceed the buffer's five numbers per set,
  // which is 60 bytes for three sets.
  std::vector<int32_t> values(static_cast<size_t>(m_setCount) * 5);
  int32_t bytes = GetSavedSize();
  if (bytes > 0 && in.Read(values.data(), bytes) != bytes) {
    Log("weapon upgrades: record cut short; not applied");
    return false;
  }
  for (int32_t set = 0; set < m_setCount; ++set) {
    // Entries 0 to 2 are the slot ids, 3 the damage orbs and 4 the magic orbs. A saved -1 becomes
    // an empty slot again through FindCollectable.
    const int32_t* v = &values[static_cast<size_t>(set) * 5];
    for (int32_t slot = 0; slot < kSlotsPerSet; ++slot)
      m_slots[static_cast<size_t>(set * kSlotsPerSet + slot)] = FindCollectable(v[slot]);
    m_damageOrbs[static_cast<size_t>(set)] = v[3];
    m_magicOrbs[static_cast<size_t>(set)] = v[4];
  }
  // Comes last, so that the set is taken up again with the loaded upgrades in place.
  if (m_owner) m_owner->ReequipWeaponSet();
  return true;
}
