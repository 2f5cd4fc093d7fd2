// The weapon sets: building them from records, switching sets and the weapons of the current one.
#include "game/characters/WeaponSets.h"

#include <algorithm>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponSetsShared.h"
#include "game/level/HitBitPool.h"
#include "game/level/LevelNode.h"

using weapon_sets::kAttackListStep;

WeaponSets::WeaponSets() {
  m_attackList.reserve(kAttackListStep);
  GetHitBitPool();
}

// The flag is false, so the owner's state machine is left alone, but each current weapon is still
// handed m_owner to detach from.
WeaponSets::~WeaponSets() { DetachAll(false); }

// One pool for every holder of a bit: swings, projectiles and the characters they hit.
SlotBitset& WeaponSets::GetHitBitPool() { return ::GetHitBitPool(); }

// ---- Sets ----

void WeaponSets::Resize(int32_t setCount) {
  m_setCount = setCount < 0 ? 0 : setCount;
  // Sets below the new count keep their weapons and machines, and those beyond it are destroyed.
  // The slots and orbs below are wiped for every set, even when the count stays the same.
  m_setWeapons.resize(static_cast<size_t>(m_setCount));
  m_setMachines.resize(static_cast<size_t>(m_setCount));
  m_slots.assign(static_cast<size_t>(m_setCount) * kSlotsPerSet, nullptr);
  m_damageOrbs.assign(static_cast<size_t>(m_setCount), 0);
  m_magicOrbs.assign(static_cast<size_t>(m_setCount), 0);
  HoldCurrentWeapons();
}

// m_current holds raw pointers into m_setWeapons, so this must run after each change to that table
// or to m_currentWeapons, or GetWeapon could return a destroyed weapon.
void WeaponSets::HoldCurrentWeapons() {
  m_currentCount = 0;
  for (WeaponInstance*& weapon : m_current) weapon = nullptr;
  if (m_currentWeapons < 0 || m_currentWeapons >= static_cast<int32_t>(m_setWeapons.size())) return;
  const auto& weapons = m_setWeapons[static_cast<size_t>(m_currentWeapons)];
  m_currentCount = static_cast<int32_t>(weapons.size());
  // The count stays the full one although only the first four pointers are held. With six weapons,
  // GetWeapon reads 0 to 3 from m_current and fetches 4 and 5 through SetWeapon.
  for (int32_t i = 0; i < m_currentCount && i < kHeldWeapons; ++i) m_current[i] = weapons[static_cast<size_t>(i)].get();
}

// Checks no range itself; GetWeapon has already tested the index against the current count.
WeaponInstance* WeaponSets::SetWeapon(int32_t set, int32_t index) const {
  return m_setWeapons[static_cast<size_t>(set)][static_cast<size_t>(index)].get();
}

void WeaponSets::FreeSets() {
  DetachAll(false);
  // The owner may be running on one of the machines destroyed below, so it goes back to its own
  // first. DetachAll leaves m_currentSet as it was, which is why it can still be tested here.
  if (m_owner && m_currentSet >= 0) m_owner->SetStateMachine(nullptr);
  m_setWeapons.clear();
  m_setMachines.clear();
  m_attackList.clear();
  m_currentSet = -1;
  m_previousSet = -1;
  m_maxWeapons = 0;
  HoldCurrentWeapons();
}

void WeaponSets::AllocSets(int32_t setCount) {
  FreeSets();
  Resize(setCount);
}

void WeaponSets::AllocUpgrades(int32_t setCount) {
  // A current set that the new count cuts off must come off the owner before Resize destroys its
  // weapons. With set 2 current, a count of 2 detaches it, while a count of 3 leaves it in hand.
  if (m_currentSet >= setCount || m_currentWeapons >= setCount) {
    DetachAll(false);
    m_currentSet = -1;
  }
  Resize(setCount);
}

void WeaponSets::AddWeapon(int32_t set, int32_t weaponId, int32_t dummy, int32_t hideDummy) {
  if (!IsValidSet(set)) return;
  auto weapon = std::make_unique<WeaponInstance>();
  weapon->Init(WeaponDef::Find(weaponId));
  weapon->SetDummies(dummy, hideDummy);
  m_setWeapons[static_cast<size_t>(set)].push_back(std::move(weapon));
  HoldCurrentWeapons();
  // The maximum only grows here, and the two arrays sized from it have one entry per weapon index
  // of the largest set.
  m_maxWeapons = std::max(m_maxWeapons, static_cast<int32_t>(m_setWeapons[static_cast<size_t>(set)].size()));
  m_attackCache.resize(static_cast<size_t>(m_maxWeapons));
  m_generic.resize(static_cast<size_t>(m_maxWeapons));
}

