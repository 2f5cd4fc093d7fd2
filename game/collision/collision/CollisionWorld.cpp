// The collision world: registration, the build, list membership and the four queries.
#include "game/collision/collision/CollisionWorld.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "game/application/DebugMenu.h"
#include "game/collision/collision/CollisionGeometry.h"

namespace {

bool RayNearNode(const Vector3& o, const Vector3& d, float length, const ColliderOctree& node) {
  // Finds the point of the segment nearest the node's centre; d must have length 1 for t to be a
  // distance. From the origin along (0,0,-1) with length 10 and a centre at (3,0,-4), t is 4 and
  // the squared distance 9, so a radius of 3 or more passes.
  const float t = std::clamp(d.Dot(node.m_centre - o), 0.0f, length);
  return (o + d * t - node.m_centre).LengthSquared() <= node.m_radius * node.m_radius;
}

// Strictly nearer than the reach on each axis.
bool AxesWithin(const Vector3& a, const Vector3& b, float reach) {
  return std::fabs(a.x - b.x) < reach && std::fabs(a.y - b.y) < reach && std::fabs(a.z - b.z) < reach;
}

}  // namespace

// Switches the query's ignored colliders off for the walks and gives each its own active flag
// back afterwards (one switched off before the query stays off). The flag is kept on the
// collider itself, so a query allocates nothing; a collider listed twice keeps the flag it had
// before the query. A listed mover stays in its list and cells, skipped by its flag, and rejoins
// at the end as leaving and joining again would have left it: that spares the crowd's every
// query two list edits.
struct CollisionWorld::IgnoreScope {
  IgnoreScope(CollisionWorld& w, CollisionQuery& q) : world(w), query(q) {
    for (Collider* c : q.m_ignore) {
      if (!c) continue;
      // Saved at the first listing alone: at a second one m_active is already 0, and saving that
      // would leave the collider off after the query.
      if (c->m_ignoreDepth++ == 0) {
        c->m_ignoreSaved = c->m_active;
        c->m_ignoreInPlace = 0;
      }
      if (c->m_active) {
        c->m_active = 0;
        // A mover of this world keeps its place and is skipped by its flag. Any other collider,
        // such as a static one, goes through UpdateWorldMembership here and again when its flag
        // returns.
        if (world.ListedHere(c)) {
          c->m_ignoreInPlace = 1;
        } else {
          c->UpdateWorldMembership();
        }
      }
    }
  }
  ~IgnoreScope() {
    // Runs backwards, so a collider listed twice gets its flag back at its first listing, when the
    // depth reaches zero. Movers therefore rejoin in the reverse of the ignore list's order, which
    // sets the order of the dynamic list.
    for (size_t i = query.m_ignore.size(); i-- > 0;) {
      Collider* c = query.m_ignore[i];
      if (!c || c->m_ignoreDepth == 0 || --c->m_ignoreDepth != 0) continue;
      const bool inPlace = c->m_ignoreInPlace;
      c->m_ignoreInPlace = 0;
      // The flags are also equal for a collider that was off before the query; it was not marked
      // in place, so there is nothing to undo.
      if (c->m_active == c->m_ignoreSaved) {
        // Switched back on during the query: it stays out of the list, as if it had left.
        if (inPlace && world.ListedHere(c)) world.RemoveDynamic(c);
        continue;
      }
      c->m_active = c->m_ignoreSaved;
      if (inPlace && world.ListedHere(c)) {
        world.Rejoin(c);
      } else {
        c->UpdateWorldMembership();
      }
    }
  }
  CollisionWorld& world;
  CollisionQuery& query;
};

CollisionWorld* CollisionWorld::GetInstance() {
  // The plain new would throw when memory runs out; this one gives null, so the result can be null
  // and the next call tries again.
  if (!s_instance) s_instance = new (std::nothrow) CollisionWorld();
  return s_instance;
}

void CollisionWorld::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

uint32_t CollisionWorld::NextStamp() {
  const uint32_t stamp = s_stampCounter++;
  // Zero is the stamp a new triangle starts with, so a query using it would take untested
  // triangles for tested ones. After 0xFFFFFFFF the counter wraps to 0 and is set to 1.
  if (s_stampCounter == 0) s_stampCounter = 1;
  return stamp == 0 ? NextStamp() : stamp;
}

