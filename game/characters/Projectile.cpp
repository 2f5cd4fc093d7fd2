// The projectile state machine: spawn, flight by type, hits, impact, detonation, end.
#include "game/characters/Projectile.h"

#include <cmath>

#include "core/Random.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/characters/Character.h"
#include "game/characters/HitComputation.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/application/ObjectTable.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/Destructible.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LightMgr.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PathCurve.h"
#include "game/level/TrailPool.h"
#include "game/sound/SoundDef.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Mask for the beam's ray in Impact; the ray that snaps a projectile to the ground in Move uses
// kGroundSurfaceMask instead.
constexpr uint32_t kFullSurfaceMask = 0xFFFF;
constexpr uint32_t kGroundSurfaceMask = 1;
constexpr int32_t kSpawnLightMs = 500;
constexpr int32_t kBoomerangCatchLabel = 19;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// Guards the downcast from LevelObject to Character: a collider's owner can be some other kind of
// level object, or null, and both give false here.
bool IsCharacterRecord(const LevelObject* o) {
  return o && (o->GetClassId() == Character::kHeroRecordType || o->GetClassId() == Character::kNpcRecordType);
}

Quaternion FacingRotation(const Vector3& direction) {
  Quaternion q;
  DirectionToRotation(q, nullptr, nullptr, direction, kUp);
  return q;
}

// The character the hero would aim a bounced projectile at: the nearest live NPC.
Character* NearestTargetOf(Character* hero) {
  // Compares squared distances, which order the same way as real ones and save the roots. The
  // result is null when no enabled, living NPC is in the list, so the caller needs a fallback
  // direction.
  Vector3 from;
  hero->GetCharacterPosition(from);
  Character* best = nullptr;
  float bestDistance = 1.0e18f;
  for (LevelObject* object : CharacterList) {
    Character* c = static_cast<Character*>(object);
    if (!c || c == hero || c->m_dead || !c->IsEnabled() || c->GetKind() != Character::kKindNpc) continue;
    Vector3 at;
    c->GetCharacterPosition(at);
    const float d = (at - from).LengthSquared();
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// Scales the root node, so the whole model follows. A null model, a model without its engine part
// or one without a node 0 is skipped silently, which lets callers pass the result of a slot lookup
// directly.
void ScaleModel(ModelInstance* model, const Vector3& scale) {
  AnimatedModel* engine = model ? model->GetModel() : nullptr;
  if (SceneNode* root = engine ? engine->GetNode(0) : nullptr) root->SetScale(scale);
}

// The model's extent along y, taken from its bounding box.
float ModelLengthY(ModelInstance* model) {
  // The model itself must not be null here; a missing engine model gives a length of 0.
  AnimatedModel* engine = model->GetModel();
  return engine ? engine->GetBoxMax().y - engine->GetBoxMin().y : 0.0f;
}

// Team 0 needs m_hitMC and team 1 needs m_hitNPC; a character of another team is refused whatever
// the flags say.
bool TeamAccepted(const Character* c, const ProjectileData& data) {
  return (c->m_team == 0 && data.m_hitMC) || (c->m_team == 1 && data.m_hitNPC);
}

}  // namespace

// Expects a unit quaternion. The identity gives (0, -1, 0), the same rest facing that m_facing
// starts with and that the RotationFromDirection calls turn from.
Vector3 Projectile::FacingOf(const Quaternion& q) {
  return Vector3(-2.0f * q.x * q.y - 2.0f * q.z * q.w, 2.0f * (q.x * q.x + q.z * q.z) - 1.0f,
                 2.0f * q.x * q.w - 2.0f * q.y * q.z);
}

// Null without an attack. Update checks this before it runs a state, which is why Spawn, Fly,
// Move, CheckHits, Impact and Explode dereference the result without a test of their own.
const ProjectileData* Projectile::Data() const { return m_attack ? m_attack->m_data : nullptr; }

// The owner's hit bit is copied now because the owner's own bit may have changed by the time the
// projectile lands; HitWithOwnBit puts this copy back for the hit.
void Projectile::Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet) {
  m_attack = attack;
  m_owner = owner;
  m_hitBit = owner ? owner->GetHitBit() : -1;
  m_impact = impact;
  m_weaponSet = weaponSet;
  m_target = nullptr;
  m_modelSlot = -1;
  const ProjectileData* data = Data();
  // A model id of 0 or less means a projectile without a model. The slot then stays -1, and the
  // rest of the flight runs without one.
  if (!data || data->m_model.m_modelId <= 0) return;
  DinamicModelMgr* models = DinamicModelMgr::Get();
  if (!models) return;
  m_modelSlot = models->Spawn(data->m_model, Vector3(), Quaternion(), -1, true);
  if (m_modelSlot < 0) return;
  // Release stops this slot explicitly, so the automatic stop is switched off for as long as the
  // projectile holds it.
  models->GetSlot(m_modelSlot).autoStop = false;
  if (ModelInstance* model = models->GetModel(m_modelSlot)) {
    // A material id of 0 or more replaces the materials of the whole model; a negative one selects
    // the list per node.
    if (data->m_materialId >= 0) {
      model->SetMaterial(data->m_materialId);
    } else {
      model->SetNodeMaterials(data->m_nodeMaterials);
    }
    // The launch position is not known yet, so the model stays hidden until Spawn has placed it.
    model->SetVisible(false);
  }
}

