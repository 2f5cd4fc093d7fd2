// WeaponSets: the weapon sets a character fights with. This holds what the player profile needs:
// the number of sets and, per set, three upgrade slots (collectable definitions) and the damage
// and magic orbs invested. Weapons, attacks and set switching arrive with the combat code.
#pragma once
#include <cstdint>
#include <vector>

class CollectableDef;
class Stream;

class WeaponSets {
 public:
  static constexpr int32_t kSlotsPerSet = 3;
  // Bytes one set takes in the profile: three slot ids, damage orbs, magic orbs.
  static constexpr int32_t kSavedSetSize = 5 * 4;

  int32_t GetSetCount() const { return m_setCount; }
  // Allocates the upgrade records of n sets, all empty.
  void AllocUpgrades(int32_t setCount);
  bool IsValidSet(int32_t index) const { return index >= 0 && index < m_setCount; }
  // Clears every slot and both orb counts of every set.
  void ResetUpgrades();

  // For 0 <= set < count and 0 <= slot <= 2; the id is looked up in the collectable table
  // (no definition: the slot becomes empty).
  void SetUpgradeSlot(int32_t set, int32_t slot, int32_t collectableId);
  void ClearUpgradeSlot(int32_t set, int32_t slot);
  CollectableDef* GetUpgradeSlot(int32_t set, int32_t slot) const;
  int32_t GetDamageOrbs(int32_t set) const { return IsValidSet(set) ? m_damageOrbs[set] : 0; }
  int32_t GetMagicOrbs(int32_t set) const { return IsValidSet(set) ? m_magicOrbs[set] : 0; }
  void SetOrbs(int32_t set, int32_t damage, int32_t magic);

  // Bytes SaveUpgrades writes and LoadUpgrades reads.
  int32_t GetSavedSize() const { return m_setCount * kSavedSetSize; }
  // Per set: the three slot ids (-1 empty), the damage orbs, the magic orbs.
  bool SaveUpgrades(Stream& out) const;
  // Reads the record of every set; nothing is applied unless all of it was read. Ids of no
  // collectable (or -1) give empty slots.
  bool LoadUpgrades(Stream& in);

 private:
  int32_t m_setCount = 0;
  std::vector<CollectableDef*> m_slots;  // kSlotsPerSet per set; not owned
  std::vector<int32_t> m_damageOrbs;
  std::vector<int32_t> m_magicOrbs;
};
