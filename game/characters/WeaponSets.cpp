// The weapon sets: building from records, switching, attacks, marker dispatch and upgrades.
#include "game/characters/WeaponSets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/AttackDef.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/WeaponDef.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/level/CollectableDef.h"
#include "game/level/HitBitPool.h"
#include "game/level/LevelNode.h"
#include "game/level/OrbMgr.h"
#include "game/level/TrailPool.h"
#include "game/script/ScriptInstance.h"

namespace {

constexpr int32_t kAttackListStep = 20;

CollectableDef* FindCollectable(int32_t id) {
  if (id < 0) return nullptr;
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}

void SetBit(SlotBitset& pool, int32_t bit, bool on) {
  if (bit < 0 || bit >= pool.bitCount || !pool.words) return;
  const uint32_t mask = 1u << (bit & 31);
  if (on)
    pool.words[bit >> 5] |= mask;
  else
    pool.words[bit >> 5] &= ~mask;
}

// "WTRAIL_" markers: active from their start (or after a wrap) until their end.
bool TrailActive(int32_t start, int32_t length, int32_t p, int32_t c) {
  return (c >= start || c < p) && static_cast<int64_t>(c) < static_cast<int64_t>(start) + length;
}

// "WPROP_" markers also count in the step that crosses their end.
bool PropActive(int32_t start, int32_t length, int32_t p, int32_t c) {
  const int64_t end = static_cast<int64_t>(start) + length;
  return (c >= start || c < p) && (c < end || p < end);
}

const EventTrack* StateTrack(const CharacterState* state, int32_t track) {
  StateRecord* record = state ? state->GetRecord() : nullptr;
  return record ? record->GetTrack(0, track) : nullptr;
}

}  // namespace

WeaponSets::WeaponSets() {
  m_attackList.reserve(kAttackListStep);
  GetHitBitPool();
}

WeaponSets::~WeaponSets() { DetachAll(false); }

// One pool for every holder of a bit: swings, projectiles and the characters they hit.
SlotBitset& WeaponSets::GetHitBitPool() { return ::GetHitBitPool(); }

// ---- Sets ----

void WeaponSets::Resize(int32_t setCount) {
  m_setCount = setCount < 0 ? 0 : setCount;
  m_setWeapons.resize(static_cast<size_t>(m_setCount));
  m_setMachines.resize(static_cast<size_t>(m_setCount));
  m_slots.assign(static_cast<size_t>(m_setCount) * kSlotsPerSet, nullptr);
  m_damageOrbs.assign(static_cast<size_t>(m_setCount), 0);
  m_magicOrbs.assign(static_cast<size_t>(m_setCount), 0);
}

void WeaponSets::FreeSets() {
  DetachAll(false);
  if (m_owner && m_currentSet >= 0) m_owner->SetStateMachine(nullptr);
  m_setWeapons.clear();
  m_setMachines.clear();
  m_attackList.clear();
  m_currentSet = -1;
  m_previousSet = -1;
  m_maxWeapons = 0;
}

void WeaponSets::AllocSets(int32_t setCount) {
  FreeSets();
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
  auto weapon = std::make_unique<WeaponInstance>();
  weapon->Init(WeaponDef::Find(weaponId));
  weapon->SetDummies(dummy, hideDummy);
  m_setWeapons[static_cast<size_t>(set)].push_back(std::move(weapon));
  m_maxWeapons = std::max(m_maxWeapons, static_cast<int32_t>(m_setWeapons[static_cast<size_t>(set)].size()));
  m_attackCache.resize(static_cast<size_t>(m_maxWeapons));
  m_generic.resize(static_cast<size_t>(m_maxWeapons));
}

