// Octree bounds, build, clear and removal for the three item kinds.
#include "game/collision/collision/CollisionOctree.h"

#include <algorithm>
#include <cmath>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionTriangle.h"

namespace {

// A node holding more than kDenseLeaf items (covering ones aside) splits on below the size
// limit, down to a quarter of its radius, so that a dense mesh keeps its leaves short.
constexpr int32_t kDenseLeaf = 64;
constexpr float kDenseRadiusSquaredScale = 16.0f;

template <typename Item>
struct OctreeItem;

template <>
struct OctreeItem<Collider> {
  static bool Taken(const Collider* c) { return c && c->m_static; }
  static void ClearStamp(Collider* c) { c->m_stamp = 0; }
  static bool Inside(const Collider* c, const CollisionOctree<Collider>& n) {
    return BoxInBox(c->m_worldBoxMin, c->m_worldBoxMax, n.m_min, n.m_max);
  }
  static void Sphere(const Collider*, Vector3&, float&) {}
  static bool Overlaps(const Collider* c, const Vector3& mn, const Vector3& mx, const Vector3&, float, const Vector3&,
                       float) {
    return BoxesOverlap(c->m_worldBoxMin, c->m_worldBoxMax, mn, mx);
  }
  static void Bounds(const Collider* c, Vector3& mn, Vector3& mx) {
    mn = c->m_worldBoxMin;
    mx = c->m_worldBoxMax;
  }
};

template <>
struct OctreeItem<CollisionTriangle> {
  static bool Taken(const CollisionTriangle* t) { return t != nullptr; }
  static void ClearStamp(CollisionTriangle* t) { t->m_stamp = 0; }
  static bool Inside(const CollisionTriangle* t, const CollisionOctree<CollisionTriangle>& n) {
    return t->IsInsideBox(n.m_min, n.m_max);
  }
  static void Sphere(const CollisionTriangle* t, Vector3& centre, float& radius) { t->GetSphere(centre, radius); }
  static bool Overlaps(const CollisionTriangle* t, const Vector3& mn, const Vector3& mx, const Vector3& centre,
                       float radius, const Vector3& sphereCentre, float sphereRadius) {
    return t->OverlapsBox(mn, mx, centre, radius, sphereCentre, sphereRadius);
  }
  static void Bounds(const CollisionTriangle* t, Vector3& mn, Vector3& mx) { t->GetBounds(mn, mx); }
};

template <>
struct OctreeItem<CollisionEdge> {
  static bool Taken(const CollisionEdge* e) { return e != nullptr; }
  static void ClearStamp(CollisionEdge* e) { e->m_stamp = 0; }
  static bool Inside(const CollisionEdge* e, const CollisionOctree<CollisionEdge>& n) {
    return SegmentInsideBox(*e->m_start, *e->m_end, n.m_min, n.m_max);
  }
  static void Sphere(const CollisionEdge*, Vector3&, float&) {}
  static bool Overlaps(const CollisionEdge* e, const Vector3& mn, const Vector3& mx, const Vector3&, float,
                       const Vector3&, float) {
    return SegmentBoxOverlap(*e->m_start, *e->m_end, mn, mx);
  }
  static void Bounds(const CollisionEdge* e, Vector3& mn, Vector3& mx) { SegmentBounds(*e->m_start, *e->m_end, mn, mx); }
};

Vector3 Min3(const Vector3& a, const Vector3& b) {
  return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3 Max3(const Vector3& a, const Vector3& b) {
  return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Box tests the build runs for every item at every node, inlined here.
inline bool BoundsApart(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
  return aMin.x > bMax.x || aMax.x < bMin.x || aMin.y > bMax.y || aMax.y < bMin.y || aMin.z > bMax.z ||
         aMax.z < bMin.z;
}
inline bool BoundsWithin(const Vector3& innerMin, const Vector3& innerMax, const Vector3& outerMin,
                         const Vector3& outerMax) {
  return innerMin.x >= outerMin.x && innerMax.x <= outerMax.x && innerMin.y >= outerMin.y &&
         innerMax.y <= outerMax.y && innerMin.z >= outerMin.z && innerMax.z <= outerMax.z;
}

}  // namespace

template <typename Item>
CollisionOctree<Item>::CollisionOctree() {
  SetBounds(m_min, m_max);
}

template <typename Item>
CollisionOctree<Item>::~CollisionOctree() {
  Clear();
}

template <typename Item>
void CollisionOctree<Item>::SetBounds(const Vector3& boxMin, const Vector3& boxMax) {
  m_min = boxMin;
  m_max = boxMax;
  m_centre = (boxMin + boxMax) * 0.5f;
  m_radius = (boxMax - boxMin).Length() * 0.5f;
}

template <typename Item>
bool CollisionOctree<Item>::IsBig() const {
  return (m_max - m_min).Length() > kBigDiagonal;
}

template <typename Item>
void CollisionOctree<Item>::ComputeRootBounds(CollisionOctree& root, const std::vector<Item*>& list) {
  if (list.empty()) return;
  bool any = false;
  Vector3 lo, hi;
  for (const Item* item : list) {
    if (!OctreeItem<Item>::Taken(item)) continue;
    Vector3 mn, mx;
    OctreeItem<Item>::Bounds(item, mn, mx);
    lo = any ? Min3(lo, mn) : mn;
    hi = any ? Max3(hi, mx) : mx;
    any = true;
  }
  if (!any) {
    lo = Vector3(-1.0f, -1.0f, -1.0f);
    hi = Vector3(1.0f, 1.0f, 1.0f);
  }
  const Vector3 c = (lo + hi) * 0.5f;
  const float h = std::max(hi.x - lo.x, std::max(hi.y - lo.y, hi.z - lo.z)) * 0.5f;
  root.SetBounds(Vector3(c.x - h - 1.0f, c.y - h - 1.0f, c.z - h - 1.0f),
                 Vector3(c.x + h + 2.0f, c.y + h + 2.0f, c.z + h + 2.0f));
}

template <typename Item>
int32_t CollisionOctree<Item>::Build(std::vector<Item*>& list, bool big, int32_t depth) {
  // Every node below works on entries that carry their item's bounds, taken once here; the
  // items this node takes wholly are nulled in the given list afterwards. No node splits at
  // the depth limit, so a deeper start builds as one there.
  depth = std::clamp(depth, 0, kMaxDepth);
  std::vector<BuildEntry>& entries = RootScratch();
  entries.clear();
  entries.reserve(list.size());
  for (Item* item : list) {
    if (!item) {
      entries.push_back(BuildEntry{});
      continue;
    }
    if (m_reserved == 0) OctreeItem<Item>::ClearStamp(item);
    BuildEntry entry;
    if (OctreeItem<Item>::Taken(item)) {
      entry.item = item;
      OctreeItem<Item>::Bounds(item, entry.lo, entry.hi);
      OctreeItem<Item>::Sphere(item, entry.sphereCentre, entry.sphereRadius);
    }
    entries.push_back(entry);
  }
  // This node's own items, as its parent would hand them down.
  std::vector<BuildEntry>& local = ChildLists(depth)[0];
  local.clear();
  int32_t covering = 0;
  const NodeBox box{m_min, m_max, m_centre, m_radius};
  for (size_t i = 0; i < entries.size(); ++i) {
    BuildEntry& entry = entries[i];
    if (!entry.item) continue;
    bool inside = false, covers = false;
    if (!Takes(box, entry, inside, covers)) continue;
    local.push_back(entry);
    if (covers) ++covering;
    if (inside && list[i]) list[i] = nullptr;
  }
  return BuildNode(local, covering, big, depth);
}

template <typename Item>
bool CollisionOctree<Item>::Takes(const NodeBox& box, const BuildEntry& entry, bool& inside, bool& covers) {
  // The item's bounds settle most items at once: apart from the node's box (no exact test
  // needed), or inside it (the same answer as the item's own inside test).
  const Vector3 &mn = entry.lo, &mx = entry.hi;
  if (BoundsApart(mn, mx, box.min, box.max)) return false;
  inside = BoundsWithin(mn, mx, box.min, box.max);
  if (!inside && !OctreeItem<Item>::Overlaps(entry.item, box.min, box.max, box.centre, box.radius, entry.sphereCentre,
                                              entry.sphereRadius))
    return false;
  covers = BoundsWithin(box.min, box.max, mn, mx);
  return true;
}

template <typename Item>
std::vector<typename CollisionOctree<Item>::BuildEntry>& CollisionOctree<Item>::RootScratch() {
  thread_local std::vector<BuildEntry> scratch;
  return scratch;
}

template <typename Item>
std::vector<typename CollisionOctree<Item>::BuildEntry>* CollisionOctree<Item>::ChildLists(int32_t depth) {
  // Eight lists per depth, one per octant, reused by every node of that depth: a node's lists
  // live only until its children are built, and siblings are built one after the other.
  thread_local std::vector<BuildEntry> scratch[kMaxDepth + 1][8];
  return scratch[std::clamp(depth, 0, kMaxDepth)];
}

template <typename Item>
int32_t CollisionOctree<Item>::BuildNode(std::vector<BuildEntry>& items, int32_t covering, bool big, int32_t depth) {
  const int32_t count = static_cast<int32_t>(items.size());
  const float threshold = big ? kSplitRadiusSquaredBig : kSplitRadiusSquared;
  const float radiusSquared = m_radius * m_radius;
  const bool bySize = radiusSquared > threshold;
  const bool byCount = count - covering > kDenseLeaf && radiusSquared * kDenseRadiusSquaredScale > threshold;
  if (!(count - covering > 3 && (bySize || byCount) && std::isfinite(m_radius) && depth < kMaxDepth)) {
    m_items = std::make_unique<std::vector<Item*>>(items.size());
    for (size_t i = 0; i < items.size(); ++i) (*m_items)[i] = items[i].item;
    return count;
  }
  const Vector3 corners[8] = {
      Vector3(m_min.x, m_min.y, m_min.z), Vector3(m_min.x, m_max.y, m_min.z), Vector3(m_max.x, m_min.y, m_min.z),
      Vector3(m_max.x, m_max.y, m_min.z), Vector3(m_min.x, m_min.y, m_max.z), Vector3(m_min.x, m_max.y, m_max.z),
      Vector3(m_max.x, m_min.y, m_max.z), Vector3(m_max.x, m_max.y, m_max.z)};
  NodeBox boxes[8];
  for (int k = 0; k < 8; ++k) {
    const Vector3 mn = Min3(m_centre, corners[k]), mx = Max3(m_centre, corners[k]);
    boxes[k] = NodeBox{mn, mx, (mn + mx) * 0.5f, (mx - mn).Length() * 0.5f};
  }
  // Octant k lies on the low or high side of x by bit 1 of k, of y by bit 0, of z by bit 2.
  // One pass hands each item to the octants it reaches, in octant order; one that lies wholly
  // inside an octant is hidden from the octants after it, as if each octant scanned the list.
  // An item's bounds reach an octant when they reach its side of every axis.
  std::vector<BuildEntry>* lists = ChildLists(depth + 1);
  int32_t covers[8] = {};
  for (int k = 0; k < 8; ++k) lists[k].clear();
  // Either side of the centre on each axis (octants 0 and 7 hold the low and the high sides).
  const Vector3 &lowMin = boxes[0].min, &lowMax = boxes[0].max, &highMin = boxes[7].min, &highMax = boxes[7].max;
  for (const BuildEntry& entry : items) {
    const Vector3 &lo = entry.lo, &hi = entry.hi;
    uint32_t reach = 0xFF;
    if (lo.x > lowMax.x || hi.x < lowMin.x) reach &= 0xCC;  // the high-x octants only
    if (lo.x > highMax.x || hi.x < highMin.x) reach &= 0x33;
    if (lo.y > lowMax.y || hi.y < lowMin.y) reach &= 0xAA;
    if (lo.y > highMax.y || hi.y < highMin.y) reach &= 0x55;
    if (lo.z > lowMax.z || hi.z < lowMin.z) reach &= 0xF0;
    if (lo.z > highMax.z || hi.z < highMin.z) reach &= 0x0F;
    for (; reach; reach &= reach - 1) {
      const int k = __builtin_ctz(reach);
      const NodeBox& box = boxes[k];
      // Not apart from this octant's box (reach says so): inside it, or overlapping it.
      const bool inside = BoundsWithin(lo, hi, box.min, box.max);
      if (!inside && !OctreeItem<Item>::Overlaps(entry.item, box.min, box.max, box.centre, box.radius,
                                                  entry.sphereCentre, entry.sphereRadius))
        continue;
      lists[k].push_back(entry);
      if (BoundsWithin(box.min, box.max, lo, hi)) ++covers[k];
      if (inside) break;
    }
  }
  int32_t sum = 0;
  // An octant that receives nothing is never kept.
  size_t filled = 0;
  for (int k = 0; k < 8; ++k) filled += lists[k].empty() ? 0 : 1;
  m_childBlock.reset(filled ? new CollisionOctree[filled] : nullptr);
  CollisionOctree* kept[8];
  size_t keptCount = 0, next = 0;
  for (int k = 0; k < 8; ++k) {
    if (lists[k].empty()) continue;
    CollisionOctree* child = &m_childBlock[next++];
    child->SetBounds(boxes[k].min, boxes[k].max);
    const int32_t n = child->BuildNode(lists[k], covers[k], big, depth + 1);
    if (n > 0) {
      kept[keptCount++] = child;
      sum += n;
    }
  }
  m_children.assign(kept, kept + keptCount);
  return sum;
}

template <typename Item>
void CollisionOctree<Item>::Clear() {
  if (m_items) m_items->clear();
  m_children.clear();
  m_childBlock.reset();
}

template <typename Item>
bool CollisionOctree<Item>::Remove(const Item* item) {
  if (m_items) {
    auto it = std::find(m_items->begin(), m_items->end(), item);
    if (it != m_items->end()) {
      m_items->erase(it);
      return true;
    }
  }
  for (CollisionOctree* child : m_children) {
    if (child->Remove(item)) return true;
  }
  return false;
}

template <typename Item>
int32_t CollisionOctree<Item>::RemoveAll(const Item* item) {
  int32_t removed = 0;
  if (m_items) {
    const size_t before = m_items->size();
    m_items->erase(std::remove(m_items->begin(), m_items->end(), item), m_items->end());
    removed += static_cast<int32_t>(before - m_items->size());
  }
  for (CollisionOctree* child : m_children) removed += child->RemoveAll(item);
  return removed;
}

template class CollisionOctree<Collider>;
template class CollisionOctree<CollisionTriangle>;
template class CollisionOctree<CollisionEdge>;