// Position, rotation and target must be set before this call, since a boomerang's throw is
// computed from them here. The flight clock and the travelled distance are reset later, in Spawn.
void Projectile::Start() {
  // A projectile that is reused may still hold the trail of its last flight; it goes back to the
  // pool before m_trail is overwritten.
  ReturnTrail();
  const ProjectileData* trailData = Data();
  if (trailData && trailData->m_trailData >= 0) {
    ObjectTable<TrailDef>* defs = ObjectTable<TrailDef>::Get();
    TrailDef* def = defs ? defs->Find(trailData->m_trailData) : nullptr;
    if (def) {
      m_trail = TrailPool::Get()->Acquire();
      if (m_trail) m_trail->Start(def);
    }
  }
  m_velocity = Vector3();
  m_path = nullptr;
  m_approaching = false;
  // These lines only forget the handles. FinishTravelEffects is what ends the emitter and the
  // light, so it has to run before a projectile that still holds them is started again.
  m_travelEmitter = -1;
  m_travelLight = -1;
  m_returning = false;
  m_returnClock = 0;
  m_wallTestDistance = 0.0f;
  m_arrived = false;
  const ProjectileData* data = Data();
  if (data && data->m_projectileType == ProjectileData::kBoomerang && m_owner) {
    // The thrown weapon leaves the owner's hand: the owner changes to the following weapon set, or
    // has everything detached when there is none. The set in use is remembered first, replacing
    // the one given to Acquire, because Stop switches back to it.
    m_weaponSet = m_owner->GetWeaponSets().GetCurrentSet();
    if (m_owner->GetWeaponSets().IsValidSet(m_weaponSet + 1)) {
      m_owner->SetWeaponSet(m_weaponSet + 1);
    } else {
      m_owner->GetWeaponSets().DetachAll(true);
    }
    m_facing = FacingOf(m_rotation);
    m_turnPoint = data->m_boomerangFollowTarget && m_target ? m_target->GetTargetPoint()
                                                            : m_position + m_facing * data->m_travelDistance;
    const float t = static_cast<float>(data->m_boomerangTime) * 0.001f;
    m_boomerangAcceleration = Vector3();
    m_boomerangVelocity = Vector3();
    // A throw of no duration has no outward flight to shape.
    if (t > 0.0f) {
      // Solves for a flight that covers D = turn point - position in time t and comes to rest
      // there: a = -2D/t², v = 2D/t. With D = 10 and t = 1 s, v is 20 and a is -20, so after one
      // second the distance is 20 - 10 = 10 and the speed 0.
      m_boomerangAcceleration = (m_turnPoint - m_position) * (-2.0f / (t * t));
      m_boomerangVelocity = m_boomerangAcceleration * -t;
      const Quaternion& q = m_rotation;
      const Vector3 side(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y - q.z * q.w),
                         2.0f * (q.x * q.z + q.y * q.w));
      // Adds a sideways bow that is widest at half time and back on the line at the turn. With a
      // radius of 2 and t = 1 s the side speed starts at -8 and the acceleration is 16: at 0.5 s
      // the offset is -4 + 2 = -2, at 1 s it is -8 + 8 = 0.
      m_boomerangAcceleration = m_boomerangAcceleration + side * (8.0f * data->m_boomerangRadious / (t * t));
      m_boomerangVelocity = m_boomerangVelocity - side * (4.0f * data->m_boomerangRadious / t);
    }
  }
  m_state = kSpawn;
  m_step = 0;
  m_impactTime = 0;
}

void Projectile::ReturnTrail() {
  if (!m_trail) return;
  if (TrailPool* pool = TrailPool::Peek()) pool->Release(m_trail);
  m_trail = nullptr;
}

