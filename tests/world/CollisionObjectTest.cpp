// Collision objects read from level records: box colliders only above the size threshold and
// scaled by their placement, a moved collider leaves the static tree for good, game materials,
// the device switch and the checkpoint state.
#include "game/level/CollisionObject.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/application/GameApp.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/LevelNode.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Loads six collision objects from one text level and checks what each becomes: a box collider, a
// mesh collider or no collider. Each test sets g_deviceClass before Load, because whether a
// collider is built is settled while the level loads. The tests then work on the loaded objects
// through their setters and compare the object's own answers with the state of its collider. The
// checkpoint part runs last in its test, since it needs a wall that has already been moved and
// turned.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
  vec3 Scale
end
struct 1005 BoxData
  vec3 Size
  int GPMatType
end
struct 1006 MeshData
  int Model
end
class 67 CollisionObject
  block Position PlacementData
  int "Collision Type"
  block CollisionData1 BoxData
  block CollisionData2 MeshData
  bool UseDefaultGPMaterials
  ids GPMatAssignment
  int minDevice
end
object 1 CollisionObject "Tiny"
  Position { id 0
    Position 0 0 0
  }
  "Collision Type" 0
  CollisionData1 { id 0
    Size 0.01 0.01 0.01
  }
end
object 2 CollisionObject "Small"
  Position { id 0
    Position 5 0 0
  }
  "Collision Type" 0
  CollisionData1 { id 0
    Size 0.02 0.02 0.02
  }
  UseDefaultGPMaterials false
end
object 3 CollisionObject "Wall"
  Position { id 0
    Position 10 0 1
    Scale 2 1 1
  }
  "Collision Type" 0
  CollisionData1 { id 0
    Size 3 1 2
    GPMatType 0
  }
  UseDefaultGPMaterials false
  GPMatAssignment -1 7 8
end
object 4 CollisionObject "HighEnd"
  Position { id 0
    Position 20 0 0
  }
  "Collision Type" 0
  CollisionData1 { id 0
    Size 1 1 1
  }
  minDevice 2
end
object 5 CollisionObject "Rock"
  Position { id 0
    Position 0 30 0
  }
  "Collision Type" 1
  CollisionData1 { id 0
    Size 9 9 9
  }
  CollisionData2 { id 0
    Model 2
  }
end
object 6 CollisionObject "Odd"
  "Collision Type" 5
  CollisionData1 { id 0
    Size 9 9 9
  }
end
)";

class CollisionObjects : public WorldFixture {
 protected:
  // The index counts from zero in load order while record ids start at 1, so Object(2) is record
  // 3, "Wall". The cast is unchecked, so the source may hold no other class; at() throws when the
  // index is past the end.
  CollisionObject* Object(size_t i) { return static_cast<CollisionObject*>(LevelObjectList.at(i)); }
};

TEST_F(CollisionObjects, BoxesAboveTheSizeThresholdBecomeScaledStaticColliders) {
  g_deviceClass = 4;
  Load(kSource);
  ASSERT_EQ(LevelObjectList.size(), 6u);
  // The compared figure is the squared length of Size: 3 x 0.01 x 0.01 = 0.0003 here and 3 x 0.02
  // x 0.02 = 0.0012 for the next object. The two records therefore bracket the threshold from both
  // sides.
  EXPECT_EQ(Object(0)->GetCollider(), nullptr) << "0.0003 squared is below the threshold";
  ASSERT_NE(Object(1)->GetCollider(), nullptr) << "0.0012 squared is above it";

  Collider* wall = Object(2)->GetCollider();
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->m_type, Collider::kTypeBox);
  EXPECT_EQ(wall->m_size, Vector3(6, 1, 2)) << "the placement's scale doubles x";
  EXPECT_EQ(wall->m_position, Vector3(10, 0, 1));
  EXPECT_EQ(wall->m_owner, Object(2));
  const auto& colliders = CollisionWorld::Peek()->GetColliders();
  // The world must hold this very pointer; an equal box elsewhere in the list would not satisfy
  // the search.
  EXPECT_NE(std::find(colliders.begin(), colliders.end(), wall), colliders.end());
  EXPECT_TRUE(wall->m_static);

  // Game materials: defaults hand nothing over; cleared with no assignment, an empty list.
  EXPECT_EQ(Object(0)->GetGameMaterials(), nullptr);
  ASSERT_NE(Object(1)->GetGameMaterials(), nullptr);
  EXPECT_EQ(Object(1)->GetGameMaterials()->count, 0);
  ASSERT_NE(Object(2)->GetGameMaterials(), nullptr);
  // The record lists -1 7 8, and the -1 does not reach the list.
  EXPECT_EQ(Object(2)->GetGameMaterials()->ids, (std::vector<int32_t>{7, 8}));
  // The box takes 7, the first id kept, although its own record says GPMatType 0.
  EXPECT_EQ(static_cast<BoxCollider*>(wall)->m_gameMaterial, 7);

  // A mesh reads its model from "CollisionData2" (never the box's size); other types build nothing.
  ASSERT_EQ(Object(4)->GetCollisionBlock()->m_modelId, 2);
  ASSERT_NE(Object(4)->GetCollider(), nullptr);
  EXPECT_EQ(Object(4)->GetCollider()->m_type, Collider::kTypeMesh);
  EXPECT_EQ(Object(4)->GetCollider()->m_position, Vector3(0, 30, 0));
  // "Odd" has a box of 9 x 9 x 9, far above the size threshold, so it is the type 5 that leaves it
  // without a collider.
  EXPECT_EQ(Object(5)->GetCollider(), nullptr);
}

