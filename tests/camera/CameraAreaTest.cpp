// Camera areas: the orientation area's corners and angles from a rotated placement and its slide
// onto the border; the model-shaped area on an L-shaped region (candidates inside, slides to the
// border, degenerate triangles); the rig's direction modes and smoothed height.
#include "game/collision/camera/CameraOrientationArea.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/level/AreaShape.h"
#include "game/level/CameraRig.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {


// A 4 x 2 area centred on (10, 5), turned a quarter about z: x 9..11, y 3..7.
std::string AreaRecord(float orientationDegrees) {
  return R"(
object 8 CameraOrientationArea "Yard"
  Position { id 0
    Position 10 5 0
    Rotation 0 0 0.70710677 0.70710677
    Scale 4 2 1
  }
  Distance 1.5
  heigth 2
  CameraOrientation { id 0
    ForceCameraOrientation 1
    CameraOrientation )" +
         std::to_string(orientationDegrees) + R"(
  }
  CameraSpeed 1
end
)";
}

class OrientationAreaTest : public CameraLevelTest {};

TEST_F(OrientationAreaTest, CornersAndAnglesComeFromTheRotatedPlacement) {
  LoadLevel(AreaRecord(0.0f));
  CameraOrientationArea* area = CameraOrientationArea::Find(8);
  ASSERT_NE(area, nullptr);
  CameraAreaQuad* quad = area->GetQuad();
  ASSERT_NE(quad, nullptr);
  ExpectNear(quad->GetCorner(0), 11, 3, 0);
  ExpectNear(quad->GetCorner(1), 11, 7, 0);
  ExpectNear(quad->GetCorner(2), 9, 7, 0);
  ExpectNear(quad->GetCorner(3), 9, 3, 0);
  EXPECT_NEAR(area->m_angle, -2.0f * 3.1415927f, 1e-4f);  // yaw -pi/2 minus 3 pi/2
  EXPECT_NEAR(quad->GetRig()->GetAngle(), 0.0f, 1e-5f);   // yaw + 0 + pi/2
  EXPECT_FLOAT_EQ(area->m_distance, 1.5f);
  EXPECT_STREQ(area->GetName().c_str(), "Yard");
  // Edges in table order: (1, 2), (3, 2), (4, 3), (1, 4).
  ExpectNear(quad->GetEdgeStart(1), 9, 7, 0);
  ExpectNear(quad->GetEdgeEnd(1), 11, 7, 0);
}

