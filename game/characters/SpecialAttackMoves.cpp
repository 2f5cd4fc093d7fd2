// The implosion (type 0): characters round the hero are pulled in and put into the implode state
// while it runs and blow up when it ends; and the flap manoeuvre (type 3): at each CUSTOM_ event
// of the hero's state the characters in front are pushed away and a fan of projectiles leaves.
#include <cmath>
#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/HitComputation.h"
#include "game/characters/NPCDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/characters/SpecialAttackShared.h"
#include "game/level/LevelNode.h"

// --- ImplodeExplodeAttack ------------------------------------------------------------------------

ImplodeExplodeAttack::~ImplodeExplodeAttack() {
  // The flag is shared by the class and outlives the object. Stop clears it on the normal path;
  // this covers destruction in mid-implosion, after which GetPull would go on searching for an
  // attack.
  if (m_active == kImploding) s_implosionRunning = false;
}

void ImplodeExplodeAttack::Load(LevelNode& record) {
  SpecialAttack::Load(record);
  static const InternedString kImplode("implodeHitState"), kExplode("explodeHitState"), kTime("implosionSpeedTime");
  static const InternedString kManeuver[2] = {InternedString("maneouver0"), InternedString("maneouver1")};
  record.GetPropertyInt(kImplode, m_implodeHitState);
  record.GetPropertyInt(kExplode, m_explodeHitState);
  for (int32_t i = 0; i < 2; ++i) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    record.GetPropertyVector3(kManeuver[i], v);
    // A zero x is replaced by 1; y and z are kept as read.
    if (v[0] == 0.0f) v[0] = 1.0f;
    m_maneuver[i] = Vector3(v[0], v[1], v[2]);
  }
  int32_t speedTime = 0;
  record.GetPropertyInt(kTime, speedTime);
  // The time is a divisor below, so zero becomes 1.
  if (speedTime == 0) speedTime = 1;
  const float t = static_cast<float>(speedTime);
  // The squares let ComputePull compare squared distances without taking a root.
  m_minRangeSq = m_minRange * m_minRange;
  m_maxRangeSq = m_maxRange * m_maxRange;
  m_maxPull = m_maxRange - m_minRange;
  // With a range of 2 to 12 and a time of 1000, m_maxPull is 10 and the acceleration 10 /
  // 1,000,000 = 0.00001.
  m_pullAccel = m_maxPull / (t * t);
}

int32_t ImplodeExplodeAttack::Start() {
  // Without mana the start is refused with 0, before any state changes, so neither the flag nor
  // m_active is set.
  if (!OwnerHasMana()) {
    SendOutOfMana();
    return 0;
  }
  ConsumeMana(kPhaseStart, 0);
  m_active = kImploding;
  // Until the first Update sets a step, ComputePull adds nothing to a character's pull.
  m_pullStep = 0.0f;
  s_implosionRunning = true;
  return 1;
}

void ImplodeExplodeAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
  // Stopping does not go idle: the next Update sees this phase and sets off the explosions. The
  // shared flag drops at once, so the pulling ends here.
  m_active = kExploding;
  s_implosionRunning = false;
}

void ImplodeExplodeAttack::Update(int32_t dtMs) {
  ConsumeMana(kPhaseTick, dtMs);
  if (m_active == kImploding) {
    // This is the share for one step, overwritten on each update; the running sum is kept per
    // character in m_implosionPull. An acceleration of 0.00001 and 20 ms give 0.0002.
    m_pullStep = m_pullAccel * static_cast<float>(dtMs);
  } else if (m_active == kExploding) {
    for (LevelObject* object : CharacterList) {
      Character* c = static_cast<Character*>(object);
      CharacterState* state = c ? c->GetStateMachine()->GetState(-1) : nullptr;
      // Characters that have left the implode state by now are spared.
      if (state && state->m_stateLabel == m_implodeHitState) Explode(c);
    }
    // Going idle after one pass keeps later updates from repeating the explosions.
    m_active = kIdle;
  }
}

void ImplodeExplodeAttack::GetPull(Vector3& out, Character* character) {
  // The result is cleared first, so each early return means no pull.
  out = Vector3();
  if (!s_implosionRunning) return;
  // The implode attack is found by its type, wherever the level lists it.
  SpecialAttack* attack = Find(kImplodeExplode);
  // The attack's owner is the centre of the implosion and is not pulled.
  if (!attack || !attack->IsActive() || attack->GetOwner() == character) return;
  static_cast<ImplodeExplodeAttack*>(attack)->ComputePull(out, character);
}

