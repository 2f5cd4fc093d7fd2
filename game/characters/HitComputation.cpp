// One hit on a character, the melee swing's sweep, and the NPC block stages.
#include "game/characters/HitComputation.h"

#include <cmath>

#include "game/application/LevelLists.h"
#include "game/application/SaveFiles.h"
#include "game/characters/AttackDef.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/characters/WeaponSets.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/level/Destructible.h"
#include "game/level/GameplayData.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "game/sound/SoundDef.h"
#include "scene/StaticModel.h"

// Works out which characters and destructible props a weapon's segment touches in one step and
// carries each hit through to damage, reaction and effects. TestWeaponHits drives it: the Query
// functions collect targets, ApplyHit handles characters and HitDestructible handles props, first
// along the segment and then, for a splash attack, around the owner. The owner's hit bit links the
// steps, since it is tested before a target is hit and marked on targets that block or are
// invulnerable. The two variables below describe the hero's attack only while TakeHit runs;
// outside that call ApplyHit leaves them at -1.
int32_t g_killKind = -1;
int32_t g_killSpecialAttack = -1;

namespace {

constexpr int32_t kThrowRiderLabel = 14;
constexpr int32_t kStunEventKind = 3;
constexpr int32_t kTargetCycleSpecial = 4;
// Dummy groups on the attacker's model. ApplyHit measures the travel of an automatic manoeuvre
// between the final position and one of the other two.
constexpr int32_t kFinalPositionGroup = 1;
constexpr int32_t kPositionGroup = 0;
constexpr int32_t kMovementGroup = 4;

// The NPC definition's weapon-set change by hits, or null.
const NPCDef* ChangesWeaponSetWithHits(const Character* c) {
  const CharacterDef* def = c->GetDefinition();
  // The IsNpcDef test is what makes the static_cast below valid, as other characters carry other
  // definition types.
  if (!def || !def->IsNpcDef()) return nullptr;
  const NPCDef* npcDef = static_cast<const NPCDef*>(def);
  return npcDef->m_changeWeaponSetWithHits ? npcDef : nullptr;
}

ImpactDef* ChangeWeaponSetImpact(const Character* c) {
  const NPCDef* def = ChangesWeaponSetWithHits(c);
  return def ? def->GetChangeWeaponSetImpact() : nullptr;
}

// Knock-back handed to the victim's lift: duration (ms), horizontal distance, height.
struct LiftParams {
  float time = 0.0f;
  float distance = 0.0f;
  // Signed: ApplyHit stores the negated lift height here for lift action type 2.
  float height = 0.0f;
};

bool IsCharacterRecord(const Character* c) {
  return c && (c->GetClassId() == Character::kHeroRecordType || c->GetClassId() == Character::kNpcRecordType);
}

Vector3 DummyLocal(Character* c, int32_t group) {
  DummyRecord* dummy = c->GetModelInstance().GetDummy(group, 0);
  return dummy && dummy->node ? dummy->node->GetPosition() : Vector3();
}

// Leaves z out because a lift carries its height separately; offsets of 3 and 4 give 5, however
// far apart the points are vertically.
float HorizontalDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

void PlayAt(SoundDef* sound, const Vector3& point) {
  if (sound) SoundDefRing::GetInstance().Play(*sound, &point.x);
}

// The point a weapon or projectile aims at on a destructible, and how far round it it reaches.
void DestructibleSphere(Destructible* d, Vector3& centre, float& radius) {
  const Collider* collider = d->GetCollider();
  if (collider && collider->m_active) {
    centre = collider->m_worldSphereCentre;
    radius = std::sqrt(collider->m_radiusSquared);
  } else {
    // Without an active collider the prop shrinks to a point, so a caller's own radius must reach
    // the target point itself.
    centre = d->GetTargetPoint();
    radius = 0.0f;
  }
}

// A restricted attack still passes on a mount whose rider is the target, so striking the animal
// counts as reaching the one on its back. With no target chosen, the restriction has no effect.
bool PassesTargetFilter(const AttackDef* attack, Character* e, Character* target) {
  return !attack->m_hitOnlyTarget || !target || e == target || e->GetRider() == target;
}

}  // namespace