int32_t CollisionWorld::GetDebugMode() { return g_collisionDebugMode; }

// The mask keeps the mode in 0 to 3, so 5 becomes 1.
void CollisionWorld::SetDebugMode(int32_t mode) { g_collisionDebugMode = mode & 3; }

int32_t CollisionWorld::CycleDebugMode() {
  g_collisionDebugMode = (g_collisionDebugMode + 1) & 3;
  return g_collisionDebugMode;
}

CollisionWorld::CollisionWorld() = default;

// The colliders are not touched: their owners may have freed them already.
CollisionWorld::~CollisionWorld() { CollisionQueryCache::PurgeStaticNodes(); }

void CollisionWorld::AddCollider(Collider* collider) {
  if (!collider) return;
  collider->NoteChange();
  // Before the build every collider waits in m_colliders for Build to place it. Afterwards a
  // static one still goes there and enters the tree at the next Build, while an active mover joins
  // the dynamic list at once.
  if (collider->m_static || !IsBuilt()) {
    m_colliders.push_back(collider);
  } else if (collider->m_active) {
    collider->m_world = this;
    AddToDynamicList(collider);
  }
  collider->m_world = this;
}

void CollisionWorld::RemoveCollider(Collider* collider) {
  if (!collider) return;
  collider->NoteChange();
  // Every listing goes: a freed collider must not stay in any leaf or list.
  m_colliders.erase(std::remove(m_colliders.begin(), m_colliders.end(), collider), m_colliders.end());
  m_staticRoot.RemoveAll(collider);
  RemoveDynamic(collider);
  CollisionQueryCache::PurgeCollider(collider);
  // A collider that has since been added to another world keeps that world.
  if (collider->m_world == this) collider->m_world = nullptr;
}

void CollisionWorld::Build() {
  Collider::NoteAnyChange();
  // The tree's Build nulls entries of the list it is given, so it gets a copy and m_colliders
  // stays whole.
  std::vector<Collider*> copy = m_colliders;
  // Must come before Clear, which frees the child nodes that caches may still point at.
  CollisionQueryCache::PurgeStaticNodes();
  m_staticRoot.Clear();
  ColliderOctree::ComputeRootBounds(m_staticRoot, copy);
  m_staticRoot.Build(copy, m_staticRoot.IsBig());
  if (m_dynamicRoot.m_items) {
    // Colliders that do not rejoin below must not keep a slot in the emptied list.
    for (Collider* c : *m_dynamicRoot.m_items) c->m_dynamicSlot = -1;
  }
  m_dynamicRoot.Clear();
  m_dynamicRoot.SetBounds(m_staticRoot.m_min, m_staticRoot.m_max);
  if (!m_dynamicRoot.m_items) m_dynamicRoot.m_items = std::make_unique<std::vector<Collider*>>();
  // The grid takes its new bounds before the loop below, since AddToDynamicList inserts into it.
  m_grid.Reset(m_dynamicRoot.m_min, m_dynamicRoot.m_max);
  for (Collider* c : copy) {
    // Entries can be null here, because the static tree nulled those it took whole.
    if (c && !c->m_static && c->m_active) AddToDynamicList(c);
  }
}

bool CollisionWorld::IsDynamic(const Collider* collider) const {
  if (!collider || !m_dynamicRoot.m_items) return false;
  const std::vector<Collider*>& items = *m_dynamicRoot.m_items;
  const int32_t slot = collider->m_dynamicSlot;
  // The slot is a hint checked against the list, so the answer takes constant time and a slot from
  // another world's list does not pass.
  return slot >= 0 && static_cast<size_t>(slot) < items.size() && items[static_cast<size_t>(slot)] == collider;
}

void CollisionWorld::AddToDynamicList(Collider* collider) {
  // The IsDynamic check makes a second call harmless; without it a mover would be listed twice and
  // one of its places would have no slot.
  if (!collider || !IsBuilt() || !collider->m_active || collider->m_static || IsDynamic(collider)) return;
  collider->NoteChange();
  std::vector<Collider*>& items = *m_dynamicRoot.m_items;
  collider->m_dynamicSlot = static_cast<int32_t>(items.size());
  collider->m_dynamicOrder = ++m_dynamicJoins;
  items.push_back(collider);
  m_grid.Insert(collider);
}

