// Characters pushed apart by their weights, the death-surface test, and the questions combat
// and AI ask about the space round a character (objects in a sphere or along a segment, a ray,
// the surface ahead, the same floor). Answers stay valid until the controller's next query.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "game/collision/movement/SeparationIndex.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelObject.h"
#include "game/level/PlacementBlock.h"

namespace {

constexpr float kSeparationReach = SeparationIndex::kReach;
// Two characters of equal weight from 80 up to, but not including, 100 get the boosted push.
constexpr float kHeavyMin = 80.0f;
constexpr float kHeavyLimit = 100.0f;
constexpr float kHeavyBoost = 10.0f;
constexpr float kPushBack = -0.25f;
constexpr int32_t kHazardPeriod = 100;
constexpr int32_t kHazardInterval = 1000;
constexpr float kLethalDamage = 999999.0f;
constexpr uint32_t kBodyBoxType = 2;
constexpr int32_t kHeroClass = 86;
constexpr int32_t kNpcClass = 88;
constexpr int32_t kPropClass = 61;
constexpr float kSurfaceRayLength = 100.0f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kFlatCosine = 0.9961947f;  // cos 5 degrees
constexpr float kSameFloorHeight = 0.25f;

bool IsCharacterClass(int32_t classId) { return classId == kHeroClass || classId == kNpcClass; }

Vector3 Normalised(Vector3 v) {
  if (v.LengthSquared() > 0.0f) v.Normalize();
  return v;
}

}  // namespace

// m_bodyRadius is a copy, so this has to run again after the body is replaced or resized. The
// index is told the full reach, which it needs so as not to leave out a pair that touches.
void MovementController::NoteBodyRadius() {
  m_bodyRadius = m_body ? m_body->m_radius : 0.0f;
  SeparationIndex::NoteReach(m_bodyRadius + kSeparationReach);
}

namespace {

// What a pair's push needs, from the pair's test.
struct PairContact {
  float ux = 0.0f, uy = 0.0f;  // the direction from B to A
  float k = 0.0f;              // how deep: 1 - d / (rA + rB)
};

// Character::GetCharacterPosition without the virtual call where the class keeps its own (the
// walk reads one for every later character): the mount's position, else the model's root's.
void PositionOf(const Character* c, Vector3& out) {
  if (!c->HasModelPosition()) {
    c->GetCharacterPosition(out);
    return;
  }
  if (const Character* mount = c->GetMount()) {
    // Recursion follows a mount that is itself mounted.
    PositionOf(mount, out);
    return;
  }
  out = c->GetModelInstance().GetRootPosition();
}

// The pair's test: reads only, so candidates can be tested ahead of the pushes. ra is A's
// reach.
bool Touches(float ra, const Vector3& pa, const Character* b, PairContact& out) {
  if (!b || !b->IsEnabled()) return false;
  const MovementController& mcb = b->GetMovementController();
  if (!mcb.IsSeparationEnabled() || !mcb.GetBodyCollider()) return false;
  const float rb = mcb.GetBodyRadius() + kSeparationReach;
  Vector3 pb;
  PositionOf(b, pb);
  const Vector3 ab = pa - pb;
  const float d2 = ab.LengthSquared();
  // Clearly beyond both reaches: the square root below would say so too.
  const float r = std::max(ra, rb);
  // The small margin keeps rounding from rejecting a pair that the exact test below would accept.
  if (d2 > r * r * 1.0001f) return false;
  const float d = std::sqrt(d2);
  // A pair touches when the distance is within the larger reach, not the sum of both. With reaches
  // 1 and 0.6, a distance of 0.9 touches and gives k = 1 - 0.9 / 1.6, about 0.44.
  if (d > ra && d > rb) return false;
  const Vector3 n = FastNormalize(ab);
  // The direction is normalised in three dimensions and z is then dropped, so characters at
  // different heights push each other less sideways.
  out.ux = n.x;
  out.uy = n.y;
  out.k = 1.0f - d / (ra + rb);
  return true;
}

// The pair pushed apart by the characters' weights; true when A bumped its target.
bool Push(Character* a, Character* b, const PairContact& c) {
  const float wa = a->m_weight, wb = b->m_weight;
  MotionState& ma = a->GetMotionState();
  MotionState& mb = b->GetMotionState();
  // The lighter one is pushed away and the other gets a quarter of that character's whole
  // accumulated push the opposite way. With strength 2, k = 0.5, ux = 1 and no earlier push, A
  // gets 1 and B gets -0.25 in x. Equal weights take the other branch, where B is pushed.
  if (wa < wb) {
    ma.m_push.z = 0.0f;
    ma.m_push.x += c.ux * a->m_pushStrength * c.k;
    ma.m_push.y += c.uy * a->m_pushStrength * c.k;
    mb.m_push.x += ma.m_push.x * kPushBack;
    mb.m_push.y += ma.m_push.y * kPushBack;
  } else {
    float nx = mb.m_push.x - c.ux * b->m_pushStrength * c.k;
    float ny = mb.m_push.y - c.uy * b->m_pushStrength * c.k;
    // The boost multiplies B's whole push, including what earlier pairs left there. If nx was -1
    // it becomes -10, and A's share grows to 2.5.
    if (wa == wb && wa >= kHeavyMin && wa < kHeavyLimit) {
      nx *= kHeavyBoost;
      ny *= kHeavyBoost;
    }
    mb.m_push.x = nx;
    mb.m_push.y = ny;
    mb.m_push.z = 0.0f;
    ma.m_push.x += nx * kPushBack;
    ma.m_push.y += ny * kPushBack;
  }
  return b == a->m_currentTarget;
}

#ifndef NDEBUG
// The index may only narrow the walk: every later character that touches must be a candidate.
void CheckSeparationCandidates(float ra, const Vector3& pa, const std::vector<Character*>& active, size_t index,
                               const std::vector<uint32_t>& near) {
  for (size_t i = index + 1; i < active.size(); ++i) {
    PairContact c;
    // The binary search needs the candidates in ascending order, as does the restart after a bump
    // in SeparateCharacters.
    if (Touches(ra, pa, active[i], c) && !std::binary_search(near.begin(), near.end(), static_cast<uint32_t>(i))) {
      Log("separation: character %zu touches character %zu but the index left it out", index, i);
      std::abort();
    }
  }
}
#endif

}  // namespace