void WeaponSets::Build(Character* owner, const NodeList& records, StateMachineLibrary* library) {
  static const InternedString kSet("Set"), kWeapon("Weapon"), kDummy("Dummy"), kHideDummy("HideDummy"),
      kMachine("StateMachine");
  FreeSets();
  m_owner = owner;
  const int32_t n = records.GetCount();
  // One scratch value per key, never reset between records: a missing key repeats the last one.
  int32_t set = 0;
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
  m_maxWeapons = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  m_generic.assign(static_cast<size_t>(m_maxWeapons), 0);
  m_attackCache.assign(static_cast<size_t>(m_maxWeapons), CachedAttack());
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
    auto weapon = std::make_unique<WeaponInstance>();
    weapon->Init(def);
    weapon->SetDummies(dummy, hideDummy);
    m_setWeapons[static_cast<size_t>(set)].push_back(std::move(weapon));
    std::unique_ptr<CharacterStateMachine>& machine = m_setMachines[static_cast<size_t>(set)];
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
  for (int32_t s = 0; s < m_setCount; ++s) {
    std::vector<WeaponInstance*> weapons;
    for (auto& w : m_setWeapons[static_cast<size_t>(s)]) weapons.push_back(w.get());
    // A set without a machine of its own runs on the owner's.
    CharacterStateMachine* machine = m_setMachines[static_cast<size_t>(s)].get();
    if (!machine && owner) machine = &owner->GetOwnStateMachine();
    if (machine) machine->BindWeapons(weapons.data(), static_cast<int32_t>(weapons.size()));
    for (WeaponInstance* w : weapons) w->AllocTrailSlots();
  }
}

CharacterStateMachine* WeaponSets::GetSetMachine(int32_t set) const {
  return IsValidSet(set) && static_cast<size_t>(set) < m_setMachines.size() ? m_setMachines[static_cast<size_t>(set)].get()
                                                                            : nullptr;
}

void WeaponSets::SwitchSet(int32_t index, bool enterDefaultState) {
  if (index == -1) index = m_currentSet;
  if (!IsValidSet(index)) return;
  if (m_previousSet == -1) m_previousSet = m_currentSet;
  DetachAll(false);
  m_currentWeapons = index;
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
  m_currentWeapons = -1;
  if (returnToOwnMachine && m_owner) m_owner->SetStateMachine(nullptr);
}

bool WeaponSets::ApplyWeaponToChange(int32_t weaponId, bool enterDefaultState) {
  if (weaponId == -1) {
    if (m_previousSet != -1 && m_previousSet != m_currentSet) {
      const int32_t back = m_previousSet;
      if (m_owner) m_owner->OnTemporaryWeaponSetEnded();
      SwitchSet(back, false);
      m_previousSet = -1;
      return true;
    }
    m_previousSet = -1;
    return false;
  }
  if (HasCurrentWeapon(weaponId)) return false;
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

int32_t WeaponSets::GetCurrentWeaponCount() const {
  if (m_currentWeapons < 0 || m_currentWeapons >= static_cast<int32_t>(m_setWeapons.size())) return 0;
  return static_cast<int32_t>(m_setWeapons[static_cast<size_t>(m_currentWeapons)].size());
}

WeaponInstance* WeaponSets::GetWeapon(int32_t index) const {
  if (index < 0 || index >= GetCurrentWeaponCount()) return nullptr;
  return m_setWeapons[static_cast<size_t>(m_currentWeapons)][static_cast<size_t>(index)].get();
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

// ---- Attacks ----

void WeaponSets::ClearAttackCache() {
  for (CachedAttack& entry : m_attackCache) entry = CachedAttack();
}

AttackDef* WeaponSets::CachedAttackFor(int32_t weapon, int32_t label) {
  WeaponInstance* w = GetWeapon(weapon);
  if (!w || !w->GetDefinition()) return nullptr;
  if (static_cast<size_t>(weapon) >= m_attackCache.size()) m_attackCache.resize(static_cast<size_t>(weapon) + 1);
  CachedAttack& cached = m_attackCache[static_cast<size_t>(weapon)];
  if (cached.label != label) {
    cached.attack = w->GetDefinition()->FindAttack(label, &cached.index);
    cached.label = label;
  }
  return cached.attack;
}

void WeaponSets::BuildAttackList() {
  m_attackList.clear();
  CharacterStateMachine* machine = m_owner ? m_owner->GetStateMachine() : nullptr;
  if (!machine) return;
  for (int32_t s = 0; s < machine->GetStateCount(); ++s) {
    CharacterState* state = machine->GetState(s);
    if (!state) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (AttackDef* attack = CachedAttackFor(i, state->m_weaponAttack)) {
        if (m_attackList.size() == m_attackList.capacity()) m_attackList.reserve(m_attackList.size() + kAttackListStep);
        m_attackList.push_back({attack, s});
        break;
      }
    }
  }
}

void WeaponSets::ComputePreferredRange() {
  int32_t weights[kAttackClasses] = {};
  // Classes outside 0..4 have no weight slot and are left out.
  auto classOf = [](const AttackDef* a) { return a->m_attackClass >= 0 && a->m_attackClass < kAttackClasses ? a->m_attackClass : -1; };
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const WeaponDef* def = GetWeapon(i)->GetDefinition();
    if (!def) continue;
    for (const AttackDef* a : def->m_attacks) {
      if (classOf(a) >= 0) weights[classOf(a)] += a->m_weight;
    }
  }
  m_preferredMax = 0.0f;
  m_preferredMin = -1.0f;
  int32_t top = 0;
  for (int32_t w : weights) top = std::max(top, w);
  for (int32_t k = 0; k < kAttackClasses; ++k) {
    if (weights[k] != top) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      const WeaponDef* def = GetWeapon(i)->GetDefinition();
      if (!def) continue;
      for (const AttackDef* a : def->m_attacks) {
        if (classOf(a) != k) continue;
        if (m_preferredMin < 0.0f || m_preferredMin > a->m_attackRangeMin) m_preferredMin = a->m_attackRangeMin;
        if (a->m_attackRange > m_preferredMax) m_preferredMax = a->m_attackRange;
      }
    }
  }
}

