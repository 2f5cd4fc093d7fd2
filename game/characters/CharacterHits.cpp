// The combat side of a character: hit bits, taking hits, death, blocking, elements, parasites.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/characters/AttackDef.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/Projectile.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponInstance.h"
#include "game/interface/menus/CheatState.h"
#include "core/Platform.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

namespace {

// The mount's dummy group whose first dummy gives the place and turn at which a rider is set down
// when the mount dies under him.
constexpr int32_t kRideDummyGroup = 15;
// Either of these two flags is enough to cancel damage to the hero in TakeHit.
constexpr int32_t kCheatNoDamageA = 3;
constexpr int32_t kCheatNoDamageB = 6;
constexpr int32_t kCheatNoManaCost = 4;
constexpr int32_t kBlockEvent = 3;
constexpr int32_t kHurtStateType = 8;
constexpr int32_t kFatalityStateType = 20;
constexpr int32_t kDeathLabel = 3;
constexpr int32_t kAirDeathLabel = 33;
constexpr int32_t kFatalityDeathLabel = 39;
constexpr int32_t kThrownOffRideLabel = 15;
constexpr int32_t kRiddenAttackTypeLabel = 13;
constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr int32_t kFinalPositionDummyGroup = 1;
constexpr int32_t kBurnPropSlot = 3;
constexpr int32_t kFrostPropSlot = 4;

// Without a cheat state in memory every cheat counts as off; peeking does not create one.
bool CheatOn(int32_t flag) {
  CheatState* cheats = CheatState::PeekInstance();
  return cheats && cheats->GetFlag(flag) != 0;
}

}  // namespace

// Bit n sits in word n / 32 at position n % 32, so bit 37 is word 1, position 5. A bit outside the
// set, -1 included, reads as not hit.
bool Character::WasHitBy(int32_t bit) const {
  return bit >= 0 && bit < m_hitBy.bitCount && (m_hitBy.words[bit >> 5] & (1u << (bit & 31))) != 0;
}

void Character::MarkHitBy(int32_t bit) {
  // An attacker whose swing got no bit from the pool carries a negative one, and its hit leaves no
  // mark here.
  if (bit < 0 || bit >= m_hitBy.bitCount) return;
  m_hitBy.words[bit >> 5] |= 1u << (bit & 31);
  m_hitByAny = true;
}

// Keeps only the marks whose bits are still taken in the pool. Once a swing has given its bit
// back, the mark must go, or a later swing that draws the same number would be refused by
// CanBeHit. The flag m_hitByAny spares characters without marks the loop.
void Character::ForgetReleasedHitBits() {
  if (!m_hitByAny) return;
  const SlotBitset& pool = HitBitPool();
  uint32_t left = 0;
  for (int32_t i = 0; i < m_hitBy.wordCount; ++i) {
    // A word beyond the pool's size has no live bits and is cleared whole.
    m_hitBy.words[i] &= i < pool.wordCount ? pool.words[i] : 0u;
    left |= m_hitBy.words[i];
  }
  m_hitByAny = left != 0;
}

int32_t Character::GetPreviousAnimTime() const { return m_model.GetPreviousAnimationTime(); }
int32_t Character::GetAnimTime() const { return m_model.GetAnimationTime(); }