// Each character handles only those after it in the active list, so a pair is pushed once per
// round rather than twice.
void MovementController::SeparateCharacters() {
  if (!m_separationEnabled || !m_owner || !m_body) return;
  const std::vector<Character*>& active = GetActiveList();
  const int32_t index = m_owner->m_activeIndex;
  // The stored index has to point back at this owner; if the list has changed since, nothing is
  // pushed.
  if (index < 0 || static_cast<size_t>(index) >= active.size() || active[static_cast<size_t>(index)] != m_owner)
    return;
  Character* a = m_owner;
  Vector3 pa;
  a->GetCharacterPosition(pa);
  // Every later character, wherever it stands now: scripts, spawners, mounts and hosts may have
  // moved any of them any distance since the list was collected. The index follows them.
  static std::vector<uint32_t> near;
  // Without an answer from the index, the last loop walks every later character.
  size_t rest = static_cast<size_t>(index) + 1;
  if (SeparationIndex::Candidates(active, static_cast<size_t>(index), pa, m_bodyRadius + kSeparationReach, near)) {
#ifndef NDEBUG
    CheckSeparationCandidates(m_bodyRadius + kSeparationReach, pa, active, static_cast<size_t>(index), near);
#endif
    rest = active.size();
    for (uint32_t i : near) {
      PairContact c;
      if (Touches(m_bodyRadius + kSeparationReach, pa, active[i], c) && Push(a, active[i], c)) {
        a->OnBumpedTarget();
        // The reaction may have moved or resized anyone: the rest are walked in full.
        rest = i + 1u;
        break;
      }
    }
  }
  for (size_t i = rest; i < active.size(); ++i) {
    PairContact c;
    // A bump's reaction may have resized this body.
    if (Touches(m_bodyRadius + kSeparationReach, pa, active[i], c) && Push(a, active[i], c)) a->OnBumpedTarget();
  }
}