int32_t WeaponSets::ComputeAvailableAttacks(const Character& target) {
  int32_t sum = 0;
  for (AttackEntry& entry : m_attackList) {
    AttackDef* a = entry.attack;
    const bool available = m_owner && a->InAttackRange(*m_owner, target) && (!a->m_onlyIfAttackedBefore || m_hasAttacked);
    a->m_available = available;
    if (available) sum += a->m_weight;
  }
  return sum;
}

const WeaponSets::AttackEntry* WeaponSets::PickAttack(int32_t r) const {
  int32_t running = 0;
  for (const AttackEntry& entry : m_attackList) {
    if (!entry.attack->m_available) continue;
    running += entry.attack->m_weight;
    if (r < running) return &entry;
  }
  return nullptr;
}

void WeaponSets::ExecuteAttack(int32_t label) {
  CharacterStateMachine* machine = m_owner ? m_owner->GetStateMachine() : nullptr;
  if (!machine) return;
  for (int32_t s = 0; s < machine->GetStateCount(); ++s) {
    CharacterState* state = machine->GetState(s);
    if (!state || state->m_weaponAttack != label) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (CachedAttackFor(i, label)) {
        machine->ChangeState(s, true, true);
        return;
      }
    }
    return;
  }
}

void WeaponSets::OwnerTimes(int32_t& p, int32_t& c) const {
  p = c = 0;
  if (!m_owner) return;
  const ModelInstance& model = const_cast<Character*>(m_owner)->GetModelInstance();
  p = model.GetPreviousAnimationTime();
  c = model.GetAnimationTime();
}

bool WeaponSets::UpdateAttacks(const CharacterState* state, Character* target, const Vector3& aimPoint) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  return UpdateAttacks(state, target, aimPoint, p, c);
}