// Both handles are set back to -1, so a second call, such as the one from Release after a normal
// end, does nothing.
void Projectile::FinishTravelEffects() {
  if (m_travelEmitter >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_travelEmitter);
    m_travelEmitter = -1;
  }
  if (m_travelLight >= 0) {
    if (LightMgr* lights = LightMgr::Peek()) lights->Release(m_travelLight);
    m_travelLight = -1;
  }
}

// Travel effects end on leaving flight when there is no impact timer. With a timer they last
// through the impact state until detonation; if the projectile ends without detonating, Release
// takes them down.
void Projectile::SetState(int32_t state) {
  const ProjectileData* data = Data();
  if (data && ((m_state == kFlight && data->m_impactTimer < 1) || (state == kDetonation && data->m_impactTimer >= 1)))
    FinishTravelEffects();
  if (state == kDetonation && data) {
    if (data->m_cameraShake) data->m_cameraShake->Start();
    // The attack's impact effect is spawned here only for a projectile without a target, turned to
    // face back against the flight.
    if (!m_target && m_attack && m_attack->m_impact) {
      Quaternion q;
      RotationFromDirection(q, Vector3(0.0f, -1.0f, 0.0f), -m_facing);
      ImpactDef::Spawn(m_attack->m_impact, m_position, q, true);
    }
  }
  m_state = state;
  // Step 0 tells Fly, Impact and Detonate that the state has just been entered, so their one-time
  // part runs.
  m_step = 0;
}

void Projectile::Update(int32_t dtMs) {
  const ProjectileData* data = Data();
  if (!data) {
    if (m_state == kEnd && m_drawn) Stop();
    return;
  }
  // A boomerang has nobody to return to once its owner is gone or dead, so it is freed at once, in
  // whatever state it is.
  if (data->m_projectileType == ProjectileData::kBoomerang && (!m_owner || m_owner->m_dead)) {
    Stop();
    return;
  }
  if (m_state == kSpawn) {
    Spawn();
    return;
  }
  // The tests stand in the order the states follow each other, which is what lets one call run
  // through several of them. Reordering them would delay a transition by an update.
  if (m_state == kFlight) Fly(dtMs);
  if (m_state == kImpact) Impact(dtMs);
  if (m_state == kDetonation) Detonate();
  // The end state waits until Draw has run, so a projectile that ends very quickly is still drawn
  // before it is freed.
  if (m_state == kEnd && m_drawn) Stop();
}

void Projectile::Spawn() {
  const ProjectileData& data = *Data();
  m_flightTime = 0;
  m_travelled = 0.0f;
  m_damageClock = 0;
  m_startPoint = m_position;
  // Spreads the shot: alpha turns about x and beta about z, in radians, each scaled by half of
  // m_accuracy. With m_accuracy = 0.2 and a = 0.5, alpha is 0.05. A larger value therefore means a
  // wider spread, and 0 leaves the rotation alone.
  if (data.m_accuracy > 0.0f) {
    const float a = Random::NextSigned(), b = Random::NextSigned();
    const float alpha = a * data.m_accuracy * 0.5f, beta = b * data.m_accuracy * 0.5f;
    const float ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    const float m[16] = {cb, sb, 0.0f, 0.0f, -ca * sb, ca * cb, sa, 0.0f, sa * sb, -sa * cb, ca, 0.0f, 0, 0, 0, 1};
    Quaternion deviation;
    Quaternion::FromMatrix(deviation, m);
    m_rotation = Quaternion::Multiply(deviation, m_rotation);
  }
  // Must follow the spread, since the flight moves along m_facing.
  m_facing = FacingOf(m_rotation);
  if (data.m_spawnEffect) data.m_spawnEffect->SpawnOriented(m_position, m_rotation, -1);
  if (data.m_spawnLight) data.m_spawnLight->SpawnCopyRotated(m_position, m_rotation, kSpawnLightMs);
  if (DinamicModelMgr* models = DinamicModelMgr::Peek()) {
    if (ModelInstance* model = models->GetModel(m_modelSlot)) {
      model->SetPosition(m_position);
      model->SetRotation(m_rotation);
      model->SetVisible(true);
    }
  }
  // A beam has no flight, so it gets no travel effects and goes straight to the impact state,
  // where its ray is cast.
  if (data.m_projectileType != ProjectileData::kBeam) {
    if (data.m_travelEffect) m_travelEmitter = data.m_travelEffect->SpawnOriented(m_position, m_rotation, 0);
    if (data.m_travelLight) m_travelLight = data.m_travelLight->SpawnCopyRotated(m_position, m_rotation, 0);
  }
  if (data.m_spawnSound) SoundDefRing::GetInstance().Play(*data.m_spawnSound, &m_position.x);
  SetState(data.m_projectileType == ProjectileData::kBeam ? kImpact : kFlight);
}