// Adjusts the damage, takes it off the health and, when the health runs out, runs the whole death:
// state, rider, colliders and shadows. Burns and parasites come in with a null attacker, so they
// change neither the last attacker nor the hit marks.
void Character::TakeHit(Character* attacker, float damage, bool mayDie) {
  if (attacker) {
    m_lastAttacker = attacker;
    MarkHitBy(attacker->m_hitBit);
    // The two debug switches act only on hits dealt by the hero; no damage wins when both are on.
    if (attacker->GetRecordType() == kHeroRecordType) {
      if (g_debugNoDamage) {
        damage = 0.0f;
      } else if (g_debugInstantKill) {
        // Damage equal to the remaining health makes the subtraction below land exactly on zero.
        damage = m_health;
      }
    }
  }
  if (GetRecordType() == kHeroRecordType && (CheatOn(kCheatNoDamageB) || CheatOn(kCheatNoDamageA))) damage = 0.0f;
  // Runs after the overrides above, so a hit they reduced to zero is not counted.
  if (m_rider && m_rideActor == 2 && damage > 0.0f) CountMainCharacterHurt();
  m_health -= damage;
  if (m_health > 0.0f) return;
  m_health = 0.0f;
  // With mayDie false the health stops at zero but no death follows; CanBeHit then refuses further
  // hits because it needs health above zero. The m_dead test keeps a second lethal hit from
  // running the death again.
  if (!mayDie || m_dead) return;
  OnKilled();
  if (m_rider) {
    // The seat's place and turn are read before the mount changes state and before the dismount,
    // so they belong to the pose the rider sat in. They are given to the rider last, after Mount
    // has done its work.
    const Vector3 at = m_model.GetDummyWorldPosition(kRideDummyGroup, 0);
    const Quaternion turn = m_model.GetDummyWorldRotation(kRideDummyGroup, 0);
    SetStateByLabel(kThrownOffRideLabel, kRideLabelTable);
    // The local copy keeps the rider reachable after m_rider is cleared.
    Character* rider = m_rider;
    // A full dismount: the rider's colliders, shadows and sets, and this mount's pose and teams.
    rider->Mount(nullptr, 0, -1, nullptr, 2.0f, 1000.0f);
    m_rider = nullptr;
    rider->GetModelInstance().SetPosition(at);
    rider->SetRotation(turn);
  } else {
    CharacterStateMachine* machine = GetStateMachine();
    int32_t label = kDeathLabel;
    // An airborne character whose machine lacks the air death state falls through to the next
    // test, so it can still take the fatality death, and otherwise the plain one.
    if (!m_movement.IsGrounded() && machine->HasState(kAirDeathLabel, kStateLabelTable, m_rideActor)) {
      label = kAirDeathLabel;
    } else if (GetStateType() == kFatalityStateType &&
               machine->HasState(kFatalityDeathLabel, kStateLabelTable, m_rideActor)) {
      label = kFatalityDeathLabel;
    }
    SetStateByLabel(label, kStateLabelTable);
  }
  Die(0);
  // The body lies where it fell: its shadows stay hidden, whatever the movement finds below.
  if (!m_shadows.m_held) {
    m_shadows.m_show = false;
    m_shadows.SetVisible(false);
    m_shadows.m_held = true;
  }
  if (m_placement && m_placement->IsOnPath()) m_placement->m_pathState = 1;
}

// Shared by all characters: while it is non-zero, CanBeHit refuses every hit.
uint8_t Character::s_tutorialInvulnerable = 0;

// A hitBit of -1 skips the test for an earlier hit by the same swing; the other conditions still
// apply.
bool Character::CanBeHit(int32_t hitBit) const {
  if (s_tutorialInvulnerable) return false;
  if (!IsEnabled() || m_health <= 0.0f) return false;
  if (hitBit != -1 && WasHitBy(hitBit)) return false;
  const CharacterState* state = const_cast<Character*>(this)->GetStateMachine()->GetState(-1);
  // The span from the previous to the current animation time is tested, not one instant, so a
  // short invulnerable window between two steps still counts.
  return !CharacterStateMachine::IsInvulnerable(state, GetPreviousAnimTime(), GetAnimTime(), false);
}

bool Character::IsBlocking(Character* attacker) {
  (void)attacker;
  const CharacterState* state = GetStateMachine()->GetState(-1);
  // Blocking needs a state that can react to the block event, the same event OnHurt sends. The
  // animation must also be inside a window, looked up with the last argument true where CanBeHit
  // passes false.
  if (!state || !state->HasTransition(1, kBlockEvent)) return false;
  return CharacterStateMachine::IsInvulnerable(state, GetPreviousAnimTime(), GetAnimTime(), true);
}

