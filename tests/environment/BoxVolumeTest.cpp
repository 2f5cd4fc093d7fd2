// Box volumes: bounds from the placement and the collision size, the containment test of a
// turned box, the unlinked default, and the first box in table order.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/ObjectTable.h"
#include "game/level/BoxVolume.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// Object 1 gives no rotation and a negative z size, so it exercises the ordering of the bounds.
// Object 2 carries the quaternion of a 45 degree turn about z: 0.38268343 and 0.92387953 are the
// sine and cosine of half that angle.
const char* kBoxSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1010 CollisionData
  int "Collision Type"
  vec3 Size
end
class 235 BoxVolume
  block Position PlacementData
  block CollisionData CollisionData
end
object 1 BoxVolume "Long"
  Position { id 0
    Position 10 0 0
  }
  CollisionData { id 0
    Size 4 2 -6
  }
end
object 2 BoxVolume "Turned"
  Position { id 0
    Position 0 0 0
    Rotation 0 0 0.38268343 0.92387953
  }
  CollisionData { id 0
    Size 4 1 2
  }
end
)";

TEST(BoxVolumeTest, BoundsAreOrderedPerAxisAndFacesCountAsInside) {
  SourceLevel level(kBoxSource);
  BoxVolume box;
  // An unloaded box already answers queries as a cube from -1 to 1, and its corner counts as
  // inside.
  EXPECT_EQ(box.GetMinimum(), Vector3(-1, -1, -1)) << "never linked";
  EXPECT_TRUE(box.Contains(Vector3(1, 1, 1)));
  box.Load(*level.Record(1));
  box.ComputeBounds();
  // Half the size goes to each side of the position: x is 10 - 2 and 10 + 2, y is 0 - 1 and 0 + 1.
  // Half of -6 would put z's minimum at 3, so the two ends are swapped.
  EXPECT_EQ(box.GetMinimum(), Vector3(8, -1, -3));
  EXPECT_EQ(box.GetMaximum(), Vector3(12, 1, 3)) << "a negative size still gives minimum below maximum";
  const struct {
    Vector3 point;
    bool inside;
  } kCases[] = {{{10, 0, 0}, true}, {{12, 1, 3}, true}, {{8, -1, -3}, true}, {{12.01f, 0, 0}, false},
                {{10, 0, 3.01f}, false}, {{0, 0, 0}, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(box.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
}

TEST(BoxVolumeTest, ATurnedBoxTestsPointsInItsOwnFrame) {
  SourceLevel level(kBoxSource);
  BoxVolume box;
  box.Load(*level.Record(2));
  box.ComputeBounds();
  // Turned 45 degrees about z: the long side (4 along x) now runs along x = y.
  EXPECT_TRUE(box.Contains(Vector3(1.2f, 1.2f, 0)));
  // In the box's frame this point is about (0, -1.7), beyond the half width of 0.5, while (1.2,
  // 1.2) becomes about (1.7, 0), within the half length of 2.
  EXPECT_FALSE(box.Contains(Vector3(1.2f, -1.2f, 0)));
  // An unturned box would hold this point, as 1.9 is below 2; turned, it lies near (1.34, -1.34).
  EXPECT_FALSE(box.Contains(Vector3(1.9f, 0, 0)));
  EXPECT_TRUE(box.Contains(Vector3(0.7f, 0.7f, 1.0f)));
  EXPECT_FALSE(box.Contains(Vector3(0.7f, 0.7f, 1.01f)));
}

TEST(BoxVolumeTest, FlyingAreasTakeTheFirstBoxInTableOrder) {
  SourceLevel level(kBoxSource);
  ObjectTable<BoxVolume>* table = ObjectTable<BoxVolume>::GetOrCreate();
  for (int32_t id : {2, 1}) {
    BoxVolume* box = new BoxVolume();
    box->Load(*level.Record(id));
    table->Add(box, id);
  }
  // Nothing here calls ComputeBounds, unlike the tests above: the queries rely on LinkAll to give
  // each box in the table its bounds.
  BoxVolume::LinkAll();
  EXPECT_EQ(BoxVolume::FindContaining(Vector3(0, 0, 0)), table->Find(2));
  EXPECT_EQ(BoxVolume::FindContaining(Vector3(9, 0, 0)), table->Find(1));
  EXPECT_EQ(BoxVolume::FindContaining(Vector3(50, 0, 0)), nullptr);
  // The table is one shared instance that outlives the test body, so it is destroyed here to keep
  // these boxes out of later tests.
  ObjectTable<BoxVolume>::DestroyInstance();
}

}  // namespace
}  // namespace environment_test
