// BoxCollider: an oriented box of 8 corners, 12 triangles (two per face, face k made of
// triangles 2k and 2k + 1) and, unless its kind forbids ledges, 8 ledge edges round its top
// and bottom faces. Characters' bodies, level boxes, trigger volumes, destructibles and turret
// bodies use it. A shapeless box has no geometry and every shape test of it fails.
#pragma once
#include <cstdint>
#include <memory>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionTriangle.h"

class BoxCollider : public Collider {
 public:
  static constexpr int kCornerCount = 8;
  static constexpr int kTriangleCount = 12;
  static constexpr int kEdgeCount = 8;

  // Placed and built at once; a size with a zero component leaves the size 0.
  BoxCollider(uint32_t shapeless, uint32_t surfaceFlags, const Vector3& position, const Quaternion& rotation,
              const Vector3& size);
  // Nothing built: the owner sets the transform and calls Build.
  BoxCollider(uint32_t shapeless, uint32_t surfaceFlags);
  ~BoxCollider() override = default;

  void Build() override;
  void DebugDraw(bool reserved, bool triangles, bool normals, bool edges, float maxDistance) override;
  void SetSize(const Vector3& size, bool allowZero) override;
  void Update() override;
  bool RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t surfaceMask) override;
  bool Overlap(CollisionQuery* query, Collider* other, CollisionTriangle** out, uint32_t surfaceMask) override;
  bool ContainsSphere(const Vector3& point, float radiusSquared, uint32_t surfaceMask) override;
  bool SegmentCrossesFace(int32_t face, const Vector3& from, const Vector3& to) override;
  bool CollectContact(const CollisionQuery& query, CollisionContact& contact) override;
  int32_t GetGameMaterial(uint32_t surfaceFlag) const override;
  void SetGameMaterials(const IdList* ids) override;
  void CommitUpdate() override;

  // The triangle of a that faces b's position: the nearest whose plane projection of it lies
  // inside, else the one whose perimeter is nearest; null when no face looks at it.
  static CollisionTriangle* FacingTriangle(BoxCollider& a, const BoxCollider& b);

  OrientedBox GetOrientedBox() const { return OrientedBox{m_position, m_rotation, m_halfExtents}; }
  const Vector3* GetCorners() const { return m_corners.get(); }
  CollisionTriangle* GetTriangles() const { return m_triangles.get(); }
  CollisionEdge* GetEdges() const { return m_hasEdges ? m_edges.get() : nullptr; }
  static const Vector3& FaceNormal(int32_t face);

  uint32_t m_shapeless = 0;
  int32_t m_gameMaterial = -1;
  Vector3 m_halfExtents;
  uint8_t m_hasEdges = 0;

 private:
  std::unique_ptr<Vector3[]> m_corners;
  std::unique_ptr<CollisionTriangle[]> m_triangles;
  std::unique_ptr<CollisionEdge[]> m_edges;
};