// Gives the new swing its own hit bit, then aims the character and, for weapons with a link
// radius, stretches the attack's movement to reach the target. UpdateAttack later uses the target
// point stored at the end.
void Character::OnAttackStarted() {
  SlotBitset& pool = HitBitPool();
  // Only the bit goes back to the pool: the hero's override would also drop the target he has
  // just chosen, and he would swing without turning to it.
  Character::ReleaseHitBit();
  const int32_t bit = pool.NextFree();
  // Taking the bit in the pool keeps other swings from drawing it. When none is free, m_hitBit
  // stays negative and victims cannot remember this swing.
  if (bit >= 0) pool.words[bit >> 5] |= 1u << (bit & 31);
  m_hitBit = bit;
  CharacterState* state = GetStateMachine()->GetState(-1);
  const int32_t label = state ? state->m_weaponAttack : -1;
  float link = 0.0f;
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i)
    link = std::max(link, m_weaponSets.GetLinkRadius(i, label));
  if (m_rider) {
    // A mount's target is chosen afresh for each attack. Clearing it first means that a state
    // without the ridden attack's sub-label swings at nobody.
    SetCombatTarget(nullptr);
    if (state && state->GetSubLabel() == kRiddenAttackTypeLabel)
      SetCombatTarget(FindRiddenTarget(m_weaponSets.GetMaxAttackRange(state)));
  }
  Character* target = GetCombatTarget();
  // The AI pause holds back only a character without a rider; a ridden one still turns and lunges.
  if (!target || target->m_dead || (!m_rider && m_aiPaused)) return;
  Vector3 at;
  target->GetCharacterPosition(at);
  FaceTowards(at);
  if (link > 0.0f && m_lungeEnabled) {
    DummyRecord* final = m_model.GetDummy(kFinalPositionDummyGroup, 0);
    // The distance the unscaled attack covers, taken from the final-position dummy. A missing
    // dummy or a zero reach skips the lunge, which would otherwise divide by zero.
    const float reach = final && final->node ? final->node->GetPosition().Length() : 0.0f;
    if (reach > 0.0f) {
      Vector3 from;
      GetCharacterPosition(from);
      // The attack's root motion stretches to carry the character onto its target.
      m_motion.m_motionScale = std::min(link, (at - from).Length() / reach);
      m_motion.m_keepVertical = 1;
    }
  }
  m_targetPoint = target->GetTargetPoint();
}

