// The collision mesh's ledge edges: the pairwise search, linking neighbours, merging collinear
// runs, and the contact search through the edge octree.
#include "game/collision/collision/CollisionMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/SurfaceFlags.h"

namespace {
constexpr float kNeighbourTopDot = 0.96f;
constexpr float kNeighbourDirectionDot = 0.70710677f;
constexpr float kCollinearDot = 0.999999f;
}  // namespace

void CollisionMesh::FindEdges() {
  FreeEdges();
  m_edgeAtVertexHead.clear();
  m_edgeAtVertexNext.clear();
  m_edgesIndexed = 0;
  // Only triangles that share a corner can share an edge: visit, for each triangle i, the later
  // triangles j that use one of its corners, in increasing j. The edges come out in the same
  // order as from comparing every pair i < j, without the quadratic cost.
  const size_t n = m_triangles.size();
  const size_t vertexCount = m_vertices.size();
  auto index = [this](const Vector3* v) { return static_cast<size_t>(v - m_vertices.data()); };
  // The triangles at each vertex, in increasing order, side by side: vertex v's run from
  // usersFrom[v] to usersFrom[v + 1].
  std::vector<uint32_t> usersFrom(vertexCount + 1, 0);
  for (const CollisionTriangle* t : m_triangles) {
    for (const Vector3* v : {t->m_p0, t->m_p1, t->m_p2}) ++usersFrom[index(v) + 1];
  }
  for (size_t v = 0; v < vertexCount; ++v) usersFrom[v + 1] += usersFrom[v];
  std::vector<uint32_t> users(usersFrom[vertexCount]);
  {
    std::vector<uint32_t> at(usersFrom.begin(), usersFrom.end() - 1);
    for (size_t t = 0; t < n; ++t) {
      const CollisionTriangle* tri = m_triangles[t];
      for (const Vector3* v : {tri->m_p0, tri->m_p1, tri->m_p2}) users[at[index(v)]++] = static_cast<uint32_t>(t);
    }
  }
  constexpr uint32_t kTopKinds = SurfaceFlags::kWalk | SurfaceFlags::kNoClimb | SurfaceFlags::kWalkOnlyMC;
  std::vector<uint32_t> later;
  for (size_t i = 0; i < n; ++i) {
    CollisionTriangle* ti = m_triangles[i];
    const Vector3* corners[3] = {ti->m_p0, ti->m_p1, ti->m_p2};
    later.clear();
    // Only a triangle that shares two of these corners can share an edge: the triangles after
    // i at both ends of each side.
    for (int side = 0; side < 3; ++side) {
      const size_t va = index(corners[side]), vb = index(corners[(side + 1) % 3]);
      const uint32_t* a = users.data() + usersFrom[va];
      const uint32_t* const aEnd = users.data() + usersFrom[va + 1];
      const uint32_t* b = users.data() + usersFrom[vb];
      const uint32_t* const bEnd = users.data() + usersFrom[vb + 1];
      while (a != aEnd && b != bEnd) {
        if (*a < *b) {
          ++a;
        } else if (*b < *a) {
          ++b;
        } else {
          if (*a > i) later.push_back(*a);
          ++a;
          ++b;
        }
      }
    }
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (uint32_t j : later) {
      CollisionTriangle* tj = m_triangles[j];
      // What no ledge can pass, either face on top: neither face a walkable kind, or normals
      // clearly less than 60 degrees apart (the exact bound is the ledge test's own).
      if (!((ti->m_flags | tj->m_flags) & kTopKinds)) continue;
      if (std::fabs(ti->m_normal->Dot(*tj->m_normal)) > 0.5001f) continue;
      const Vector3* shared[3] = {nullptr, nullptr, nullptr};
      int count = 0;
      for (const Vector3* c : corners) {
        if (c == tj->m_p0 || c == tj->m_p1 || c == tj->m_p2) shared[count++] = c;
      }
      if (count != 2) continue;
      const Vector3* a = shared[0];
      const Vector3* b = shared[1];
      if (IsGrabbableEdge(*a, *b, *ti, *tj)) AddEdge(a, b, ti, tj);
      if (IsGrabbableEdge(*b, *a, *tj, *ti)) AddEdge(b, a, tj, ti);
    }
  }
  // Merging removes edges: the index is of no use after it.
  std::vector<int32_t>().swap(m_edgeAtVertexHead);
  std::vector<int32_t>().swap(m_edgeAtVertexNext);
  m_edgesIndexed = 0;
  MergeEdges();
}