// This is more than a query: a call adds to the character's pull, can put it into the implode
// state and can blow it up. Calling it twice for a character in one step would count the step
// twice.
void ImplodeExplodeAttack::ComputePull(Vector3& out, Character* c) {
  out = Vector3();
  if (!c || !m_owner) return;
  Vector3 p, q;
  m_owner->GetCharacterPosition(p);
  c->GetCharacterPosition(q);
  // The direction is horizontal, while the distance tests below use the full offset with its
  // height.
  Vector3 u(p.x - q.x, p.y - q.y, 0.0f);
  const float horizontal = u.Length();
  if (horizontal > 0.0f) u = u * (1.0f / horizontal);
  if (c->m_dead || !c->CanBeHit(-1)) return;
  const float e = (p - q).LengthSquared();
  const float touch = special_attacks::BodyRadius(*m_owner) + special_attacks::BodyRadius(*c);
  // Characters that touch the hero explode at once, without waiting for Stop. Radii of 1 and 0.5
  // give a touch distance of 1.5, tested as 2.25. This comes before the range test, so it also
  // holds inside the minimum range.
  if (e <= touch * touch) {
    Explode(c);
    return;
  }
  if (e < m_minRangeSq || e > m_maxRangeSq) return;
  const CharacterState* state = c->GetStateMachine()->GetState(-1);
  // A character already exploding must not be put back into the implode state; one in state type
  // 12 is left alone too.
  if (state && ((state->m_stateType == 8 && state->m_subLabel == m_explodeHitState) || state->m_stateType == 12)) return;
  c->m_implosionPull += m_pullStep;
  if (c->m_implosionPull > m_maxPull) c->m_implosionPull = m_maxPull;
  // Stand-and-attack NPCs are not moved.
  const CharacterDef* def = c->GetKind() == Character::kKindNpc ? c->GetDefinition() : nullptr;
  const bool standing = def && def->IsNpcDef() && static_cast<const NPCDef*>(def)->m_aiType == 0;
  // A standing NPC still gathers pull and enters the implode state; just its movement stays zero.
  if (!standing) out = u * (c->m_implosionPull * 1000.0f);
  // Set only when the label differs, so the state is not asked for again on each step.
  if (!state || state->m_stateLabel != m_implodeHitState) c->SetStateByLabel(m_implodeHitState, Character::kStateLabelTable);
}

// Reached from ComputePull on contact and from Update after Stop, so it has to guard against a
// second hit itself.
void ImplodeExplodeAttack::Explode(Character* c) {
  if (!c || !c->IsEnabled() || c->m_dead) return;
  const CharacterState* state = c->GetStateMachine()->GetState(-1);
  // A character already in the explode state has taken its damage.
  if (state && state->m_stateType == 8 && state->m_subLabel == m_explodeHitState) return;
  // The next implosion has to build its pull up from zero again.
  c->m_implosionPull = 0.0f;
  // The level is refreshed before it is read, so the damage range is that of the current magic
  // level.
  SetLevelIndex(GetMagicLevel());
  const ManaConsumptionLevel& level = GetCurrentLevel();
  c->SetStateByLabel(m_explodeHitState, Character::kHurtLabelTable);
  const float damage =
      Random::RangeFloat(static_cast<float>(level.m_minDamage), static_cast<float>(level.m_maxDamage));
  // These globals mark the hit as this attack's while it is dealt. They go back to -1 afterwards,
  // or later kills would carry the same mark.
  g_killKind = kKillKindSpecial;
  g_killSpecialAttack = kImplodeExplode;
  c->TakeHit(m_owner, damage, true);
  c->CountHurt(m_owner, damage);
  if (m_owner) m_owner->OnHitLanded(c, nullptr);
  g_killKind = -1;
  g_killSpecialAttack = -1;
}

// --- FlapManeuverAttack --------------------------------------------------------------------------

void FlapManeuverAttack::Load(LevelNode& record) {
  SpecialAttack::Load(record);
  static const InternedString kManeuver("FlapManeouver"), kPush("flapPushState"), kCount("flapProjCount"),
      kAngle("flapProjAngle"), kProjectile("flapProjectile");
  static const InternedString kDummy[2] = {InternedString("flapProjDummy0"), InternedString("flapProjDummy1")};
  float v[3] = {0.0f, 0.0f, 0.0f};
  record.GetPropertyVector3(kManeuver, v);
  m_flapManeuver = Vector3(v[0], v[1], v[2]);
  record.GetPropertyInt(kPush, m_flapPushState);
  record.GetPropertyInt(kCount, m_projectileCount);
  record.GetPropertyFloat(kAngle, m_projectileAngle);
  for (int32_t i = 0; i < 2; ++i) record.GetPropertyInt(kDummy[i], m_projectileDummies[i]);
  m_projectile = special_attacks::LoadProjectile(record, kProjectile);
}