// Picks the best character in front of the mount for a ridden attack, or null. The widest auto-aim
// angle among the current weapons sets the cone for all of them.
Character* Character::FindRiddenTarget(float range) {
  float angle = 0.0f;
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) {
    const WeaponDef* def = m_weaponSets.GetWeapon(i)->GetDefinition();
    if (def) angle = std::max(angle, def->m_autoAimAngleRange);
  }
  // The weapon's angle is the full width of the cone: 90 becomes 0.785 radians, 45 degrees to each
  // side, and a cosine of about 0.707.
  const float cosHalf = std::cos(angle * kHalfDegreeInRadians);
  std::vector<LevelObject*> found;
  m_movement.GetObjectsInRadius(range, found);
  Vector3 c;
  GetCharacterPosition(c);
  Quaternion q;
  GetRotation(q);
  const Vector3 f = Projectile::FacingOf(q);
  // The segment reaches 100 ranges behind and ahead, so for candidates within range it serves as
  // an endless line along the facing.
  const Vector3 a = c - f * (range * 100.0f), b = c + f * (range * 100.0f);
  Character* best = nullptr;
  float bestScore = 1.0e18f;
  for (LevelObject* object : found) {
    if (!object || (object->GetClassId() != kHeroRecordType && object->GetClassId() != kNpcRecordType)) continue;
    Character* candidate = static_cast<Character*>(object);
    // The mount's own rider is never a target.
    if (!candidate->IsEnabled() || candidate == m_rider || candidate->IsDeadOrDying()) continue;
    Vector3 p;
    candidate->GetCharacterPosition(p);
    Vector3 u = p - c;
    // A candidate on the very same spot keeps a zero direction. Its dot product is 0, so it passes
    // only with a cone of 180 degrees or more.
    if (u.LengthSquared() > 0.0f) u.Normalize();
    if (f.Dot(u) < cosHalf) continue;
    const Vector3 s = PathCurve::ClosestPointOnSegment(a, b, p);
    // Distance along the facing line plus distance off it. A candidate 4 ahead and 3 aside scores
    // 7 and loses to one 6 straight ahead, though it is nearer. On equal scores the first one
    // found stays.
    const float score = (c - s).Length() + (s - p).Length();
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

// Turns a weapon id into the dummy group of the claw it stands for. The right claw is tested
// first, so it wins if both claws have the same id. On false, out is left as it was.
bool Character::GetClawDummyPosition(int32_t weapon, Vector3& out) {
  if (!m_definition || weapon < 0) return false;
  const GameplayData* data = GameplayData::Peek();
  int32_t group = -1;
  if (weapon == m_definition->GetRightClaw()) {
    group = data ? data->m_rightClaw : -1;
  } else if (weapon == m_definition->GetLeftClaw()) {
    group = data ? data->m_leftClaw : -1;
  }
  if (group < 0 || m_model.GetDummyCount(group) < 1) return false;
  m_model.GetDummyNode(group, 0);
  out = m_model.GetDummyWorldPosition(group, 0);
  return true;
}

// Serves both ends of a carry. A carried victim steers itself to the weapon and returns; any other
// character checks whether its own weapons should let go.
void Character::UpdateWeaponLink(int32_t dtMs) {
  if (m_carryingWeapon) {
    // Off the ground is off its footing: the grounded flag only says that ground lies below, which
    // it does under a victim in the air too, and would drop every carried victim at once.
    if (m_carryingWeapon->IsCarrying() && !m_movement.HasFooting()) {
      Vector3 at;
      GetCharacterPosition(at);
      const Vector3 dummy = CarryDummyPosition(m_carryingWeapon);
      // The gap is turned into a speed that GetVelocity multiplies by the step again. A gap of 0.5
      // in a 50 ms step gives 10 per second, and 10 times 0.05 s closes the 0.5. The lower bound
      // of 1 ms avoids a division by zero.
      m_externalVelocity = (dummy + m_carryOffset - at) * (1000.0f / static_cast<float>(std::max(dtMs, 1)));
      m_externalVelocityActive = true;
    } else {
      // The carry ends when the weapon lets go or the victim finds footing. Switching the external
      // velocity off gives movement back to the root motion.
      m_carryingWeapon = nullptr;
      m_externalVelocityActive = false;
    }
    return;
  }
  const CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || !state->m_weaponLink) return;
  // The window lies one step behind the current one. While it still touches a link event the
  // weapons keep hold.
  if (state->m_weaponLink->FindEvent(GetPreviousAnimTime() - dtMs, GetAnimTime() - dtMs) >= 0) return;
  // Clearing the flag is enough to free a victim, because its own call of this method sees that
  // the weapon no longer carries.
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) m_weaponSets.GetWeapon(i)->SetCarrying(false);
}

Vector3 Character::CarryDummyPosition(WeaponInstance* weapon) {
  const WeaponDef* def = weapon ? weapon->GetDefinition() : nullptr;
  if (!def) return Vector3();
  ModelInstance& model = weapon->GetModel();
  model.GetDummyNode(def->m_colDummy0, 0);
  return model.GetDummyWorldPosition(def->m_colDummy0, 0);
}

// Moves to the next weapon set after an attack that asks for it. There is no wrap: with three
// sets, set 1 goes on to 2 and set 2 stays.
void Character::OnAttackEnded() {
  if (!m_currentAttack || !m_currentAttack->m_changeToNextWeaponSet) return;
  const int32_t next = m_weaponSets.GetCurrentSet() + 1;
  if (next < m_weaponSets.GetSetCount()) m_weaponSets.SwitchSet(next, true);
}

