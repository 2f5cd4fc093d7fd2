// WeaponSets: the weapon sets a character fights with: per set its weapons (each hung on a dummy
// of the owner's model), an optional state machine that replaces the owner's own while the set
// is current, three upgrade slots and the damage and magic orbs invested. It switches sets,
// builds the attacks the current set offers and picks among them for the AI, executes attacks
// when the owner's animation crosses a damage event, dispatches the weapon markers of the current
// state to the weapons, and saves the upgrades with the player profile. Split by operation group:
// sets and switching (WeaponSets.cpp), attacks (WeaponSetsAttacks.cpp), marker dispatch
// (WeaponSetsMarkers.cpp), upgrades and orbs (WeaponSetsUpgrades.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/WeaponInstance.h"

class AttackDef;
class Character;
class CharacterState;
class CollectableDef;
class EventTrack;
struct WeaponTrackRef;
class ImpactDef;
class NodeList;
class Projectile;
class SlotBitset;
class StateMachineLibrary;
class Stream;

class WeaponSets {
 public:
  static constexpr int32_t kSlotsPerSet = 3;
  // Bytes one set takes in the profile: three slot ids, damage orbs, magic orbs.
  static constexpr int32_t kSavedSetSize = 5 * 4;
  static constexpr int32_t kHitBits = 128;
  static constexpr int32_t kAttackClasses = 5;

  struct AttackEntry {
    AttackDef* attack = nullptr;
    int32_t state = -1;
  };

  // Creates the shared hit-bit pool when it does not exist yet.
  WeaponSets();
  // Takes the current weapons off and returns the owner's hit bit.
  ~WeaponSets();
  WeaponSets(const WeaponSets&) = delete;
  WeaponSets& operator=(const WeaponSets&) = delete;

  // The hit-bit pool shared by every character: each swing holds one bit.
  static SlotBitset& GetHitBitPool();

  int32_t GetSetCount() const { return m_setCount; }
  // The character the weapons hang on; told when the set changes.
  void SetOwner(Character* owner) { m_owner = owner; }
  Character* GetOwner() const { return m_owner; }

  // Builds the sets from the records of a definition's "Weapons" list ("Set", "Weapon", "Dummy",
  // "HideDummy", "StateMachine"; a key missing from a record keeps the previous record's value),
  // with the sets' state machines from the library and their weapons bound to them.
  void Build(Character* owner, const NodeList& records, StateMachineLibrary* library);
  // n empty sets (weapons taken off first), no current set, all upgrades empty.
  void AllocSets(int32_t setCount);
  // Appends a weapon of that definition id to a set (0 <= set < count) hanging on the owner's
  // dummy group, its put-away model on the other.
  void AddWeapon(int32_t set, int32_t weaponId, int32_t dummy, int32_t hideDummy);
  // Makes the set current (-1: the current one again): the current weapons are taken off, the
  // set's weapons and machine taken up, the owner told. Nothing for a set that does not exist.
  void SwitchSet(int32_t index, bool enterDefaultState);
  // Takes the current weapons off and leaves no set current; with the flag the owner goes back to
  // its own state machine.
  void DetachAll(bool returnToOwnMachine);
  // A state's "WeaponToChange": -1 returns to the set before a temporary change; another id
  // switches to the first available set that holds that weapon. True when the set changed.
  bool ApplyWeaponToChange(int32_t weaponId, bool enterDefaultState);
  int32_t GetCurrentSet() const { return m_currentSet; }
  int32_t GetPreviousSet() const { return m_previousSet; }
  void ForgetPreviousSet() { m_previousSet = -1; }
  bool IsValidSet(int32_t index) const { return index >= 0 && index < m_setCount; }
  // The machine of a set; null when the set uses the owner's own.
  CharacterStateMachine* GetSetMachine(int32_t set) const;

  int32_t GetCurrentWeaponCount() const { return m_currentCount; }
  // The index-th current weapon, or null.
  WeaponInstance* GetWeapon(int32_t index) const {
    if (index < 0 || index >= m_currentCount) return nullptr;
    return index < kHeldWeapons ? m_current[index] : SetWeapon(m_currentWeapons, index);
  }
  bool HasActiveWeapon() const;
  // In any set / in the current set (false for a negative id).
  bool HasWeapon(int32_t weaponId) const;
  bool HasCurrentWeapon(int32_t weaponId) const;
  void UpdateWeapons(int32_t dtMs);
  void PrepareRender();
  void AddToRenderList();
  void SetWeaponsVisible(bool visible);
  // Every current weapon taken out and shown as the owner's model is.
  void RefreshWeapons(bool ownerVisible = true);
  void HideWeapons();

