// The collision mesh's build from a model: collidable sub-meshes, welding, degenerate
// triangles, game-material slots; its size update, trees and game materials.
#include "game/collision/collision/CollisionMesh.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/LevelNode.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

namespace {

// One collidable sub-mesh as the build reads it.
struct SubMeshSource {
  const float* positions = nullptr;
  int32_t vertexCount = 0;
  const uint16_t* indices = nullptr;
  int32_t triangleCount = 0;
  uint32_t flags = 0;
  const float* matrix = nullptr;  // null: identity
  SubMesh* subMesh = nullptr;
};

// The sub-meshes of the model's mesh nodes in model order (the nearest level of each).
std::vector<SubMeshSource> CollectSubMeshes(StaticModel& model, uint32_t forcedFlags) {
  std::vector<SubMeshSource> out;
  for (uint32_t i = 0; i < model.GetLodSetCount(); ++i) {
    const MeshLodSet* set = model.GetLodSet(i);
    const MeshInstance* instance = set ? set->GetLevel(1) : nullptr;
    const MeshData* data = instance ? instance->GetMeshData() : nullptr;
    if (!data || !set->m_node) continue;
    for (int s = 0; s < data->GetSubMeshCount(); ++s) {
      SubMesh* sub = data->GetSubMesh(s);
      if (!sub) continue;
      SubMeshSource src;
      src.flags = forcedFlags ? forcedFlags : SurfaceFlags::FromMaterialName(sub->m_materialName.c_str());
      src.positions = sub->m_positions.size() >= 12 ? reinterpret_cast<const float*>(sub->m_positions.data()) : nullptr;
      // The vertex count the positions really hold bounds every index below.
      const int32_t held = static_cast<int32_t>(sub->m_positions.size() / 12);
      src.vertexCount = src.positions ? std::min(sub->m_vertexCount, held) : 0;
      src.indices = sub->m_indices;
      const int32_t indexTriangles = sub->m_indices ? sub->m_indexCount / 3 : 0;
      src.triangleCount = std::min(static_cast<int32_t>(sub->m_triangleCount), indexTriangles);
      src.matrix = set->m_node->GetWorldMatrix().Data();
      src.subMesh = sub;
      out.push_back(src);
    }
  }
  return out;
}

bool AllFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CollisionMesh::CollisionMesh(uint32_t forcedSurfaceFlags, StaticModel* model) : m_forcedFlags(forcedSurfaceFlags) {
  m_type = kTypeMesh;
  BuildFromModel(model);
}

CollisionMesh::~CollisionMesh() {
  CollisionQueryCache::PurgeCollider(this);
  FreeGeometry();
}

void CollisionMesh::FreeGeometry() {
  m_triangleRoot.Clear();
  m_edgeRoot.Clear();
  FreeEdges();
  m_triangles.clear();
  m_triangleStore.clear();
  m_rayData.clear();
  m_quads.clear();
  m_rayNodes.clear();
  m_rayLeaves.clear();
  m_triangleRoot.m_flatIndex = TriangleOctree::kNoFlatIndex;
  m_edges.clear();
  m_baseVertices.clear();
  m_vertices.clear();
  m_normals.clear();
  m_vertexCount = 0;
  m_triangleCount = 0;
}

// The vertices so far by grid cell, so that a weld looks at the few near a point instead of all
// of them, and finds the same one: the highest index within the weld distance. The cells that
// a box a little wider than the weld distance round the point touches hold every candidate. Vertices too far out for the grid's keys are kept
// apart and always looked at; non-finite ones never weld and are not kept.
class CollisionMesh::WeldIndex {
 public:
  explicit WeldIndex(size_t vertices) {
    size_t size = 64;
    while (size < vertices * 2) size *= 2;
    m_slots.assign(size, Slot{});
    m_next.reserve(vertices);
  }
  // The highest index of `vertices` that p welds into, or -1.
  int32_t Find(const Vector3& p, const std::vector<Vector3>& vertices) const {
    if (!Finite(p)) return -1;
    int32_t best = -1;
    for (int32_t i : m_far) {
      if (i > best && Near(vertices[static_cast<size_t>(i)], p)) best = i;
    }
    // Neighbouring triangles share corners added a moment ago: the last few first.
    const int32_t count = static_cast<int32_t>(vertices.size());
    const int32_t recent = std::max(best + 1, count - kRecent);
    for (int32_t i = count - 1; i >= recent; --i) {
      if (Near(vertices[static_cast<size_t>(i)], p)) return i;
    }
    int64_t lo[3], hi[3];
    if (!Cells(p, lo, hi)) {
      // Out of the grid: the rare slow way, over all of them.
      for (int32_t i = recent - 1; i > best; --i) {
        if (Near(vertices[static_cast<size_t>(i)], p)) return i;
      }
      return best;
    }
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          // A cell lists its vertices from the highest index down.
          for (int32_t i = Head(Key(x, y, z)); i > best; i = m_next[static_cast<size_t>(i)]) {
            if (i < recent && Near(vertices[static_cast<size_t>(i)], p)) {
              best = i;
              break;
            }
          }
        }
    return best;
  }
  // Vertex `index` (the next one) is at p.
  void Add(int32_t index, const Vector3& p) {
    m_next.push_back(-1);
    int64_t cell[3];
    if (!Finite(p)) return;
    if (!Cell(p, cell)) {
      m_far.push_back(index);
      return;
    }
    Slot& slot = SlotOf(Key(cell[0], cell[1], cell[2]));
    m_next[static_cast<size_t>(index)] = slot.head;
    slot.head = index;
    if (++m_used * 2 > m_slots.size()) Grow();
  }