// Takes the damage off the current stage and carries any excess into the next, so one heavy hit
// can pass several stages; only the last set reached is returned. With block health 10, 20 and 15,
// a hit of 35 leaves -25, then -5 after the second stage's health is added, then 10 in the third,
// and returns weaponSwitch2.
int32_t BlockStages::Consume(const BlockStageDef& def, float damage) {
  if (!def.enableBlock || m_stage > 2) return -1;
  m_health -= damage;
  int32_t set = -1;
  while (m_stage <= 2 && m_health <= 0.0f) {
    if (m_stage == 0) {
      set = def.weaponSwitch1;
      m_health += def.blockHP2;
    } else if (m_stage == 1) {
      set = def.weaponSwitch2;
      m_health += def.blockHP3;
    } else {
      // Using up the last stage selects set 1, the same set ApplyHit selects for a block breaker.
      // The stage then becomes 3, and later calls return -1 at the top.
      set = 1;
    }
    ++m_stage;
  }
  return set;
}

// Takes one of three routes. An ordinary blocked hit wears down an NPC's block health and returns
// early. A block breaker against a block goes on to the hurt reaction and OnHitLanded but skips
// the damage section. An unblocked hit does all of it. The order matters: the reaction reads the
// victim's state, animation times and hurt count before CountHurt and TakeHit are called.
void HitComputation::ApplyHit(WeaponSets& sets, Character* victim, AttackDef* attack, ImpactDef* impact,
                              const Vector3& point, const Quaternion& rotation, WeaponInstance* hitInfo, bool splash) {
  Character* owner = sets.GetOwner();
  if (!owner || !victim || !attack) return;
  float damage = splash ? static_cast<float>(attack->m_splashDamage) : attack->m_damage;
  if (owner->GetKind() == Character::kKindHero) {
    // The tier bonus is a percentage added before the multiplier: damage 50 with a bonus of 20 and
    // a multiplier of 2 gives 50 * 1.2 * 2 = 120.
    damage = owner->GetDamageMultiplier() * (damage * ((owner->GetHitTierBonusDamage() + 100.0f) * 0.01f));
  } else if (victim->GetKind() == Character::kKindHero) {
    // Difficulty scales only what the hero receives from others. Splash and direct hits have
    // separate factors, and without gameplay data the neutral row is used.
    const GameplayData* data = GameplayData::Peek();
    const DifficultyModifier row =
        data ? data->GetCurrentDifficultyModifier() : DifficultyModifier::Neutral();
    damage *= splash ? row.splashDamageMod : row.damageMod;
  }

  const CharacterState* attackerState = owner->GetStateMachine()->GetState(-1);
  if (!attackerState) return;
  if (attackerState->m_isSpecialAttack && attackerState->m_specialAttack == kTargetCycleSpecial)
    victim->m_targetCycleMark = true;
  CharacterState* victimState = victim->GetStateMachine()->GetState(-1);
  if (!victimState) return;

  // Read once and kept: the block breaker branch below changes the weapon set and ends the stages,
  // yet the later tests must still know that this hit met a block.
  const bool blocked = victim->IsBlocking(owner);
  if (blocked && !splash && attack->m_blockBreaker && victim->GetClassId() == Character::kNpcRecordType &&
      ChangesWeaponSetWithHits(victim)) {
    ImpactDef::Spawn(ChangeWeaponSetImpact(victim), point, rotation, true);
    victim->SetWeaponSet(1);
    victim->EndBlockStages();
  }
  if (blocked && !attack->m_blockBreaker) {
    if (victim->GetKind() == Character::kKindNpc) {
      // Block health is worn down by the damage after the hero or difficulty scaling above, not by
      // the attack's raw value. The change impact appears only when ConsumeBlockHealth reports a
      // switch.
      const bool switched = victim->ConsumeBlockHealth(damage);
      victim->MarkHitBy(owner->GetHitBit());
      if (switched) ImpactDef::Spawn(ChangeWeaponSetImpact(victim), point, rotation, true);
    }
    victim->OnHurt(owner, attack);
    owner->OnAttackBlocked();
    return;
  }

  const int32_t from = victim->GetPreviousAnimTime(), to = victim->GetAnimTime();
  const int32_t mode = victim->GetMovementController().GetMode();
  const CharacterDef* victimDef = victim->GetDefinition();
  // Suppression is tested over the span from the previous animation time to the current one, so
  // the whole step counts and not just its end. It stops only the reaction; damage is still dealt
  // further down.
  const bool immune = CharacterStateMachine::IsHurtReactionSuppressed(victimState, from, to);
  if (!immune && (mode == MovementController::kModeGround || mode == MovementController::kModeFlying)) {
    if (Character* rider = victim->GetRider()) {
      const float mountHurtDamage = victimDef ? static_cast<float>(victimDef->GetMountHurtDamage()) : 0.0f;
      // The rider falls once the damage reaches the mount's threshold: with a threshold of 30, a
      // hit of 30 throws and 29 does not. A mount placed on a path keeps its rider whatever the
      // damage. A mounted victim gets no hurt state, stun or lift of its own here.
      if (!(mountHurtDamage > damage) && !(victim->GetPlacement() && victim->GetPlacement()->IsOnPath()))
        rider->SetStateByLabel(kThrowRiderLabel, Character::kRideLabelTable);
    } else {
      (void)kStunEventKind;
      const int32_t stun = victim->GetStateMachine()->GetHurtTimer(from, to);
      const bool grounded = victim->GetMovementController().IsGrounded();
      int32_t label = grounded ? attack->m_targetOnGround : attack->m_targetOnAir;
      // Label 0 means the attack names no reaction, so the definition's list supplies one by the
      // victim's hurt count. A count outside the list leaves the label at 0, and no hurt state is
      // set.
      if (label == 0 && victimDef && victim->m_hurtCount >= 0 &&
          victim->m_hurtCount < static_cast<int32_t>(victimDef->GetHurtLabels().size()))
        label = victimDef->GetHurtLabels()[static_cast<size_t>(victim->m_hurtCount)];
      // Labels below 2 start no hurt state. A positive stun from the current state also holds the
      // new state back, and a stun already running is not restarted by another hit.
      if (label >= 2 && stun <= 0) {
        victim->SetStateByLabel(label, Character::kHurtLabelTable);
      } else if (stun == 0) {
        victim->m_stunTime = 0;
      } else if (victim->m_stunTime <= 0) {
        victim->m_stunTime = stun;
      }

      const float liftHeight = victimDef ? victimDef->m_liftHeight : 0.0f;
      const float liftCenitTime = victimDef ? victimDef->m_liftCenitTime : 0.0f;
      const float liftPushUpTime = victimDef ? victimDef->m_liftPushUpTime : 0.0f;
      LiftParams lift;
      Quaternion liftRotation = rotation;
      bool computed = false, airPush = false, lockState = false, rising = false;
      // An automatic manoeuvre takes the push from the attacker's own animation, so the victim
      // travels as far as the move does and in the attacker's facing instead of the hit's
      // rotation.
      if (!splash && attack->m_autoManeouver) {
        const Vector3 final = DummyLocal(owner, kFinalPositionGroup);
        // With both in the air and no lift action, the victim follows the attacker's path from
        // start to final position, height included. In other cases it is pushed level for the rest
        // of the animation.
        if (!victim->GetMovementController().IsGrounded() && !owner->GetMovementController().IsGrounded() &&
            attack->m_liftActionType == 0) {
          const Vector3 start = DummyLocal(owner, kPositionGroup);
          lift.distance = HorizontalDistance(final, start);
          lift.height = final.z - start.z;
          lift.time = liftCenitTime;
          airPush = true;
          lockState = true;
        } else {
          const Vector3 movement = DummyLocal(owner, kMovementGroup);
          lift.distance = HorizontalDistance(final, movement);
          lift.height = 0.0f;
          // Time left in the attacker's animation: a length of 900 at time 350 leaves 550, so the
          // push ends together with the move.
          lift.time = static_cast<float>(owner->GetModelInstance().GetAnimationLength() - owner->GetAnimTime());
          lockState = false;
        }
        owner->GetRotation(liftRotation);
        computed = true;
      }
      // A lift action replaces the height and time set above but keeps the distance, which is 0
      // unless the manoeuvre computed one. The time is the mean of the two definition values: 400
      // and 200 give 300. Type 2 sends the victim down by the same height, without the state lock.
      if (attack->m_liftActionType != 0) {
        victim->m_motion.m_impulseTimeLeft = 0;
        lift.height = liftHeight;
        lift.time = (liftCenitTime + liftPushUpTime) * 0.5f;
        lockState = true;
        rising = true;
        if (attack->m_liftActionType == 2) {
          lift.height = -liftHeight;
          lockState = false;
          rising = false;
        }
      } else {
        // A push in the air replaces the impulse still running on the victim; a push along the
        // ground leaves that impulse alone.
        if (airPush) victim->m_motion.m_impulseTimeLeft = 0;
        rising = false;
      }
      // Without a lift action or a manoeuvre no lift starts, and the attack's extra push is not
      // used either.
      if (attack->m_liftActionType != 0 || computed) {
        // Weight above 100 turns the push around.
        lift.distance = lift.distance * (100.0f - victim->m_weight) * 0.01f;
        // Replaces the distance after the weight scaling, so an extra push moves light and heavy
        // victims equally far. Without it, a distance of 2 at weight 25 becomes 1.5, and at weight
        // 150 it becomes -1.
        if (attack->m_extraPush > 0.0f) lift.distance = attack->m_extraPush;
        victim->StartLift(static_cast<int32_t>(lift.time), lift.distance, lift.height, liftRotation, lockState, rising);
      }
    }
  }

  // Reported before any damage is dealt, and also for a broken block, which deals none.
  owner->OnHitLanded(victim, hitInfo);

  if (!blocked) {
    SpawnHitImpactEffects(victim, victimDef ? victimDef->m_impacted : nullptr, point, rotation);
    ImpactDef::Spawn(impact, point, rotation, true);
    PlayAt(victimDef ? victimDef->m_impactedSound : nullptr, point);
    victim->CountHurt(owner, damage);
    // Set just before TakeHit so that whatever it triggers can tell how the hero struck. An NPC's
    // hit leaves both values at -1.
    if (owner->GetKind() == Character::kKindHero) {
      if (attackerState->m_isSpecialAttack) {
        g_killKind = 2;
        g_killSpecialAttack = attackerState->m_specialAttack;
      } else {
        g_killKind = 0;
        g_killSpecialAttack = -1;
      }
    }
    victim->TakeHit(owner, damage, true);
    g_killKind = -1;
    g_killSpecialAttack = -1;
  }

  if (victim->GetKind() == Character::kKindHero && attack->m_parasitizeTarget) {
    // The NPC clings to a free parasite point of its victim and registers there.
    if (Npc* npc = dynamic_cast<Npc*>(owner))
      npc->AttachAsParasite(victim, attack->m_speedReduction, attack->m_parasiteDamage);
  }
}