bool CollisionWorld::ListedHere(const Collider* collider) const {
  // Membership of the list is not enough: the world must also be the current instance and the
  // collider must not have turned static, or the in-place shortcut would skip a real change of
  // membership.
  return collider->m_world == this && this == Peek() && !collider->m_static && IsDynamic(collider);
}

void CollisionWorld::Rejoin(Collider* collider) {
  // The list's order breaks ties between equally near hits.
  collider->NoteChange();
  // Leaving swaps the list's last item into its slot; joining puts it last.
  std::vector<Collider*>& items = *m_dynamicRoot.m_items;
  const size_t slot = static_cast<size_t>(collider->m_dynamicSlot);
  // In the list A B C D, rejoining B gives A D C B, with D in slot 1 and B in slot 3, the same as
  // RemoveDynamic followed by AddToDynamicList. For the last item the swap changes nothing.
  std::swap(items[slot], items.back());
  items[slot]->m_dynamicSlot = static_cast<int32_t>(slot);
  collider->m_dynamicSlot = static_cast<int32_t>(items.size() - 1);
  // The last to join that joins again stays last: the order queries see is unchanged. A
  // character's later queries in one step meet this case.
  if (collider->m_dynamicOrder == m_dynamicJoins) return;
  m_grid.Rejoin(collider, ++m_dynamicJoins);
}

void CollisionWorld::RemoveDynamic(Collider* collider) {
  if (!IsDynamic(collider)) return;
  collider->NoteChange();
  std::vector<Collider*>& items = *m_dynamicRoot.m_items;
  const size_t slot = static_cast<size_t>(collider->m_dynamicSlot);
  m_grid.Remove(collider);
  // The last item fills the gap, so removal needs no shifting but changes the order: A B C without
  // A is C B.
  items[slot] = items.back();
  items[slot]->m_dynamicSlot = static_cast<int32_t>(slot);
  items.pop_back();
  // Must follow the slot write above: when the collider is itself the last item, that line writes
  // its old slot back.
  collider->m_dynamicSlot = -1;
}

bool CollisionWorld::RemoveFromDynamicTree(Collider* collider) {
  if (!collider || !IsBuilt() || !IsDynamic(collider)) return false;
  RemoveDynamic(collider);
  return true;
}

void CollisionWorld::DynamicMoved(Collider* collider) {
  if (IsDynamic(collider)) m_grid.Move(collider);
}

// Movers of other kinds would fail Passes untouched (no stamp, no test): the grid turns them
// away from its own copies of their kinds.
const std::vector<Collider*>& CollisionWorld::Nearby(float x0, float y0, float x1, float y1,
                                                     const CollisionQuery& query) {
  // The rectangle covers x and y, so colliders at any height can come back and the callers' own
  // tests sort them out. m_nearby is reused, so a caller must finish with the returned list before
  // the next call.
  m_grid.Gather(x0, y0, x1, y1, query.m_surfaceMask, query.m_typeMask, *m_dynamicRoot.m_items, m_nearby);
  return m_nearby;
}

void CollisionWorld::MoveStaticToDynamic(Collider* collider) {
  if (!collider) return;
  collider->NoteChange();
  // A static collider may be listed in several leaves; none may keep it.
  const bool found = m_staticRoot.RemoveAll(collider) > 0;
  // The caller must have cleared m_static already; otherwise the collider leaves the tree without
  // joining the list. One that was in no leaf is not added either.
  if (found && IsBuilt() && collider->m_active && !collider->m_static) AddToDynamicList(collider);
}

bool CollisionWorld::Passes(const Collider* c, const CollisionQuery& query) const {
  // The stamp turns away a collider already met in another leaf. Callers stamp right after this
  // passes, before their own tests, so a failed test is not repeated either. One shared bit is
  // enough for each mask: 0x6 accepts 0x4 but not 0x1.
  return c && c->m_active && c->m_stamp != query.m_stamp && (query.m_typeMask & c->m_type) != 0 &&
         (query.m_surfaceMask & c->m_surfaceFlags) != 0;
}