bool WeaponSets::UpdateAttacks(const CharacterState* state, Character* target, const Vector3& aimPoint,
                               int32_t previousTime, int32_t currentTime) {
  if (!state) return false;
  bool executed = false;
  SlotBitset& pool = GetHitBitPool();
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* track = StateTrack(state, GetWeapon(i)->GetDamageTrack(state->GetIndex()));
    if (!track) continue;
    const int32_t e = track->FindEvent(previousTime, currentTime);
    if (e < 0) continue;
    const int32_t value = track->events[static_cast<size_t>(e)].value;
    if (value != m_swingId && m_owner) {
      // A new swing: the owner takes a new bit, so victims of the last swing can be hit again.
      SetBit(pool, m_owner->GetHitBit(), false);
      const int32_t bit = pool.NextFree();
      SetBit(pool, bit, true);
      m_owner->SetHitBit(bit);
      m_swingId = value;
    }
    if (state->m_weaponAttack >= 0 && GetHitBit() >= 0 &&
        ExecuteWeaponAttack(i, state->m_weaponAttack, target, aimPoint)) {
      m_hasAttacked = true;
      executed = true;
    }
  }
  return executed;
}

int32_t WeaponSets::GetHitBit() const { return m_owner ? m_owner->GetHitBit() : -1; }

bool WeaponSets::ExecuteWeaponAttack(int32_t weapon, int32_t label, Character* target, const Vector3& aimPoint) {
  AttackDef* attack = CachedAttackFor(weapon, label);
  if (!attack) return false;
  ImpactDef* impact = attack->m_impact;
  if (attack->IsProjectile()) {
    LaunchProjectile(attack, impact, target, GetWeapon(weapon), aimPoint);
  } else {
    TestWeaponHits(attack, impact, target, GetWeapon(weapon));
  }
  if (attack->m_script >= 0) {
    ObjectTable<ScriptInstance>* scripts = ObjectTable<ScriptInstance>::Get();
    ScriptInstance* script = scripts ? scripts->Find(attack->m_script) : nullptr;
    if (script && script->IsEventBound(0)) script->CallEvent(0);
  }
  return true;
}

Vector3 WeaponSets::LaunchPoint(WeaponInstance* weapon, bool midpoint) const {
  constexpr int32_t kHandDummyGroup = 9;  // "Dummy_Hand_R"
  constexpr float kAtOrigin = 5e-5f;
  Vector3 point;
  const WeaponDef* def = weapon ? weapon->GetDefinition() : nullptr;
  if (def) {
    ModelInstance& model = weapon->GetModel();
    model.GetDummyNode(def->m_colDummy0, 0);
    point = model.GetDummyWorldPosition(def->m_colDummy0, 0);
    if (midpoint) {
      model.GetDummyNode(def->m_colDummy1, 0);
      point = (point + model.GetDummyWorldPosition(def->m_colDummy1, 0)) * 0.5f;
    }
  }
  // A weapon without collision dummies fires from the owner's hand.
  const bool atOrigin =
      std::fabs(point.x) <= kAtOrigin && std::fabs(point.y) <= kAtOrigin && std::fabs(point.z) <= kAtOrigin;
  if (atOrigin && m_owner) {
    ModelInstance& body = m_owner->GetModelInstance();
    body.GetDummyNode(kHandDummyGroup, 0);
    point = body.GetDummyWorldPosition(kHandDummyGroup, 0);
  }
  return point;
}

void WeaponSets::LaunchProjectile(AttackDef* attack, ImpactDef* impact, Character* target, WeaponInstance* weapon,
                                  const Vector3& aimPoint) {
  if (!m_owner || !attack || !attack->IsProjectile() || !m_owner->TakeProjectileSlot()) return;
  ProjectileDef* projectile = static_cast<ProjectileDef*>(attack);
  ProjectilePool* pool = ProjectilePool::Get();
  if (target) {
    m_launchedProjectile =
        pool->Launch(m_owner, projectile, impact, LaunchPoint(weapon, true), target, m_currentSet, nullptr, &aimPoint);
  } else {
    const Vector3 from = LaunchPoint(weapon, false);
    m_launchedProjectile =
        pool->LaunchTowards(m_owner, projectile, from, from + m_owner->GetMotionState().m_axis[0], m_currentSet);
  }
  m_owner->m_lastProjectile = m_launchedProjectile;
  // The weapon left with the projectile; the owner takes up its next set when the attack ends.
  if (attack->m_changeToNextWeaponSet) DetachAll(false);
}

