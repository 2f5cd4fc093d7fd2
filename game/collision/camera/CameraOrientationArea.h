// CameraOrientationArea (record type 108): a flat four-cornered region of the ground plan in
// which an area-target camera keeps its eye, with the rig that places the eye at a distance and
// height. CameraAreaQuad holds the corners (z 0), the four border edges, two triangles that
// cover the region and the rig; an eye outside the region slides back onto the nearest border.
// Areas are kept in the level's orientation-area table under their record id.
#pragma once
#include <cstdint>
#include <memory>

#include "core/InternedString.h"
#include "core/Math3D.h"
#include "game/collision/collision/CollisionTriangle.h"

class CameraRig;
class LevelNode;
class LevelObject;
class PlacementBlock;

class CameraAreaQuad {
 public:
  CameraAreaQuad(const Vector3 (&corners)[4], float height, int32_t mode, float angle, float speed);
  ~CameraAreaQuad();
  CameraAreaQuad(const CameraAreaQuad&) = delete;
  CameraAreaQuad& operator=(const CameraAreaQuad&) = delete;

  void Bind(LevelObject* object);
  void ResetRig();
  // The eye for look-at point L, focus offset F and distance r: the rig's point, slid onto the
  // border when outside, at the rig's height.
  Vector3 ConstrainCamera(const Vector3& l, const Vector3& f, float r);
  // Whether (p.x, p.y) lies in one of the two triangles; a degenerate triangle holds nothing.
  bool Contains(const Vector3& p) const;
  // The nearer crossing of edge A->B with circle (C, r); limited: only ahead of A and on the edge.
  static bool IntersectEdgeCircle(const Vector3& a, const Vector3& b, const Vector3& c, float r, Vector3& out,
                                  bool limited);
  // Index (0..3) of the edge nearest to P, ties broken by the nearer circle crossing.
  int32_t FindNearestEdge(const Vector3& p, const Vector3& c, float r) const;
  // P moved onto the border where circle (T, r) crosses the nearest edge closest to the angle.
  Vector3 SlideToBorder(const Vector3& p, const Vector3& t, float r, float angle) const;

  const Vector3& GetCorner(int32_t i) const { return m_corners[i & 3]; }
  const Vector3& GetEdgeStart(int32_t i) const { return *m_edges[i & 3][0]; }
  const Vector3& GetEdgeEnd(int32_t i) const { return *m_edges[i & 3][1]; }
  CameraRig* GetRig() const { return m_rig.get(); }

 private:
  Vector3 m_corners[4];
  const Vector3* m_edges[4][2];
  std::unique_ptr<CameraRig> m_rig;
  Vector3 m_up = Vector3(0.0f, 0.0f, 1.0f);
  CollisionTriangle m_triangles[2];
  bool m_triangleValid[2] = {false, false};
};

class CameraOrientationArea {
 public:
  static constexpr int32_t kRecordType = 108;

  CameraOrientationArea();
  virtual ~CameraOrientationArea();
  CameraOrientationArea(const CameraOrientationArea&) = delete;
  CameraOrientationArea& operator=(const CameraOrientationArea&) = delete;

  static void RegisterLevelKind();
  // Resolves every area's static target (the link step of the kind).
  static void LinkAll();
  static CameraOrientationArea* Find(int32_t id);

  void Load(const LevelNode& record);
  void ResolveStaticTarget();
  CameraAreaQuad* GetQuad() const { return m_quad.get(); }
  PlacementBlock* GetPlacement() const { return m_placement.get(); }
  const InternedString& GetName() const { return m_name; }

  float m_distance = 0.0f;
  int32_t m_staticTargetId = -1;
  float m_angle = 0.0f;

 private:
  std::unique_ptr<CameraAreaQuad> m_quad;
  std::unique_ptr<PlacementBlock> m_placement;
  InternedString m_name;
};