void WeaponSets::Build(Character* owner, const NodeList& records, StateMachineLibrary* library) {
  static const InternedString kSet("Set"), kWeapon("Weapon"), kDummy("Dummy"), kHideDummy("HideDummy"),
      kMachine("StateMachine");
  FreeSets();
  // Stored only after FreeSets, which has to take the old weapons off the previous owner.
  m_owner = owner;
  const int32_t n = records.GetCount();
  // One scratch value per key, never reset between records: a missing key repeats the last one.
  int32_t set = 0;
  // Starting at 0 means an empty record list still gives one empty set. Records naming sets 0 and
  // 2 give three sets, with set 1 empty.
  int32_t largest = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (LevelNode* r = records.GetNode(i)) r->GetPropertyInt(kSet, set);
    largest = std::max(largest, set);
  }
  Resize(largest + 1);
  std::vector<int32_t> counts(static_cast<size_t>(m_setCount), 0);
  for (int32_t i = 0; i < n; ++i) {
    if (LevelNode* r = records.GetNode(i)) r->GetPropertyInt(kSet, set);
    if (set >= 0 && set < m_setCount) ++counts[static_cast<size_t>(set)];
  }
  // Records for sets 0, 0 and 2 give counts of 2, 0 and 1, so the per-weapon arrays get two
  // entries.
  m_maxWeapons = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  m_generic.assign(static_cast<size_t>(m_maxWeapons), 0);
  m_attackCache.assign(static_cast<size_t>(m_maxWeapons), CachedAttack());
  // The machine id starts at -1, so no set gets a machine until a record names one. After that the
  // id carries over, and a later set stays on the owner's machine only if its record gives a
  // negative id.
  int32_t weaponId = 0, dummy = 0, hideDummy = 0, machineId = -1;
  for (int32_t i = 0; i < n; ++i) {
    LevelNode* r = records.GetNode(i);
    if (r) {
      r->GetPropertyInt(kSet, set);
      r->GetPropertyInt(kWeapon, weaponId);
      r->GetPropertyInt(kDummy, dummy);
      r->GetPropertyInt(kHideDummy, hideDummy);
      r->GetPropertyInt(kMachine, machineId);
    }
    if (set < 0 || set >= m_setCount) continue;
    WeaponDef* def = WeaponDef::Find(weaponId);
    if (!def) Log("weapon sets: weapon %d names no weapon definition; the slot stays empty", weaponId);
    // A weapon is made even without a definition, so the indexes of the set's later weapons still
    // match the order of its records.
    auto weapon = std::make_unique<WeaponInstance>();
    weapon->Init(def);
    weapon->SetDummies(dummy, hideDummy);
    m_setWeapons[static_cast<size_t>(set)].push_back(std::move(weapon));
    HoldCurrentWeapons();
    std::unique_ptr<CharacterStateMachine>& machine = m_setMachines[static_cast<size_t>(set)];
    // The first record of a set with a usable machine id decides; later records of that set do not
    // replace the machine.
    if (!machine && machineId >= 0) {
      // A boss builds its set's machine from the library; others share the definition's graph.
      CharacterDef* ownerDef = owner ? owner->GetDefinition() : nullptr;
      CharacterStateGraph* graph = ownerDef ? ownerDef->GetSetGraph(set) : nullptr;
      if (owner && owner->GetKind() == Character::kKindBoss) {
        if (library) {
          machine = std::make_unique<CharacterStateMachine>();
          machine->Init(owner, library, machineId);
        }
      } else if (graph) {
        machine = std::make_unique<CharacterStateMachine>();
        machine->InitWithGraph(owner, library, graph);
      } else if (library) {
        // No shared graph was prepared (a definition not marked in use): the library's machine.
        machine = std::make_unique<CharacterStateMachine>();
        machine->Init(owner, library, machineId);
      }
    }
  }
  // Binding waits until all weapons exist, because a machine takes the whole weapon array of its
  // set at once.
  for (int32_t s = 0; s < m_setCount; ++s) {
    std::vector<WeaponInstance*> weapons;
    for (auto& w : m_setWeapons[static_cast<size_t>(s)]) weapons.push_back(w.get());
    // A set without a machine of its own runs on the owner's.
    CharacterStateMachine* machine = m_setMachines[static_cast<size_t>(s)].get();
    if (!machine && owner) machine = &owner->GetOwnStateMachine();
    if (machine) machine->BindWeapons(weapons.data(), static_cast<int32_t>(weapons.size()));
    // Must follow BindWeapons: the slot count comes from the trail event tables that the binding
    // fills.
    for (WeaponInstance* w : weapons) w->AllocTrailSlots();
  }
}

// A null result can go straight to SetStateMachine, which then puts the owner on its own machine.
// The second bound matters after FreeSets, when the machine table is empty but m_setCount still
// has the old count.
CharacterStateMachine* WeaponSets::GetSetMachine(int32_t set) const {
  return IsValidSet(set) && static_cast<size_t>(set) < m_setMachines.size() ? m_setMachines[static_cast<size_t>(set)].get()
                                                                            : nullptr;
}

