// The weapon sets' attacks: the list a brain picks from, executing one, launching projectiles,
// testing hits and the sweeps that tell whether an attack reaches.
#include "game/characters/WeaponSets.h"

#include <cmath>

#include "game/application/ObjectTable.h"
#include "game/characters/AttackDef.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponSetsShared.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/script/ScriptInstance.h"

namespace {

// Words hold 32 bits each, so bit 37 lands in word 1 under mask 1 << 5. A bit outside the pool, or
// a pool without words, is ignored, which lets UpdateAttacks hand in an owner's hit bit of -1
// without checking it first.
void SetBit(SlotBitset& pool, int32_t bit, bool on) {
  if (bit < 0 || bit >= pool.bitCount || !pool.words) return;
  const uint32_t mask = 1u << (bit & 31);
  if (on)
    pool.words[bit >> 5] |= mask;
  else
    pool.words[bit >> 5] &= ~mask;
}

}  // namespace

using weapon_sets::kAttackListStep;
using weapon_sets::StateTrack;

// Entries go back to their defaults but the array keeps its size. CachedAttackFor keys an entry by
// weapon index and label alone, so an entry holds only while the same weapon stays at that index.
void WeaponSets::ClearAttackCache() {
  for (CachedAttack& entry : m_attackCache) entry = CachedAttack();
}

// Each weapon index remembers one label, the last one asked for. Asking for another label searches
// the definition again and overwrites the entry. Whatever FindAttack returned is kept, null
// included, so a label the weapon lacks is searched for only once while it keeps being asked.
AttackDef* WeaponSets::CachedAttackFor(int32_t weapon, int32_t label) {
  WeaponInstance* w = GetWeapon(weapon);
  if (!w || !w->GetDefinition()) return nullptr;
  // The resize may move the entries, so it has to come before the reference below is taken.
  if (static_cast<size_t>(weapon) >= m_attackCache.size()) m_attackCache.resize(static_cast<size_t>(weapon) + 1);
  CachedAttack& cached = m_attackCache[static_cast<size_t>(weapon)];
  if (cached.label != label) {
    cached.attack = w->GetDefinition()->FindAttack(label, &cached.index);
    cached.label = label;
  }
  return cached.attack;
}

// Goes through the states rather than the attacks, because executing an attack means changing to a
// state. A state gets an entry if some current weapon has an attack under the state's label, and
// the entry keeps the state's index beside the attack.
void WeaponSets::BuildAttackList() {
  m_attackList.clear();
  CharacterStateMachine* machine = m_owner ? m_owner->GetStateMachine() : nullptr;
  if (!machine) return;
  for (int32_t s = 0; s < machine->GetStateCount(); ++s) {
    CharacterState* state = machine->GetState(s);
    if (!state) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (AttackDef* attack = CachedAttackFor(i, state->m_weaponAttack)) {
        // clear() leaves the capacity alone, so a rebuild that fits allocates nothing. A full list
        // of 20 entries reserves 40.
        if (m_attackList.size() == m_attackList.capacity()) m_attackList.reserve(m_attackList.size() + kAttackListStep);
        m_attackList.push_back({attack, s});
        // The first weapon with the label wins. Going on would list the state once per weapon and
        // count its weight several times in ComputeAvailableAttacks.
        break;
      }
    }
  }
}