namespace {
void NormaliseAccumulated(CollisionResult& result) {
  // A zero normal has no direction and would divide by zero.
  if (!result.m_candidates.empty() && result.m_normal.LengthSquared() != 0.0f) result.m_normal.Normalize();
}
}  // namespace

bool CollisionWorld::OverlapSphere(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(*this, query);
  query.m_stamp = NextStamp();
  result.Clear();
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  m_walkingStatic = 0;
  bool found = DynamicSphere(query, result);
  // Movers come first, so a stop-at-first query that meets one skips the static tree.
  if (!(found && stop)) {
    m_walkingStatic = 1;
    // The walk stands left of the || so that it runs even when a mover was already found.
    found = SphereWalk(m_staticRoot, query, result) || found;
  }
  NormaliseAccumulated(result);
  return found;
}

bool CollisionWorld::DynamicSphere(CollisionQuery& query, CollisionResult& result) {
  if (!IsBuilt()) return false;
  const Vector3& c = query.m_centre;
  const float r = query.m_radius;
  return SphereItems(Nearby(c.x - r, c.y - r, c.x + r, c.y + r, query), query, result);
}

bool CollisionWorld::SphereItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result) {
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  bool found = false;
  for (Collider* c : items) {
    if (!Passes(c, query)) continue;
    c->m_stamp = query.m_stamp;
    const float reach = c->m_radius + query.m_radius;
    // Cheap rejection that loses no overlap, since no axis difference exceeds the distance. The
    // exact test still matters: with reach 3 and centres (2.5, 2, 0) apart each axis passes, but
    // 10.25 is not below 9.
    if (!AxesWithin(c->m_worldSphereCentre, query.m_centre, reach)) continue;
    if ((c->m_worldSphereCentre - query.m_centre).LengthSquared() >= reach * reach) continue;
    result.m_hit = 1;
    result.m_candidates.push_back(CollisionCandidate{c, nullptr});
    found = true;
    if (stop) return true;
  }
  return found;
}

bool CollisionWorld::SphereWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  bool found = false;
  if (node.m_items && SphereItems(*node.m_items, query, result)) {
    found = true;
    if (stop) return true;
  }
  const Vector3 r(query.m_radius, query.m_radius, query.m_radius);
  for (const ColliderOctree* child : node.m_children) {
    // Compares the sphere's bounding box with the child's box, so a child near a corner may be
    // walked for nothing; the items' own test decides.
    if (!BoxesOverlap(query.m_centre - r, query.m_centre + r, child->m_min, child->m_max)) continue;
    if (SphereWalk(*child, query, result)) {
      found = true;
      if (stop) return true;
    }
  }
  return found;
}

bool CollisionWorld::OverlapCollider(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(*this, query);
  query.m_stamp = NextStamp();
  result.Clear();
  Collider* s = query.m_queryCollider;
  if (!s) return false;
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  m_walkingStatic = 0;
  bool found = DynamicCollider(query, result);
  if (!(found && stop)) {
    m_walkingStatic = 1;
    ColliderOctree* start = &m_staticRoot;
    if (query.m_cache) {
      ColliderOctree* cached = query.m_cache->m_staticNode;
      // With the collider's box wholly inside the cached node, whatever it can overlap is listed
      // in that subtree. Otherwise the walk starts at the root and the cache is emptied for
      // ColliderWalk to fill.
      if (cached && BoxInBox(s->m_worldBoxMin, s->m_worldBoxMax, cached->m_min, cached->m_max)) {
        start = cached;
      } else {
        query.m_cache->m_staticNode = nullptr;
      }
    }
    found = ColliderWalk(*start, query, result) || found;
  }
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  return found;
}

bool CollisionWorld::DynamicCollider(CollisionQuery& query, CollisionResult& result) {
  if (!IsBuilt()) return false;
  Collider* s = query.m_queryCollider;
  // Stamps the query's own collider so that Passes turns it away as already tested.
  s->m_stamp = query.m_stamp;
  const Vector3& c = s->m_worldSphereCentre;
  const float r = s->m_radius;
  return ColliderItems(Nearby(c.x - r, c.y - r, c.x + r, c.y + r, query), query, result);
}

