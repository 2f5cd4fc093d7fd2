// Characters pushed apart by their weights, the death-surface test, and the questions combat
// and AI ask about the space round a character (objects in a sphere or along a segment, a ray,
// the surface ahead, the same floor). Answers stay valid until the controller's next query.
#include <algorithm>
#include <cmath>

#include "core/Random.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelObject.h"
#include "game/level/PlacementBlock.h"

namespace {

constexpr float kSeparationReach = 0.5f;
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

namespace {

// Separation bins: where each active character stood when the list was collected, counted into
// a grid of square cells over the ground plan, each cell's characters in list order. A pair
// pushes only within the largest body reach; a cell is at least that reach plus the most a
// character moves in a step wide, so the characters a character can touch during the step stood
// in its own cell or the eight round it. Short lists are walked whole.
constexpr size_t kBinnedFrom = 32;
constexpr float kStepTravel = 2.0f;
// Rounding in the cell arithmetic never puts two points less than a cell apart two cells apart.
constexpr float kCellMargin = 1.001f;
// Far-flung crowds get larger cells rather than a grid much larger than the crowd.
constexpr size_t kCellsPerCharacter = 4;
constexpr size_t kMinCells = 256;

struct BinEntry {
  float x = 0.0f, y = 0.0f;  // where it stood
  uint32_t index = 0;        // in the active list
};

// What a pair's push needs, from the pair's pure test.
struct PairContact {
  float ux = 0.0f, uy = 0.0f;  // the direction from B to A
  float k = 0.0f;              // how deep: 1 - d / (rA + rB)
};

struct SeparationBins {
  const std::vector<Character*>* list = nullptr;
  size_t size = 0;
  bool binned = true;  // off: every character walks every later one (the reference walk)
  float reach = 0.0f;
  float travel = 0.0f;  // reach plus a step's travel: how far from where it stood a partner can be
  float cell = 1.0f;
  float originX = 0.0f, originY = 0.0f;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> cellStart;  // width x height + 1 offsets into entries
  std::vector<BinEntry> stood;      // by active index
  std::vector<BinEntry> entries;    // by cell, then by active index
  std::vector<uint32_t> cellOf;     // by active index
  std::vector<uint32_t> next;       // the counting sort's next slot of each cell
  std::vector<uint32_t> near;
  std::vector<PairContact> contacts;
  std::vector<uint8_t> touching;
};

SeparationBins& Bins() {
  static SeparationBins bins;
  return bins;
}

// The cell column (or row) of a coordinate, unclamped (far outside the grid stays outside).
int32_t CellOf(float v, float origin, float cell) {
  const double c = std::floor((static_cast<double>(v) - origin) / cell);
  return static_cast<int32_t>(std::clamp(c, -2.0, 2.0e9));
}

}  // namespace

void MovementController::SetSeparationBinned(bool binned) { Bins().binned = binned; }

void MovementController::NoteBodyRadius() {
  m_bodyRadius = m_body ? m_body->m_radius : 0.0f;
  // The cells hold partners within the largest reach at binning: a larger one needs the walk.
  SeparationBins& bins = Bins();
  if (bins.list && !(m_bodyRadius + kSeparationReach <= bins.reach)) bins.list = nullptr;
}

void MovementController::BinActiveCharacters() {
  SeparationBins& bins = Bins();
  const std::vector<Character*>& active = GetActiveList();
  bins.list = nullptr;
  if (!bins.binned || active.size() < kBinnedFrom) return;
  float reach = 0.0f;
  for (Character* c : active) {
    const MovementController& mc = c->GetMovementController();
    if (mc.GetBodyCollider()) reach = std::max(reach, mc.GetBodyRadius() + kSeparationReach);
  }
  if (!std::isfinite(reach)) return;
  const size_t n = active.size();
  bins.stood.resize(n);
  bins.entries.resize(n);
  bins.cellOf.resize(n);
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    Vector3 p;
    active[i]->GetCharacterPosition(p);
    // A character standing nowhere sensible cannot be binned: walk the whole list this step.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    bins.stood[i] = BinEntry{p.x, p.y, static_cast<uint32_t>(i)};
    if (i == 0 || p.x < minX) minX = p.x;
    if (i == 0 || p.x > maxX) maxX = p.x;
    if (i == 0 || p.y < minY) minY = p.y;
    if (i == 0 || p.y > maxY) maxY = p.y;
  }
  bins.reach = reach;
  bins.travel = reach + kStepTravel;
  bins.originX = minX;
  bins.originY = minY;
  const double spanX = static_cast<double>(maxX) - minX, spanY = static_cast<double>(maxY) - minY;
  const double limit = static_cast<double>(std::max(kMinCells, n * kCellsPerCharacter));
  double cell = static_cast<double>(bins.travel) * kCellMargin;
  while ((std::floor(spanX / cell) + 1.0) * (std::floor(spanY / cell) + 1.0) > limit) cell *= 2.0;
  bins.cell = static_cast<float>(cell);
  bins.width = CellOf(maxX, minX, bins.cell) + 1;
  bins.height = CellOf(maxY, minY, bins.cell) + 1;
  const size_t cells = static_cast<size_t>(bins.width) * static_cast<size_t>(bins.height);
  // A counting sort by cell; within a cell the characters stay in list order.
  bins.cellStart.assign(cells + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const BinEntry& e = bins.stood[i];
    const int32_t x = std::min(CellOf(e.x, minX, bins.cell), bins.width - 1);
    const int32_t y = std::min(CellOf(e.y, minY, bins.cell), bins.height - 1);
    bins.cellOf[i] = static_cast<uint32_t>(y) * static_cast<uint32_t>(bins.width) + static_cast<uint32_t>(x);
    ++bins.cellStart[bins.cellOf[i] + 1];
  }
  for (size_t c = 1; c <= cells; ++c) bins.cellStart[c] += bins.cellStart[c - 1];
  bins.near.resize(n);
  bins.next.assign(bins.cellStart.begin(), bins.cellStart.end() - 1);
  for (size_t i = 0; i < n; ++i) bins.entries[bins.next[bins.cellOf[i]]++] = bins.stood[i];
  bins.list = &active;
  bins.size = n;
}

