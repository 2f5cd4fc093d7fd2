// AreaShape: a flat region of allowed camera positions made from a model's triangles (flattened
// to z = 0 in world space), and the walk that keeps a camera inside it: a candidate whose sight
// line to the target leaves the region slides back along the crossed border. Works in x-y; the
// rig gives the height. "Walk" = stepping from triangle to triangle along a segment; the walk's
// first, last and crossed triangles and the crossed edge are scratch state read by the slide.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionTriangle.h"

class CameraRig;
class LevelObject;
class StaticModel;

class AreaShape {
 public:
  // Slides deeper than this keep their last result.
  static constexpr int32_t kMaxSlideDepth = 16;
  // Triangles whose flattened area is below this are left out of the region.
  static constexpr float kMinTriangleArea = 1e-6f;

  // From the model's collidable triangles, placed by position, scale and rotation; the rig from
  // the last four values.
  AreaShape(StaticModel* model, const Vector3& position, const Vector3& scale, const Quaternion& rotation, float height,
            int32_t mode, float angle, float speed);
  // From world-space points (3 floats each) and triangles (3 indices each); used by tools and
  // tests. Indices outside the points drop their triangle.
  AreaShape(const float* points, int32_t pointCount, const uint16_t* indices, int32_t triangleCount, float height,
            int32_t mode, float angle, float speed);
  ~AreaShape();
  AreaShape(const AreaShape&) = delete;
  AreaShape& operator=(const AreaShape&) = delete;

  void BindTarget(LevelObject* object);
  void ResetRig();
  // The camera position for target T, focus offset O and distance d.
  Vector3 ConstrainCamera(const Vector3& t, const Vector3& o, float d);
  // The triangles' edges at height z with their indices, the walk of the sight segment, the
  // circle of radius d around P and the rig's direction.
  void DebugDraw(float z, const Vector3& eye, const Vector3& target, const Vector3& p, float d);

  // ---- Geometry (static) ----
  // The nearer crossing of the line A->B with the sphere (C, r), not clamped to the segment.
  static bool LineSphereCrossing(const Vector3& a, const Vector3& b, const Vector3& c, float r, Vector3& out);
  // The nearest of the closest points of P on the three sides; (0, 0, 0) for no triangle.
  static Vector3 ClosestBoundaryPoint(const CollisionTriangle* triangle, const Vector3& p);
  // Where segments A-B and C-D cross in x-y (z 0); false when parallel or apart.
  static bool SegmentsIntersect(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, Vector3& out);

  // ---- Walks (they write the scratch state) ----
  const CollisionTriangle* FindNearestTriangle(const Vector3& p) const;
  bool FindCrossedEdge(const CollisionTriangle* triangle, const Vector3& s, const Vector3& e);
  const CollisionTriangle* FindExitTriangle(const Vector3& s, const Vector3& e);
  // Picks the crossing of the edge with circle (C, r) for reference R and angle a; the edge is
  // turned to the winner's direction. False when the circle misses the edge's line.
  bool EdgeCircleCrossing(const Vector3& c, const Vector3& reference, float r, float angle, Vector3& out);
  // True when the segment from P to Q stays inside the region.
  bool WalkSegment(const Vector3& p, const Vector3& q);
  Vector3 SlideToArea(const Vector3& c, const Vector3& t, float angle, float d);
  Vector3 SlideFromOutside(const Vector3& s, const Vector3& t, float angle, const CollisionTriangle* q);
  Vector3 Slide(const Vector3& s, const Vector3& t, float angle, float d, int32_t depth = 0);
  // The first triangle containing p (in x-y); null when none.
  const CollisionTriangle* TriangleAt(const Vector3& p) const;

  CameraRig* GetRig() const { return m_rig.get(); }
  int32_t GetTriangleCount() const { return static_cast<int32_t>(m_triangles.size()); }
  const CollisionTriangle& GetTriangle(int32_t i) const { return m_triangles[static_cast<size_t>(i)]; }

  const CollisionTriangle* m_firstTriangle = nullptr;
  const CollisionTriangle* m_lastTriangle = nullptr;
  const CollisionTriangle* m_crossedTriangle = nullptr;
  Vector3 m_edge[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)};
  Vector3 m_crossing;

 private:
  void BuildTriangles(const std::vector<Vector3>& points, const std::vector<uint32_t>& indices);

  std::vector<Vector3> m_vertices;
  std::vector<CollisionTriangle> m_triangles;
  Vector3 m_up = Vector3(0.0f, 0.0f, 1.0f);
  std::unique_ptr<CameraRig> m_rig;
};