TEST_F(OrientationAreaTest, EyeSlidesOntoTheNearestBorder) {
  LoadLevel(AreaRecord(11.459156f));  // 0.2 rad
  CameraAreaQuad* quad = CameraOrientationArea::Find(8)->GetQuad();
  const float angle = 0.2f;
  struct Case {
    const char* what;
    Vector3 lookAt;
    float distance;
    Vector3 expected;
  } cases[] = {
      {"inside: only the height is applied", Vector3(9.5f, 5, 0), 1.0f,
       Vector3(9.5f + std::cos(angle), 5 + std::sin(angle), 2)},
      {"outside: the crossing of the circle with the right edge nearest the angle", Vector3(10, 5, 0), 1.5f,
       Vector3(11, 5 + std::sqrt(1.25f), 2)},
      {"the crossing beyond the corner is held on the edge", Vector3(10, 5, 0), 3.0f, Vector3(11, 7, 2)},
      {"the look-at height lifts the eye", Vector3(10, 5, 1), 1.5f, Vector3(11, 5 + std::sqrt(1.25f), 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quad->ResetRig();
    ExpectNear(quad->ConstrainCamera(c.lookAt, Vector3(), c.distance), c.expected.x, c.expected.y, c.expected.z);
  }
}

TEST(CameraAreaQuadSlide, SightAcrossTheEdgeGoesToTheEdgePointNearestTheBase) {
  const Vector3 corners[4] = {Vector3(11, 3, 0), Vector3(11, 7, 0), Vector3(9, 7, 0), Vector3(9, 3, 0)};
  CameraAreaQuad quad(corners, 0.0f, CameraRig::kFixedAngle, 0.0f, 1.0f);
  // Straight out through the right edge: |k| is 0, so the eye lands level with the base.
  ExpectNear(quad.SlideToBorder(Vector3(13, 5, 4), Vector3(10, 5, 0), 3.0f, 0.0f), 11, 5, 4);
  EXPECT_EQ(quad.FindNearestEdge(Vector3(13, 5, 0), Vector3(10, 5, 0), 3.0f), 0);
  EXPECT_EQ(quad.FindNearestEdge(Vector3(10, 9, 0), Vector3(10, 5, 0), 3.0f), 1);
  Vector3 x;
  EXPECT_FALSE(CameraAreaQuad::IntersectEdgeCircle(Vector3(11, 3, 0), Vector3(11, 7, 0), Vector3(5, 5, 0), 1.0f, x, false));
  EXPECT_FALSE(CameraAreaQuad::IntersectEdgeCircle(Vector3(11, 3, 0), Vector3(11, 3, 0), Vector3(11, 3, 0), 1.0f, x, false))
      << "a zero-length edge has no direction";
}

TEST(CameraAreaQuadSlide, AFlatQuadHoldsNothing) {
  const Vector3 corners[4] = {Vector3(1, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 0)};
  CameraAreaQuad quad(corners, 0.0f, CameraRig::kFixedAngle, 0.0f, 1.0f);
  EXPECT_FALSE(quad.Contains(Vector3(50, 50, 0)));
  const Vector3 eye = quad.ConstrainCamera(Vector3(0, 0, 0), Vector3(), 2.0f);
  EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
  ExpectNear(eye, 1, 1, 0);
}

// The L: x 0..4, y 0..2 joined with x 0..2, y 2..4. The last triangle has no area.
const float kPoints[] = {0, 0, 0, 4, 0, 0, 4, 2, 0, 2, 2, 0, 2, 4, 0, 0, 4, 0, 0, 2, 0, 2, 0, 0};
const uint16_t kTriangles[] = {0, 7, 3, 0, 3, 6, 7, 1, 2, 7, 2, 3, 6, 3, 4, 6, 4, 5, 0, 7, 1};

AreaShape MakeL(float angle, float speed = 1.0f, int32_t mode = CameraRig::kFixedAngle) {
  return AreaShape(kPoints, 8, kTriangles, 7, 1.5f, mode, angle, speed);
}

bool OnBorder(AreaShape& shape, const Vector3& p) {
  // Inside or on an edge: a step toward the region's middle lands inside, and some step out
  // of it leaves it.
  const Vector3 flat(p.x, p.y, 0);
  bool inside = false, outside = false;
  for (int i = 0; i < 16; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / 16.0f;
    const Vector3 q = flat + Vector3(std::cos(a), std::sin(a), 0) * 0.02f;
    (shape.TriangleAt(q) ? inside : outside) = true;
  }
  return inside && outside;
}

TEST(AreaShapeL, DegenerateTrianglesAreLeftOut) {
  AreaShape shape = MakeL(0.0f);
  EXPECT_EQ(shape.GetTriangleCount(), 6);
  EXPECT_EQ(shape.TriangleAt(Vector3(3, 3, 0)), nullptr) << "the notch is outside";
  EXPECT_NE(shape.TriangleAt(Vector3(3, 1, 0)), nullptr);
}

TEST(AreaShapeL, CandidateInsideWithAClearSightLineIsKept) {
  AreaShape shape = MakeL(0.0f);
  ExpectNear(shape.ConstrainCamera(Vector3(0.5f, 1, 0), Vector3(), 2.0f), 2.5f, 1, 1.5f);
  // The focus offset moves the base the distance is measured from.
  ExpectNear(shape.ConstrainCamera(Vector3(1, 1.5f, 0), Vector3(0.5f, 0.5f, 0), 2.0f), 2.5f, 1, 1.5f);
}

TEST(AreaShapeL, CandidatesOutsideSlideToTheBorder) {
  {
    SCOPED_TRACE("past the end of the lower arm: the crossing nearer the sight line, held at the corner");
    AreaShape shape = MakeL(0.3f);
    ExpectNear(shape.ConstrainCamera(Vector3(3, 0.8f, 0), Vector3(), 2.0f), 4, 2, 1.5f);
  }
  struct Case {
    const char* what;
    Vector3 target;
    float angle;
    float distance;
  } cases[] = {
      {"into the notch from the upper arm", Vector3(1.2f, 3, 0), 0.2f, 1.5f},
      {"into the notch from the lower arm", Vector3(3, 1.2f, 0), 1.4f, 1.6f},
      {"off the top of the upper arm", Vector3(1, 3.5f, 0), 1.3f, 2.0f},
      {"off the left side", Vector3(0.5f, 1, 0), 3.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaShape shape = MakeL(c.angle);
    const Vector3 eye = shape.ConstrainCamera(c.target, Vector3(), c.distance);
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y));
    EXPECT_TRUE(OnBorder(shape, eye)) << eye.x << ", " << eye.y;
    EXPECT_LE((Vector3(eye.x, eye.y, 0) - c.target).Length(), c.distance + 0.02f);
    EXPECT_FLOAT_EQ(eye.z, 1.5f);
  }
}

TEST(AreaShapeL, ASlidePastTheDepthBoundKeepsItsStart) {
  AreaShape shape = MakeL(0.0f);
  ExpectNear(shape.Slide(Vector3(9, 9, 0), Vector3(1, 1, 0), 0.0f, 2.0f, AreaShape::kMaxSlideDepth + 1), 9, 9, 0);
}

TEST(CameraRigTest, DirectionModesAndSmoothedHeight) {
  CameraRig fixed(2.0f, CameraRig::kFixedAngle, 1.5707964f, 0.5f);
  ExpectNear(fixed.GetOffset(Vector3(1, 1, 5), Vector3(1, 0, 0), 3.0f), 0, 4, 0);
  CameraRig away(2.0f, CameraRig::kAwayFromTarget, 0.0f, 0.5f);
  ExpectNear(away.GetOffset(Vector3(1, 1, 0), Vector3(), 2.0f), 3, 1, 0);  // no static target: the fixed angle
  CameraRig other(2.0f, 3, 0.0f, 0.5f);
  ExpectNear(other.GetOffset(Vector3(1, 1, 0), Vector3(), 2.0f), 0, 0, 0);

  // No ground: the floor's z is the base; the height moves halfway each placement.
  EXPECT_FLOAT_EQ(fixed.ApplyHeight(Vector3(0, 0, 0), Vector3(0, 0, 0)).z, 2.0f);
  EXPECT_FLOAT_EQ(fixed.ApplyHeight(Vector3(0, 0, 0), Vector3(0, 0, 4)).z, 4.0f);
  EXPECT_FLOAT_EQ(fixed.ApplyHeight(Vector3(0, 0, 0), Vector3(0, 0, 4)).z, 5.0f);
  fixed.Reset();
  EXPECT_FALSE(fixed.HasPrevious());
  EXPECT_FLOAT_EQ(fixed.ApplyHeight(Vector3(0, 0, 0), Vector3(0, 0, 4)).z, 6.0f) << "not smoothed after a reset";
}

}  // namespace
}  // namespace camera_test
