// The free geometric routines and the triangle tests: transforms, back faces, touching cases,
// segment and oriented-box overlaps, and the two-corner box transform.
#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionTriangle.h"

namespace {

constexpr float kHalfRoot2 = 0.70710677f;

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CollisionGeometry, LocalToWorldTurnsTheOtherWayAndWorldToLocalUndoesIt) {
  const Quaternion q(0, 0, kHalfRoot2, kHalfRoot2);
  ExpectNear(LocalToWorld(Vector3(), q, Vector3(1, 0, 0)), Vector3(0, -1, 0));
  ExpectNear(WorldToLocal(Vector3(), q, Vector3(0, -1, 0)), Vector3(1, 0, 0));
  const Vector3 pos(3, -2, 7);
  const Quaternion r(0.2f, -0.4f, 0.1f, std::sqrt(1.0f - 0.21f));
  const Vector3 p(1.5f, 2.5f, -0.75f);
  ExpectNear(WorldToLocal(pos, r, LocalToWorld(pos, r, p)), p);
}

// A floor triangle at height 0 facing up and a wall facing -y.
struct Shapes {
  Vector3 f0{0, 0, 0}, f1{4, 0, 0}, f2{0, 4, 0}, up{0, 0, 1};
  Vector3 w0{0, 0, 0}, w1{4, 0, 0}, w2{0, 0, 4}, minusY{0, -1, 0};
  CollisionTriangle floor{&f0, &f1, &f2, &up, 1};
  CollisionTriangle wall{&w0, &w1, &w2, &minusY, 1};
};

TEST(CollisionTriangle, RaySegmentAndProbeHitFrontFacesOnly) {
  Shapes s;
  Vector3 out;
  const Vector3 down(0, 0, -1), upDir(0, 0, 1);
  // From above: all three forms hit at (1, 1, 0).
  EXPECT_TRUE(s.floor.IntersectRay(Vector3(1, 1, 5), down, Vector3(1, 1, -5), out));
  ExpectNear(out, Vector3(1, 1, 0));
  EXPECT_TRUE(s.floor.IntersectSegment(Vector3(1, 1, 5), Vector3(1, 1, -5), out));
  ExpectNear(out, Vector3(1, 1, 0));
  EXPECT_TRUE(s.floor.ProbeDown(Vector3(1, 1, 5), down, Vector3(1, 1, -5), out));
  ExpectNear(out, Vector3(1, 1, 0));
  // From below (the back face): none of them.
  EXPECT_FALSE(s.floor.IntersectRay(Vector3(1, 1, -5), upDir, Vector3(1, 1, 5), out));
  EXPECT_FALSE(s.floor.IntersectSegment(Vector3(1, 1, -5), Vector3(1, 1, 5), out));
  EXPECT_FALSE(s.floor.ProbeDown(Vector3(1, 1, -5), upDir, Vector3(1, 1, 5), out));
  // A ray that stops short, and a point outside the triangle.
  EXPECT_FALSE(s.floor.IntersectRay(Vector3(1, 1, 5), down, Vector3(1, 1, 1), out));
  EXPECT_FALSE(s.floor.IntersectRay(Vector3(3, 3, 5), down, Vector3(3, 3, -5), out));
  // The segment test writes the plane point even when it lies outside.
  EXPECT_FALSE(s.floor.IntersectSegment(Vector3(3, 3, 5), Vector3(3, 3, -5), out));
  ExpectNear(out, Vector3(3, 3, 0));
}

TEST(CollisionTriangle, ProbeDownTouchingCasesAndWalls) {
  Shapes s;
  Vector3 out;
  const Vector3 down(0, 0, -1);
  // Exactly on the hypotenuse and on a corner in x-y.
  EXPECT_TRUE(s.floor.ProbeDown(Vector3(2, 2, 3), down, Vector3(2, 2, -3), out));
  EXPECT_TRUE(s.floor.ProbeDown(Vector3(4, 0, 3), down, Vector3(4, 0, -3), out));
  // The surface exactly at the ray's end and start still counts.
  EXPECT_TRUE(s.floor.ProbeDown(Vector3(1, 1, 3), down, Vector3(1, 1, 0), out));
  EXPECT_TRUE(s.floor.ProbeDown(Vector3(1, 1, 0), down, Vector3(1, 1, -3), out));
  // A vertical wall (n.z = 0) is never hit by the probe.
  EXPECT_FALSE(s.wall.ProbeDown(Vector3(1, -0.5f, 3), down, Vector3(1, -0.5f, -3), out));
  // The general ray hits the wall head on.
  EXPECT_TRUE(s.wall.IntersectRay(Vector3(1, -5, 1), Vector3(0, 1, 0), Vector3(1, 5, 1), out));
  ExpectNear(out, Vector3(1, 0, 1));
}