TEST_F(CollisionObjects, AMovedColliderLeavesTheStaticTreeForGood) {
  g_deviceClass = 4;
  Load(kSource);
  CollisionObject* wall = Object(2);
  Collider* collider = wall->GetCollider();
  ASSERT_TRUE(collider->m_static);
  wall->SetPosition(Vector3(11, 0, 1));
  EXPECT_FALSE(collider->m_static);
  EXPECT_EQ(wall->GetColliderPosition(), Vector3(11, 0, 1));
  wall->SetPosition(Vector3(10, 0, 1));  // back where it was: still dynamic
  EXPECT_FALSE(collider->m_static);

  // Switching it off takes it out of the dynamic list; on again puts it back.
  wall->SetEnabled(false);
  EXPECT_EQ(collider->m_active, 0);
  wall->SetEnabled(true);
  EXPECT_EQ(collider->m_active, 1);

  // Its checkpoint state carries the collider's transform.
  const Quaternion turned(0, 0, 0.7071068f, 0.7071068f);
  // This is a quarter turn about z: the sine and cosine of 45 degrees are both 0.7071068.
  wall->SetRotation(turned);
  // Saved while the wall stands at (10, 0, 1) and is turned; the next two lines change both, so
  // the values checked after loading can only come from the state.
  const std::vector<uint8_t> state = SaveOf(*wall);
  wall->SetPosition(Vector3(0, 0, 0));
  wall->SetRotation(Quaternion());
  ASSERT_TRUE(LoadInto(*wall, state));
  EXPECT_EQ(wall->GetColliderPosition(), Vector3(10, 0, 1));
  EXPECT_EQ(wall->GetRotation(), turned);
  // The placement has to follow the collider on loading, otherwise the two would disagree about
  // where the wall is.
  EXPECT_EQ(wall->GetPlacement()->m_position, Vector3(10, 0, 1));
  // Two bytes short is enough for the load to fail; it has to report this through its result.
  EXPECT_FALSE(LoadInto(*wall, std::vector<uint8_t>(state.begin(), state.end() - 2))) << "cut short";
}

TEST_F(CollisionObjects, AnObjectTheDeviceDoesNotSupportNeverCollides) {
  // The record asks for minDevice 2, and a device class equal to that value does not yet count as
  // supported.
  g_deviceClass = 2;
  Load(kSource);
  CollisionObject* high = Object(3);
  EXPECT_FALSE(high->IsSupported());
  EXPECT_EQ(high->GetCollider(), nullptr);
  EXPECT_FALSE(high->IsEnabled());
  high->SetEnabled(true);
  EXPECT_FALSE(high->IsEnabled()) << "enabling is ignored";
  high->SetPosition(Vector3(1, 2, 3));
  // With no collider to move, the position set above is not kept and the getters answer with
  // default values.
  EXPECT_EQ(high->GetColliderPosition(), Vector3());
  EXPECT_EQ(high->GetRotation(), Quaternion());
  // The device class is a global that outlives the test, so it goes back to 4. The checks above
  // are all EXPECT_, which never return early and skip this line.
  g_deviceClass = 4;
}

}  // namespace
