// The remembered query: what a walk reads, compared bit for bit, and what it writes, replayed.
#include "game/collision/movement/QueryMemo.h"

#include <algorithm>
#include <cstring>

#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"

namespace {

// Answers a repeated ray cast or box overlap from the last stored walk. RayCast and OverlapBox
// first ask CanReplay; if it refuses, Begin records the inputs, the world is walked and End
// decides whether the answer may be kept. Otherwise BeginReplay repeats the walk's side effects,
// and the caller then fills in the stored answer. One memo holds one answer, while the switch and
// the replay counter are shared by all memos.
bool g_enabled = true;
uint64_t g_replays = 0;

// Bits, not values: -0 and 0 (and NaNs) may walk differently.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
bool Same(const Vector3& a, const Vector3& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
// A quaternion and its negative are the same rotation but count as different here; that costs a
// walk, not a wrong answer.
bool Same(const Quaternion& a, const Quaternion& b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.w, b.w);
}

}  // namespace

// Switching off does not clear stored answers. A memo not used in the meantime may replay after
// switching on again, if its inputs and the change count still match.
void QueryMemo::SetEnabled(bool on) { g_enabled = on; }

bool QueryMemo::IsEnabled() { return g_enabled; }

uint64_t QueryMemo::ReplayCount() { return g_replays; }

void QueryMemo::Capture(Key& k, const CollisionWorld& world, const CollisionQuery& q, const BoxCollider* box) {
  k.flags = q.m_flags;
  k.surfaceMask = q.m_surfaceMask;
  k.typeMask = q.m_typeMask;
  k.centre = q.m_centre;
  k.direction = q.m_direction;
  k.length = q.m_length;
  k.queryCollider = q.m_queryCollider;
  k.cache = q.m_cache;
  k.world = &world;
  k.ignoreCount = q.m_ignore.size();
  // One or two ignored colliders are kept inline, three or more go to the vector; ignoreCount
  // later tells which of the two to read.
  if (k.ignoreCount <= Key::kInlineIgnores) {
    std::copy(q.m_ignore.begin(), q.m_ignore.end(), k.ignoreInline);
    k.ignoreSpill.clear();
  } else {
    k.ignoreSpill.assign(q.m_ignore.begin(), q.m_ignore.end());
  }
  // For a ray the box fields keep older values, which the ray comparison does not read.
  if (!box) return;
  k.position = box->m_position;
  k.size = box->m_size;
  k.halfExtents = box->m_halfExtents;
  k.sphereCentre = box->m_worldSphereCentre;
  k.boxMin = box->m_worldBoxMin;
  k.boxMax = box->m_worldBoxMax;
  k.rotation = box->m_rotation;
  k.boxRadius = box->m_radius;
  k.boxFlags = box->m_surfaceFlags;
  k.boxType = box->m_type;
  k.shapeless = box->m_shapeless;
  k.dirty = box->m_dirty;
  k.active = box->m_active;
}

bool QueryMemo::Same(const Key& k, const CollisionWorld& world, const CollisionQuery& q, const BoxCollider* box) {
  // The ignore counts must be equal before the loop below may index both lists with one bound. The
  // order counts too: A, B does not match B, A.
  if (k.flags != q.m_flags || k.surfaceMask != q.m_surfaceMask || k.typeMask != q.m_typeMask ||
      k.cache != q.m_cache || k.world != &world || k.ignoreCount != q.m_ignore.size())
    return false;
  const Collider* const* ignore = k.ignoreCount <= Key::kInlineIgnores ? k.ignoreInline : k.ignoreSpill.data();
  for (size_t i = 0; i < k.ignoreCount; ++i)
    if (ignore[i] != q.m_ignore[i]) return false;
  // A ray walk reads the segment; an overlap walk reads the box.
  if (!box) return ::Same(k.centre, q.m_centre) && ::Same(k.direction, q.m_direction) && ::Same(k.length, q.m_length);
  return k.queryCollider == q.m_queryCollider && ::Same(k.position, box->m_position) &&
         ::Same(k.rotation, box->m_rotation) && ::Same(k.size, box->m_size) &&
         ::Same(k.halfExtents, box->m_halfExtents) && ::Same(k.sphereCentre, box->m_worldSphereCentre) &&
         ::Same(k.boxMin, box->m_worldBoxMin) && ::Same(k.boxMax, box->m_worldBoxMax) &&
         ::Same(k.boxRadius, box->m_radius) && k.boxFlags == box->m_surfaceFlags && k.boxType == box->m_type &&
         k.shapeless == box->m_shapeless && k.dirty == box->m_dirty && k.active == box->m_active;
}

void QueryMemo::Capture(CacheState& s, const CollisionQueryCache* cache) {
  // Resetting first makes a null cache and an empty one look alike here; the key's cache pointer
  // tells them apart.
  s = CacheState();
  if (!cache) return;
  s.lastMesh = cache->m_lastMesh;
  s.lastEntry = cache->m_lastEntry;
  s.lastNode = cache->m_lastNode;
  s.staticNode = cache->m_staticNode;
  s.mapEdits = cache->m_mapEdits;
}