 private:
  // Several times the weld distance, so that most searches look at one or two cells, and
  // small enough that a cell holds few vertices of a dense mesh.
  static constexpr double kCell = 0.25;
  static constexpr double kCellShift = 0.125;
  static constexpr int32_t kRecent = 8;
  static constexpr int64_t kReach = int64_t(1) << 17;  // cells per axis either side of 0 (32768 units)
  struct Slot {
    uint64_t key = 0;
    int32_t head = -1;
  };
  static bool Finite(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
  static bool Near(const Vector3& v, const Vector3& p) {
    return std::fabs(v.x - p.x) <= kWeldDistance && std::fabs(v.y - p.y) <= kWeldDistance &&
           std::fabs(v.z - p.z) <= kWeldDistance;
  }
  // floor(x) as a cell number, false past the grid's keys (or for NaN). Exact without a library
  // call: a value this small truncates exactly, one step too high below zero.
  static bool CellOf(double x, int64_t& cell) {
    if (!(std::fabs(x) < static_cast<double>(kReach - 2))) return false;
    const int64_t truncated = static_cast<int64_t>(x);
    cell = truncated - (static_cast<double>(truncated) > x ? 1 : 0);
    return std::fabs(static_cast<double>(cell)) < static_cast<double>(kReach - 2);
  }
  // Cells start kCellShift into the unit, so that points on whole and half units, as a modelled
  // grid puts them, lie mid-cell and their searches look at one cell per axis, not two.
  static double Scaled(double x) { return (x + kCellShift) / kCell; }
  static bool Cell(const Vector3& p, int64_t* cell) {
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      if (!CellOf(Scaled(c[a]), cell[a])) return false;
    }
    return true;
  }
  // The cells of everything that may weld with p. Float differences round, by up to an ulp of
  // the coordinate: the reach allows for that.
  static bool Cells(const Vector3& p, int64_t* lo, int64_t* hi) {
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      const double x = c[a], reach = kWeldDistance * 1.01 + std::fabs(x) * 1e-6;
      if (!CellOf(Scaled(x - reach), lo[a]) || !CellOf(Scaled(x + reach), hi[a])) return false;
    }
    return true;
  }
  // Keys are never 0 (the empty slot's).
  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    const uint64_t mask = (uint64_t(1) << 21) - 1;
    return (static_cast<uint64_t>(x + kReach) & mask) | ((static_cast<uint64_t>(y + kReach) & mask) << 21) |
           ((static_cast<uint64_t>(z + kReach) & mask) << 42) | (uint64_t(1) << 63);
  }
  size_t Probe(uint64_t key) const {
    size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_slots.size() - 1);
    while (m_slots[at].key != 0 && m_slots[at].key != key) at = (at + 1) & (m_slots.size() - 1);
    return at;
  }
  int32_t Head(uint64_t key) const {
    const Slot& slot = m_slots[Probe(key)];
    return slot.key == key ? slot.head : -1;
  }
  Slot& SlotOf(uint64_t key) {
    Slot& slot = m_slots[Probe(key)];
    slot.key = key;
    return slot;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.key != 0) m_slots[Probe(slot.key)] = slot;
    }
  }

  std::vector<Slot> m_slots;
  std::vector<int32_t> m_next;
  std::vector<int32_t> m_far;
  size_t m_used = 0;
};

int32_t CollisionMesh::Weld(const Vector3& p, WeldIndex& index) {
  const int32_t found = index.Find(p, m_baseVertices);
  if (found >= 0) return found;
  m_baseVertices.push_back(p);
  m_vertices.push_back(p);
  index.Add(m_vertexCount, p);
  return m_vertexCount++;
}