  // ---- Attacks ----
  void BuildAttackList();
  void ComputePreferredRange();
  float GetPreferredRangeMax() const { return m_preferredMax; }
  float GetPreferredRangeMin() const { return m_preferredMin; }
  const std::vector<AttackEntry>& GetAttackList() const { return m_attackList; }
  // Marks the attacks available against the target; their total weight.
  int32_t ComputeAvailableAttacks(const Character& target);
  // The available entry that r (below the total weight) falls in; null when none.
  const AttackEntry* PickAttack(int32_t r) const;
  // The script's attack order: the first state with the label that a current weapon can perform.
  void ExecuteAttack(int32_t label);
  // Executes the attacks of the damage events crossed in the owner's step window.
  bool UpdateAttacks(const CharacterState* state, Character* target, const Vector3& aimPoint);
  bool UpdateAttacks(const CharacterState* state, Character* target, const Vector3& aimPoint, int32_t previousTime,
                     int32_t currentTime);
  bool ExecuteWeaponAttack(int32_t weapon, int32_t label, Character* target, const Vector3& aimPoint);
  // Fires the attack's projectile when the owner grants a slot: at the target from between the
  // weapon's collision dummies (towards the aim point), else from its first dummy along the
  // owner's facing axis; the owner's hand stands in for a weapon without dummies.
  void LaunchProjectile(AttackDef* attack, ImpactDef* impact, Character* target, WeaponInstance* weapon,
                        const Vector3& aimPoint);
  // The last projectile launched (null when the launch found no free projectile).
  Projectile* GetLaunchedProjectile() const { return m_launchedProjectile; }
  // The melee test of one current weapon: the segment between its two collision dummies where
  // the owner's pose puts them now, within the weapon's sweep radius for the owner's state (the
  // attack's range without one).
  void TestWeaponHits(AttackDef* attack, ImpactDef* impact, Character* target, WeaponInstance* weapon);
  bool CurrentAttackGeneratesTarget(const CharacterState* state);
  float GetLinkRadius(int32_t weapon, int32_t label);
  float GetMaxAttackRange(const CharacterState* state);
  // Whether a current weapon's sweep box of the state, carried by an attacker at the position and
  // rotation, overlaps the target's body collider.
  bool SweepReaches(const Vector3& position, const Quaternion& rotation, int32_t state, Character& target);
  // Fills every weapon's per-state sweep boxes by playing each attack state of each set on the
  // owner at the origin, sampling every 30 ms; the owner's pose and set are restored after.
  void PrecomputeAttackSweeps();
  // The owner's hit bit: the one bit of the swing under way.
  int32_t GetHitBit() const;
  int32_t GetSwingId() const { return m_swingId; }
  bool HasAttacked() const { return m_hasAttacked; }
  void SetSplash(bool splash) { m_splash = splash; }
  bool IsSplash() const { return m_splash; }

  // ---- Marker dispatch over the owner's step window (p previous, c current time) ----
  void UpdateTrailEvents(const CharacterState* state);
  void UpdateTrailEvents(const CharacterState* state, int32_t p, int32_t c);
  void UpdateAnimEvents(const CharacterState* state);
  void UpdateAnimEvents(const CharacterState* state, int32_t p, int32_t c);
  void UpdateDetachEvents(const CharacterState* state);
  void UpdateDetachEvents(const CharacterState* state, int32_t p, int32_t c);
  void UpdatePropEvents(const CharacterState* state);
  void UpdatePropEvents(const CharacterState* state, int32_t p, int32_t c);
  // The four in a row with the owner's current state and times.
  void UpdateMarkers();