// Compares the squared centre distance with the square of both radii added: a search radius of 3
// and a prop radius of 1.5 accept anything up to 4.5 away. The caller's list is cleared first.
void HitComputation::QueryDestructibles(const Vector3& centre, float radius, std::vector<Destructible*>& out) {
  out.clear();
  for (LevelObject* object : LevelObjectList) {
    if (!object || object->GetClassId() != LevelProp::kRecordType) continue;
    LevelProp* prop = static_cast<LevelProp*>(object);
    if (!prop->IsDestructible() || !prop->IsEnabled()) continue;
    Destructible* d = static_cast<Destructible*>(prop);
    Vector3 at;
    float reach = 0.0f;
    DestructibleSphere(d, at, reach);
    const float r = radius + reach;
    if ((at - centre).LengthSquared() <= r * r) out.push_back(d);
  }
}

bool HitComputation::HitDestructible(WeaponSets& sets, Destructible* prop, AttackDef* attack, ImpactDef* impact,
                                     const Vector3& point, const Quaternion& rotation) {
  Character* owner = sets.GetOwner();
  if (!owner || !prop || !attack || prop->GetState() != Destructible::kIdle) return false;
  if (prop->OnlyWithMount() && !owner->GetRider()) return false;
  // A prop already carrying the owner's hit bit is passed over, so repeated tests in one swing do
  // not damage it again. Attacks restricted to their target leave props alone.
  if (prop->HasHitBit(owner->GetHitBit()) || attack->m_hitOnlyTarget) return false;
  if (owner->GetStateMachine()->GetState(-1)) {
    // Two effects play at the same point: the weapon's own and the one belonging to the prop.
    ImpactDef::Spawn(impact, point, rotation, true);
    ImpactDef::Spawn(prop->GetImpact(), point, rotation, true);
    prop->ApplyHit(owner, attack->m_damage, owner->GetHitBit());
  }
  return true;
}