void CollisionMesh::BuildFromModel(StaticModel* model) {
  FreeGeometry();
  if (!model || model->m_nodeCount == 0) return;
  // Vertices are taken in the model's own space, without its placement.
  SceneNode* root = model->GetNode(0);
  root->SetPosition(Vector3());
  root->SetRotation(Quaternion());
  root->SetScale(Vector3(1.0f, 1.0f, 1.0f));
  model->PrepareRender();
  std::vector<SubMeshSource> sources = CollectSubMeshes(*model, m_forcedFlags);

  int64_t vertexTotal = 0, triangleTotal = 0;
  for (const SubMeshSource& s : sources) {
    if (s.flags == SurfaceFlags::kNotCollidable) continue;
    vertexTotal += s.vertexCount;
    triangleTotal += s.triangleCount;
  }
  if (vertexTotal < 1 || triangleTotal < 1) return;
  m_baseVertices.reserve(static_cast<size_t>(vertexTotal));
  m_vertices.reserve(static_cast<size_t>(vertexTotal));
  m_normals.assign(static_cast<size_t>(triangleTotal), Vector3());
  m_triangles.reserve(static_cast<size_t>(triangleTotal));
  m_triangleStore.reserve(static_cast<size_t>(triangleTotal));
  WeldIndex index(static_cast<size_t>(vertexTotal));
  for (const SubMeshSource& s : sources) {
    if (s.flags == SurfaceFlags::kNotCollidable) continue;
    AddSubMesh(s.positions, s.vertexCount, s.indices, s.triangleCount, s.flags, s.matrix, index);
    SubMesh::QueueSourceRelease(s.subMesh);
  }
  m_normals.resize(static_cast<size_t>(m_triangleCount));
}

void CollisionMesh::BuildFromArrays(const float* positions, int32_t vertexCount, const uint16_t* indices,
                                    int32_t triangleCount, const char* materialName) {
  FreeGeometry();
  const uint32_t flags = m_forcedFlags ? m_forcedFlags : SurfaceFlags::FromMaterialName(materialName ? materialName : "");
  if (flags == SurfaceFlags::kNotCollidable || !positions || !indices || vertexCount < 1 || triangleCount < 1) return;
  m_baseVertices.reserve(static_cast<size_t>(vertexCount));
  m_vertices.reserve(static_cast<size_t>(vertexCount));
  m_normals.assign(static_cast<size_t>(triangleCount), Vector3());
  m_triangles.reserve(static_cast<size_t>(triangleCount));
  m_triangleStore.reserve(static_cast<size_t>(triangleCount));
  WeldIndex index(static_cast<size_t>(vertexCount));
  AddSubMesh(positions, vertexCount, indices, triangleCount, flags, nullptr, index);
  m_normals.resize(static_cast<size_t>(m_triangleCount));
}

void CollisionMesh::AddSubMesh(const float* positions, int32_t vertexCount, const uint16_t* indices,
                               int32_t triangleCount, uint32_t flags, const float* matrix, WeldIndex& index) {
  const int32_t kind = flags ? HighestBitIndex(static_cast<int32_t>(flags)) : 0;
  if (kind >= 0 && kind < kSlotCount && m_slots[kind] == kNoSlot) m_slots[kind] = m_nextSlot++;
  if (!positions || !indices) return;
  int32_t dropped = 0, collapsed = 0, nonFinite = 0;
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t* idx = indices + t * 3;
    if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount) {
      ++dropped;
      continue;
    }
    Vector3 p[3];
    for (int k = 0; k < 3; ++k) {
      const float* f = positions + idx[k] * 3;
      p[k] = Vector3(f[0], f[1], f[2]);
    }
    if ((p[0] - p[1]).LengthSquared() < kDegenerateSquared || (p[1] - p[2]).LengthSquared() < kDegenerateSquared ||
        (p[0] - p[2]).LengthSquared() < kDegenerateSquared)
      continue;
    for (Vector3& c : p) {
      if (matrix) c = MatrixTransformPoint(matrix, c);
    }
    // A non-finite corner welds to nothing, not even to itself: each use would add a vertex past
    // the reserved count and move the vertices that earlier triangles point at.
    if (!AllFinite(p[0]) || !AllFinite(p[1]) || !AllFinite(p[2])) {
      ++nonFinite;
      continue;
    }
    std::array<int32_t, 3> welded{};
    for (int k = 0; k < 3; ++k) welded[k] = Weld(p[k], index);
    // Corners far enough apart to pass the test above may still weld into one vertex; such a
    // triangle would stop every later size update of the whole mesh.
    if (welded[0] == welded[1] || welded[1] == welded[2] || welded[0] == welded[2]) {
      ++collapsed;
      continue;
    }
    m_triangleStore.emplace_back(&m_vertices[welded[0]], &m_vertices[welded[1]], &m_vertices[welded[2]],
                                 &m_normals[static_cast<size_t>(m_triangleCount)], flags);
    CollisionTriangle* tri = &m_triangleStore.back();
    m_surfaceFlags |= flags;
    m_triangles.push_back(tri);
    ++m_triangleCount;
  }
  if (dropped) Log("CollisionMesh: %d triangles name a vertex past the sub-mesh's %d; dropped", dropped, vertexCount);
  if (collapsed) Log("CollisionMesh: %d triangles welded into fewer than three corners; dropped", collapsed);
  if (nonFinite) Log("CollisionMesh: %d triangles have a corner that is not a finite number; dropped", nonFinite);
}