// Only a launch at a target yields an aim; in the other modes, or without a target, the result is
// false and out is left untouched.
bool Projectile::GetAim(Vector3& out) const {
  // A launch towards a point keeps no aim: it flies until its range or a hit ends it.
  if (m_launchMode != kAtTarget || !m_target) return false;
  out = m_target->GetTargetPoint();
  return true;
}

// The order matters: Move uses the flight time from before this step, and m_velocity and
// m_travelled are updated last, so the range test and the wall ray in CheckHits work with the
// values of the previous step.
void Projectile::Fly(int32_t dtMs) {
  const ProjectileData& data = *Data();
  if (m_step == 0) {
    m_arrived = false;
    m_step = 1;
  }
  const Vector3 old = m_position;
  Move(dtMs);
  // Move ends the flight itself when a projectile kept on the ground finds no ground below.
  if (m_state != kFlight) return;
  if (m_trail) {
    // A vector at right angles to the facing, with no y part: facing (1, 0, 0) gives (0, 0, -1).
    // It is zero when the facing lies along y; it is then not normalized and both trail points
    // fall on the position.
    Vector3 side(m_facing.z, 0.0f, -m_facing.x);
    if (side.LengthSquared() > 0.0f) side.Normalize();
    side = side * data.m_trailHalfWidth;
    m_trail->AddPoints(m_position + side, m_position - side);
  }
  m_flightTime += dtMs;
  // A homing projectile at or above kInstantSpeed does not travel: Move puts it on its target and
  // the flight changes to impact in the same step.
  const bool instant = data.m_initialSpeed >= ProjectileData::kInstantSpeed && data.m_homing;
  if (data.m_projectileType == ProjectileData::kBoomerang) {
    // The flight out and the return each take m_boomerangTime, so a time of 1000 ms ends the
    // boomerang once its clock passes 2000. The travelled distance plays no part.
    if (m_flightTime > 2 * data.m_boomerangTime) {
      SetState(data.m_detonateAtEnd ? kDetonation : kEnd);
      return;
    }
  } else if (data.m_projectileType == ProjectileData::kBallistic) {
    // Only the model is turned along the arc. m_rotation keeps the launch direction, because Move
    // computes the whole arc from it through m_facing; Draw leaves a ballistic model's rotation
    // alone for the same reason.
    const Vector3 step = m_position - old;
    if (step.LengthSquared() > 0.0f) {
      if (DinamicModelMgr* models = DinamicModelMgr::Peek()) {
        if (ModelInstance* model = models->GetModel(m_modelSlot)) model->SetRotation(FacingRotation(step));
      }
    }
  } else if (data.m_projectileType == ProjectileData::kAccelerating) {
    Vector3 aim;
    if (instant) {
      SetState(kImpact);
    } else if (data.m_homing && !m_path && GetAim(aim)) {
      Vector3 d = aim - m_position;
      d.Normalize();
      // Steers only while the target is ahead, so a projectile that has passed its target flies on
      // straight. m_turningSpeed is the fraction of the remaining turn made per update and is not
      // scaled by dtMs.
      if (d.Dot(m_facing) >= 0.0f) {
        Quaternion turned;
        Quaternion::Slerp(turned, m_rotation, FacingRotation(d), data.m_turningSpeed);
        m_rotation = turned;
        m_facing = FacingOf(m_rotation);
      }
    }
  }
  if (m_state == kFlight && data.m_projectileType != ProjectileData::kBoomerang &&
      data.m_travelDistance <= m_travelled) {
    SetState(data.m_impactTimer >= 1 ? kImpact : (data.m_detonateAtEnd ? kDetonation : kEnd));
  }
  // Runs even when the range has just been used up, so a hit in this last step can still turn the
  // end into a detonation.
  CheckHits();
  if (m_travelEmitter >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) {
      if (ParticleEmitter* e = emitters->GetEmitter(m_travelEmitter)) e->SetPosition(m_position);
    }
  }
  if (m_travelLight >= 0) {
    LightMgr* lights = LightMgr::Peek();
    if (DynamicLight* light = lights ? lights->GetLight(m_travelLight) : nullptr) {
      light->SetPosition(m_position);
      light->SetRotation(m_rotation);
    }
  }
  // Displacement of this step, not units per second. It is taken after CheckHits, so a position
  // moved onto a wall's hit point is counted.
  m_velocity = m_position - old;
  m_travelled += m_velocity.Length();
}