// Measures to the character's position only, ignoring body size, so a large body whose edge
// reaches into the sphere is not found unless its position does.
void HitComputation::QuerySphere(Character* owner, const Vector3& centre, float radius, std::vector<Character*>& out) {
  out.clear();
  const float r2 = radius * radius;
  for (LevelObject* object : CharacterList) {
    Character* c = static_cast<Character*>(object);
    if (!c || c == owner || c->m_dead || !c->IsEnabled()) continue;
    Vector3 p;
    c->GetCharacterPosition(p);
    if ((p - centre).LengthSquared() <= r2) out.push_back(c);
  }
}

// Narrows in two steps: a sphere round the owner gives the nearby characters, then each one's
// distance to the weapon segment decides.
void HitComputation::QueryWeaponSweep(Character* owner, const Vector3& p0, const Vector3& p1, float radius,
                                      std::vector<Character*>& out) {
  std::vector<Character*> near;
  Vector3 centre;
  owner->GetCharacterPosition(centre);
  QuerySphere(owner, centre, radius, near);
  out.clear();
  const Vector3 seg = p1 - p0;
  const float len = seg.Length();
  for (Character* c : near) {
    if (!IsCharacterRecord(c) || c->m_team == owner->m_team) continue;
    Vector3 test;
    c->GetCharacterPosition(test);
    // Raises the test point by half the collision height, so that the sweep is measured against
    // the middle of the body.
    test.z += c->m_collisionSize.z * 0.5f;
    Vector3 closest = p0;
    // A segment of no length keeps p0 as its closest point, which avoids dividing by zero.
    // Otherwise the projection is clamped to the ends: on a segment of length 2, a projection of 3
    // becomes 2 and picks p1.
    if (len > 0.0f) {
      float along = (test - p0).Dot(seg) / len;
      along = along < 0.0f ? 0.0f : (along > len ? len : along);
      closest = p0 + seg * (along / len);
    }
    // The tolerance: the body's radius, the sphere round its box. Half its width alone missed
    // every character standing where the separation keeps two bodies apart.
    const float tolerance = 0.5f * c->m_collisionSize.Length();
    // Half the box's diagonal: a collision size of 0.6 by 0.8 by 2.4 has a diagonal of 2.6 and
    // gives a tolerance of 1.3.
    if ((test - closest).LengthSquared() <= tolerance * tolerance) out.push_back(c);
  }
}