void CollisionMesh::Build() {
  m_dirty = kDirtyAll;
  Update();
}

void CollisionMesh::CommitUpdate() {
  Update();
  m_dirty = 0;
}

bool CollisionMesh::ApplySize() {
  for (int32_t i = 0; i < m_vertexCount; ++i) {
    const Vector3& b = m_baseVertices[static_cast<size_t>(i)];
    m_vertices[static_cast<size_t>(i)] = Vector3(b.x * m_size.x, b.y * m_size.y, b.z * m_size.z);
  }
  for (int32_t i = 0; i < m_triangleCount; ++i) {
    CollisionTriangle* t = m_triangles[static_cast<size_t>(i)];
    Vector3 n = (*t->m_p1 - *t->m_p0).Cross(*t->m_p2 - *t->m_p0);
    n.Normalize();
    m_normals[static_cast<size_t>(i)] = n;
    auto same = [](const Vector3& a, const Vector3& b) {
      return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon && std::fabs(a.z - b.z) <= kEpsilon;
    };
    if (same(*t->m_p0, *t->m_p1) || same(*t->m_p1, *t->m_p2) || same(*t->m_p0, *t->m_p2)) {
      // The old trees stay, over the new vertices: rays must see what they list now.
      PrepareRayData();
      Log("CollisionMesh: triangle %d is degenerate at size (%g %g %g); geometry left as it was", i, m_size.x, m_size.y,
          m_size.z);
      return false;
    }
  }
  if (m_vertexCount > 0) {
    Vector3 lo = m_vertices[0], hi = m_vertices[0];
    for (const Vector3& v : m_vertices) {
      lo = Vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
      hi = Vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    m_localBoxMin = lo;
    m_localBoxMax = hi;
    m_localSphereCentre = (lo + hi) * 0.5f;
    m_radiusSquared = (hi - lo).LengthSquared() / 4.0f;
    m_radius = std::sqrt(m_radiusSquared);
  }
  FindEdges();
  BuildTrees();
  return true;
}

void CollisionMesh::PrepareRayData() {
  m_rayData.resize(m_triangleStore.size());
  for (size_t i = 0; i < m_triangleStore.size(); ++i) {
    const CollisionTriangle& t = m_triangleStore[i];
    TriangleRayData& r = m_rayData[i];
    r.p0 = *t.m_p0;
    r.p1 = *t.m_p1;
    r.p2 = *t.m_p2;
    r.e1 = *t.m_p1 - *t.m_p0;
    r.e2 = *t.m_p2 - *t.m_p0;
    r.normal = *t.m_normal;
    r.planeDistance = r.normal.Dot(r.p0);
    r.e11 = r.e1.Dot(r.e1);
    r.e12 = r.e1.Dot(r.e2);
    r.e22 = r.e2.Dot(r.e2);
    r.det = r.e11 * r.e22 - r.e12 * r.e12;
    CollisionTriangle::ProbeSides(r.p0, r.p1, r.p2, r.sides);
  }
  // Sized first: the flat copies are rebuilt at every size update.
  size_t inner = 0, leaves = 0, quads = 0;
  std::vector<const TriangleOctree*> stack = {&m_triangleRoot};
  while (!stack.empty()) {
    const TriangleOctree* node = stack.back();
    stack.pop_back();
    if (!node->m_children.empty()) {
      ++inner;
    } else {
      ++leaves;
      if (node->m_items) quads += (node->m_items->size() + 3) / 4;
    }
    stack.insert(stack.end(), node->m_children.begin(), node->m_children.end());
  }
  m_quads.clear();
  m_quads.reserve(quads);
  m_rayNodes.clear();
  m_rayNodes.reserve(inner);
  m_rayLeaves.clear();
  m_rayLeaves.reserve(leaves);
  FlattenNode(m_triangleRoot);
}

int32_t CollisionMesh::FlattenNode(TriangleOctree& node) {
  if (node.m_children.empty()) {
    const int32_t leaf = static_cast<int32_t>(m_rayLeaves.size());
    node.m_flatIndex = ~leaf;
    RayLeafRange range;
    range.node = &node;
    range.first = static_cast<int32_t>(m_quads.size());
    const size_t count = node.m_items ? node.m_items->size() : 0;
    m_quads.resize(m_quads.size() + (count + 3) / 4);
    for (size_t i = 0; i < count; ++i) {
      const CollisionTriangle* t = (*node.m_items)[i];
      TriangleQuad& q = m_quads[static_cast<size_t>(range.first) + i / 4];
      const size_t lane = i % 4;
      Vector3 lo, hi;
      t->GetBounds(lo, hi);
      const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
      for (int a = 0; a < 3; ++a) {
        q.lo[a][lane] = low[a];
        q.hi[a][lane] = high[a];
      }
      q.flags[lane] = t->m_flags;
      q.index[lane] = static_cast<int32_t>(t - m_triangleStore.data());
    }
    range.count = static_cast<int32_t>((count + 3) / 4);
    m_rayLeaves.push_back(range);
    return ~leaf;
  }
  const int32_t index = static_cast<int32_t>(m_rayNodes.size());
  node.m_flatIndex = index;
  m_rayNodes.emplace_back();
  RayNode& flat = m_rayNodes.back();
  flat.node = &node;
  // Empty lanes hold a box far beyond any ray, and the walk masks them off as well.
  constexpr float kFar = 1e30f;
  for (int a = 0; a < 3; ++a) {
    std::fill(flat.lo[a], flat.lo[a] + kRayLanes, kFar);
    std::fill(flat.hi[a], flat.hi[a] + kRayLanes, kFar);
  }
  const int32_t count = static_cast<int32_t>(std::min<size_t>(node.m_children.size(), kRayLanes));
  flat.childCount = count;
  for (int32_t i = 0; i < count; ++i) {
    TriangleOctree& child = *node.m_children[static_cast<size_t>(i)];
    const int32_t at = FlattenNode(child);
    // Reserved up front, but index again rather than trust a reference across the recursion.
    RayNode& self = m_rayNodes[static_cast<size_t>(index)];
    self.child[i] = at;
    const float lo[3] = {child.m_min.x, child.m_min.y, child.m_min.z}, hi[3] = {child.m_max.x, child.m_max.y, child.m_max.z};
    for (int a = 0; a < 3; ++a) {
      self.lo[a][i] = lo[a] - kRaySlack;
      self.hi[a][i] = hi[a] + kRaySlack;
    }
  }
  return index;
}

void CollisionMesh::Update() {
  if (!m_dirty) return;
  if ((m_dirty & kDirtySize) && !ApplySize()) {
    m_dirty = 0;
    return;
  }
  ComputeWorldBox();
  m_dirty = 0;
}

void CollisionMesh::BuildTrees() {
  // Nodes of the old trees are about to be freed: no cache may start a walk in them.
  CollisionQueryCache::PurgeCollider(this);
  std::vector<CollisionTriangle*> triangles = m_triangles;
  m_triangleRoot.Clear();
  TriangleOctree::ComputeRootBounds(m_triangleRoot, triangles);
  m_triangleRoot.Build(triangles, m_triangleRoot.IsBig());
  std::vector<CollisionEdge*> edges = m_edges;
  m_edgeRoot.Clear();
  EdgeOctree::ComputeRootBounds(m_edgeRoot, edges);
  m_edgeRoot.Build(edges, m_edgeRoot.IsBig());
  PrepareRayData();
}

void CollisionMesh::SetGameMaterials(const IdList* ids) { m_gameMaterials = ids; }

int32_t CollisionMesh::GetGameMaterial(uint32_t surfaceFlag) const {
  if (!m_gameMaterials || surfaceFlag == 0 || surfaceFlag >= SurfaceFlags::kNotCollidable) return -1;
  const int32_t kind = HighestBitIndex(static_cast<int32_t>(surfaceFlag));
  const uint8_t slot = GetSlot(kind);
  if (slot == kNoSlot || slot >= m_gameMaterials->count || slot >= m_gameMaterials->ids.size()) return -1;
  return m_gameMaterials->ids[slot];
}