namespace {

// The pair's test: reads only, so candidates can be tested ahead of the pushes. ra is A's
// reach.
bool Touches(float ra, const Vector3& pa, const Character* b, PairContact& out) {
  if (!b || !b->IsEnabled()) return false;
  const MovementController& mcb = b->GetMovementController();
  if (!mcb.IsSeparationEnabled() || !mcb.GetBodyCollider()) return false;
  const float rb = mcb.GetBodyRadius() + kSeparationReach;
  Vector3 pb;
  b->GetCharacterPosition(pb);
  const Vector3 ab = pa - pb;
  const float d2 = ab.LengthSquared();
  // Clearly beyond both reaches: the square root below would say so too.
  const float r = std::max(ra, rb);
  if (d2 > r * r * 1.0001f) return false;
  const float d = std::sqrt(d2);
  if (d > ra && d > rb) return false;
  const Vector3 n = FastNormalize(ab);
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
  if (wa < wb) {
    ma.m_push.z = 0.0f;
    ma.m_push.x += c.ux * a->m_pushStrength * c.k;
    ma.m_push.y += c.uy * a->m_pushStrength * c.k;
    mb.m_push.x += ma.m_push.x * kPushBack;
    mb.m_push.y += ma.m_push.y * kPushBack;
  } else {
    float nx = mb.m_push.x - c.ux * b->m_pushStrength * c.k;
    float ny = mb.m_push.y - c.uy * b->m_pushStrength * c.k;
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

}  // namespace

void MovementController::SeparateCharacters() {
  if (!m_separationEnabled || !m_owner || !m_body) return;
  const std::vector<Character*>& active = GetActiveList();
  const int32_t index = m_owner->m_activeIndex;
  if (index < 0 || static_cast<size_t>(index) >= active.size() || active[static_cast<size_t>(index)] != m_owner)
    return;
  Character* a = m_owner;
  Vector3 pa;
  a->GetCharacterPosition(pa);
  const SeparationBins& bins = Bins();
  const float ra = m_bodyRadius + kSeparationReach;
  const bool binned = bins.list == &active && bins.size == active.size() && ra <= bins.reach && std::isfinite(pa.x) &&
                      std::isfinite(pa.y);
  // Every later character from the first, as the binned walk must match.
  auto walk = [&](size_t first) {
    for (size_t i = first; i < active.size(); ++i) {
      PairContact c;
      // A bump's reaction may have resized this body.
      if (Touches(m_bodyRadius + kSeparationReach, pa, active[i], c) && Push(a, active[i], c)) a->OnBumpedTarget();
    }
  };
  if (!binned) {
    walk(static_cast<size_t>(index) + 1);
    return;
  }
  // The later characters that stood near enough in the owner's cell and the eight round it,
  // then pushed in list order, as the whole walk meets them.
  SeparationBins& scratch = Bins();
  // near has room for every character (the binning sized it), so the walk below writes each
  // one and keeps it by count, without a branch on the distance.
  uint32_t* near = scratch.near.data();
  size_t count = 0;
  const int32_t cx = CellOf(pa.x, bins.originX, bins.cell), cy = CellOf(pa.y, bins.originY, bins.cell);
  const float within = bins.travel * bins.travel * 1.0001f;
  const uint32_t self = static_cast<uint32_t>(index);
  for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, bins.height - 1); ++y) {
    for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, bins.width - 1); ++x) {
      const size_t c = static_cast<size_t>(y) * static_cast<size_t>(bins.width) + static_cast<size_t>(x);
      const BinEntry* first = bins.entries.data() + bins.cellStart[c];
      // The cell's later characters are the end of its run.
      for (const BinEntry* e = bins.entries.data() + bins.cellStart[c + 1]; e != first;) {
        --e;
        if (e->index <= self) break;
        const float dx = e->x - pa.x, dy = e->y - pa.y;
        near[count] = e->index;
        count += dx * dx + dy * dy <= within ? 1 : 0;
      }
    }
  }
  // A handful each: an insertion sort.
  for (size_t i = 1; i < count; ++i) {
    const uint32_t v = near[i];
    size_t j = i;
    for (; j > 0 && near[j - 1] > v; --j) near[j] = near[j - 1];
    near[j] = v;
  }
  // The candidates are tested together, their memory fetched side by side, and the few that
  // touch pushed in order. Only a bumped target's reaction runs other code in between: the
  // candidates after it are tested again.
  std::vector<PairContact>& contacts = scratch.contacts;
  std::vector<uint8_t>& touching = scratch.touching;
  contacts.resize(count);
  touching.resize(count);
  size_t from = 0;
  while (from < count) {
    const float reach = m_bodyRadius + kSeparationReach;
    for (size_t i = from; i < count; ++i) touching[i] = Touches(reach, pa, active[near[i]], contacts[i]) ? 1 : 0;
    size_t i = from;
    for (; i < count; ++i) {
      if (!touching[i] || !Push(a, active[near[i]], contacts[i])) continue;
      a->OnBumpedTarget();
      break;
    }
    // The reaction grew a body beyond the cells' reach: the rest of the list is walked.
    if (i < count && (bins.list != &active || m_bodyRadius + kSeparationReach > bins.reach)) {
      walk(static_cast<size_t>(near[i]) + 1);
      return;
    }
    from = i + 1;
  }
}