void Character::UpdateAttack(int32_t dtMs, CharacterState* state) {
  (void)dtMs;
  m_weaponSets.UpdateAttacks(state, GetCombatTarget(), m_targetPoint);
  m_weaponSets.UpdateTrailEvents(state);
}

// Returns the index of the link event under the current animation span, or -1 if there is none. A
// missing weapon or target still gives the index, but nothing is carried.
int32_t Character::OnHitLanded(Character* target, WeaponInstance* weapon) {
  const CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || !state->m_weaponLink) return -1;
  const int32_t event = state->m_weaponLink->FindEvent(GetPreviousAnimTime(), GetAnimTime());
  if (event < 0 || !weapon || !target) return event;
  // The weapon carries the victim along from where it struck it.
  weapon->SetCarrying(true);
  target->m_carryingWeapon = weapon;
  Vector3 at;
  target->GetCharacterPosition(at);
  // The victim's offset from the dummy is fixed at the strike. With the dummy at (10, 0, 1) and
  // the victim at (11, 0, 0) it is (1, 0, -1); when the dummy reaches (12, 0, 2), UpdateWeaponLink
  // pulls the victim to (13, 0, 1).
  target->m_carryOffset = at - CarryDummyPosition(weapon);
  Log("weapon link: %d's weapon %d carries %d", GetId(), weapon->GetWeaponId(), target->GetId());
  return event;
}

void Character::OnHurt(Character* attacker, AttackDef* attack) {
  (void)attack;
  if (attacker) {
    Vector3 at;
    attacker->GetCharacterPosition(at);
    FaceTowards(at);
  }
  SendStateEvent(kBlockEvent);
}

void Character::CountHurt(Character* attacker, float damage) {
  (void)attacker;
  (void)damage;
  ++m_hurtCount;
}

void Character::OnHurtEnded() {
  // The count survives when one hurt state leads straight into another, so hits in a row add up
  // until the character is in some other state.
  if (GetStateType() != kHurtStateType) m_hurtCount = 0;
}

void Character::Die(int32_t flag) {
  if (m_clawPathMover) m_clawPathMover->Stop();
  (void)flag;
  m_movement.SetCollidersActive(false);
  // Set before the parasites are cleared, since that deals lethal hits to other characters. Should
  // one of those deaths lead back here, TakeHit stops at its m_dead test.
  m_dead = true;
  for (int32_t slot = 0; slot < kPropSlots; ++slot) RemoveProp(slot);
  ClearParasites();
  if (m_coralEffect.emitterIndex >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_coralEffect.emitterIndex);
  }
  m_coralEffect.Reset();
  m_coralState = -1;
}