void Projectile::Move(int32_t dtMs) {
  const ProjectileData& data = *Data();
  const float t = static_cast<float>(m_flightTime) * 0.001f;
  const float dt = static_cast<float>(dtMs) * 0.001f;
  const bool instant = data.m_initialSpeed >= ProjectileData::kInstantSpeed && data.m_homing;
  switch (data.m_projectileType) {
    case ProjectileData::kBoomerang: {
      if (m_flightTime >= data.m_boomerangTime || m_returning) {
        if (!m_returning) {
          m_returning = true;
          m_returnClock = 0;
        }
        Vector3 goal;
        if (m_owner) m_owner->GetCharacterPosition(goal);
        goal.z += 2.0f;
        // Time left for the return, in seconds. The acceleration below solves goal - position =
        // v·c + a·c²/2; at rest, 10 units away with c = 1 s, it is 20. It is solved again at each
        // step because the owner may move.
        const float c = static_cast<float>(data.m_boomerangTime - m_returnClock) * 0.001f;
        if (c > 0.0f) {
          m_boomerangAcceleration = m_boomerangVelocity * (-2.0f / c) + (goal - m_position) * (2.0f / (c * c));
        } else {
          // The return time is used up: the boomerang is at its owner's hand.
          m_position = goal;
          m_boomerangVelocity = Vector3();
          m_boomerangAcceleration = Vector3();
        }
        m_returnClock += dtMs;
      }
      // The position advances with the old velocity before the velocity changes. At the end of the
      // return the velocity is zero, so the boomerang stays at the goal.
      m_position = m_position + m_boomerangVelocity * dt;
      m_boomerangVelocity = m_boomerangVelocity + m_boomerangAcceleration * dt;
      break;
    }
    case ProjectileData::kBallistic: {
      const float v = data.m_initialSpeed, g = data.m_gravity;
      // Computed afresh from the start point at each step, so no error builds up. The fall is
      // 1.5·g·t²: a level shot with v = 20 and g = 10 is 20 units away and 15 lower after one
      // second. The first flight step has t = 0 and stays at the start.
      m_position = m_startPoint + Vector3(m_facing.x * v * t, m_facing.y * v * t, (m_facing.z * v - 1.5f * g * t) * t);
      break;
    }
    case ProjectileData::kAccelerating: {
      if (m_path) {
        float speed = data.m_initialSpeed + data.m_acceleration * t;
        if (speed > data.m_maxSpeed) speed = data.m_maxSpeed;
        MoveOnPath(speed * dt);
      } else if (instant && m_target) {
        m_position = m_target->GetTargetPoint();
      } else {
        // Speed grows with flight time up to the maximum: an initial 10 with acceleration 5 gives
        // 25 at 3 s, held to 20 if that is the limit.
        float speed = data.m_initialSpeed + data.m_acceleration * t;
        if (speed > data.m_maxSpeed) speed = data.m_maxSpeed;
        m_position = m_position + m_facing * (speed * dt);
      }
      break;
    }
    default:
      break;
  }
  if (!data.m_keepOnGround) return;
  // A projectile placed on its target takes the ground from the target instead of casting a ray.
  // With m_getGroundNormal it sits 0.15 above the character's ground point and faces along the
  // ground normal; a zero normal is replaced by straight up.
  if (m_target && instant) {
    if (data.m_getGroundNormal && IsCharacterRecord(m_target)) {
      m_position = m_target->GetMovementController().GetGroundPoint() + Vector3(0.0f, 0.0f, 0.15f);
      Vector3 normal = m_target->GetMovementController().GetGroundTriangle().m_normal;
      if (normal.LengthSquared() == 0.0f) normal = kUp;
      RotationFromDirection(m_rotation, Vector3(0.0f, -1.0f, 0.0f), normal);
    } else {
      m_position = m_target->GetModelInstance().GetPosition();
    }
    return;
  }
  // Drops the projectile onto the ground below it. Without ground, or without a collision world,
  // the flight ends.
  if (RayCast(m_position, Vector3(0.0f, 0.0f, -1.0f), 99999.0f, kGroundSurfaceMask)) {
    m_position.z = m_result.m_hitPoint.z;
  } else {
    SetState(kEnd);
  }
}