void WeaponSets::SwitchSet(int32_t index, bool enterDefaultState) {
  // DetachAll keeps m_currentSet, so -1 can take the same set up again. If no set was ever
  // current, the index stays -1 and the next test ends the call.
  if (index == -1) index = m_currentSet;
  if (!IsValidSet(index)) return;
  // Only the first change is remembered: going from set 0 to 1 and then to 2 keeps 0 as the set to
  // return to.
  if (m_previousSet == -1) m_previousSet = m_currentSet;
  DetachAll(false);
  // Set after DetachAll, which uses the old value to find the weapons to take off and then resets
  // it to -1.
  m_currentWeapons = index;
  HoldCurrentWeapons();
  if (m_owner) m_owner->SetStateMachine(GetSetMachine(index), enterDefaultState);
  m_currentSet = index;
  for (auto& weapon : m_setWeapons[static_cast<size_t>(index)]) weapon->AttachToOwner(m_owner, weapon->GetDummy());
  if (m_owner) m_owner->OnWeaponSetChanged();
  ComputePreferredRange();
  BuildAttackList();
}

void WeaponSets::DetachAll(bool returnToOwnMachine) {
  ClearAttackCache();
  if (m_currentWeapons >= 0 && m_currentWeapons < static_cast<int32_t>(m_setWeapons.size())) {
    for (auto& weapon : m_setWeapons[static_cast<size_t>(m_currentWeapons)]) weapon->Detach(m_owner);
  }
  // Only the attached weapons are forgotten; m_currentSet keeps its value for a later
  // SwitchSet(-1).
  m_currentWeapons = -1;
  HoldCurrentWeapons();
  if (returnToOwnMachine && m_owner) m_owner->SetStateMachine(nullptr);
}

bool WeaponSets::ApplyWeaponToChange(int32_t weaponId, bool enterDefaultState) {
  if (weaponId == -1) {
    if (m_previousSet != -1 && m_previousSet != m_currentSet) {
      // Copied before the owner is told, so the set returned to does not depend on what that call
      // does.
      const int32_t back = m_previousSet;
      if (m_owner) m_owner->OnTemporaryWeaponSetEnded();
      SwitchSet(back, false);
      // Cleared only after the switch. Returning from set 2 to 0 with this already at -1 would
      // make SwitchSet record 2 as the previous set, and the next -1 would go back there.
      m_previousSet = -1;
      return true;
    }
    m_previousSet = -1;
    return false;
  }
  if (HasCurrentWeapon(weaponId)) return false;
  // At least one set is searched, even when the global is 0 or less. With two of four sets
  // available, only sets 0 and 1 are looked at, and the lowest match wins.
  const int32_t available = std::max(1, g_weaponSetsAvailable);
  for (int32_t s = 0; s < available && s < m_setCount; ++s) {
    if (s == m_currentSet) continue;
    for (auto& weapon : m_setWeapons[static_cast<size_t>(s)]) {
      if (weapon->GetWeaponId() == weaponId) {
        SwitchSet(s, enterDefaultState);
        return true;
      }
    }
  }
  return false;
}

bool WeaponSets::HasActiveWeapon() const {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    if (GetWeapon(i)->IsModelVisible()) return true;
  }
  return false;
}

bool WeaponSets::HasWeapon(int32_t weaponId) const {
  for (const auto& set : m_setWeapons) {
    for (const auto& weapon : set) {
      if (weapon->GetWeaponId() == weaponId) return true;
    }
  }
  return false;
}

bool WeaponSets::HasCurrentWeapon(int32_t weaponId) const {
  // A weapon without a definition reports id -1, so without this test a request for -1 would match
  // it.
  if (weaponId < 0) return false;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    if (GetWeapon(i)->GetWeaponId() == weaponId) return true;
  }
  return false;
}

void WeaponSets::UpdateWeapons(int32_t dtMs) {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->Update(dtMs);
}

void WeaponSets::PrepareRender() {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->PrepareRender();
}

void WeaponSets::AddToRenderList() {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->AddToRenderList();
}

void WeaponSets::RefreshWeapons(bool ownerVisible) {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    // Show comes first because SetVisible acts on the put-away model while the weapon is put away,
    // and on the weapon itself once it is out.
    GetWeapon(i)->Show(m_owner);
    GetWeapon(i)->SetVisible(ownerVisible);
  }
}

// The weapons stay current, unlike after DetachAll, so RefreshWeapons can take them out again
// without a set switch.
void WeaponSets::HideWeapons() {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->Hide(m_owner);
}

void WeaponSets::SetWeaponsVisible(bool visible) {
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->SetVisible(visible);
}