bool CollisionWorld::ColliderItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result) {
  Collider* s = query.m_queryCollider;
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  bool found = false;
  for (Collider* k : items) {
    if (k == s || !Passes(k, query)) continue;
    k->m_stamp = query.m_stamp;
    if (!AxesWithin(s->m_worldSphereCentre, k->m_worldSphereCentre, s->m_radius + k->m_radius)) continue;
    CollisionTriangle* detail = nullptr;
    const bool wantDetail = query.m_flags & CollisionQuery::kReportDetail;
    // The triangle is asked for when kReportDetail is set; otherwise the candidate's detail stays
    // null.
    if (!s->Overlap(&query, k, wantDetail ? &detail : nullptr, query.m_surfaceMask)) continue;
    result.m_hit = 1;
    result.m_candidates.push_back(CollisionCandidate{k, detail});
    found = true;
    if (stop) return true;
  }
  return found;
}

bool CollisionWorld::ColliderWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  Collider* s = query.m_queryCollider;
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  // Going down, each static node that holds the whole box replaces its parent in the cache, so the
  // next query can start deeper. The mover list has no such nodes, hence the m_walkingStatic
  // check.
  if (m_walkingStatic && query.m_cache && query.m_cache->m_staticNode != &node &&
      BoxInBox(s->m_worldBoxMin, s->m_worldBoxMax, node.m_min, node.m_max))
    query.m_cache->m_staticNode = &node;
  s->m_stamp = query.m_stamp;
  bool found = false;
  if (node.m_items && ColliderItems(*node.m_items, query, result)) {
    found = true;
    if (stop) return true;
  }
  for (ColliderOctree* child : node.m_children) {
    if (!BoxesOverlap(s->m_worldBoxMin, s->m_worldBoxMax, child->m_min, child->m_max)) continue;
    if (ColliderWalk(*child, query, result)) {
      found = true;
      if (stop) return true;
    }
  }
  return found;
}

bool CollisionWorld::CollectContacts(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(*this, query);
  query.m_stamp = NextStamp();
  result.Clear();
  m_walkingStatic = 0;
  DynamicContacts(query, result);
  m_walkingStatic = 1;
  ContactWalk(m_staticRoot, query, result);
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  if (result.m_contacts.empty()) return false;
  // Nearest first; contacts at equal distances may come out in any order. Sorting needs the full
  // set, so kStopAtFirst is not looked at in this query.
  std::sort(result.m_contacts.begin(), result.m_contacts.end(),
            [](const CollisionContact& a, const CollisionContact& b) { return a.m_distanceSquared < b.m_distanceSquared; });
  return true;
}

void CollisionWorld::DynamicContacts(CollisionQuery& query, CollisionResult& result) {
  if (!IsBuilt()) return;
  const Vector3& c = query.m_centre;
  const float r = query.m_radius;
  ContactItems(Nearby(c.x - r, c.y - r, c.x + r, c.y + r, query), query, result);
}

void CollisionWorld::ContactItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result) {
  for (Collider* c : items) {
    if (!Passes(c, query)) continue;
    c->m_stamp = query.m_stamp;
    CollisionContact contact;
    if (c->CollectContact(query, contact)) result.m_contacts.push_back(contact);
  }
}

void CollisionWorld::ContactWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  if (node.m_items) ContactItems(*node.m_items, query, result);
  const Vector3 r(query.m_radius, query.m_radius, query.m_radius);
  for (const ColliderOctree* child : node.m_children) {
    if (BoxesOverlap(query.m_centre - r, query.m_centre + r, child->m_min, child->m_max))
      ContactWalk(*child, query, result);
  }
}

bool CollisionWorld::RayCast(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(*this, query);
  query.m_stamp = NextStamp();
  result.Clear();
  result.m_nearestDistanceSquared = 999999.0f;
  const Vector3 end = query.m_centre + query.m_direction * query.m_length;
  m_walkingStatic = 0;
  bool found = DynamicRay(query, result);
  m_walkingStatic = 1;
  ColliderOctree* start = &m_staticRoot;
  if (query.m_cache) {
    ColliderOctree* cached = query.m_cache->m_staticNode;
    // A box is convex, so with both ends inside it the whole segment is, and the subtree holds
    // what it can hit.
    if (cached && PointInBox(query.m_centre, cached->m_min, cached->m_max) && PointInBox(end, cached->m_min, cached->m_max)) {
      start = cached;
    } else {
      query.m_cache->m_staticNode = nullptr;
    }
  }
  // Runs even after a mover was hit, as a static collider may be nearer; both walks share the
  // nearest distance in result.
  found = RayWalk(*start, query, result) || found;
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  return found;
}