// The query object is reused, so its defaults are restored before each cast to keep settings from
// leaking into the next. The owner's body is ignored, or a shot could hit its launcher. m_result
// is valid for the caller only after a true return and until the next cast.
bool Projectile::RayCast(const Vector3& origin, const Vector3& direction, float length, uint32_t surfaceMask) {
  CollisionWorld* world = CollisionWorld::Peek();
  if (!world) return false;
  m_query.RestoreDefaults();
  m_query.m_surfaceMask = surfaceMask;
  m_query.m_centre = origin;
  m_query.m_direction = direction;
  m_query.m_length = length;
  m_query.m_ignore.clear();
  if (m_owner && m_owner->GetMovementController().GetBodyCollider())
    m_query.m_ignore.push_back(m_owner->GetMovementController().GetBodyCollider());
  m_result.Clear();
  return world->RayCast(m_query, m_result);
}

// ApplyHit is not given a hit bit, so the owner carries the launch's bit during the call and gets
// its own back afterwards. Callers test CanBeHit with the same bit beforehand.
void Projectile::HitWithOwnBit(Character* victim) {
  if (!m_owner || !victim) return;
  const int32_t saved = m_owner->GetHitBit();
  m_owner->SetHitBit(m_hitBit);
  HitComputation::ApplyHit(m_owner->GetWeaponSets(), victim, m_attack, m_impact, m_position, m_rotation, nullptr,
                           false);
  m_owner->SetHitBit(saved);
}

void Projectile::PlayImpactSound() {
  const ProjectileData* data = Data();
  if (data && data->m_impactSound) SoundDefRing::GetInstance().Play(*data->m_impactSound, &m_position.x);
}

// Works in stages: the aim point reached, then first contact with a character, a destructible or a
// wall, then the hits on other targets. An earlier stage that changes the state returns before the
// later ones.
void Projectile::CheckHits() {
  const ProjectileData& data = *Data();
  const float radius = data.m_collisionRadius * m_attack->m_radiusScale;
  const bool boomerang = data.m_projectileType == ProjectileData::kBoomerang;
  Vector3 aim;
  if (GetAim(aim) && (m_position - aim).LengthSquared() < radius * radius) {
    m_arrived = true;
    if (boomerang) {
      // A mounted target's mount takes the hit in its place.
      Character* victim = m_target->GetMount() ? m_target->GetMount() : m_target;
      if (victim->CanBeHit(m_hitBit)) HitWithOwnBit(victim);
      PlayImpactSound();
      return;
    }
    // An impact timer comes first. A penetrating projectile explodes without a state change and
    // keeps flying; the others detonate.
    if (data.m_impactTimer > 0) {
      SetState(kImpact);
    } else if (data.m_penetrateTargets) {
      Explode();
    } else {
      SetState(kDetonation);
    }
    return;
  }

  std::vector<Character*> found;
  HitComputation::QuerySphere(m_owner, m_position, radius, found);
  bool hit = false, wallLike = false;
  // Looks for the first contact only and deals no damage; the list is kept for the loop at the
  // end.
  for (Character* c : found) {
    if (!IsCharacterRecord(c)) continue;
    if (m_attack->m_hitOnlyTarget && c != m_target) continue;
    if (c == m_target) m_arrived = true;
    hit = true;
    break;
  }
  if (!hit && !m_attack->m_hitOnlyTarget) {
    std::vector<Destructible*> props;
    HitComputation::QueryDestructibles(m_position, radius, props);
    for (Destructible* d : props) {
      if (!d->AreHitsEnabled()) continue;
      d->ApplyHit(m_owner, m_attack->m_damage, m_hitBit);
      hit = true;
      wallLike = true;
      break;
    }
  }
  const float moved = m_velocity.Length();
  // The ray is skipped until the projectile has flown m_wallTestDistance, after any other hit, and
  // for one kept on the ground.
  if (!hit && moved > 0.0f && m_travelled >= m_wallTestDistance && !data.m_keepOnGround) {
    const Vector3 u = m_velocity * (1.0f / moved);
    // Starts two units behind the projectile to catch a wall it has already entered. With a last
    // step of 1 the ray is 4 long and reaches two units ahead.
    if (RayCast(m_position - u * 2.0f, u, 4.0f * moved, SurfaceFlags::kDefaultQueryMask)) {
      const LevelObject* owner = m_result.m_nearest ? static_cast<const LevelObject*>(m_result.m_nearest->m_owner)
                                                    : nullptr;
      // Characters are left to the sphere query; anything else, including a collider without an
      // owner, counts as a wall.
      if (!IsCharacterRecord(owner)) {
        if (boomerang) {
          m_position = m_result.m_hitPoint;
          hit = true;
          wallLike = true;
        } else if (m_result.m_hitPoint.z > m_position.z) {
          m_position = m_result.m_hitPoint;
          hit = true;
          wallLike = true;
        }
      }
    }
  }
  if (hit) {
    const bool flying =
        data.m_projectileType == ProjectileData::kAccelerating || data.m_projectileType == ProjectileData::kBallistic;
    if (flying && !data.m_penetrateTargets) {
      SetState(data.m_impactTimer >= 1 ? kImpact : kDetonation);
      return;
    }
    if (boomerang && !m_returning) {
      if (wallLike) {
        // A wall starts the return early. Setting the clock to m_boomerangTime leaves the full
        // return time before Fly's limit of twice that time.
        m_returning = true;
        m_returnClock = 0;
        m_flightTime = data.m_boomerangTime;
        m_boomerangVelocity = -m_boomerangVelocity;
      }
      return;
    }
  }
  if (!data.m_hitOtherTargets) return;
  for (Character* c : found) {
    if (!IsCharacterRecord(c) || !TeamAccepted(c, data) || !c->CanBeHit(m_hitBit)) continue;
    HitWithOwnBit(c);
    PlayImpactSound();
  }
}

