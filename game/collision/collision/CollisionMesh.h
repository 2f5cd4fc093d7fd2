// CollisionMesh: the collider of arbitrary level geometry, built once from a model's
// sub-meshes. Each sub-mesh's material name gives its surface kind unless the level forces one
// kind for the whole mesh; vertices of all sub-meshes are welded into one set (in the model's
// own space), scaled by the collider's size, and the triangles and ledge edges are kept in two
// octrees. "Base vertices" are the welded vertices before the size is applied.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionOctree.h"
#include "game/collision/collision/CollisionTriangle.h"

class StaticModel;
class BoxCollider;

class CollisionMesh : public Collider {
 public:
  static constexpr int32_t kSlotCount = 15;
  static constexpr uint8_t kNoSlot = 255;
  // Positions closer than this (squared) make a triangle degenerate at build.
  static constexpr float kDegenerateSquared = 0.001f;
  // Vertices within this on every axis are welded.
  static constexpr float kWeldDistance = 0.04f;

  // Built from the model at once; the size is still 0, so the creator places it, sets the
  // size and calls Build before registering it.
  CollisionMesh(uint32_t forcedSurfaceFlags, StaticModel* model);
  ~CollisionMesh() override;

  // Reads the model's collidable sub-meshes into vertices and triangles; an empty mesh when
  // there are none (or the model is null). Triangles naming a vertex outside their sub-mesh's
  // position array are dropped with a log line.
  void BuildFromModel(StaticModel* model);
  // The same from plain arrays (one sub-mesh): positions 3 floats a vertex, indices 3 a
  // triangle; used by tools and tests.
  void BuildFromArrays(const float* positions, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       const char* materialName);