TEST(CollisionTriangle, PrismPerimeterBoundsAndBoxes) {
  Shapes s;
  EXPECT_TRUE(s.floor.ContainsPoint(Vector3(1, 1, 9)));
  EXPECT_TRUE(s.floor.ContainsPoint(Vector3(2, 2, -9)));  // on the edge
  EXPECT_FALSE(s.floor.ContainsPoint(Vector3(3, 3, 0)));
  Vector3 out;
  s.floor.ClosestPointOnEdges(Vector3(1, -2, 0), out);
  ExpectNear(out, Vector3(1, 0, 0));
  s.floor.ClosestPointOnEdges(Vector3(5, 5, 0), out);
  ExpectNear(out, Vector3(2, 2, 0));
  Vector3 mn, mx;
  s.floor.GetBounds(mn, mx);
  ExpectNear(mn, Vector3(0, 0, 0));
  ExpectNear(mx, Vector3(4, 4, 0));
  EXPECT_TRUE(s.floor.IsInsideBox(Vector3(0, 0, 0), Vector3(4, 4, 0)));  // borders included
  EXPECT_FALSE(s.floor.IsInsideBox(Vector3(0, 0, 0), Vector3(3.9f, 4, 0)));
  // A box above the floor that only touches it, one over its middle without corners in it,
  // and one beyond the hypotenuse.
  auto overlaps = [&](Vector3 a, Vector3 b) { return s.floor.OverlapsBox(a, b, (a + b) * 0.5f, (b - a).Length() * 0.5f); };
  EXPECT_TRUE(overlaps(Vector3(1, 1, 0), Vector3(2, 2, 1)));
  EXPECT_TRUE(overlaps(Vector3(0.5f, 0.5f, -1), Vector3(1.5f, 1.5f, 1)));
  EXPECT_FALSE(overlaps(Vector3(3, 3, -1), Vector3(4, 4, 1)));
  EXPECT_FALSE(overlaps(Vector3(1, 1, 0.01f), Vector3(2, 2, 1)));
}

TEST(CollisionGeometry, SegmentBoxOverlapTouchingCounts) {
  const Vector3 mn(0, 0, 0), mx(2, 2, 2);
  struct Row {
    Vector3 a, b;
    bool overlaps;
  };
  const Row rows[] = {
      {Vector3(-1, 1, 1), Vector3(0, 1, 1), true},       // ends exactly on the -x face
      {Vector3(-1, 1, 1), Vector3(-0.001f, 1, 1), false},
      {Vector3(-1, -1, 1), Vector3(3, 3, 1), true},      // through the middle
      {Vector3(-1, 3, 1), Vector3(3, 3.5f, 1), false},   // passes beside it
      {Vector3(-1, 2.5f, 1), Vector3(2.5f, -1, 1), true},  // cuts a corner
      {Vector3(1, 1, 1), Vector3(1.5f, 1, 1), true},     // wholly inside
      {Vector3(2, -1, 3), Vector3(2, 3, 3), false},      // parallel above the top
  };
  for (const Row& r : rows) EXPECT_EQ(SegmentBoxOverlap(r.a, r.b, mn, mx), r.overlaps) << r.a.x << " " << r.a.y;
  EXPECT_TRUE(SegmentInsideBox(Vector3(0, 0, 0), Vector3(2, 2, 2), mn, mx));
  EXPECT_FALSE(SegmentInsideBox(Vector3(0, 0, 0), Vector3(2, 2, 2.01f), mn, mx));
}

TEST(CollisionGeometry, TriangleBoxOverlapSeparatingAxes) {
  const Vector3 mn(-1, -1, -1), mx(1, 1, 1);
  // Plane through the box without a corner inside.
  EXPECT_TRUE(TriangleBoxOverlap(Vector3(-5, -5, 0), Vector3(5, -5, 0), Vector3(0, 5, 0), mn, mx));
  // Touching the top face.
  EXPECT_TRUE(TriangleBoxOverlap(Vector3(-5, -5, 1), Vector3(5, -5, 1), Vector3(0, 5, 1), mn, mx));
  EXPECT_FALSE(TriangleBoxOverlap(Vector3(-5, -5, 1.01f), Vector3(5, -5, 1.01f), Vector3(0, 5, 1.01f), mn, mx));
  // A slanted triangle wholly beyond the +x face.
  EXPECT_FALSE(TriangleBoxOverlap(Vector3(1.5f, 3, -3), Vector3(1.5f, -3, 3), Vector3(3, 3, 3), mn, mx));
}

TEST(CollisionGeometry, OrientedBoxesFaceToFaceOverlap) {
  OrientedBox a{Vector3(0, 0, 0), Quaternion(), Vector3(1, 2, 3)};
  OrientedBox b{Vector3(2, 0, 0), Quaternion(), Vector3(1, 2, 3)};
  EXPECT_TRUE(OrientedBoxesOverlap(a, b));
  b.position.x = 2.001f;
  EXPECT_FALSE(OrientedBoxesOverlap(a, b));
  // Turned 45 degrees about z, its corner reaches 1 + sqrt(2) along x.
  b.rotation = Quaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f));
  b.halfExtents = Vector3(1, 1, 1);
  b.position = Vector3(2.4f, 0, 0);
  EXPECT_TRUE(OrientedBoxesOverlap(a, b));
  b.position = Vector3(2.45f, 0, 0);
  EXPECT_FALSE(OrientedBoxesOverlap(a, b));
}

TEST(CollisionGeometry, WorldBoxToLocalTakesOnlyTwoCorners) {
  Vector3 mn, mx;
  const Vector3 cubeMin(-1, -1, -1), cubeMax(1, 1, 1);
  WorldBoxToLocal(Vector3(), Quaternion(0, 0, kHalfRoot2, kHalfRoot2), cubeMin, cubeMax, mn, mx);
  ExpectNear(mn, cubeMin);
  ExpectNear(mx, cubeMax);
  WorldBoxToLocal(Vector3(), Quaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)), cubeMin, cubeMax, mn, mx);
  const bool flatX = std::fabs(mx.x - mn.x) < 1e-5f, flatY = std::fabs(mx.y - mn.y) < 1e-5f;
  EXPECT_TRUE(flatX || flatY);
  EXPECT_NEAR(mx.z - mn.z, 2.0f, 1e-5f);
}

}  // namespace