bool QueryMemo::Same(const CacheState& s, const CollisionQueryCache* cache) {
  if (!cache) return !s.lastMesh && !s.lastEntry && !s.lastNode && !s.staticNode && s.mapEdits == 0;
  return s.lastMesh == cache->m_lastMesh && s.lastEntry == cache->m_lastEntry && s.lastNode == cache->m_lastNode &&
         s.staticNode == cache->m_staticNode && s.mapEdits == cache->m_mapEdits;
}

// The switch, the valid flag and the change count are tested first, so a stale memo is refused
// before the field by field comparison.
bool QueryMemo::CanReplay(const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box) const {
  // Only kinds whose changes the count sees.
  return g_enabled && m_valid && m_changes == Collider::ChangeCount() &&
         (query.m_surfaceMask & ~SurfaceFlags::kDefaultQueryMask) == 0 && Same(m_key, world, query, box) &&
         Same(m_cache, query.m_cache);
}

void QueryMemo::Begin(const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box) {
  // Dropped before the walk, so that if End refuses the new answer no old one is left under the
  // new key.
  m_valid = false;
  if (!g_enabled) return;
  m_changes = Collider::ChangeCount();
  // Inputs are copied before the walk, since the walk may write to the query, the box and the
  // cache.
  Capture(m_key, world, query, box);
  Capture(m_cache, query.m_cache);
  m_firstStamp = CollisionWorld::PeekStamp();
}

void QueryMemo::End(const CollisionQuery& query, const CollisionResult& result, bool found, const BoxCollider* box) {
  // An answer is kept only if the walk left the change count and the cache as they were, because a
  // replay does not repeat cache changes. A first query that moves the cache is thus not stored,
  // but the same one asked again may be.
  if (!g_enabled || m_changes != Collider::ChangeCount() || !Same(m_cache, query.m_cache)) return;
  m_valid = true;
  m_found = found;
  m_foundNode = query.m_foundNode;
  m_hit = result.m_hit;
  m_candidates = result.m_candidates;
  m_nearest = result.m_nearest;
  m_nearestDistanceSquared = result.m_nearestDistanceSquared;
  const uint32_t next = CollisionWorld::PeekStamp();
  // The counter skips 0 when it wraps.
  m_stampCount = next - m_firstStamp - (next < m_firstStamp ? 1u : 0u);
  m_boxStamp = -1;
  if (box && m_stampCount > 0) {
    // Finds which of the walk's stamps the box holds. With a first stamp of 100 and three drawn,
    // 101 gives offset 1; an older 40 wraps to a huge offset and leaves -1.
    const uint32_t offset = box->m_stamp - m_firstStamp - (box->m_stamp < m_firstStamp ? 1u : 0u);
    if (box->m_stamp != 0 && offset < m_stampCount) m_boxStamp = static_cast<int32_t>(offset);
  }
  // Kept for a ray that hit; after a miss these members may hold older values, so they are read
  // only when m_found is set.
  if (found && !box) {
    m_hitPoint = result.m_hitPoint;
    m_hitDetail = result.m_hitDetail;
  }
}

void QueryMemo::BeginReplay(CollisionWorld& world, CollisionQuery& query, CollisionResult& result,
                            BoxCollider* box) const {
  ++g_replays;
  world.ReplayIgnores(query);
  // Draws as many stamps as the walk did, so the counter advances equally. The query gets the
  // first and the box the one at its stored offset; if the walk drew none, neither is touched.
  for (uint32_t i = 0; i < m_stampCount; ++i) {
    const uint32_t stamp = CollisionWorld::NextStamp();
    if (i == 0) query.m_stamp = stamp;
    if (box && static_cast<int32_t>(i) == m_boxStamp) box->m_stamp = stamp;
  }
  // The result is cleared here, so callers must write the stored answer after this call.
  result.Clear();
}

bool QueryMemo::RayCast(CollisionWorld& world, CollisionQuery& query, CollisionResult& result) {
  if (!CanReplay(world, query, nullptr)) {
    Begin(world, query, nullptr);
    const bool found = world.RayCast(query, result);
    End(query, result, found, nullptr);
    return found;
  }
  BeginReplay(world, query, result, nullptr);
  // A ray writes its nearest hit only; a miss leaves the last query's hit point and triangle.
  result.m_nearestDistanceSquared = m_nearestDistanceSquared;
  // On a miss only the distance and the found node are written back.
  if (m_found) {
    result.m_nearest = m_nearest;
    result.m_hitPoint = m_hitPoint;
    result.m_hitDetail = m_hitDetail;
  }
  query.m_foundNode = m_foundNode;
  return m_found;
}

// The box must be the query's collider: the walk takes its shape from the query, while the memo
// compares and stamps the box given here.
bool QueryMemo::OverlapBox(CollisionWorld& world, CollisionQuery& query, CollisionResult& result, BoxCollider& box) {
  if (!CanReplay(world, query, &box)) {
    Begin(world, query, &box);
    const bool found = world.OverlapCollider(query, result);
    End(query, result, found, &box);
    return found;
  }
  BeginReplay(world, query, result, &box);
  result.m_hit = m_hit;
  result.m_candidates = m_candidates;
  // The memo stores no normal; the one in the result is made unit length when there are
  // candidates, and a zero one is left alone.
  if (!result.m_candidates.empty() && result.m_normal.LengthSquared() != 0.0f) result.m_normal.Normalize();
  query.m_foundNode = m_foundNode;
  return m_found;
}