// Adds up the attack weights per class over the current weapons, then spans the ranges of the
// heaviest class. If class 0 weighs 30 + 20 and class 2 weighs 40, only class 0 counts; with its
// attacks reaching 1 to 3 and 2 to 6, the preferred range becomes 1 to 6.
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
  // The negative minimum means that no range has been taken yet, so the first matching attack
  // replaces it whatever its value. With no matching attack the result stays at -1 and 0.
  m_preferredMin = -1.0f;
  int32_t top = 0;
  for (int32_t w : weights) top = std::max(top, w);
  for (int32_t k = 0; k < kAttackClasses; ++k) {
    // Classes that tie for the top weight all pass, and their ranges are merged.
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

// Has to run before PickAttack, which reads the m_available flags set here. The flags live in the
// attack definitions and not in the list, so they describe the last owner and target tested. The
// returned sum is the upper bound for the number given to PickAttack: 0 up to sum - 1.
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

// Walks the running sum of the available weights. With weights 30, 20 and 50 and the second attack
// unavailable the sum is 80: r from 0 to 29 picks the first, 30 to 79 the third, and 80 or more
// gives null. The returned pointer leads into m_attackList, so it does not survive the next
// BuildAttackList.
const WeaponSets::AttackEntry* WeaponSets::PickAttack(int32_t r) const {
  int32_t running = 0;
  for (const AttackEntry& entry : m_attackList) {
    if (!entry.attack->m_available) continue;
    running += entry.attack->m_weight;
    if (r < running) return &entry;
  }
  return nullptr;
}

// Changes to the first state that carries the label, provided a current weapon has the attack. The
// attack itself is not run here: its hits and projectiles come from UpdateAttacks, once the
// state's damage track reaches an event.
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
    // Whether a weapon has the attack depends on the label and not on the state, so another state
    // with the same label would fail in the same way.
    return;
  }
}

// Gives the span of animation time covered by the owner's last step, previous time in p and
// current time in c. Both are 0 without an owner.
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

// Looks in each current weapon's damage track for an event within the step and runs the state's
// attack for every weapon that has one. The return value tells that an attack was run, not that it
// hit something.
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
    // The event's value identifies the swing. Steps that find the values 1, 1, 2 take a new bit at
    // the first 1, keep it through the second and take another at 2. m_swingId is shared by all
    // weapons, so two weapons whose events carry the same value strike under one bit.
    if (value != m_swingId && m_owner) {
      // A new swing: the owner takes a new bit, so victims of the last swing can be hit again.
      SetBit(pool, m_owner->GetHitBit(), false);
      // The old bit is already back in the pool here, so even a pool that was full has one to
      // give.
      const int32_t bit = pool.NextFree();
      SetBit(pool, bit, true);
      m_owner->SetHitBit(bit);
      m_swingId = value;
    }
    // Needs a state with an attack label and an owner holding a hit bit; a bit below 0 stops the
    // attack.
    if (state->m_weaponAttack >= 0 && GetHitBit() >= 0 &&
        ExecuteWeaponAttack(i, state->m_weaponAttack, target, aimPoint)) {
      // Opens the attacks marked m_onlyIfAttackedBefore to ComputeAvailableAttacks.
      m_hasAttacked = true;
      executed = true;
    }
  }
  return executed;
}

int32_t WeaponSets::GetHitBit() const { return m_owner ? m_owner->GetHitBit() : -1; }

// Returns true as soon as the weapon has the attack, even if no projectile left or nobody was hit.
// UpdateAttacks calls it in every step that finds a damage event, so the launch or hit test and
// the script event can repeat within one swing.
bool WeaponSets::ExecuteWeaponAttack(int32_t weapon, int32_t label, Character* target, const Vector3& aimPoint) {
  AttackDef* attack = CachedAttackFor(weapon, label);
  if (!attack) return false;
  ImpactDef* impact = attack->m_impact;
  if (attack->IsProjectile()) {
    LaunchProjectile(attack, impact, target, GetWeapon(weapon), aimPoint);
  } else {
    TestWeaponHits(attack, impact, target, GetWeapon(weapon));
  }
  // The script's event 0 runs after the launch or the hit test, whatever came of it. A negative id
  // means the attack has no script.
  if (attack->m_script >= 0) {
    ObjectTable<ScriptInstance>* scripts = ObjectTable<ScriptInstance>::Get();
    ScriptInstance* script = scripts ? scripts->Find(attack->m_script) : nullptr;
    if (script && script->IsEventBound(0)) script->CallEvent(0);
  }
  return true;
}