void WeaponSets::TestWeaponHits(AttackDef* attack, ImpactDef* impact, Character* target, WeaponInstance* weapon) {
  if (!m_owner || !weapon) return;
  const WeaponDef* def = weapon->GetDefinition();
  if (!def) return;
  ModelInstance& model = weapon->GetModel();
  // The dummy nodes' world transforms must follow the owner's pose of this step.
  model.GetDummyNode(def->m_colDummy0, 0);
  model.GetDummyNode(def->m_colDummy1, 0);
  Vector3 p0 = model.GetDummyWorldPosition(def->m_colDummy0, 0);
  // A claw strikes from the owner's claw dummy.
  m_owner->GetClawDummyPosition(weapon->GetWeaponId(), p0);
  const Vector3 p1 = model.GetDummyWorldPosition(def->m_colDummy1, 0);
  const int32_t state = m_owner->GetStateMachine()->GetCurrentIndex();
  const float radius = weapon->HasSweep(state) ? weapon->GetSweepRadius(state) : 0.0f;
  HitComputation::TestWeaponHits(*this, attack, impact, target, weapon, p0, p1, radius);
}

bool WeaponSets::CurrentAttackGeneratesTarget(const CharacterState* state) {
  if (!state) return false;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    AttackDef* a = CachedAttackFor(i, state->m_weaponAttack);
    if (a && a->m_generateTarget) return true;
  }
  return false;
}

float WeaponSets::GetLinkRadius(int32_t weapon, int32_t label) {
  AttackDef* a = CachedAttackFor(weapon, label);
  return a ? a->m_linkRadius : 0.0f;
}

float WeaponSets::GetMaxAttackRange(const CharacterState* state) {
  float range = 0.0f;
  if (!state) return range;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    if (AttackDef* a = CachedAttackFor(i, state->m_weaponAttack)) range = std::max(range, a->m_attackRange);
  }
  return range;
}

bool WeaponSets::SweepReaches(const Vector3& position, const Quaternion& rotation, int32_t state, Character& target) {
  Collider* body = target.GetMovementController().GetBodyCollider();
  if (!body) return false;
  // One box serves every call.
  static BoxCollider s_box(0, 0xFFFF);
  s_box.SetRotation(rotation);
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    WeaponInstance* weapon = GetWeapon(i);
    if (!weapon->HasSweep(state)) continue;
    Vector3 min, max;
    weapon->GetSweepBox(state, min, max);
    const Vector3 centre = (min + max) * 0.5f;
    // The centre turned by the rotation: v + 2w(q x v) + 2q x (q x v).
    const Vector3 q(rotation.x, rotation.y, rotation.z);
    const Vector3 t = q.Cross(centre) * 2.0f;
    s_box.SetPosition(centre + t * rotation.w + q.Cross(t) + position);
    s_box.SetSize(max - min, false);
    s_box.CommitUpdate();
    if (s_box.Intersects(body, nullptr, 0xFFFF)) return true;
  }
  return false;
}