void CollisionMesh::AddEdge(const Vector3* a, const Vector3* b, CollisionTriangle* top, CollisionTriangle* side) {
  const Vector3& topNormal = *top->m_normal;
  const Vector3* start = a;
  const Vector3* end = b;
  if ((*b - *a).Dot(topNormal.Cross(*side->m_normal)) < 0.0f) std::swap(start, end);
  const uint32_t edgeClass = EdgeClass(top->m_flags, side->m_flags);
  if (edgeClass == CollisionEdge::kNoEdge) return;
  Vector3 u = *end - *start;
  if (u.LengthSquared() > 0.0f) u.Normalize();

  // Neighbour candidates share exactly one end with the new edge. Scanned from the last edge
  // to the first, a later candidate (a lower index) replaces an earlier one, and every
  // candidate before the new edge takes its dot; so the lowest-index candidates win.
  CollisionEdge* previous = nullptr;
  CollisionEdge* next = nullptr;
  size_t previousIndex = SIZE_MAX, nextIndex = SIZE_MAX;
  float nextDot = 0.0f;
  auto consider = [&](size_t k) {
    CollisionEdge* d = m_edges[k];
    const bool startShared = d->m_start == start || d->m_end == start;
    const bool endShared = d->m_start == end || d->m_end == end;
    if (startShared == endShared) return;
    if (d->m_top->m_normal->Dot(topNormal) < kNeighbourTopDot) return;
    const float c = d->m_direction.Dot(u);
    if (c <= kNeighbourDirectionDot) return;
    if (endShared) {
      if (k < nextIndex) {
        next = d;
        nextDot = c;
        nextIndex = k;
      }
    } else {
      d->m_dotWithNext = c;
      if (k < previousIndex) {
        previous = d;
        previousIndex = k;
      }
    }
  };
  const bool ownedEnds = !m_vertices.empty() && start >= m_vertices.data() && start < m_vertices.data() + m_vertices.size() &&
                         end >= m_vertices.data() && end < m_vertices.data() + m_vertices.size();
  if (ownedEnds && IndexEdgesAtVertices()) {
    // An edge listed under both ends shares both and is no candidate.
    for (const Vector3* v : {start, end}) {
      for (int32_t link = m_edgeAtVertexHead[static_cast<size_t>(v - m_vertices.data())]; link >= 0;
           link = m_edgeAtVertexNext[static_cast<size_t>(link)])
        consider(static_cast<size_t>(link) / 2);
    }
  } else {
    for (size_t k = m_edges.size(); k-- > 0;) consider(k);
  }
  CollisionEdge* e = NewEdge();
  e->m_stamp = 0;
  e->m_start = start;
  e->m_end = end;
  e->RecomputeDirection();
  e->m_top = top;
  e->m_side = side;
  e->m_class = edgeClass;
  if (previous) {
    e->m_previous = previous;
    previous->m_next = e;
  }
  if (next) {
    e->m_next = next;
    e->m_dotWithNext = nextDot;
    next->m_previous = e;
  }
  m_edges.push_back(e);
  if (ownedEnds && m_edgesIndexed + 1 == m_edges.size() && m_edgeAtVertexHead.size() == m_vertices.size()) {
    LinkEdgeAtVertices(m_edges.size() - 1);
    m_edgesIndexed = m_edges.size();
  }
}

CollisionEdge* CollisionMesh::NewEdge() {
  if (m_edgeChunks.empty() || m_edgeChunkUsed == kEdgeChunk) {
    m_edgeChunks.emplace_back(new CollisionEdge[kEdgeChunk]);
    m_edgeChunkUsed = 0;
  }
  return &m_edgeChunks.back()[m_edgeChunkUsed++];
}

void CollisionMesh::FreeEdges() {
  m_edges.clear();
  m_edgeChunks.clear();
  m_edgeChunkUsed = 0;
}

void CollisionMesh::LinkEdgeAtVertices(size_t k) {
  // Links are added in edge order: edge k's two are the next ones.
  const CollisionEdge* e = m_edges[k];
  for (size_t end = 0; end < 2; ++end) {
    const size_t v = static_cast<size_t>((end ? e->m_end : e->m_start) - m_vertices.data());
    m_edgeAtVertexNext.push_back(m_edgeAtVertexHead[v]);
    m_edgeAtVertexHead[v] = static_cast<int32_t>(2 * k + end);
  }
}