void MovementController::CheckHazardSurfaces(int32_t dtMs) {
  if (!m_owner || !m_query || !m_world || !m_body) return;
  m_hazardCheckTimer -= dtMs;
  if (m_hazardCheckTimer > 0) return;
  // Gives 100 to 199 ms, which spreads the characters' checks over different frames. The unsigned
  // cast keeps a negative random number from giving a negative remainder.
  m_hazardCheckTimer = kHazardPeriod + static_cast<int32_t>(static_cast<uint32_t>(Random::NextInt()) % 100u);
  Prepare(m_overlapCache);
  m_query->m_flags = CollisionQuery::kStopAtFirst;
  m_query->m_surfaceMask = SurfaceFlags::kDeath;
  m_query->m_queryCollider = m_body.get();
  if (!m_world->OverlapCollider(*m_query, *m_result) || m_result->m_candidates.empty() ||
      !m_result->m_candidates.front().collider) {
    // Leaving the surface resets the contact, so the next touch counts as a first one.
    m_hazardContactTime = 0;
    return;
  }
  const Collider* touched = m_result->m_candidates.front().collider;
  ObjectTable<SlideDef>* table = ObjectTable<SlideDef>::Get();
  const SlideDef* entry = table ? table->Find(touched->GetGameMaterial(SurfaceFlags::kDeath)) : nullptr;
  // Lethal unless the material has an entry: one without m_damage gives a hit of 0 at the default
  // interval, and one with it brings its own damage and interval.
  float damage = kLethalDamage;
  int32_t interval = kHazardInterval;
  if (entry && !entry->m_damage) {
    damage = 0.0f;
  } else if (entry) {
    damage = entry->m_damageValue;
    interval = entry->m_damageTimer;
  }
  if (m_hazardContactTime == 0 || m_hazardContactTime > interval) {
    // Invulnerability is respected only for materials with an entry that does not override it. A
    // death surface without an entry hits regardless.
    if (entry && !m_owner->CanBeHit(-1) && !entry->m_invulnerableHit) {
      m_hazardContactTime += dtMs;
      return;
    }
    m_owner->TakeHit(nullptr, damage, true);
    // Restarts the count above zero, since zero stands for a first contact and would hit again at
    // the next check.
    m_hazardContactTime = dtMs;
    return;
  }
  m_hazardContactTime += dtMs;
}

// Leaves its answer in m_result. It does not test m_query or m_world, so callers have to do that
// first.
void MovementController::OverlapBodies(const Vector3& centre, float radius) {
  Prepare(m_overlapCache);
  m_query->m_centre = centre;
  m_query->m_radius = radius;
  m_query->m_typeMask = kBodyBoxType;
  m_query->m_surfaceMask = SurfaceFlags::kElastic;
  m_world->OverlapSphere(*m_query, *m_result);
}

// The list is emptied before any test, so a false return always means an empty list. Nothing
// removes duplicates: an object with two matching colliders appears twice.
bool MovementController::GetObjectsInSphere(const Vector3& centre, float radius, std::vector<LevelObject*>& list) {
  list.clear();
  if (!m_query || !m_world) return false;
  OverlapBodies(centre, radius);
  for (const CollisionCandidate& c : m_result->m_candidates) {
    LevelObject* object = c.collider ? static_cast<LevelObject*>(c.collider->m_owner) : nullptr;
    if (!object) continue;
    // The class id is checked before the cast, because only these two classes are treated as a
    // Character. Dead characters and the owner are left out.
    if (IsCharacterClass(object->GetClassId())) {
      const Character* character = static_cast<const Character*>(object);
      if (character == m_owner || character->m_dead) continue;
    }
    list.push_back(object);
  }
  return !list.empty();
}

bool MovementController::GetObjectsInRadius(float radius, std::vector<LevelObject*>& list) {
  return GetObjectsInSphere(GetProbePoint(), radius, list);
}

