// Octree bounds, build, clear and removal for the three item kinds.
#include "game/collision/collision/CollisionOctree.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionTriangle.h"

namespace {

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
  // The cheap steps of OverlapsBox, which settle most pairs: the sphere pre-test and a corner
  // inside the box. kUnsettled: only the exact test (TriangleBoxOverlap) can tell.
  enum Verdict { kApart, kMeets, kUnsettled };
  static Verdict QuickOverlap(const CollisionTriangle* t, const Vector3& mn, const Vector3& mx, const Vector3& centre,
                              float radius, const Vector3& sphereCentre, float sphereRadius) {
    const float reach = radius + sphereRadius;
    if ((centre - sphereCentre).LengthSquared() >= reach * reach) return kApart;
    auto in = [&mn, &mx](const Vector3& p) {
      return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    };
    return in(*t->m_p0) || in(*t->m_p1) || in(*t->m_p2) ? kMeets : kUnsettled;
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

// Lane-wise forms of the scalar steps of the triangle-box test, each giving in every lane what
// its scalar form gives (NaN and signed zeros included): std::min(a, b) is (b < a ? b : a),
// which minps gives with its operands swapped; the same for std::max.
inline __m128 MinOf(__m128 a, __m128 b) { return _mm_min_ps(b, a); }
inline __m128 MaxOf(__m128 a, __m128 b) { return _mm_max_ps(b, a); }
inline __m128 Negated(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline __m128 Absolute(__m128 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
inline __m128 Dot(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// All ones in the lanes where the triangle's projection on an axis lies apart from the box's.
inline __m128 AxisSeparates4(__m128 p0, __m128 p1, __m128 p2, __m128 rad) {
  const __m128 mn = MinOf(p0, MinOf(p1, p2));
  const __m128 mx = MaxOf(p0, MaxOf(p1, p2));
  return _mm_or_ps(_mm_cmpgt_ps(mn, rad), _mm_cmplt_ps(mx, Negated(rad)));
}

// Triangle-box pairs waiting for the exact test, run four at a time; each pair that meets
// marks its octant in the item's byte.
class ExactTests {
 public:
  explicit ExactTests(std::vector<uint8_t>& octants) : m_octants(octants) {}
  void Add(size_t item, int octant, const CollisionTriangle* t, const Vector3& boxMin, const Vector3& boxMax) {
    m_item[m_count] = item;
    m_octant[m_count] = octant;
    m_corners[m_count][0] = t->m_p0;
    m_corners[m_count][1] = t->m_p1;
    m_corners[m_count][2] = t->m_p2;
    m_min[m_count] = &boxMin;
    m_max[m_count] = &boxMax;
    if (++m_count == 4) Flush();
  }
  // Spare lanes repeat the first pair; their answers are dropped.
  void Flush() {
    if (m_count == 0) return;
    for (int lane = m_count; lane < 4; ++lane) {
      for (int k = 0; k < 3; ++k) m_corners[lane][k] = m_corners[0][k];
      m_min[lane] = m_min[0];
      m_max[lane] = m_max[0];
    }
    const uint32_t meets = TriangleBoxOverlap4(m_corners, m_min, m_max);
    for (int lane = 0; lane < m_count; ++lane) {
      uint8_t& octants = m_octants[m_item[lane]];
      if (meets & (1u << lane)) octants = static_cast<uint8_t>(octants | 1u << m_octant[lane]);
    }
    m_count = 0;
  }

 private:
  std::vector<uint8_t>& m_octants;
  int m_count = 0;
  size_t m_item[4] = {};
  int m_octant[4] = {};
  const Vector3* m_corners[4][3] = {};
  const Vector3* m_min[4] = {};
  const Vector3* m_max[4] = {};
};

}  // namespace

uint32_t TriangleBoxOverlap4(const Vector3* const corners[4][3], const Vector3* const boxMin[4],
                             const Vector3* const boxMax[4]) {
  // TriangleBoxOverlap's steps in its order, without its early exits: they only skip work.
  // Written out in full, so that the lanes stay in registers; lanes are gathered in registers
  // too, as a vector load of floats just stored one by one would stall.
  auto gather = [](const Vector3* const (&v)[4], float Vector3::*axis) {
    return _mm_setr_ps((*v[0]).*axis, (*v[1]).*axis, (*v[2]).*axis, (*v[3]).*axis);
  };
  const Vector3* const mins[4] = {boxMin[0], boxMin[1], boxMin[2], boxMin[3]};
  const Vector3* const maxs[4] = {boxMax[0], boxMax[1], boxMax[2], boxMax[3]};
  const __m128 half = _mm_set1_ps(0.5f);
  auto centre = [&](float Vector3::*a) { return _mm_mul_ps(_mm_add_ps(gather(mins, a), gather(maxs, a)), half); };
  auto extent = [&](float Vector3::*a) { return _mm_mul_ps(_mm_sub_ps(gather(maxs, a), gather(mins, a)), half); };
  const __m128 cx = centre(&Vector3::x), cy = centre(&Vector3::y), cz = centre(&Vector3::z);
  const __m128 hx = extent(&Vector3::x), hy = extent(&Vector3::y), hz = extent(&Vector3::z);
  const Vector3* const c0[4] = {corners[0][0], corners[1][0], corners[2][0], corners[3][0]};
  const Vector3* const c1[4] = {corners[0][1], corners[1][1], corners[2][1], corners[3][1]};
  const Vector3* const c2[4] = {corners[0][2], corners[1][2], corners[2][2], corners[3][2]};
  const __m128 v0x = _mm_sub_ps(gather(c0, &Vector3::x), cx), v0y = _mm_sub_ps(gather(c0, &Vector3::y), cy),
               v0z = _mm_sub_ps(gather(c0, &Vector3::z), cz);
  const __m128 v1x = _mm_sub_ps(gather(c1, &Vector3::x), cx), v1y = _mm_sub_ps(gather(c1, &Vector3::y), cy),
               v1z = _mm_sub_ps(gather(c1, &Vector3::z), cz);
  const __m128 v2x = _mm_sub_ps(gather(c2, &Vector3::x), cx), v2y = _mm_sub_ps(gather(c2, &Vector3::y), cy),
               v2z = _mm_sub_ps(gather(c2, &Vector3::z), cz);
  // The box's own axes.
  __m128 apart = AxisSeparates4(v0x, v1x, v2x, hx);
  apart = _mm_or_ps(apart, AxisSeparates4(v0y, v1y, v2y, hy));
  apart = _mm_or_ps(apart, AxisSeparates4(v0z, v1z, v2z, hz));
  // The nine cross products of the box axes with the edges v1 - v0, v2 - v1, v0 - v2.
  const __m128 zero = _mm_setzero_ps();
  auto axis = [&](__m128 ax, __m128 ay, __m128 az) {
    const __m128 rad = Dot(hx, hy, hz, Absolute(ax), Absolute(ay), Absolute(az));
    const __m128 p0 = Dot(ax, ay, az, v0x, v0y, v0z);
    const __m128 p1 = Dot(ax, ay, az, v1x, v1y, v1z);
    const __m128 p2 = Dot(ax, ay, az, v2x, v2y, v2z);
    apart = _mm_or_ps(apart, AxisSeparates4(p0, p1, p2, rad));
  };
  auto edgeAxes = [&](__m128 ex, __m128 ey, __m128 ez) {
    axis(zero, Negated(ez), ey);
    axis(ez, zero, Negated(ex));
    axis(Negated(ey), ex, zero);
  };
  const __m128 e0x = _mm_sub_ps(v1x, v0x), e0y = _mm_sub_ps(v1y, v0y), e0z = _mm_sub_ps(v1z, v0z);
  const __m128 e1x = _mm_sub_ps(v2x, v1x), e1y = _mm_sub_ps(v2y, v1y), e1z = _mm_sub_ps(v2z, v1z);
  edgeAxes(e0x, e0y, e0z);
  edgeAxes(e1x, e1y, e1z);
  edgeAxes(_mm_sub_ps(v0x, v2x), _mm_sub_ps(v0y, v2y), _mm_sub_ps(v0z, v2z));
  // The triangle's plane: its normal e0 x e1 against the box's nearest and farthest corners.
  const __m128 nx = _mm_sub_ps(_mm_mul_ps(e0y, e1z), _mm_mul_ps(e0z, e1y));
  const __m128 ny = _mm_sub_ps(_mm_mul_ps(e0z, e1x), _mm_mul_ps(e0x, e1z));
  const __m128 nz = _mm_sub_ps(_mm_mul_ps(e0x, e1y), _mm_mul_ps(e0y, e1x));
  auto nearFar = [&](__m128 n, __m128 h, __m128 v, __m128& near, __m128& far) {
    const __m128 below = _mm_sub_ps(Negated(h), v), above = _mm_sub_ps(h, v);
    const __m128 positive = _mm_cmpgt_ps(n, zero);
    near = Select(positive, below, above);
    far = Select(positive, above, below);
  };
  __m128 nearX, nearY, nearZ, farX, farY, farZ;
  nearFar(nx, hx, v0x, nearX, farX);
  nearFar(ny, hy, v0y, nearY, farY);
  nearFar(nz, hz, v0z, nearZ, farZ);
  const __m128 planeApart = _mm_cmpgt_ps(Dot(nx, ny, nz, nearX, nearY, nearZ), zero);
  const __m128 planeMeets = _mm_cmpge_ps(Dot(nx, ny, nz, farX, farY, farZ), zero);
  const __m128 meets = _mm_andnot_ps(apart, _mm_andnot_ps(planeApart, planeMeets));
  return static_cast<uint32_t>(_mm_movemask_ps(meets));
}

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
  if (!(count - covering > 3 && radiusSquared > threshold && std::isfinite(m_radius) && depth < kMaxDepth)) {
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
  // Each item goes to the octants it reaches, in octant order; one that lies wholly inside an
  // octant is hidden from the octants after it, as if each octant scanned the list. An item's
  // bounds reach an octant when they reach its side of every axis. The triangles' exact tests
  // wait to run four at a time, so the lists are filled in item order afterwards.
  std::vector<BuildEntry>* lists = ChildLists(depth + 1);
  int32_t covers[8] = {};
  for (int k = 0; k < 8; ++k) lists[k].clear();
  std::vector<uint8_t>& octants = OctantScratch();
  octants.assign(items.size(), 0);
  ExactTests exact(octants);
  // Either side of the centre on each axis (octants 0 and 7 hold the low and the high sides).
  const Vector3 &lowMin = boxes[0].min, &lowMax = boxes[0].max, &highMin = boxes[7].min, &highMax = boxes[7].max;
  for (size_t i = 0; i < items.size(); ++i) {
    const BuildEntry& entry = items[i];
    const Vector3 &lo = entry.lo, &hi = entry.hi;
    uint32_t reach = 0xFF;
    if (lo.x > lowMax.x || hi.x < lowMin.x) reach &= 0xCC;  // the high-x octants only
    if (lo.x > highMax.x || hi.x < highMin.x) reach &= 0x33;
    if (lo.y > lowMax.y || hi.y < lowMin.y) reach &= 0xAA;
    if (lo.y > highMax.y || hi.y < highMin.y) reach &= 0x55;
    if (lo.z > lowMax.z || hi.z < lowMin.z) reach &= 0xF0;
    if (lo.z > highMax.z || hi.z < highMin.z) reach &= 0x0F;
    uint32_t take = 0;
    for (; reach; reach &= reach - 1) {
      const int k = __builtin_ctz(reach);
      const NodeBox& box = boxes[k];
      // Not apart from this octant's box (reach says so): inside it, or overlapping it.
      if (BoundsWithin(lo, hi, box.min, box.max)) {
        take |= 1u << k;
        break;
      }
      if constexpr (std::is_same_v<Item, CollisionTriangle>) {
        const auto verdict = OctreeItem<Item>::QuickOverlap(entry.item, box.min, box.max, box.centre, box.radius,
                                                            entry.sphereCentre, entry.sphereRadius);
        if (verdict == OctreeItem<Item>::kMeets) take |= 1u << k;
        if (verdict == OctreeItem<Item>::kUnsettled) exact.Add(i, k, entry.item, box.min, box.max);
      } else if (OctreeItem<Item>::Overlaps(entry.item, box.min, box.max, box.centre, box.radius, entry.sphereCentre,
                                            entry.sphereRadius)) {
        take |= 1u << k;
      }
    }
    octants[i] = static_cast<uint8_t>(octants[i] | take);
  }
  exact.Flush();
  for (size_t i = 0; i < items.size(); ++i) {
    const BuildEntry& entry = items[i];
    for (uint32_t take = octants[i]; take; take &= take - 1) {
      const int k = __builtin_ctz(take);
      lists[k].push_back(entry);
      if (BoundsWithin(boxes[k].min, boxes[k].max, entry.lo, entry.hi)) ++covers[k];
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
std::vector<uint8_t>& CollisionOctree<Item>::OctantScratch() {
  thread_local std::vector<uint8_t> scratch;
  return scratch;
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