// Takes the first collision dummy, or the middle between both: dummies at (2, 0, 0) and (4, 2, 0)
// give (3, 1, 0).
Vector3 WeaponSets::LaunchPoint(WeaponInstance* weapon, bool midpoint) const {
  constexpr int32_t kHandDummyGroup = 9;  // "Dummy_Hand_R"
  constexpr float kAtOrigin = 5e-5f;
  Vector3 point;
  const WeaponDef* def = weapon ? weapon->GetDefinition() : nullptr;
  if (def) {
    ModelInstance& model = weapon->GetModel();
    // The result is dropped on purpose. The call brings the node's world transform up to date
    // before the position is read, as in TestWeaponHits.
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
  // A missing dummy is recognised by its position alone: a world point within 5e-5 of the origin
  // on all three axes counts as none.
  if (atOrigin && m_owner) {
    ModelInstance& body = m_owner->GetModelInstance();
    body.GetDummyNode(kHandDummyGroup, 0);
    point = body.GetDummyWorldPosition(kHandDummyGroup, 0);
  }
  return point;
}

// TakeProjectileSlot is asked last, so an attack that is no projectile does not use up a slot. The
// launch reads the weapon's dummies, therefore the detach for m_changeToNextWeaponSet has to stay
// after it.
void WeaponSets::LaunchProjectile(AttackDef* attack, ImpactDef* impact, Character* target, WeaponInstance* weapon,
                                  const Vector3& aimPoint) {
  if (!m_owner || !attack || !attack->IsProjectile() || !m_owner->TakeProjectileSlot()) return;
  // The cast checks nothing itself; it relies on the IsProjectile test above.
  ProjectileDef* projectile = static_cast<ProjectileDef*>(attack);
  ProjectilePool* pool = ProjectilePool::Get();
  // With a target the projectile starts from the middle of the weapon and gets the impact and the
  // aim point. Without one it starts at the first dummy and flies towards a point one axis length
  // along the owner's m_axis[0]; impact and aimPoint are not passed on then.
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

// Reduces the weapon to the line between its two collision dummies plus a radius, and leaves the
// test against characters to HitComputation.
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
  // The radius belongs to the state the owner's machine is in now. A state without a precomputed
  // sweep is tested with radius 0.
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

// The longest range among the current weapons' attacks for this state, or 0 if none of them has
// one.
float WeaponSets::GetMaxAttackRange(const CharacterState* state) {
  float range = 0.0f;
  if (!state) return range;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    if (AttackDef* a = CachedAttackFor(i, state->m_weaponAttack)) range = std::max(range, a->m_attackRange);
  }
  return range;
}

// Tells whether the state's attack would touch the target if the owner stood at the given position
// and rotation. It uses the boxes gathered by PrecomputeAttackSweeps, so nothing has to be
// animated, and stops at the first weapon that reaches.
bool WeaponSets::SweepReaches(const Vector3& position, const Quaternion& rotation, int32_t state, Character& target) {
  Collider* body = target.GetMovementController().GetBodyCollider();
  if (!body) return false;
  // One box serves every call.
  static BoxCollider s_box(0, 0xFFFF);
  // The box is shared, so two calls must not overlap. Nothing carries over from one call to the
  // next, since rotation, position and size are all set before the test.
  s_box.SetRotation(rotation);
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    WeaponInstance* weapon = GetWeapon(i);
    if (!weapon->HasSweep(state)) continue;
    Vector3 min, max;
    weapon->GetSweepBox(state, min, max);
    // The box turns about its own centre while the sweep is measured from the owner's origin, so
    // the centre has to be turned separately. Corners (0, -1, 0) and (2, 1, 4) give centre (1, 0,
    // 2) and size (2, 2, 4).
    const Vector3 centre = (min + max) * 0.5f;
    // The centre turned by the rotation: v + 2w(q x v) + 2q x (q x v).
    const Vector3 q(rotation.x, rotation.y, rotation.z);
    // t holds 2(q x v), which both remaining terms need. For a quarter turn about z, with z and w
    // 0.7071, the centre (1, 0, 2) gives t = (0, 1.414, 0) and ends at (0, 1, 2).
    const Vector3 t = q.Cross(centre) * 2.0f;
    s_box.SetPosition(centre + t * rotation.w + q.Cross(t) + position);
    s_box.SetSize(max - min, false);
    s_box.CommitUpdate();
    if (s_box.Intersects(body, nullptr, 0xFFFF)) return true;
  }
  return false;
}

