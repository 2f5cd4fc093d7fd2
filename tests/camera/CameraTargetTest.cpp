// Camera targets from their records: one to three points, the centroid and rotation of each
// count, a count above three, and a path run that leaves point 1 alone.
#include "game/collision/camera/CameraTarget.h"

#include <gtest/gtest.h>

#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {

// Both tests load this level text, look targets up by object id and compare count, centroid and
// rotation with values worked out by hand. "Num" holds one less than the number of points, so Num
// 0 reads back as a count of 1. Object 40 is no target but a straight path from the origin to x =
// 10, which the second test runs a target along.
const char* const kObjects = R"(
object 1 CameraTarget "One"
  Num 0
  Position1 { id 0
    Position 3 6 9
    Rotation 0 0 0.70710677 0.70710677
  }
end
object 2 CameraTarget "Two"
  Num 1
  Position1 { id 0
    Position 0 0 0
    Rotation 0 0 0.70710677 0.70710677
  }
  Position2 { id 0
    Position 4 2 -2
    Rotation 0.70710677 0 0 0.70710677
  }
end
object 3 CameraTarget "Three"
  Num 2
  Position1 { id 0
    Position 3 0 0
  }
  Position2 { id 0
    Position 0 3 0
  }
  Position3 { id 0
    Position 0 0 3
  }
end
object 4 CameraTarget "TooMany"
  Num 5
  Position1 { id 0
    Position 1 1 1
    Rotation 0 0 1 0
  }
  Position2 { id 0
    Position 2 2 2
  }
  Position3 { id 0
    Position 3 3 3
  }
end
object 5 CameraTarget "NoNum"
  Position1 { id 0
    Position 2 0 0
  }
  Position2 { id 0
    Position 4 0 0
  }
end
object 6 CameraTarget "Huge"
  Num 2147483647
end
object 7 CameraTarget "Negative"
  Num -4
end
object 40 Path "Line"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 10 0 0
  }
  GlobalPosition absent
  Closed false
end
)";

class CameraTargetTest : public CameraLevelTest {};

TEST_F(CameraTargetTest, CentroidAndRotationByCount) {
  LoadLevel(kObjects);
  auto* one = Object<CameraTarget>(1);
  EXPECT_EQ(one->GetCount(), 1);
  EXPECT_EQ(one->GetCentroid(), Vector3(3, 6, 9));
  EXPECT_FLOAT_EQ(one->GetRotation().z, 0.70710677f);
  float position[3];
  one->GetPosition(position);
  EXPECT_EQ(position[1], 6.0f) << "the model position is the centroid";

  auto* two = Object<CameraTarget>(2);
  EXPECT_EQ(two->GetCount(), 2);
  // The mean of (0, 0, 0) and (4, 2, -2).
  EXPECT_EQ(two->GetCentroid(), Vector3(2, 1, -1));
  const Quaternion q = two->GetRotation();  // q2 * q1: x then z, Hamilton product
  EXPECT_NEAR(q.x, 0.5f, 1e-5f);
  // The sign of y pins the order of the product: q1 * q2 would give +0.5 here and leave the other
  // three components unchanged.
  EXPECT_NEAR(q.y, -0.5f, 1e-5f);
  EXPECT_NEAR(q.z, 0.5f, 1e-5f);
  EXPECT_NEAR(q.w, 0.5f, 1e-5f);

  auto* three = Object<CameraTarget>(3);
  EXPECT_EQ(three->GetCount(), 3);
  const Vector3 c = three->GetCentroid();
  EXPECT_FLOAT_EQ(c.x, 3.0f * 0.33333334f);
  EXPECT_FLOAT_EQ(c.z, 3.0f * 0.33333334f);

  auto* tooMany = Object<CameraTarget>(4);
  // Num 5 plus one. With a count above three the centroid is zero, not the points' mean (2, 2, 2),
  // and the rotation is identity although point 1 has one of its own.
  EXPECT_EQ(tooMany->GetCount(), 6);
  EXPECT_NE(tooMany->GetPoint(2), nullptr) << "three points are still loaded";
  EXPECT_EQ(tooMany->GetCentroid(), Vector3());
  EXPECT_EQ(tooMany->GetRotation(), Quaternion(0, 0, 0, 1));

  // Num is the largest 32-bit signed value, so adding one to it as an int32_t would overflow.
  EXPECT_EQ(Object<CameraTarget>(6)->GetCentroid(), Vector3()) << "the largest Num is just too many";
  auto* negative = Object<CameraTarget>(7);
  EXPECT_EQ(negative->GetPlacement(), nullptr) << "no points for a count below 1";
  EXPECT_EQ(negative->GetCentroid(), Vector3());
  // These two calls have no expectation after them: they need only return with no points and a
  // null curve.
  negative->RunPath(nullptr, 100);
  negative->Update(40);

  auto* noNum = Object<CameraTarget>(5);
  EXPECT_EQ(noNum->GetCount(), 2) << "the count holds 1 before \"Num\" is read";
  EXPECT_EQ(noNum->GetCentroid(), Vector3(3, 0, 0));
}

TEST_F(CameraTargetTest, AfterAPathRunTheTargetIsPointOneAlone) {
  LoadLevel(kObjects);
  auto* three = Object<CameraTarget>(3);
  PathCurve* line = Object<Path>(40)->GetCurve();
  ASSERT_NE(line, nullptr);
  three->RunPath(line, 1000);
  EXPECT_EQ(three->GetCount(), 1);
  // The mean of the three loaded points would be (1, 1, 1), so zero shows that points 2 and 3 no
  // longer count.
  EXPECT_EQ(three->GetCentroid(), Vector3(0, 0, 0)) << "the run starts at the curve's first point";
  // Five steps of 100 make 500 of the run's 1000, hence about x = 5 on the 10 unit line.
  for (int i = 0; i < 5; ++i) three->Update(100);
  const Vector3 halfway = three->GetCentroid();
  EXPECT_NEAR(halfway.x, 5.0f, 0.5f);
  EXPECT_NEAR(halfway.y, 0.0f, 1e-4f);
  // The steps now total 1500, well past the run's 1000, and the target must rest at the line's end
  // instead of overshooting.
  for (int i = 0; i < 10; ++i) three->Update(100);
  EXPECT_NEAR(three->GetCentroid().x, 10.0f, 1e-3f);
  EXPECT_EQ(three->GetPlacement()->m_runPath, nullptr) << "the run ended";
  // The count is still 1 after the run, so the centroid is exactly the position set here.
  three->SetPointPosition(Vector3(7, 7, 7));
  EXPECT_EQ(three->GetCentroid(), Vector3(7, 7, 7));
}

}  // namespace
}  // namespace camera_test
