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
  for (CollisionEdge* e : m_edges) delete e;
  m_triangles.clear();
  m_triangleStore.clear();
  m_rayData.clear();
  m_quads.clear();
  m_rayNodes.clear();
  m_edges.clear();
  m_baseVertices.clear();
  m_vertices.clear();
  m_normals.clear();
  m_vertexCount = 0;
  m_triangleCount = 0;
}

int32_t CollisionMesh::Weld(const Vector3& p) {
  for (int32_t i = m_vertexCount - 1; i >= 0; --i) {
    const Vector3& v = m_baseVertices[static_cast<size_t>(i)];
    if (std::fabs(v.x - p.x) <= kWeldDistance && std::fabs(v.y - p.y) <= kWeldDistance &&
        std::fabs(v.z - p.z) <= kWeldDistance)
      return i;
  }
  m_baseVertices.push_back(p);
  m_vertices.push_back(p);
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
  for (const SubMeshSource& s : sources) {
    if (s.flags == SurfaceFlags::kNotCollidable) continue;
    AddSubMesh(s.positions, s.vertexCount, s.indices, s.triangleCount, s.flags, s.matrix);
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
  AddSubMesh(positions, vertexCount, indices, triangleCount, flags, nullptr);
  m_normals.resize(static_cast<size_t>(m_triangleCount));
}

void CollisionMesh::AddSubMesh(const float* positions, int32_t vertexCount, const uint16_t* indices,
                               int32_t triangleCount, uint32_t flags, const float* matrix) {
  const int32_t kind = flags ? HighestBitIndex(static_cast<int32_t>(flags)) : 0;
  if (kind >= 0 && kind < kSlotCount && m_slots[kind] == kNoSlot) m_slots[kind] = m_nextSlot++;
  if (!positions || !indices) return;
  int32_t dropped = 0, collapsed = 0;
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
    std::array<int32_t, 3> welded{};
    for (int k = 0; k < 3; ++k) welded[k] = Weld(matrix ? MatrixTransformPoint(matrix, p[k]) : p[k]);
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
  size_t nodes = 0, quads = 0;
  std::vector<const TriangleOctree*> stack = {&m_triangleRoot};
  while (!stack.empty()) {
    const TriangleOctree* node = stack.back();
    stack.pop_back();
    ++nodes;
    if (node->m_children.empty() && node->m_items) quads += (node->m_items->size() + 3) / 4;
    stack.insert(stack.end(), node->m_children.begin(), node->m_children.end());
  }
  m_quads.clear();
  m_quads.reserve(quads);
  m_rayNodes.clear();
  m_rayNodes.reserve(nodes);
  FlattenNode(m_triangleRoot);
}

int32_t CollisionMesh::FlattenNode(TriangleOctree& node) {
  const int32_t index = static_cast<int32_t>(m_rayNodes.size());
  node.m_flatIndex = index;
  m_rayNodes.emplace_back();
  m_rayNodes.back().node = &node;
  if (node.m_children.empty()) {
    RayNode& flat = m_rayNodes.back();
    flat.first = static_cast<int32_t>(m_quads.size());
    if (!node.m_items) return index;
    const size_t count = node.m_items->size();
    m_quads.resize(m_quads.size() + (count + 3) / 4);
    for (size_t i = 0; i < count; ++i) {
      const CollisionTriangle* t = (*node.m_items)[i];
      TriangleQuad& q = m_quads[static_cast<size_t>(flat.first) + i / 4];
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
    flat.count = static_cast<int32_t>((count + 3) / 4);
    return index;
  }
  // Empty lanes hold a box far beyond any ray, and the walk masks them off as well.
  constexpr float kFar = 1e30f;
  for (int a = 0; a < 3; ++a) {
    std::fill(m_rayNodes.back().lo[a], m_rayNodes.back().lo[a] + kRayLanes, kFar);
    std::fill(m_rayNodes.back().hi[a], m_rayNodes.back().hi[a] + kRayLanes, kFar);
  }
  const int32_t count = static_cast<int32_t>(std::min<size_t>(node.m_children.size(), kRayLanes));
  m_rayNodes.back().childCount = count;
  for (int32_t i = 0; i < count; ++i) {
    TriangleOctree& child = *node.m_children[static_cast<size_t>(i)];
    const int32_t at = FlattenNode(child);
    // The array may have grown: index again.
    RayNode& flat = m_rayNodes[static_cast<size_t>(index)];
    flat.child[i] = at;
    const float lo[3] = {child.m_min.x, child.m_min.y, child.m_min.z}, hi[3] = {child.m_max.x, child.m_max.y, child.m_max.z};
    for (int a = 0; a < 3; ++a) {
      flat.lo[a][i] = lo[a] - kRaySlack;
      flat.hi[a][i] = hi[a] + kRaySlack;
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