void Projectile::Impact(int32_t dtMs) {
  const ProjectileData& data = *Data();
  if (m_step == 0) {
    m_step = 1;
    m_facing = FacingOf(m_rotation);
    // The beam resolves with one ray on entry. On a miss m_position moves to the far end of the
    // range, since Draw stretches the beam from m_startPoint to m_position.
    if (data.m_projectileType == ProjectileData::kBeam && data.m_impactTimer == 0) {
      if (!RayCast(m_position, m_facing, data.m_travelDistance, kFullSurfaceMask)) {
        m_position = m_position + m_facing * data.m_travelDistance;
        SetState(kEnd);
        return;
      }
      m_position = m_result.m_hitPoint;
      LevelObject* object = m_result.m_nearest ? static_cast<LevelObject*>(m_result.m_nearest->m_owner) : nullptr;
      if (IsCharacterRecord(object)) {
        Character* c = static_cast<Character*>(object);
        if (c != m_owner && !c->m_dead && c->CanBeHit(m_hitBit)) HitWithOwnBit(c);
      }
    }
  }
  if (data.m_detonateAtHit || data.m_damageAtHit) {
    CheckHits();
    // CheckHits may have started the detonation; going on would let the timer below overwrite that
    // state.
    if (m_state != kImpact) return;
  }
  if (m_arrived) {
    if (data.m_detonateAtHit) {
      SetState(kDetonation);
      return;
    }
    if (data.m_damageAtHit) {
      m_damageClock += dtMs;
      // The clock falls to 0 rather than keeping the rest, so one update deals at most one tick: a
      // timer of 200 with 450 ms on the clock explodes once. The test for a timer above 0 keeps
      // the loop from running forever.
      while (data.m_damageAtHitTimer > 0 && m_damageClock >= data.m_damageAtHitTimer) {
        m_damageClock = 0;
        Explode();
      }
    }
  }
  m_impactTime += dtMs;
  if (m_impactTime >= data.m_impactTimer) SetState(data.m_detonateAtEnd ? kDetonation : kEnd);
}

// Spread over three updates: the first only marks the entry, the second explodes, the third ends.
// SetState resets the step, so the count starts anew with each detonation.
void Projectile::Detonate() {
  if (m_step == 0) {
    m_step = 1;
    return;
  }
  if (m_step == 1) {
    m_step = 2;
    Explode();
    return;
  }
  SetState(kEnd);
}