void WeaponSets::PrecomputeAttackSweeps() {
  if (!m_owner) return;
  constexpr int32_t kSampleMs = 30;
  constexpr int32_t kMovementDummyGroup = 4;
  constexpr int32_t kRideStateType = 19;
  ModelInstance& body = m_owner->GetModelInstance();
  const int32_t savedAnimation = body.GetAnimationId();
  const bool savedLoop = body.IsAnimationLooping();
  const int32_t savedTime = body.GetAnimationTime();
  const Vector3 savedPosition = body.GetPosition();
  const Quaternion savedRotation = body.GetRotation();
  const int32_t savedSet = m_currentSet;
  const int32_t savedPrevious = m_previousSet;
  body.SetPosition(Vector3());
  body.SetRotation(Quaternion());
  for (int32_t set = 0; set < m_setCount; ++set) {
    for (auto& weapon : m_setWeapons[static_cast<size_t>(set)]) weapon->AllocSweeps();
    SwitchSet(set, false);
    CharacterStateMachine* machine = m_owner->GetStateMachine();
    for (int32_t s = 0; s < machine->GetStateCount(); ++s) {
      CharacterState* state = machine->GetState(s);
      if (!state || !state->HasAttackMarkers() || state->GetStateType() == kRideStateType) continue;
      body.PlayAnimation(state->GetPickedAnimation(), false, true, 0);
      const int32_t length = body.GetAnimationLength();
      if (length < kSampleMs) continue;
      int32_t previous = 0;
      for (int32_t k = 0; k < length / kSampleMs; ++k) {
        const int32_t t = k * kSampleMs;
        body.SetAnimationTime(t);
        body.PrepareRender();
        const Vector3 offset = body.GetDummyNode(kMovementDummyGroup, 0)
                                   ? body.GetDummyWorldPosition(kMovementDummyGroup, 0)
                                   : Vector3();
        for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
          WeaponInstance* weapon = GetWeapon(i);
          const EventTrack* track = StateTrack(state, weapon->GetDamageTrack(s));
          const WeaponDef* def = weapon->GetDefinition();
          if (!track || !def || track->FindEvent(previous, t) < 0) continue;
          ModelInstance& model = weapon->GetModel();
          model.GetDummyNode(def->m_colDummy0, 0);
          model.GetDummyNode(def->m_colDummy1, 0);
          weapon->AddSweepPoint(s, model.GetDummyWorldPosition(def->m_colDummy0, 0) + offset);
          weapon->AddSweepPoint(s, model.GetDummyWorldPosition(def->m_colDummy1, 0) + offset);
        }
        previous = t;
      }
      for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->FinishSweep(s);
    }
  }
  if (IsValidSet(savedSet)) SwitchSet(savedSet, false);
  m_previousSet = savedPrevious;
  if (savedAnimation > 0) {
    body.PlayAnimation(savedAnimation, savedLoop, true, 0);
    body.SetAnimationTime(savedTime);
  }
  body.SetPosition(savedPosition);
  body.SetRotation(savedRotation);
}

// ---- Marker dispatch ----

template <typename List>
void WeaponSets::MarkGeneric(const List& markers) {
  if (m_generic.size() < static_cast<size_t>(GetCurrentWeaponCount())) m_generic.resize(static_cast<size_t>(GetCurrentWeaponCount()));
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const int32_t id = GetWeapon(i)->GetWeaponId();
    bool generic = true;
    for (const auto& m : markers) {
      if (m.weaponTag == id && id != -1) generic = false;
    }
    m_generic[static_cast<size_t>(i)] = generic ? 1 : 0;
  }
}

bool WeaponSets::AppliesTo(int32_t weapon, int32_t tag) const {
  const int32_t id = GetWeapon(weapon)->GetWeaponId();
  if (tag == -1) return m_generic[static_cast<size_t>(weapon)] != 0 || id == -1;
  return m_generic[static_cast<size_t>(weapon)] == 0 && id == tag;
}

void WeaponSets::UpdateTrailEvents(const CharacterState* state) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateTrailEvents(state, p, c);
}

void WeaponSets::UpdateTrailEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_trails.empty()) return;
  MarkGeneric(state->m_trails);
  for (size_t k = 0; k < state->m_trails.size(); ++k) {
    const TrailMarker& m = state->m_trails[k];
    if (!TrailActive(m.start, m.length, p, c)) continue;
    TrailDef* def = TrailDef::FindByNumber(m.trailDef);
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (AppliesTo(i, m.weaponTag)) GetWeapon(i)->UpdateTrail(state->GetIndex(), static_cast<int32_t>(k), def);
    }
  }
}

const EventTrack* WeaponSets::ChooseTrack(const CharacterState* state, const std::vector<WeaponTrackRef>& refs,
                                          int32_t weaponId, int32_t c) const {
  const EventTrack* best = nullptr;
  int32_t bestStart = 0;
  const EventTrack* fallback = nullptr;
  for (const WeaponTrackRef& ref : refs) {
    const EventTrack* track = StateTrack(state, ref.trackIndex);
    if (!track) continue;
    if (ref.weaponTag == -1) fallback = track;
    if (ref.weaponTag != weaponId) continue;
    for (const TrackEvent& e : track->events) {
      if (e.start <= c && (!best || e.start > bestStart)) {
        best = track;
        bestStart = e.start;
      }
    }
  }
  return best ? best : fallback;
}