bool CollisionMesh::IndexEdgesAtVertices() {
  auto owned = [this](const Vector3* v) {
    return !m_vertices.empty() && v >= m_vertices.data() && v < m_vertices.data() + m_vertices.size();
  };
  if (m_edgeAtVertexHead.size() == m_vertices.size() && m_edgesIndexed == m_edges.size()) return !m_vertices.empty();
  m_edgeAtVertexHead.assign(m_vertices.size(), -1);
  m_edgeAtVertexNext.clear();
  m_edgesIndexed = 0;
  for (size_t k = 0; k < m_edges.size(); ++k) {
    const CollisionEdge* e = m_edges[k];
    // Edges over vertices of some other array are looked at the long way.
    if (!owned(e->m_start) || !owned(e->m_end)) {
      m_edgeAtVertexHead.clear();
      m_edgeAtVertexNext.clear();
      return false;
    }
    LinkEdgeAtVertices(k);
  }
  m_edgesIndexed = m_edges.size();
  return !m_vertices.empty();
}

void CollisionMesh::MergeEdges() {
  auto absorbed = [](const CollisionEdge* e) { return e->m_class == CollisionEdge::kNoEdge; };
  for (size_t k = m_edges.size(); k-- > 0;) {
    CollisionEdge* e = m_edges[k];
    if (absorbed(e)) continue;
    while (e->m_next && !absorbed(e->m_next) && e->m_next->m_class == e->m_class && e->m_dotWithNext > kCollinearDot) {
      CollisionEdge* gone = e->m_next;
      e->m_end = gone->m_end;
      e->RecomputeDirection();
      e->m_next = gone->m_next;
      if (e->m_next) {
        e->m_next->m_previous = e;
        e->m_dotWithNext = gone->m_dotWithNext;
      }
      gone->m_class = CollisionEdge::kNoEdge;
    }
    while (e->m_previous && !absorbed(e->m_previous) && e->m_previous->m_class == e->m_class &&
           e->m_previous->m_dotWithNext > kCollinearDot) {
      CollisionEdge* gone = e->m_previous;
      e->m_start = gone->m_start;
      e->RecomputeDirection();
      e->m_previous = gone->m_previous;
      if (e->m_previous) e->m_previous->m_next = e;
      gone->m_class = CollisionEdge::kNoEdge;
    }
  }
  std::vector<CollisionEdge*> kept;
  kept.reserve(m_edges.size());
  for (CollisionEdge* e : m_edges) {
    if (!absorbed(e)) kept.push_back(e);
  }
  for (CollisionEdge* e : kept) {
    if (e->m_previous && absorbed(e->m_previous)) e->m_previous = nullptr;
    if (e->m_next && absorbed(e->m_next)) e->m_next = nullptr;
  }
  // The absorbed edges' storage goes with the others'.
  m_edges = std::move(kept);
}

bool CollisionMesh::CollectContact(const CollisionQuery& query, CollisionContact& contact) {
  const Vector3 p = WorldToLocal(m_position, m_rotation, query.m_centre);
  const Vector3 a = WorldToLocalDir(m_rotation, query.m_axisA);
  const Vector3 b = WorldToLocalDir(m_rotation, query.m_axisB);
  ContactWalk(m_edgeRoot, query, p, a, b, contact);
  return contact.m_sourceEdge != nullptr && contact.m_collider == this && m_active != 0;
}

void CollisionMesh::ContactWalk(const EdgeOctree& node, const CollisionQuery& query, const Vector3& p,
                                const Vector3& a, const Vector3& b, CollisionContact& contact) const {
  if (node.m_items) {
    // Each node starts its own best: the winner of the node visited last stands.
    float best = -999999.0f;
    for (const CollisionEdge* e : *node.m_items) TestContactEdge(*this, *e, query, p, a, b, true, best, contact);
  }
  const Vector3 r(query.m_radius, query.m_radius, query.m_radius);
  for (const EdgeOctree* child : node.m_children) {
    if (BoxesOverlap(p - r, p + r, child->m_min, child->m_max)) ContactWalk(*child, query, p, a, b, contact);
  }
}