void MovementController::CheckHazardSurfaces(int32_t dtMs) {
  if (!m_owner || !m_query || !m_world || !m_body) return;
  m_hazardCheckTimer -= dtMs;
  if (m_hazardCheckTimer > 0) return;
  m_hazardCheckTimer = kHazardPeriod + static_cast<int32_t>(static_cast<uint32_t>(Random::NextInt()) % 100u);
  Prepare(m_overlapCache);
  m_query->m_flags = CollisionQuery::kStopAtFirst;
  m_query->m_surfaceMask = SurfaceFlags::kDeath;
  m_query->m_queryCollider = m_body.get();
  if (!m_world->OverlapCollider(*m_query, *m_result) || m_result->m_candidates.empty() ||
      !m_result->m_candidates.front().collider) {
    m_hazardContactTime = 0;
    return;
  }
  const Collider* touched = m_result->m_candidates.front().collider;
  ObjectTable<SlideDef>* table = ObjectTable<SlideDef>::Get();
  const SlideDef* entry = table ? table->Find(touched->GetGameMaterial(SurfaceFlags::kDeath)) : nullptr;
  float damage = kLethalDamage;
  int32_t interval = kHazardInterval;
  if (entry && !entry->m_damage) {
    damage = 0.0f;
  } else if (entry) {
    damage = entry->m_damageValue;
    interval = entry->m_damageTimer;
  }
  if (m_hazardContactTime == 0 || m_hazardContactTime > interval) {
    if (entry && !m_owner->CanBeHit(-1) && !entry->m_invulnerableHit) {
      m_hazardContactTime += dtMs;
      return;
    }
    m_owner->TakeHit(nullptr, damage, true);
    m_hazardContactTime = dtMs;
    return;
  }
  m_hazardContactTime += dtMs;
}