void Projectile::Explode() {
  const ProjectileData& data = *Data();
  // The sound plays once here, or once per character hit in the splash loop when
  // m_impactSoundOnHit is set.
  if (!data.m_impactSoundOnHit) PlayImpactSound();
  // A blocking hero sends the projectile back: the pool launches the same attack with the hero as
  // owner, towards the nearest NPC or, without one, back the way it came. This one ends without
  // dealing damage.
  if (m_arrived && data.m_blockBounce && m_target && m_target->GetKind() == Character::kKindHero &&
      m_target->IsBlocking(m_owner)) {
    Character* hero = m_target;
    Vector3 from;
    hero->GetCharacterPosition(from);
    Vector3 direction = -m_facing;
    if (Character* aimed = NearestTargetOf(hero)) direction = aimed->GetTargetPoint() - from;
    if (ProjectilePool* pool = ProjectilePool::Get())
      pool->LaunchWithRotation(hero, m_attack, m_position, FacingRotation(direction), -1);
    SetState(kEnd);
    return;
  }
  // Without splash only the target can be hurt, and only if it was reached and the owner is still
  // enabled.
  if (!m_attack->m_splash) {
    if (m_arrived && m_launchMode == kAtTarget && m_target && m_owner && m_owner->IsEnabled()) {
      Character* victim = m_target->GetMount() ? m_target->GetMount() : m_target;
      if (victim->CanBeHit(m_hitBit)) HitWithOwnBit(victim);
    }
    return;
  }
  std::vector<Destructible*> props;
  HitComputation::QueryDestructibles(m_position, m_attack->m_splashRadius, props);
  for (Destructible* d : props) {
    if (d->AreHitsEnabled()) d->ApplyHit(m_owner, m_attack->m_damage, m_hitBit);
  }
  std::vector<Character*> found;
  HitComputation::QuerySphere(m_owner, m_position, m_attack->m_splashRadius, found);
  for (Character* c : found) {
    if (!IsCharacterRecord(c) || !TeamAccepted(c, data) || !c->CanBeHit(m_hitBit)) continue;
    Vector3 u = c->GetTargetPoint() - m_position;
    u.Normalize();
    // The angle is compared with the dot product as it stands.
    if (m_attack->m_splashAngle != 360.0f && m_attack->m_splashAngle > u.Dot(m_facing)) continue;
    HitWithOwnBit(c);
    if (data.m_impactSoundOnHit) PlayImpactSound();
  }
}

// Frees the state and the trail only; the model slot and travel effects stay until Release.
void Projectile::Stop() {
  m_state = kFree;
  m_drawn = false;
  const ProjectileData* data = Data();
  if (data && data->m_projectileType == ProjectileData::kBoomerang && m_owner && !m_owner->m_dead) {
    // Gives back the weapon set that Start remembered, then puts the owner in its catch state. A
    // dead owner is left alone.
    m_owner->GetWeaponSets().SwitchSet(m_weaponSet, true);
    m_owner->SetStateByLabel(kBoomerangCatchLabel, Character::kStateLabelTable);
  }
  ReturnTrail();
}

void Projectile::Release() {
  if (DinamicModelMgr* models = DinamicModelMgr::Peek()) {
    // The scale set by SetScale or by a beam's drawing would otherwise stay on a model that goes
    // back to the shared slots.
    ScaleModel(models->GetModel(m_modelSlot), Vector3(1.0f, 1.0f, 1.0f));
    models->Stop(m_modelSlot);
  }
  m_modelSlot = -1;
  FinishTravelEffects();
}

void Projectile::SetScale(float scale) {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  if (models) ScaleModel(models->GetModel(m_modelSlot), Vector3(scale, scale, scale));
}

void Projectile::Draw() {
  m_facing = FacingOf(m_rotation);
  const ProjectileData* data = Data();
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ModelInstance* model = models ? models->GetModel(m_modelSlot) : nullptr;
  if (m_state != kSpawn && data && model) {
    if (data->m_projectileType == ProjectileData::kBeam) {
      Vector3 along = m_position - m_startPoint;
      const float length = along.Length();
      // Makes the beam flicker: each draw stretches the model by a random factor and puts it at a
      // random place along the beam. A model 2 long with factor 1.5 covers 3 units, so on a beam
      // of 10 it lands between 3 and 10 from the start. If the piece is longer than the beam, the
      // model is left as it was.
      const float factor = Random::RangeFloat(1.0f, 3.0f);
      const float unit = ModelLengthY(model) * factor;
      if (length > unit) {
        along = along * (1.0f / length);
        model->SetRotation(m_rotation);
        model->SetPosition(m_startPoint + along * Random::RangeFloat(unit, length));
        ScaleModel(model, Vector3(1.0f, factor, 1.0f));
        model->SetVisible(true);
      }
    } else {
      model->SetPosition(m_position);
      if (data->m_projectileType != ProjectileData::kBallistic) model->SetRotation(m_rotation);
    }
  }
  // Set even without a model or data, because Update waits for it before freeing an ended
  // projectile.
  m_drawn = true;
}

void Projectile::SetPosition(const float (&p)[3]) { m_position = Vector3(p[0], p[1], p[2]); }

void Projectile::SetRotation(const float (&q)[4]) { m_rotation = Quaternion(q[0], q[1], q[2], q[3]); }