// Runs the direct hits on characters, then on props, then the splash, and reports at most one
// confirmation however many targets were struck. The segment's midpoint serves as the hit point
// for all of them.
void HitComputation::TestWeaponHits(WeaponSets& sets, AttackDef* attack, ImpactDef* impact, Character* target,
                                    WeaponInstance* weapon, const Vector3& p0, const Vector3& p1, float sweepRadius) {
  Character* owner = sets.GetOwner();
  if (!owner || !attack) return;
  const Vector3 point = (p0 + p1) * 0.5f;
  Quaternion rotation;
  owner->GetRotation(rotation);
  // A positive sweep radius overrides the attack's range, both for the search for characters and
  // for the one for props.
  const float radius = sweepRadius > 0.0f ? sweepRadius : attack->m_attackRange;
  std::vector<Character*> found;
  QueryWeaponSweep(owner, p0, p1, radius, found);
  Character* rider = owner->GetRider();
  bool landed = false;
  for (Character* e : found) {
    // The owner's own rider is excluded, since it sits within reach of every swing its mount
    // makes.
    const bool passes = PassesTargetFilter(attack, e, target) && e != rider;
    if (passes && e->CanBeHit(owner->GetHitBit())) {
      ApplyHit(sets, e, attack, impact, point, rotation, weapon, false);
      landed = true;
      continue;
    }
    // CanBeHit refused this character, and only invulnerability earns a response here. It is
    // marked and may be forced into a state or show its own impact, but takes no damage and does
    // not count as landed.
    if (!passes || !e->IsEnabled() || e->m_dead) continue;
    if (!CharacterStateMachine::IsInvulnerable(e->GetStateMachine()->GetState(-1), e->GetPreviousAnimTime(),
                                               e->GetAnimTime(), false))
      continue;
    e->MarkHitBy(owner->GetHitBit());
    if (attack->m_forceStateIfInvulnerable) e->SetStateByLabel(attack->m_forcedState, Character::kStateLabelTable);
    if (e->IsImpactedIfInvulnerable()) {
      const CharacterDef* def = e->GetDefinition();
      SpawnHitImpactEffects(e, def ? def->GetInvulnerableImpact() : nullptr, point, rotation);
      ImpactDef::Spawn(impact, point, rotation, true);
      PlayAt(def ? def->GetInvulnerableImpactSound() : nullptr, point);
    }
  }
  std::vector<Destructible*> props;
  Vector3 around;
  owner->GetCharacterPosition(around);
  QueryDestructibles(around, radius, props);
  for (Destructible* d : props) {
    Vector3 centre;
    float reach = 0.0f;
    DestructibleSphere(d, centre, reach);
    // The earlier query only found props near the owner; this test asks whether the segment really
    // enters the prop's sphere.
    if ((centre - PathCurve::ClosestPointOnSegment(p0, p1, centre)).LengthSquared() > reach * reach) continue;
    if (HitDestructible(sets, d, attack, impact, point, rotation)) landed = true;
  }
  // The splash is centred on the owner, not on the weapon. CanBeHit is asked again for each
  // character because the direct hits above may have changed the answer.
  if (attack->m_splash && sets.IsSplash()) {
    Vector3 centre;
    owner->GetCharacterPosition(centre);
    QuerySphere(owner, centre, attack->m_splashRadius, found);
    for (Character* e : found) {
      if (!IsCharacterRecord(e) || !e->CanBeHit(owner->GetHitBit()) || !PassesTargetFilter(attack, e, target) ||
          e == rider)
        continue;
      ApplyHit(sets, e, attack, impact, point, rotation, weapon, true);
      landed = true;
    }
    QueryDestructibles(centre, attack->m_splashRadius, props);
    for (Destructible* d : props) {
      if (HitDestructible(sets, d, attack, impact, point, rotation)) landed = true;
    }
    owner->ClearParasites();
  }
  // Cleared whether or not a splash took place, so the flag serves one test and must be set again
  // for the next.
  sets.SetSplash(false);
  // On a mount the confirmation goes to the rider instead of the owner that carried out the
  // attack.
  if (landed) (rider ? rider : owner)->OnAttackHitConfirmed();
}