void MovementController::OverlapBodies(const Vector3& centre, float radius) {
  Prepare(m_overlapCache);
  m_query->m_centre = centre;
  m_query->m_radius = radius;
  m_query->m_typeMask = kBodyBoxType;
  m_query->m_surfaceMask = SurfaceFlags::kElastic;
  m_world->OverlapSphere(*m_query, *m_result);
}

bool MovementController::GetObjectsInSphere(const Vector3& centre, float radius, std::vector<LevelObject*>& list) {
  list.clear();
  if (!m_query || !m_world) return false;
  OverlapBodies(centre, radius);
  for (const CollisionCandidate& c : m_result->m_candidates) {
    LevelObject* object = c.collider ? static_cast<LevelObject*>(c.collider->m_owner) : nullptr;
    if (!object) continue;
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

bool MovementController::GetObjectsAlongSegment(const Vector3& start, const Vector3& end, float radius,
                                                std::vector<LevelObject*>& list) {
  list.clear();
  if (!m_query || !m_world || !m_owner) return false;
  const float length = (end - start).Length();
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
        centre.z += half * 0.5f;
        squaredRadius = half * half;
      } else {
        centre = c.collider->m_worldSphereCentre;
        squaredRadius = 4.0f * c.collider->m_radiusSquared;
      }
    } else {
      continue;
    }
    float w = dir.Dot(centre - start);
    w = w < 0.0f ? 0.0f : (w > length ? length : w);
    if ((start + dir * w - centre).LengthSquared() <= squaredRadius) list.push_back(object);
  }
  return !list.empty();
}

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
  MotionState facing;
  const Quaternion rotation = OwnerRotation();
  facing.SetFacing(&rotation);
  const Vector3 f = Normalised(facing.m_axis[0]);
  Vector3 position;
  m_owner->GetCharacterPosition(position);
  Vector3 hit;
  if (!RayTest(position, f, kSurfaceRayLength, hit)) return 0.0f;
  const Vector3 n = Normalised(m_result->m_hitDetail.m_normal);
  return std::acos(std::clamp(n.Dot(f), -1.0f, 1.0f)) - kHalfPi;
}

bool MovementController::StandsOnSameFloor(const Character& other) const {
  const MovementController& b = other.GetMovementController();
  if (!m_footing || !b.m_footing) return false;
  const float dz = std::fabs(m_groundPoint.z - b.m_groundPoint.z);
  const float probeHeight = m_owner ? m_owner->m_probeHeight : 1.0f;
  if (dz >= probeHeight) return false;
  const Vector3 na = Normalised(m_groundTriangle.m_normal);
  const Vector3 nb = Normalised(b.m_groundTriangle.m_normal);
  if (na.z < kFlatCosine && nb.z < kFlatCosine && na.Dot(nb) >= kFlatCosine) return true;
  return dz < kSameFloorHeight;
}
