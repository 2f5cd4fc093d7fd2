// Path objects: waypoint rows become control points in the world frame of "GlobalPosition",
// once; rows without a "Position" add none; a path without rows has no curve; "Closed" adds no
// control point.
#include "game/level/Path.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
  vec3 Scale
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
  float PathSpeed
  bool Closed
end
object 1 Path "Plain"
  WaypointData table 0 0 {
    track "Speed" float
    track "position" vec3
    key 0
      value 1 0 0 0 0
    key 1
      value 0 0 4
    key 2
      value 1 0 10 0 0
  }
  GlobalPosition absent
  PathSpeed 2
  Closed false
end
object 2 Path "Turned"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 1 0 0
  }
  GlobalPosition {
    Position 5 6 7
    Rotation 0 0 0.70710678 0.70710678
    Scale 2 2 2
  }
  PathSpeed 0.5
end
object 3 Path "Empty"
  PathSpeed 1
end
object 4 Path "ClosedSquare"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 10 0 0
    key 2
      value 0 0 10 10 0
    key 3
      value 0 0 0 10 0
  }
  GlobalPosition absent
  PathSpeed 0.5
  Closed true
end
object 5 Path "ClosedShuttle"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 0 0 3
    key 2
      value 0 0 0 0 0
  }
  GlobalPosition absent
  PathSpeed 0.5
  Closed true
end
)";

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(kSource, bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  std::unique_ptr<Path> Make(int index) {
    auto path = std::make_unique<Path>();
    path->Load(m_file.GetObjectNode(index));
    return path;
  }
  LevelDataFile m_file;
};

}  // namespace

TEST_F(PathTest, RowsWithAPositionBecomeControlPoints) {
  std::unique_ptr<Path> path = Make(0);
  ASSERT_NE(path->GetCurve(), nullptr);
  EXPECT_FLOAT_EQ(path->GetPathSpeed(), 2.0f);
  EXPECT_FALSE(path->IsClosed());
  path->Start();
  EXPECT_TRUE(path->IsStarted());
  EXPECT_FALSE(path->WantsUpdate());
  const PathCurve& curve = *path->GetCurve();
  ASSERT_EQ(curve.GetPointCount(), 2);  // the row holding only "Speed" adds nothing
  EXPECT_EQ(curve.GetPoint(1).position, Vector3(10, 0, 0));
  EXPECT_FALSE(curve.m_closed);
  EXPECT_FLOAT_EQ(curve.m_sampleSpacing, 2.0f);
  EXPECT_EQ(curve.GetSampleCount(), 5);  // five over 10 units at spacing 2; the tail's one replaces the dropped end
  // A second start changes nothing.
  path->Start();
  EXPECT_EQ(path->GetCurve()->GetPointCount(), 2);
  EXPECT_EQ(path->GetCurve()->GetSampleCount(), 5);
}

TEST_F(PathTest, GlobalPositionTurnsScalesAndMovesTheCurve) {
  std::unique_ptr<Path> path = Make(1);
  path->Start();
  ASSERT_NE(path->GetCurve(), nullptr);
  const PathCurve& curve = *path->GetCurve();
  ASSERT_EQ(curve.GetPointCount(), 2);
  EXPECT_EQ(curve.GetPoint(0).position, Vector3(5, 6, 7));
  // (1, 0, 0) scaled by 2 and turned by the engine's rotation matrix lands on (0, -2, 0).
  const Vector3 p = curve.GetPoint(1).position;
  EXPECT_NEAR(p.x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.y, 4.0f, 1e-4f);
  EXPECT_NEAR(p.z, 7.0f, 1e-4f);
  EXPECT_FALSE(curve.m_closed);  // "Closed" left out keeps the path's default
}

TEST_F(PathTest, PathWithoutRowsHasNoCurve) {
  std::unique_ptr<Path> path = Make(2);
  EXPECT_EQ(path->GetCurve(), nullptr);
  path->Start();
  EXPECT_EQ(path->GetCurve(), nullptr);
  EXPECT_TRUE(path->IsStarted());
}

TEST_F(PathTest, AClosedPathKeepsOneControlPointPerRow) {
  // "Closed" adds no side: the square's polygon ends on its fourth row, 30 units round, and its
  // runner ends there too; rows that come back to the first point are kept as they are.
  std::unique_ptr<Path> path = Make(3);
  path->Start();
  ASSERT_NE(path->GetCurve(), nullptr);
  PathCurve& curve = *path->GetCurve();
  EXPECT_TRUE(curve.m_closed);
  ASSERT_EQ(curve.GetPointCount(), 4);
  EXPECT_EQ(curve.GetPoint(3).position, Vector3(0, 10, 0));
  EXPECT_FLOAT_EQ(curve.GetTotalLength(), 30.0f);
  curve.StartRun(3000);
  Vector3 at;
  bool ended = false;
  for (int32_t ms = 0; ms <= 3400 && !ended; ms += 40) ended = curve.AdvanceRun(at, ms);
  EXPECT_TRUE(ended);
  EXPECT_LT((at - Vector3(0, 10, 0)).Length(), 1e-4f);
  std::unique_ptr<Path> shuttle = Make(4);
  shuttle->Start();
  EXPECT_EQ(shuttle->GetCurve()->GetPointCount(), 3);
}

TEST(PlacementBlock, BuildMatrixScalesEachAxisRow) {
  PlacementBlock placement;
  placement.m_position = Vector3(1, 2, 3);
  placement.m_rotation = Quaternion(0, 0, 0.70710678f, 0.70710678f);
  placement.m_scale = Vector3(2, 3, 4);
  Matrix4 m;
  placement.BuildMatrix(m);
  const Vector3 x = MatrixTransformVector(m.m, Vector3(1, 0, 0));
  const Vector3 y = MatrixTransformVector(m.m, Vector3(0, 1, 0));
  const Vector3 z = MatrixTransformVector(m.m, Vector3(0, 0, 1));
  // Rows are the engine's rotation matrix rows (the layout scene nodes use), scaled.
  EXPECT_NEAR(x.y, -2.0f, 1e-5f);
  EXPECT_NEAR(y.x, 3.0f, 1e-5f);
  EXPECT_NEAR(z.z, 4.0f, 1e-5f);
  EXPECT_EQ(MatrixTranslation(m.m), Vector3(1, 2, 3));
}