// Runs the ring as a small state machine. At -1 it waits for a coral event, whose value becomes
// the state: 0 grows the ring, 1 shrinks it, 2 holds it at full range. The event's length is how
// long that lasts.
void Character::UpdateCoral(int32_t dtMs) {
  // An NPC keeps its target apart from the character's: the ring is thrown at the combat target.
  Character* target = GetCombatTarget();
  const CharacterState* state = GetStateMachine()->GetState(-1);
  if (m_coralState == -1) {
    const EventTrack* coral = state ? state->m_coral : nullptr;
    const int32_t i = coral ? coral->FindEvent(GetPreviousAnimTime(), GetAnimTime()) : -1;
    if (i < 0) return;
    const TrackEvent& e = coral->events[static_cast<size_t>(i)];
    m_coralState = e.value;
    m_coralTimer = 0;
    m_coralDuration = e.length;
    return;
  }
  m_coralTimer += dtMs;
  if (m_coralTimer > m_coralDuration) {
    if (target) target->m_stunTime = 0;
    // Only the end of state 2 kills the emitter. After 0 or 1 it is kept, so the next coral event
    // goes on with the same ring.
    if (m_coralState == 2 && m_coralEffect.emitterIndex >= 0) {
      if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_coralEffect.emitterIndex);
      m_coralEffect.Reset();
    }
    m_coralState = -1;
    m_coralTimer = m_coralDuration;
  }
  GameplayData* data = GameplayData::Peek();
  const float maxRange = data ? static_cast<float>(data->m_coralMaxRange) : 0.0f;
  // A ring of no duration stands at its full size.
  const float part = m_coralDuration > 0 ? static_cast<float>(m_coralTimer) / static_cast<float>(m_coralDuration) : 1.0f;
  // With a range of 10 and a duration of 500 ms, at 200 ms state 0 gives a radius of 4, state 1
  // gives 6 and state 2 gives 10. State -1 gives 0, so an expired ring loses its radius before the
  // return below.
  const float factor = m_coralState == 2 ? 1.0f : (m_coralState == 1 ? 1.0f - part : (m_coralState == 0 ? part : 0.0f));
  m_coralRadius = maxRange * factor;
  if (!target || m_coralState == -1) return;
  Vector3 at;
  GetCharacterPosition(at);
  Quaternion turn;
  GetRotation(turn);
  // The ring is spawned once and its handle kept; later steps find the index set and only feed the
  // living emitter.
  if (m_coralEffect.emitterIndex < 0) {
    if (data && AreImpactSpawnsOn()) {
      ImpactDef::Spawn(data->GetCoralThrowImpact(), at, turn, true);
      GetLastImpactSpawn(m_coralEffect);
    }
  } else if (ParticleEmitter* emitter = m_coralEffect.emitter.Get()) {
    // Resetting the loop count and the finished flag each step keeps the emitter going while the
    // ring lasts.
    emitter->m_loopCounter = 0;
    emitter->m_finished = false;
    emitter->m_countScale = m_coralRadius;
  }
  Vector3 targetAt;
  target->GetCharacterPosition(targetAt);
  // Squared distances save a root. A target already stunned is passed over, so the stun and its
  // impact are not repeated every step.
  if ((targetAt - at).LengthSquared() <= m_coralRadius * m_coralRadius && target->GetMovementController().IsGrounded() &&
      target->m_stunTime < 1 && target->GetStateType() != kHurtStateType) {
    Quaternion targetTurn;
    target->GetRotation(targetTurn);
    if (data) ImpactDef::Spawn(data->GetCoralHitImpact(), targetAt, targetTurn, true);
    target->m_stunTime = data ? data->m_coralTime : 0;
    Log("coral: %d's ring (radius %.1f) stuns %d for %d ms", GetId(), static_cast<double>(m_coralRadius),
        target->GetId(), target->m_stunTime);
  }
}

// Undoes only the colliders and the dead flag, and shows props again. Health, removed props and
// parasites do not come back here, and CanBeHit still refuses a character with zero health.
void Character::Revive() {
  m_movement.SetCollidersActive(true);
  m_dead = false;
  m_propsVisible = true;
}

// The qualified call goes straight to the base class and bypasses any override of SetEnabled.
void Character::Remove() { LevelObject::SetEnabled(false); }

// Does not test whether the mana suffices; a cost above what is left just empties it.
void Character::SpendMana(float amount) {
  if (CheatOn(kCheatNoManaCost)) return;
  m_mana -= amount;
  if (m_mana < 0.0f) m_mana = 0.0f;
}

void Character::StartFrost(int32_t durationMs, float factor) {
  if (!m_definition || !m_definition->m_affectedByFrost) return;
  const GameplayData* data = GameplayData::Peek();
  const float mod = data ? data->GetCurrentDifficultyModifier().frostDurationMod : 1.0f;
  // A new frost replaces the running one and does not add to it. 2000 ms with a modifier of 1.5
  // lasts 3000 ms.
  m_frostTime = static_cast<int32_t>(static_cast<float>(durationMs) * mod);
  m_frostFactor = factor;
}

void Character::UpdateFrost(int32_t& dtMs) {
  if (!m_definition || !m_definition->m_affectedByFrost) return;
  if (m_frostTime > 0) {
    // The timer runs on real time, and only then is the caller's step slowed. A 40 ms step with a
    // factor of 0.25 takes 40 ms off the frost and hands 10 ms back through the reference.
    m_frostTime -= dtMs;
    dtMs = static_cast<int32_t>(static_cast<float>(dtMs) * m_frostFactor);
  }
  if (m_frostTime <= 0) RemoveProp(kFrostPropSlot);
}