  // ---- Upgrades ----
  // Allocates the upgrade records of n sets, all empty (the sets' weapons are kept when the
  // count stays).
  void AllocUpgrades(int32_t setCount);
  void ResetUpgrades();
  // For 0 <= set < count and 0 <= slot <= 2; the id is looked up in the collectable table
  // (no definition: the slot becomes empty).
  void SetUpgradeSlot(int32_t set, int32_t slot, int32_t collectableId);
  void ClearUpgradeSlot(int32_t set, int32_t slot);
  CollectableDef* GetUpgradeSlot(int32_t set, int32_t slot) const;
  // The current set's three slots all hold collectables of that sign group.
  bool HasElement(int32_t kind) const;
  int32_t GetDamageOrbs(int32_t set) const { return IsValidSet(set) ? m_damageOrbs[set] : 0; }
  int32_t GetMagicOrbs(int32_t set) const { return IsValidSet(set) ? m_magicOrbs[set] : 0; }
  void SetOrbs(int32_t set, int32_t damage, int32_t magic);
  // Levels of a set (-1: the current one) by its first weapon's thresholds; -1 below the first.
  int32_t GetDamageOrbLevel(int32_t set = -1) const;
  int32_t GetMagicOrbLevel(int32_t set = -1) const;
  // The damage factor of the current set's level ("Level%dDmgMult" of its first weapon; below the
  // first threshold the first level's); 1 without a weapon.
  float GetDamageMultiplier() const;
  float GetDamageProgress(int32_t set = -1) const;
  float GetMagicProgress(int32_t set = -1) const;
  int32_t GetDamageOrbsToNextLevel(int32_t set = -1) const;
  int32_t GetMagicOrbsToNextLevel(int32_t set = -1) const;
  // Adds n orbs up to the level-5 threshold; returns what did not fit.
  int32_t AddDamageOrbs(int32_t set, int32_t n);
  int32_t AddMagicOrbs(int32_t set, int32_t n);
  // "ValueBoost" orbs of each filled slot's "OrbBoost" collectable at the position.
  void DropUpgradeOrbs(const Vector3& position);

  // Bytes SaveUpgrades writes and LoadUpgrades reads.
  int32_t GetSavedSize() const { return m_setCount * kSavedSetSize; }
  // Per set: the three slot ids (-1 empty), the damage orbs, the magic orbs.
  bool SaveUpgrades(Stream& out) const;
  // Reads the record of every set; nothing is applied unless all of it was read. Ids of no
  // collectable (or -1) give empty slots. Then the owner re-equips its current set.
  bool LoadUpgrades(Stream& in);

 private:
  struct CachedAttack {
    AttackDef* attack = nullptr;
    int32_t label = -1;
    int32_t index = 0;
  };

  // The current set's first weapons are held beside the sets: every step asks for them, and
  // the set table is three pointers away.
  static constexpr int32_t kHeldWeapons = 4;

  void Resize(int32_t setCount);
  // Takes the current set's count and first weapons again; called wherever they may change.
  void HoldCurrentWeapons();
  WeaponInstance* SetWeapon(int32_t set, int32_t index) const;
  void FreeSets();
  void ClearAttackCache();
  AttackDef* CachedAttackFor(int32_t weapon, int32_t label);
  const WeaponDef* FirstWeaponDef(int32_t set) const;
  int32_t AddOrbs(std::vector<int32_t>& orbs, int32_t set, int32_t n, bool magic);
  // Per current weapon: whether no marker of the list names its definition id.
  template <typename List>
  void MarkGeneric(const List& markers);
  bool AppliesTo(int32_t weapon, int32_t tag) const;
  // The WANIM_/WDETACHED_ track chosen for a weapon; null when none.
  const EventTrack* ChooseTrack(const CharacterState* state, const std::vector<WeaponTrackRef>& refs,
                                int32_t weaponId, int32_t c) const;
  void OwnerTimes(int32_t& p, int32_t& c) const;
  Vector3 LaunchPoint(WeaponInstance* weapon, bool midpoint) const;

  Character* m_owner = nullptr;  // not owned
  int32_t m_currentSet = -1;
  int32_t m_previousSet = -1;
  int32_t m_currentWeapons = -1;  // the set whose weapons hang on the owner; -1 none
  std::vector<std::vector<std::unique_ptr<WeaponInstance>>> m_setWeapons;
  int32_t m_currentCount = 0;
  WeaponInstance* m_current[kHeldWeapons] = {};  // not owned: the current set's first weapons
  std::vector<std::unique_ptr<CharacterStateMachine>> m_setMachines;
  int32_t m_setCount = 0;
  int32_t m_maxWeapons = 0;
  std::vector<uint8_t> m_generic;
  std::vector<CachedAttack> m_attackCache;
  std::vector<CollectableDef*> m_slots;  // kSlotsPerSet per set; not owned
  std::vector<int32_t> m_damageOrbs;
  std::vector<int32_t> m_magicOrbs;
  std::vector<AttackEntry> m_attackList;
  float m_preferredMax = 0.0f;
  float m_preferredMin = -1.0f;
  int32_t m_swingId = 0;
  Projectile* m_launchedProjectile = nullptr;  // not owned
  bool m_splash = false;
  bool m_hasAttacked = false;
};