// The scope ends at once, so what remains is its effect on membership and on the order of the
// dynamic list, as a real query with these ignores would leave them.
void CollisionWorld::ReplayIgnores(CollisionQuery& query) { IgnoreScope ignore(*this, query); }

bool CollisionWorld::DynamicRay(CollisionQuery& query, CollisionResult& result) {
  if (!IsBuilt()) return false;
  // A hit lies on the segment and inside the collider's bounding sphere.
  const Vector3& o = query.m_centre;
  const Vector3 e = o + query.m_direction * query.m_length;
  return RayItems(Nearby(std::min(o.x, e.x), std::min(o.y, e.y), std::max(o.x, e.x), std::max(o.y, e.y), query), query,
                  result);
}

bool CollisionWorld::RayItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result) {
  const Vector3& o = query.m_centre;
  const Vector3& d = query.m_direction;
  const float length = query.m_length;
  bool found = false;
  Vector3 hit;
  CollisionHitDetail detail;
  const Vector3 mid = o + d * (length * 0.5f);
  for (Collider* c : items) {
    if (!Passes(c, query)) continue;
    c->m_stamp = query.m_stamp;
    // The segment lies within half its length of its midpoint, given a direction of length 1. From
    // z 10 down to z 0 the midpoint is z 5; a collider of radius 1 at z -2 is 7 away against a
    // reach of 6 and is skipped.
    if (!AxesWithin(c->m_worldSphereCentre, mid, c->m_radius + length * 0.5f)) continue;
    if (!c->RayCast(query, hit, detail, query.m_surfaceMask)) continue;
    const float d2 = (hit - o).LengthSquared();
    // Strictly nearer wins, so on a tie the collider tested first stays, and movers are tested
    // before statics.
    if (d2 >= result.m_nearestDistanceSquared) continue;
    result.m_nearestDistanceSquared = d2;
    result.m_nearest = c;
    result.m_hitPoint = hit;
    // The assignment points the copy's view at its own vectors, so the result does not refer to
    // the local detail.
    result.m_hitDetail = detail;
    found = true;
  }
  return found;
}

bool CollisionWorld::RayWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  const Vector3& o = query.m_centre;
  const Vector3& d = query.m_direction;
  const float length = query.m_length;
  const Vector3 end = o + d * length;
  // Both ends inside make this node a valid start for a later ray that also fits in it; deeper
  // nodes replace it as the walk goes down.
  if (m_walkingStatic && query.m_cache && query.m_cache->m_staticNode != &node && PointInBox(o, node.m_min, node.m_max) &&
      PointInBox(end, node.m_min, node.m_max))
    query.m_cache->m_staticNode = &node;
  bool found = node.m_items && RayItems(*node.m_items, query, result);
  for (ColliderOctree* child : node.m_children) {
    // The sphere check is the cheaper one and runs first; the box test then drops children whose
    // sphere the ray meets but whose box it misses.
    if (RayNearNode(o, d, length, *child) && SegmentBoxOverlap(o, end, child->m_min, child->m_max))
      found = RayWalk(*child, query, result) || found;
  }
  return found;
}

void CollisionWorld::DrawDebug(float maxDistance) {
  const int32_t mode = GetDebugMode();
  if (mode == kDebugOff) return;
  for (Collider* c : m_colliders) {
    if (!c) continue;
    // The active flag is not asked for, so colliders that are switched off are drawn too.
    const bool wanted = mode == kDebugAll || (mode == kDebugBoxes && c->m_type == Collider::kTypeBox) ||
                        (mode == kDebugMeshes && c->m_type == Collider::kTypeMesh);
    if (wanted) c->DebugDraw(false, true, false, true, maxDistance);
  }
}