void WeaponSets::UpdateAnimEvents(const CharacterState* state) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateAnimEvents(state, p, c);
}

void WeaponSets::UpdateAnimEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_weaponAnims.empty()) return;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* track = ChooseTrack(state, state->m_weaponAnims, GetWeapon(i)->GetWeaponId(), c);
    if (!track) continue;
    const TrackEvent* latest = nullptr;
    for (const TrackEvent& e : track->events) {
      if (TrailActive(e.start, e.length, p, c) && (!latest || e.start > latest->start)) latest = &e;
    }
    if (!latest || !(p <= latest->start && latest->start <= c)) continue;
    GetWeapon(i)->PlayAnimation(latest->value);
    if (latest->length > 0) GetWeapon(i)->SetAnimationDuration(latest->length);
  }
}

void WeaponSets::UpdateDetachEvents(const CharacterState* state) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateDetachEvents(state, p, c);
}

void WeaponSets::UpdateDetachEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_detachedWeapons.empty()) return;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* track = ChooseTrack(state, state->m_detachedWeapons, GetWeapon(i)->GetWeaponId(), c);
    if (!track) continue;
    const int32_t e = track->FindEvent(p, c);
    if (e < 0) continue;
    const TrackEvent& event = track->events[static_cast<size_t>(e)];
    if (p <= event.start && event.start <= c) GetWeapon(i)->DetachFor(event.length);
  }
}

void WeaponSets::UpdatePropEvents(const CharacterState* state) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdatePropEvents(state, p, c);
}

void WeaponSets::UpdatePropEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state) return;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* window = state->FindWeaponTrack(GetWeapon(i)->GetWeaponId());
    if (window) GetWeapon(i)->SetWarning(window->FindEvent(p, c) >= 0);
  }
  if (state->m_weaponImpacts.empty()) return;
  MarkGeneric(state->m_weaponImpacts);
  for (size_t k = 0; k < state->m_weaponImpacts.size(); ++k) {
    const WeaponImpactMarker& m = state->m_weaponImpacts[k];
    if (!PropActive(m.start, m.length, p, c)) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (AppliesTo(i, m.weaponTag)) GetWeapon(i)->SpawnPropEffect(state->GetIndex(), static_cast<int32_t>(k), m.impact);
    }
  }
}

void WeaponSets::UpdateMarkers() {
  CharacterState* state = m_owner ? m_owner->GetStateMachine()->GetState(-1) : nullptr;
  if (!state) return;
  UpdateTrailEvents(state);
  UpdateAnimEvents(state);
  UpdateDetachEvents(state);
  UpdatePropEvents(state);
}

// ---- Upgrades ----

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

const WeaponDef* WeaponSets::FirstWeaponDef(int32_t set) const {
  if (set == -1) set = m_currentSet;
  if (!IsValidSet(set) || m_setWeapons[static_cast<size_t>(set)].empty()) return nullptr;
  return m_setWeapons[static_cast<size_t>(set)][0]->GetDefinition();
}

int32_t WeaponSets::GetDamageOrbLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetLevel(GetDamageOrbs(set == -1 ? m_currentSet : set), false) : -1;
}

float WeaponSets::GetDamageMultiplier() const {
  const WeaponDef* def = FirstWeaponDef(-1);
  if (!def) return 1.0f;
  const int32_t level = std::max(0, std::min(GetDamageOrbLevel(-1), WeaponDef::kLevels - 1));
  return def->m_damageMult[level];
}

int32_t WeaponSets::GetMagicOrbLevel(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
  return def ? def->GetLevel(GetMagicOrbs(set == -1 ? m_currentSet : set), true) : -1;
}

float WeaponSets::GetDamageProgress(int32_t set) const {
  const WeaponDef* def = FirstWeaponDef(set);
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
