// WeaponSets: the weapon sets a character fights with: per set its weapons, three upgrade slots
// (collectable definitions) and the damage and magic orbs invested; the current set and the
// switch between sets (weapons taken off and hung on again, the owner told). Not here yet:
// building the sets from the definition's records, the sets' state machines, the attack list,
// attacks, launches and marker dispatch.
#pragma once
#include <cstdint>
#include <vector>

#include "game/characters/WeaponInstance.h"

class Character;
class CollectableDef;
class Stream;

class WeaponSets {
 public:
  static constexpr int32_t kSlotsPerSet = 3;
  // Bytes one set takes in the profile: three slot ids, damage orbs, magic orbs.
  static constexpr int32_t kSavedSetSize = 5 * 4;

  int32_t GetSetCount() const { return m_setCount; }
  // The character the weapons hang on; told when the set changes.
  void SetOwner(Character* owner) { m_owner = owner; }
  Character* GetOwner() const { return m_owner; }
  // n empty sets (weapons taken off first), no current set, all upgrades empty.
  void AllocSets(int32_t setCount);
  // Appends a weapon to a set (0 <= set < count): the weapon id, the owner's dummy group it hangs
  // on and the one its put-away model hangs on.
  void AddWeapon(int32_t set, int32_t weaponId, int32_t dummy, int32_t hideDummy);
  // Makes the set current (-1: the current one again): the current weapons are taken off, the
  // set's weapons hung on the owner, the owner told. Nothing for a set that does not exist.
  void SwitchSet(int32_t index, bool enterDefaultState);
  // Takes the current weapons off and leaves no set current.
  void DetachAll(bool returnToOwnMachine);
  int32_t GetCurrentSet() const { return m_currentSet; }
  int32_t GetPreviousSet() const { return m_previousSet; }
  void ForgetPreviousSet() { m_previousSet = -1; }
  int32_t GetCurrentWeaponCount() const;
  // The index-th current weapon, or null.
  WeaponInstance* GetWeapon(int32_t index);
  // A current weapon's model is shown.
  bool HasActiveWeapon() const;
  // Raised by a state's SPLASH_ track; the weapons read it.
  void SetSplash(bool splash) { m_splash = splash; }
  bool IsSplash() const { return m_splash; }
  // Every current weapon taken out and shown as the owner's model is.
  void RefreshWeapons(bool ownerVisible = true);
  void HideWeapons();
  void SetWeaponsVisible(bool visible);

  // Allocates the upgrade records of n sets, all empty (the sets' weapons are kept when the
  // count stays).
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
  // collectable (or -1) give empty slots. Then the owner re-equips its current set.
  bool LoadUpgrades(Stream& in);

 private:
  void Resize(int32_t setCount);

  Character* m_owner = nullptr;  // not owned
  int32_t m_currentSet = -1;
  int32_t m_previousSet = -1;
  int32_t m_currentWeapons = -1;  // the set whose weapons hang on the owner; -1 none
  std::vector<std::vector<WeaponInstance>> m_setWeapons;
  int32_t m_setCount = 0;
  std::vector<CollectableDef*> m_slots;  // kSlotsPerSet per set; not owned
  std::vector<int32_t> m_damageOrbs;
  std::vector<int32_t> m_magicOrbs;
  bool m_splash = false;
};