void FlapManeuverAttack::SetOwner(Character* owner) {
  SpecialAttack::SetOwner(owner);
  if (m_projectile) m_projectile->Link();
}

int32_t FlapManeuverAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  m_active = 1;
  return 1;
}

void FlapManeuverAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
  m_active = 0;
}

void FlapManeuverAttack::Update(int32_t dtMs) {
  ConsumeMana(kPhaseTick, dtMs);
  // Push and projectiles are tied to the animation's events, so steps without one do nothing
  // beyond the mana tick.
  if (!special_attacks::CustomEventInStep(m_owner)) return;
  Push();
  FireProjectiles(0);
}

void FlapManeuverAttack::Push() {
  if (!m_owner) return;
  std::vector<Character*> around;
  // The push reaches as far as m_minRange.
  special_attacks::CharactersInRadius(*m_owner, m_minRange, around);
  Vector3 p;
  m_owner->GetCharacterPosition(p);
  Quaternion heroRotation;
  m_owner->GetRotation(heroRotation);
  const Vector3 forward = ai_geometry::Forward(heroRotation);
  for (Character* c : around) {
    Vector3 q;
    c->GetCharacterPosition(q);
    const Vector3 offset = q - p;
    // Only the sign matters, so the offset need not be normalised. Characters exactly at the side
    // give 0 and are pushed.
    if (offset.Dot(forward) < 0.0f) continue;
    // Dropping the height makes the push point level and away from the hero.
    Vector3 direction(offset.x, offset.y, 0.0f);
    const float length = direction.Length();
    if (length > 0.0f) direction = direction * (1.0f / length);
    Quaternion rotation;
    DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
    c->GetStateMachine()->SetStateByLabel(m_flapPushState, Character::kStateLabelTable, c->m_rideActor, false);
    // The brain, thinking later in this step, would ask for its next move over the push.
    const CharacterState* state = c->GetStateMachine()->GetState(-1);
    // The label is read back because the change may not have taken; a character that kept its old
    // state keeps its brain running.
    if (state && state->GetStateLabel() == m_flapPushState) c->PauseBrainForState();
    // The x component is cut to a whole number, so 2.7 passes 2.
    c->Launch(static_cast<int32_t>(m_flapManeuver.x), m_flapManeuver.y, m_flapManeuver.z, rotation, true, false);
  }
}

void FlapManeuverAttack::FireProjectiles(int32_t dummyIndex) {
  if (!m_owner || dummyIndex < 0 || dummyIndex > 1 || m_projectileCount <= 0) return;
  ModelInstance& model = m_owner->GetModelInstance();
  const int32_t group = m_projectileDummies[dummyIndex];
  // The group must be in range before the model is asked for it; without a dummy there is no start
  // point and nothing is fired.
  if (group < 0 || group >= ModelInstance::kDummyGroupCount || !model.GetDummy(group, 0)) return;
  const Vector3 start = model.GetDummyWorldPosition(group, 0);
  const Vector3 base = special_attacks::TurnByWorldRotation(model.GetDummyWorldRotation(group, 0), Vector3(-1.0f, -1.0f, 1.0f));
  // One projectile has no spread to divide: it leaves at the first direction.
  const float step = m_projectileCount > 1 ? m_projectileAngle / static_cast<float>(m_projectileCount - 1) : 0.0f;
  ProjectilePool* pool = ProjectilePool::Get();
  for (int32_t i = 0; i < m_projectileCount; ++i) {
    // The fan is centred on the base direction, in radians. Five projectiles over an angle of 1
    // have a step of 0.25 and leave at -0.5, -0.25, 0, 0.25 and 0.5.
    const float a = -m_projectileAngle * 0.5f + step * static_cast<float>(i);
    const float c = std::cos(a), s = std::sin(a);
    // Turns the base about the vertical axis and leaves its height alone: a quarter turn takes (1,
    // 0) to (0, -1).
    const Vector3 direction(c * base.x + s * base.y, -s * base.x + c * base.y, base.z);
    pool->LaunchTowards(m_owner, m_projectile.get(), start, start + direction, m_owner->GetWeaponSet());
  }
}