// The radius limits the search round the character; it is not the width of the segment. Whether an
// object counts is decided by the segment passing through that object's own sphere.
bool MovementController::GetObjectsAlongSegment(const Vector3& start, const Vector3& end, float radius,
                                                std::vector<LevelObject*>& list) {
  list.clear();
  if (!m_query || !m_world || !m_owner) return false;
  const float length = (end - start).Length();
  // A segment of zero length gets a zero direction, so w stays 0 and only the start point is
  // tested.
  const Vector3 dir = length > 0.0f ? (end - start) * (1.0f / length) : Vector3();
  Vector3 around;
  m_owner->GetCharacterPosition(around);
  OverlapBodies(around, radius);
  for (const CollisionCandidate& c : m_result->m_candidates) {
    LevelObject* object = c.collider ? static_cast<LevelObject*>(c.collider->m_owner) : nullptr;
    if (!object) continue;
    Vector3 centre;
    float squaredRadius = 0.0f;
    if (object->GetClassId() == kPropClass && c.collider->m_active) {
      centre = c.collider->m_worldSphereCentre;
      squaredRadius = c.collider->m_radiusSquared;
    } else if (IsCharacterClass(object->GetClassId()) && object != m_owner &&
               m_owner->IsFriendOf(static_cast<const Character*>(object))) {
      const Character* character = static_cast<const Character*>(object);
      const float half = character->GetMovementController().GetBodyHalfDiagonal();
      if (half != 0.0f) {
        character->GetCharacterPosition(centre);
        // The sphere's centre is raised by half its radius: a half diagonal of 1 puts it 0.5 above
        // the character's position.
        centre.z += half * 0.5f;
        squaredRadius = half * half;
      } else {
        centre = c.collider->m_worldSphereCentre;
        // Without a body size the collider's sphere is used at twice its radius, hence 4 times the
        // square.
        squaredRadius = 4.0f * c.collider->m_radiusSquared;
      }
    } else {
      continue;
    }
    // Finds the segment's nearest point to the centre. On a length of 10, a projection of 12 is
    // held at 10, so an object beyond the end counts only if its sphere reaches the end point.
    float w = dir.Dot(centre - start);
    w = w < 0.0f ? 0.0f : (w > length ? length : w);
    if ((start + dir * w - centre).LengthSquared() <= squaredRadius) list.push_back(object);
  }
  return !list.empty();
}

// hit is written only on success. The other details of the hit stay in m_result, where
// GetSurfaceAngle picks up the normal.
bool MovementController::RayTest(const Vector3& origin, const Vector3& direction, float length, Vector3& hit) {
  if (!m_query || !m_world) return false;
  Prepare(m_groundCache);
  m_query->m_centre = origin;
  m_query->m_direction = direction;
  m_query->m_length = length;
  if (!m_world->RayCast(*m_query, *m_result)) return false;
  hit = m_result->m_hitPoint;
  return true;
}

float MovementController::GetSurfaceAngle() {
  if (!m_owner) return 0.0f;
  // A temporary used only to turn the rotation into axes; the character's own motion is not
  // touched.
  MotionState facing;
  const Quaternion rotation = OwnerRotation();
  facing.SetFacing(&rotation);
  const Vector3 f = Normalised(facing.m_axis[0]);
  Vector3 position;
  m_owner->GetCharacterPosition(position);
  Vector3 hit;
  if (!RayTest(position, f, kSurfaceRayLength, hit)) return 0.0f;
  const Vector3 n = Normalised(m_result->m_hitDetail.m_normal);
  // Gives the surface's slope in radians. A vertical wall straight ahead has a dot product of -1,
  // so pi minus half pi gives 90 degrees; a 30 degree ramp has -0.5 and gives 30. The clamp keeps
  // rounding from pushing acos out of its range.
  return std::acos(std::clamp(n.Dot(f), -1.0f, 1.0f)) - kHalfPi;
}

bool MovementController::StandsOnSameFloor(const Character& other) const {
  const MovementController& b = other.GetMovementController();
  // Both need a footing, since the ground points and triangles compared below describe where each
  // one stands.
  if (!m_footing || !b.m_footing) return false;
  const float dz = std::fabs(m_groundPoint.z - b.m_groundPoint.z);
  const float probeHeight = m_owner ? m_owner->m_probeHeight : 1.0f;
  if (dz >= probeHeight) return false;
  const Vector3 na = Normalised(m_groundTriangle.m_normal);
  const Vector3 nb = Normalised(b.m_groundTriangle.m_normal);
  // On a slope two characters can differ in height and still share the floor, so similar normals
  // are enough when both tilt more than 5 degrees. With a probe height of 1, a difference of 0.6
  // passes on one 20 degree ramp but fails on flat ground, where the limit is 0.25.
  if (na.z < kFlatCosine && nb.z < kFlatCosine && na.Dot(nb) >= kFlatCosine) return true;
  return dz < kSameFloorHeight;
}