  void Build() override;
  void DebugDraw(bool reserved, bool triangles, bool normals, bool edges, float maxDistance) override;
  void Update() override;
  bool RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t surfaceMask) override;
  bool Overlap(CollisionQuery* query, Collider* other, CollisionTriangle** out, uint32_t surfaceMask) override;
  bool CollectContact(const CollisionQuery& query, CollisionContact& contact) override;
  int32_t GetGameMaterial(uint32_t surfaceFlag) const override;
  void SetGameMaterials(const IdList* ids) override;
  void CommitUpdate() override;

  // Ledge edges from every pair of triangles sharing two corners, then merged.
  void FindEdges();
  void AddEdge(const Vector3* a, const Vector3* b, CollisionTriangle* top, CollisionTriangle* side);
  void MergeEdges();
  // Both octrees from the triangle and edge lists.
  void BuildTrees();
  // Vertices from the base vertices and the size, normals, bounds, edges and trees; false (and
  // nothing after the normals changed) when a triangle became degenerate.
  bool ApplySize();

  int32_t GetVertexCount() const { return m_vertexCount; }
  int32_t GetTriangleCount() const { return m_triangleCount; }
  const std::vector<Vector3>& GetVertices() const { return m_vertices; }
  const std::vector<Vector3>& GetBaseVertices() const { return m_baseVertices; }
  const std::vector<CollisionTriangle*>& GetTriangles() const { return m_triangles; }
  const std::vector<CollisionEdge*>& GetEdges() const { return m_edges; }
  const TriangleOctree& GetTriangleTree() const { return m_triangleRoot; }
  const EdgeOctree& GetEdgeTree() const { return m_edgeRoot; }
  uint8_t GetSlot(int32_t kindIndex) const {
    return kindIndex >= 0 && kindIndex < kSlotCount ? m_slots[kindIndex] : kNoSlot;
  }

  int32_t m_vertexCount = 0;
  int32_t m_triangleCount = 0;
  uint32_t m_forcedFlags = 0;

 private:
  void FreeGeometry();
  // Appends one sub-mesh's triangles (the positions already in mesh space).
  class WeldIndex;
  void AddSubMesh(const float* positions, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                  uint32_t flags, const float* matrix, WeldIndex& index);
  // The vertex p welds into: the last one within kWeldDistance on every axis, else a new one.
  int32_t Weld(const Vector3& p, WeldIndex& index);
  struct RayWalkState;
  // Ray data of every triangle from the current vertices and normals, and the flat copy of the
  // triangle tree.
  void PrepareRayData();
  // Walks the tree from the flat node, which the ray crosses from `enter` to `leave` (in units
  // along it): nearest child first, none that starts beyond the best hit so far.
  void RayWalk(int32_t start, RayWalkState& ray, float enter, float leave);
  // Tests a leaf's triangle blocks against the stretch of the ray from `enter` to `leave`.
  void RayLeaf(int32_t first, int32_t count, RayWalkState& ray, float enter, float leave);
  // Tests one triangle (an index of m_triangleStore) against the ray.
  void RayTriangle(int32_t index, RayWalkState& ray);
  // `reach` bounds, in this mesh's frame, every point the box can overlap.
  struct OverlapReach {
    Vector3 min, max;
  };
  bool OverlapWalk(TriangleOctree& node, CollisionQuery* query, const Vector3& qmin, const Vector3& qmax,
                   const Vector3& centre, const OverlapReach& reach, BoxCollider& box, CollisionTriangle** out,
                   uint32_t mask);
  void ContactWalk(const EdgeOctree& node, const CollisionQuery& query, const Vector3& p, const Vector3& a,
                   const Vector3& b, CollisionContact& contact) const;

  std::vector<Vector3> m_baseVertices;
  std::vector<Vector3> m_vertices;
  std::vector<Vector3> m_normals;
  std::vector<CollisionTriangle*> m_triangles;
  // The triangles themselves, side by side so that a leaf's walk stays in few cache lines;
  // reserved once per build, so the pointers above stay valid.
  std::vector<CollisionTriangle> m_triangleStore;
  // What a ray test needs of each triangle, worked out once a size update instead of once a ray:
  // the plane, the in-plane edge products and the downward probe's sides. Indexed as m_triangleStore.
  struct TriangleRayData {
    Vector3 p0, p1, p2, e1, e2, normal;
    float planeDistance = 0.0f, e11 = 0.0f, e12 = 0.0f, e22 = 0.0f, det = 0.0f;
    float sides[3] = {0.0f, 0.0f, 0.0f};  // of the downward probe
  };
  std::vector<TriangleRayData> m_rayData;
  // Each triangle-tree leaf's items side by side, four to a block (a leaf's blocks are named
  // by its flat node), with what turns most of them away: their flags and bounds, one lane each
  // per axis. Lanes past a leaf's last item have no flags.
  struct alignas(16) TriangleQuad {
    float lo[3][4] = {};
    float hi[3][4] = {};
    uint32_t flags[4] = {};
    int32_t index[4] = {};
  };
  std::vector<TriangleQuad> m_quads;
  // The triangle tree flattened for rays, root first: an inner node's children's boxes side by
  // side, one lane each per axis, so that a ray tests all eight at once. A child is an inner
  // node (its index) or a leaf (~its index in m_rayLeaves).
  static constexpr int32_t kRayLanes = 8;
  // How far a child's box is widened for the ray test, against rounding.
  static constexpr float kRaySlack = 1e-4f;
  struct alignas(16) RayNode {
    float lo[3][kRayLanes];  // widened by the walk's slack; lanes past the children are empty
    float hi[3][kRayLanes];
    int32_t child[kRayLanes] = {};
    TriangleOctree* node = nullptr;
    int32_t childCount = 0;
  };
  struct RayLeafRange {
    TriangleOctree* node = nullptr;
    int32_t first = 0;  // its blocks in m_quads
    int32_t count = 0;
  };
  std::vector<RayNode> m_rayNodes;
  std::vector<RayLeafRange> m_rayLeaves;
  // The node's flat index (see RayNode::child).
  int32_t FlattenNode(TriangleOctree& node);
  std::vector<CollisionEdge*> m_edges;
  // The edges themselves, in blocks (an edge keeps its place while more are added); absorbed
  // edges stay there until the edges are found again or the mesh goes.
  static constexpr size_t kEdgeChunk = 256;
  std::vector<std::unique_ptr<CollisionEdge[]>> m_edgeChunks;
  size_t m_edgeChunkUsed = 0;
  CollisionEdge* NewEdge();
  void FreeEdges();
  // While edges are found: the edges that start or end at each vertex, so that linking a new
  // edge looks only at those sharing its ends. Edge k's start is link 2k and its end 2k + 1;
  // each vertex heads a list of links (-1 ends it), chained through m_edgeAtVertexNext.
  std::vector<int32_t> m_edgeAtVertexHead;
  std::vector<int32_t> m_edgeAtVertexNext;
  size_t m_edgesIndexed = 0;
  void LinkEdgeAtVertices(size_t k);
  bool IndexEdgesAtVertices();
  TriangleOctree m_triangleRoot;
  EdgeOctree m_edgeRoot;
  uint8_t m_nextSlot = 0;
  uint8_t m_slots[kSlotCount] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot,
                                 kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};
  const IdList* m_gameMaterials = nullptr;
};