// Stores the damage as a rate per millisecond: 30 over 3000 ms is 0.01, so a 20 ms step costs 0.2.
void Character::StartBurn(int32_t durationMs, float damage) {
  if (!m_definition || !m_definition->m_affectedByFire) return;
  m_burnTime = durationMs;
  const GameplayData* data = GameplayData::Peek();
  const float mod = data ? data->GetCurrentDifficultyModifier().fireDamageMod : 1.0f;
  // A burn of no duration deals nothing rather than dividing by zero.
  m_burnDamage = durationMs > 0 ? mod * damage / static_cast<float>(durationMs) : 0.0f;
}

void Character::UpdateBurn(int32_t dtMs) {
  if (!m_definition || !m_definition->m_affectedByFire || m_burnTime < 1) return;
  const int32_t left = m_burnTime;
  float damage;
  // The last step is charged only for the time left, so the total does not depend on step length:
  // with 10 ms left, a 25 ms step pays for 10.
  if (left - dtMs < 0) {
    damage = m_burnDamage * static_cast<float>(left);
    m_burnTime = 0;
  } else {
    damage = m_burnDamage * static_cast<float>(dtMs);
    m_burnTime = left - dtMs;
  }
  if (m_burnTime <= 0) RemoveProp(kBurnPropSlot);
  // The victim of a fatality takes no burn damage, yet the burn's time has already run down.
  if (FatalityMgr::IsVictim(this)) return;
  TakeHit(nullptr, damage, true);
}

void Character::AddParasite(Character* source, float speedReduction, float damage) {
  // Duplicates are allowed: a source added twice slows and hurts twice, and RemoveParasitesOf
  // drops both entries.
  m_parasites.push_back(Parasite{source, speedReduction, damage});
}

void Character::RemoveParasitesOf(Character* source) {
  for (size_t i = 0; i < m_parasites.size();) {
    if (m_parasites[i].source == source) {
      // After an erase the next entry has moved into this index, so i must not advance.
      m_parasites.erase(m_parasites.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Each source is asked to detach itself, which erases its entries from this list and kills it if
// it has no more than 9999 health.
void Character::ClearParasites() {
  while (!m_parasites.empty()) {
    Character* source = m_parasites.back().source;
    const size_t before = m_parasites.size();
    if (source) source->DetachParasite(this);
    // A source that did not let go is dropped here so the list always empties.
    if (m_parasites.size() == before) m_parasites.pop_back();
  }
}

void Character::DetachParasite(Character* host) {
  // The parasite leaves the host's list before its own lethal hit, so it is already gone from
  // there when its death runs.
  if (host) host->RemoveParasitesOf(this);
  TakeHit(nullptr, 9999.0f, true);
}

void Character::UpdateParasites(int32_t dtMs) {
  // A prompt or a running fatality pauses both the damage timer and the slowdown.
  if (m_parasites.empty() || MiniGame::IsPromptShown() || FatalityMgr::IsActive()) return;
  m_parasiteTimer += dtMs;
  // Damage falls when the timer passes 1000 ms, and the excess is dropped. With 40 ms steps that
  // is the 26th step, at 1040 ms.
  if (m_parasiteTimer > 1000) {
    // A parasite's hit may end the list (death lets every parasite go).
    for (size_t i = 0; i < m_parasites.size(); ++i) TakeHit(nullptr, m_parasites[i].damage, true);
    m_parasiteTimer = 0;
  }
  for (const Parasite& p : m_parasites) {
    // The reduction is in hundredths and adds up over parasites: two of 20 each take a factor of 1
    // down to 0.6. The floor of zero keeps many parasites from reversing the movement.
    m_motion.m_speedFactor -= 0.01f * p.speedReduction;
    if (m_motion.m_speedFactor < 0.0f) m_motion.m_speedFactor = 0.0f;
  }
}