// Plays the attack states of every set on the owner's own model and records where the weapons'
// dummies pass while their damage events are on. The model and the selected set are altered along
// the way, so everything touched is saved first and put back at the end.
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
  // With the body at the origin and unturned, the recorded points are relative to the owner.
  // SweepReaches adds the real rotation and position later.
  body.SetPosition(Vector3());
  body.SetRotation(Quaternion());
  for (int32_t set = 0; set < m_setCount; ++set) {
    for (auto& weapon : m_setWeapons[static_cast<size_t>(set)]) weapon->AllocSweeps();
    // GetWeapon and GetCurrentWeaponCount refer to the selected set, so the set has to be selected
    // before its weapons can be sampled.
    SwitchSet(set, false);
    CharacterStateMachine* machine = m_owner->GetStateMachine();
    for (int32_t s = 0; s < machine->GetStateCount(); ++s) {
      CharacterState* state = machine->GetState(s);
      if (!state || !state->HasAttackMarkers() || state->GetStateType() == kRideStateType) continue;
      body.PlayAnimation(state->GetPickedAnimation(), false, true, 0);
      const int32_t length = body.GetAnimationLength();
      if (length < kSampleMs) continue;
      int32_t previous = 0;
      // Samples lie 30 ms apart from time 0: an animation of 100 ms is sampled at 0, 30 and 60.
      for (int32_t k = 0; k < length / kSampleMs; ++k) {
        const int32_t t = k * kSampleMs;
        body.SetAnimationTime(t);
        // The pose has to be brought to the sample's time before any dummy position is read from
        // it.
        body.PrepareRender();
        // The movement dummy's position is added to each weapon point, as the body itself is held
        // at the origin. A model without that dummy adds nothing.
        const Vector3 offset = body.GetDummyNode(kMovementDummyGroup, 0)
                                   ? body.GetDummyWorldPosition(kMovementDummyGroup, 0)
                                   : Vector3();
        for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
          WeaponInstance* weapon = GetWeapon(i);
          const EventTrack* track = StateTrack(state, weapon->GetDamageTrack(s));
          const WeaponDef* def = weapon->GetDefinition();
          // Asks about the whole gap since the last sample, as UpdateAttacks does with its step,
          // and not only about the moment t.
          if (!track || !def || track->FindEvent(previous, t) < 0) continue;
          ModelInstance& model = weapon->GetModel();
          model.GetDummyNode(def->m_colDummy0, 0);
          model.GetDummyNode(def->m_colDummy1, 0);
          weapon->AddSweepPoint(s, model.GetDummyWorldPosition(def->m_colDummy0, 0) + offset);
          weapon->AddSweepPoint(s, model.GetDummyWorldPosition(def->m_colDummy1, 0) + offset);
        }
        previous = t;
      }
      // Closes the state's sweep once all its samples are in, for each weapon of the set, even one
      // that received no point.
      for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) GetWeapon(i)->FinishSweep(s);
    }
  }
  if (IsValidSet(savedSet)) SwitchSet(savedSet, false);
  // Comes after the last SwitchSet, so the switches made here leave no trace in the previous set.
  m_previousSet = savedPrevious;
  // The time is set after PlayAnimation, because starting the animation comes with a time of its
  // own.
  if (savedAnimation > 0) {
    body.PlayAnimation(savedAnimation, savedLoop, true, 0);
    body.SetAnimationTime(savedTime);
  }
  body.SetPosition(savedPosition);
  body.SetRotation(savedRotation);
}
