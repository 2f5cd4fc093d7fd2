// Path objects at start: a path hung on another path takes its place once before its points are
// transformed, and a second start leaves the curve as it was.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// Two paths come from the source text: Rail, id 1, runs from (5, 0, 0) to (5, 10, 0), and Rider,
// id 2, runs from the origin to (1, 0, 0) and names Rail in PathAttached. The test puts both in
// the level list, starts only Rider, and looks at its curve after the first and the second start.
const char* kPathSource = R"(
struct 1000 PlacementData
  vec3 Position
  int AttachType
  int PathAttached
  float PathSpeed
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
  float PathSpeed
  bool Closed
end
object 1 Path "Rail"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 5 0 0
    key 1
      value 0 0 5 10 0
  }
  PathSpeed 1
  Closed false
end
object 2 Path "Rider"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 1 0 0
  }
  GlobalPosition { id 0
    AttachType 4
    PathAttached 1
  }
  PathSpeed 1
  Closed false
end
)";

TEST(PathStartTest, APathOnAPathTakesItsPlaceOnceAndStartsOnce) {
  SourceLevel level(kPathSource);
  for (int32_t id : {1, 2}) {
    Path* path = new Path();
    path->Load(level.Record(id));
    LevelObjectList.push_back(path);
  }
  // Rider was pushed second, so index 1 is right only if the list was empty before this test.
  auto* rider = static_cast<Path*>(LevelObjectList[1]);
  rider->Start();
  ASSERT_NE(rider->GetCurve(), nullptr);
  ASSERT_EQ(rider->GetCurve()->GetPointCount(), 2);
  EXPECT_EQ(rider->GetCurve()->GetPoint(0).position, Vector3(5, 0, 0)) << "placed at the rail's start first";
  // The length is compared rather than the vector, so the check holds even if the placement turns
  // the step (1, 0, 0).
  const Vector3 step = rider->GetCurve()->GetPoint(1).position - rider->GetCurve()->GetPoint(0).position;
  EXPECT_FLOAT_EQ(step.LengthSquared(), 1.0f) << "the rider's own shape is kept";
  EXPECT_FALSE(rider->WantsUpdate());
  const int32_t samples = rider->GetCurve()->GetSampleCount();
  // Building the curve again on top of the first would show as extra points or samples.
  rider->Start();
  EXPECT_EQ(rider->GetCurve()->GetPointCount(), 2);
  EXPECT_EQ(rider->GetCurve()->GetSampleCount(), samples);
  DeleteLevelObjects();
}

}  // namespace
}  // namespace environment_test
