// Attack definitions: reading an AttackPool entry, linking its impact, the range and angle test.
#include "game/characters/AttackDef.h"

#include <algorithm>
#include <cmath>

#include "core/InternedString.h"
#include "core/Math3D.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/ImpactDef.h"
#include "game/level/LevelNode.h"

// Fills an attack from its pool entry, resolves its impact and decides whether a target can be
// attacked. Load copies the entry's properties into fields, turning the angle into radians and
// keeping the impact only as an id. Link comes after Load and needs the impact table to be in
// place, because it looks that id up there. InAttackRange then works from the copied values and
// the positions of both characters, testing distance first and angle second.
void AttackDef::Load(LevelNode& entry) {
  static const InternedString kScript("Script"), kClass("AttackClass"), kWeight("Weight"), kRange("AttackRange"),
      kRangeMin("AttackRangeMin"), kAngle("AttackAngle"), kLock("LockTimer"), kCooldown("Cooldown"),
      kManeouver("AutoManeouver"), kGround("TargetOnGround"), kAir("TargetOnAir"), kLink("LinkRadius"),
      kLift("LiftActionType"), kGenerate("GenerateTarget"), kPush("ExtraPush"), kDamage("Damage"),
      kBreaker("BlockBreaker"), kOnlyTarget("HitOnlyTarget"), kSplash("Splash"), kSplashRadius("SplashRadius"),
      kSplashAngle("SplashAngle"), kUniform("UniformSplashDamage"), kSplashDamage("SplashDamage"),
      kImpact("ImpactRef"), kParasitize("ParasitizeTarget"), kSpeed("SpeedReduction"),
      kParasiteDamage("ParasiteDamage"), kForce("ForceStateIfInvulnerable"), kForced("ForcedState"),
      kNextSet("ChangeToNextWeaponSet"), kAttackedBefore("OnlyIfAttackedBefore");
  m_node = &entry;
  m_id = entry.m_id;
  entry.GetPropertyInt(kScript, m_script);
  entry.GetPropertyInt(kClass, m_attackClass);
  entry.GetPropertyInt(kWeight, m_weight);
  entry.GetPropertyFloat(kRange, m_attackRange);
  entry.GetPropertyFloat(kRangeMin, m_attackRangeMin);
  entry.GetPropertyFloat(kAngle, m_attackAngle);
  // The entry gives degrees, while the range test compares radians: 90 becomes about 1.571. The
  // scaling is done in place, so it must run just once for each value read.
  m_attackAngle *= 0.017453292f;
  entry.GetPropertyInt(kLock, m_lockTimer);
  entry.GetPropertyInt(kCooldown, m_cooldown);
  entry.GetPropertyBool(kManeouver, m_autoManeouver);
  entry.GetPropertyInt(kGround, m_targetOnGround);
  entry.GetPropertyInt(kAir, m_targetOnAir);
  entry.GetPropertyFloat(kLink, m_linkRadius);
  entry.GetPropertyInt(kLift, m_liftActionType);
  entry.GetPropertyBool(kGenerate, m_generateTarget);
  entry.GetPropertyFloat(kPush, m_extraPush);
  int32_t damage = 0;
  entry.GetPropertyInt(kDamage, damage);
  // Damage is a whole number in the entry but a float in the field, hence the detour through a
  // local integer that starts at 0.
  m_damage = static_cast<float>(damage);
  entry.GetPropertyBool(kBreaker, m_blockBreaker);
  entry.GetPropertyBool(kOnlyTarget, m_hitOnlyTarget);
  entry.GetPropertyBool(kSplash, m_splash);
  // Splash values are read only under their flag; otherwise the fields keep what they held before.
  // The parasite values and the forced state follow the same pattern.
  if (m_splash) {
    entry.GetPropertyFloat(kSplashRadius, m_splashRadius);
    entry.GetPropertyFloat(kSplashAngle, m_splashAngle);
    entry.GetPropertyBool(kUniform, m_uniformSplashDamage);
    entry.GetPropertyInt(kSplashDamage, m_splashDamage);
  }
  entry.GetPropertyInt(kImpact, m_impactRef);
  entry.GetPropertyBool(kParasitize, m_parasitizeTarget);
  if (m_parasitizeTarget) {
    entry.GetPropertyFloat(kSpeed, m_speedReduction);
    int32_t parasiteDamage = 0;
    entry.GetPropertyInt(kParasiteDamage, parasiteDamage);
    m_parasiteDamage = static_cast<float>(parasiteDamage);
  }
  entry.GetPropertyBool(kForce, m_forceStateIfInvulnerable);
  if (m_forceStateIfInvulnerable) entry.GetPropertyInt(kForced, m_forcedState);
  entry.GetPropertyBool(kNextSet, m_changeToNextWeaponSet);
  entry.GetPropertyBool(kAttackedBefore, m_onlyIfAttackedBefore);
}

void AttackDef::Link() {
  // The entry pointer is dropped here, so anything still needed from the node must be read before
  // linking.
  m_node = nullptr;
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  // The pointer is null when there is no impact table, so users of m_impact must allow for an
  // attack without one.
  m_impact = impacts ? impacts->Find(m_impactRef) : nullptr;
}

bool AttackDef::InAttackRange(const Character& attacker, const Character& target) const {
  Vector3 from, to;
  attacker.GetCharacterPosition(from);
  target.GetCharacterPosition(to);
  const Vector3 v = to - from;
  const float d2 = v.LengthSquared();
  // Comparing squares avoids a root. The minimum is inclusive and the maximum exclusive: with a
  // range of 2 to 10, a squared distance of 4 passes and 100 fails. A maximum of 0 refuses every
  // target.
  if (d2 < m_attackRangeMin * m_attackRangeMin || d2 >= m_attackRange * m_attackRange) return false;
  Quaternion q;
  attacker.GetRotation(q);
  // The facing direction comes straight from the quaternion. The identity rotation gives (0, -1,
  // 0), so an unrotated attacker looks along negative y.
  const double fx = -2.0 * q.x * q.y - 2.0 * q.z * q.w, fy = 2.0 * (q.x * q.x + q.z * q.z) - 1.0,
               fz = 2.0 * q.x * q.w - 2.0 * q.y * q.z;
  const double dot = fx * v.x + fy * v.y + fz * v.z;
  const double lengths = std::sqrt(fx * fx + fy * fy + fz * fz) * std::sqrt(static_cast<double>(v.x) * v.x +
                                                                           static_cast<double>(v.y) * v.y +
                                                                           static_cast<double>(v.z) * v.z);
  // A zero-length v has no direction: the undefined cosine counts as -1.
  double cosine = lengths > 0.0 ? dot / lengths : -1.0;
  // Rounding can push the ratio slightly past 1, where acos yields NaN and the comparison would
  // refuse a target straight ahead. The attack angle is the full cone, so 90 degrees allows 45 to
  // either side.
  cosine = std::max(-1.0, std::min(1.0, cosine));
  // The angle is taken in single precision: a full circle then refuses exactly pi.
  return std::acos(static_cast<float>(cosine)) < m_attackAngle * 0.5f;
}
