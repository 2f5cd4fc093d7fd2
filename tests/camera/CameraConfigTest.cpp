// Camera descriptions: offset rotation, loading and linking from level records (own and shared
// offsets, kind checks of the ids), copies and the look-at point.
#include "game/collision/camera/CameraConfig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/camera/CameraTarget.h"
#include "game/level/CameraData.h"
#include "game/level/PlacementBlock.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {


// Each case turns the same offset (1, 2, 3). The multipliers scale it per axis before the turn,
// and when all of them are near zero the offset comes back untouched whatever the orientation,
// which is why the first two cases use the quarter turn.
TEST(CameraConfigRotation, OffsetCases) {
  const Quaternion quarterTurn(0.0f, 0.0f, 0.70710677f, 0.70710677f);  // 90 degrees about z
  struct Case {
    const char* what;
    Quaternion orientation;
    // With (-1, -1, 0) the offset becomes (-1, -2, 0). A turn by -90 degrees maps (x, y) to (y,
    // -x), which gives (-2, 1, 0). The opposite turn would give (2, -1, 0), so the sign of the
    // result pins the direction.
    Vector3 multipliers;
    Vector3 expected;
  } cases[] = {
      {"no rotate flag stays in world space", quarterTurn, Vector3(), Vector3(1, 2, 3)},
      {"multipliers within 5e-5 count as none", quarterTurn, Vector3(4e-5f, -4e-5f, 0), Vector3(1, 2, 3)},
      {"identity: mirrored in x and y, z dropped", Quaternion(), Vector3(-1, -1, 0), Vector3(-1, -2, 0)},
      {"identity with the Z flag keeps z", Quaternion(), Vector3(-1, -1, 1), Vector3(-1, -2, 3)},
      // The conjugate rotation: (-1, -2, 0) turned by -90 degrees about z.
      {"quarter turn about z", quarterTurn, Vector3(-1, -1, 0), Vector3(-2, 1, 0)},
      {"quarter turn keeps z with the flag", quarterTurn, Vector3(-1, -1, 1), Vector3(-2, 1, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraConfig config;
    config.m_orientation = c.orientation;
    ExpectNear(config.RotateOffset(Vector3(1, 2, 3), c.multipliers), c.expected.x, c.expected.y, c.expected.z);
  }
}

// The first argument is the eye and the second the point looked at.
TEST(CameraConfigRotation, UpdateRotationLooksAlongTheView) {
  CameraConfig config;
  config.UpdateRotation(Vector3(0, 9, 0), Vector3(0, 0, 0));  // looking down -y: no turn
  EXPECT_NEAR(config.m_orientation.z, 0.0f, 1e-5f);
  // A quaternion and its negative are the same rotation, so w may be 1 or -1 and only its size is
  // checked.
  EXPECT_NEAR(std::fabs(config.m_orientation.w), 1.0f, 1e-5f);
}

// Objects 1 and 2 are targets and 5 holds offsets that 11 and 14 share. CameraConfigSource 0 takes
// the offsets from the nested block, 1 takes them from the object named by CameraConfig. Object 12
// names ids that exist but belong to other kinds, while the area id 77 in object 13 names no
// object here.
const char* const kObjects = R"(
object 1 CameraTarget "Eye"
  Num 0
  Position1 { id 0
    Position 0 -10 4
  }
end
object 2 CameraTarget "Look"
  Num 0
  Position1 { id 0
    Position 1 2 3
  }
end
object 5 CameraConfigData "Shared"
  CameraConfigData { id 0
    Offset 0 0 2
    CameraSpeed 0.5
  }
end
object 10 CameraData "Own"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 1
    }
    CameraConfigSource 0
    CameraConfigData { id 0
      Offset 1 2 3
      RotateOffset true
      FocusOffset 0 0 1
      CameraSpeed 0.25
    }
    UsePositionDummy true
    PositionTarget 2
    InputAxis 1
  }
end
object 11 CameraData "SharedOffsets"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 1
    }
    CameraConfigSource 1
    CameraConfig 5
  }
end
object 12 CameraData "WrongKinds"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 5
    }
    CameraConfigSource 1
    CameraConfig 1
    UsePositionDummy true
    PositionTarget 10
  }
end
object 13 CameraData "RailWithoutType1"
  CameraData { id 0
    Type { id 0
      Type 2
      DistanceMinimum 3
      DistanceMaximum 9
      AreaTarget 77
    }
  }
end
object 14 CameraData "Attached"
  CameraData { id 0
    Type { id 0
      Type 7
      AttachedPosition { id 0
        Position 4 5 6
      }
    }
    CameraConfigSource 1
    CameraConfig 5
  }
end
)";

class CameraConfigLevelTest : public CameraLevelTest {};

TEST_F(CameraConfigLevelTest, OwnOffsetsAndTargetsAreLoadedAndLinked) {
  LoadLevel(kObjects);
  CameraConfig& own = Object<CameraData>(10)->GetConfig();
  EXPECT_EQ(own.m_source.m_type, CameraSource::kPositionDummy);
  EXPECT_EQ(own.GetSourceObject(), Object<CameraTarget>(1));
  EXPECT_EQ(own.GetLookTarget(), Object<CameraTarget>(2));
  EXPECT_TRUE(own.OwnsOffsets());
  EXPECT_FLOAT_EQ(own.GetCameraSpeed(), 0.25f);
  EXPECT_EQ(own.m_inputAxis, 1);
  // The orientation is still the identity after loading, so (1, 2, 3) becomes (-1, -2, 0) as in
  // the identity case above.
  ExpectNear(own.GetOffset(), -1, -2, 0);  // rotated: mirrored, z dropped
  // The target's position (1, 2, 3) plus the focus offset (0, 0, 1); the eye passed in plays no
  // part when there is a look target.
  ExpectNear(own.GetLookAtPoint(Vector3(50, 50, 50)), 1, 2, 4);
  EXPECT_TRUE(own.IsTarget(Object<CameraTarget>(2)));
  // Object 1 is where the camera stands, and only the look target counts here.
  EXPECT_FALSE(own.IsTarget(Object<CameraTarget>(1)));
  EXPECT_FALSE(Object<CameraData>(10)->WantsUpdate());
}

TEST_F(CameraConfigLevelTest, SharedOffsetsComeFromTheConfigDataObject) {
  LoadLevel(kObjects);
  CameraConfig& shared = Object<CameraData>(11)->GetConfig();
  EXPECT_FALSE(shared.OwnsOffsets());
  // The same pointer, not an equal copy: the block belongs to object 5, so this config must not
  // free it.
  EXPECT_EQ(shared.GetOffsets(), &Object<CameraConfigData>(5)->GetOffsets());
  // The record sets no RotateOffset, so z survives; a rotated offset would have lost it and read
  // (0, 0, 0).
  ExpectNear(shared.GetOffset(), 0, 0, 2);
  EXPECT_FLOAT_EQ(shared.GetCameraSpeed(), 0.5f);
  // Without UsePositionDummy the camera looks from the eye.
  ExpectNear(shared.GetLookAtPoint(Vector3(7, 8, 9)), 7, 8, 9);
}

TEST_F(CameraConfigLevelTest, IdsOfTheWrongKindGiveZeroOffsetsAndNoSource) {
  LoadLevel(kObjects);
  CameraConfig& wrong = Object<CameraData>(12)->GetConfig();
  EXPECT_EQ(wrong.GetSourceObject(), nullptr) << "5 is offsets data, not a camera target";
  EXPECT_EQ(wrong.GetLookTarget(), nullptr) << "10 is camera data, not a camera target";
  ASSERT_NE(wrong.GetOffsets(), nullptr);
  // A failed lookup leaves the config with a zeroed block of its own, so its offsets can still be
  // read without a null check.
  EXPECT_TRUE(wrong.OwnsOffsets());
  ExpectNear(wrong.GetOffset(), 0, 0, 0);
  EXPECT_FLOAT_EQ(wrong.GetCameraSpeed(), 0.0f);
  // Looking at nothing: the eye stands in for the missing centroid.
  ExpectNear(wrong.GetLookAtPoint(Vector3(1, 1, 1)), 1, 1, 1);
}

TEST_F(CameraConfigLevelTest, RailDistancesAreReadOnlyForType1AndMissingAreasResolveToNone) {
  LoadLevel(kObjects);
  CameraConfig& area = Object<CameraData>(13)->GetConfig();
  // The record does give 3 and 9, but its Type is 2, so both stay at zero.
  EXPECT_EQ(area.GetDistanceMinimum(), 0.0f);
  EXPECT_EQ(area.GetDistanceMaximum(), 0.0f);
  EXPECT_EQ(area.GetAreaQuad(), nullptr);
}

TEST_F(CameraConfigLevelTest, CopiesLeaveThePlacementAndTheOffsetsBehind) {
  LoadLevel(kObjects);
  CameraConfig& attached = Object<CameraData>(14)->GetConfig();
  ASSERT_NE(attached.GetAttachedPosition(), nullptr);
  EXPECT_EQ(attached.GetAttachedPosition()->m_position, Vector3(4, 5, 6));
  attached.m_orientation = Quaternion(0, 0, 1, 0);
  // Zero differs from the reset value of -1, so the check on the copy shows that the override was
  // carried over.
  attached.m_typeOverride = 0;
  {
    // The inner scope destroys the copy while the original is still in use; a copy that freed the
    // borrowed offsets would break the speed check after it.
    CameraConfig copy;
    attached.CopyTo(copy);
    EXPECT_EQ(copy.m_source.m_type, CameraSource::kAttachedPosition);
    // The type is copied but the placement is not, so a copy can be of the attached type and still
    // return null here.
    EXPECT_EQ(copy.GetAttachedPosition(), nullptr);
    EXPECT_EQ(copy.GetOffsets(), attached.GetOffsets());
    EXPECT_FALSE(copy.OwnsOffsets());
    EXPECT_EQ(copy.m_typeOverride, 0);
    EXPECT_EQ(copy.m_orientation, attached.m_orientation);
  }
  // The copy is gone; the shared offsets are still the config data's.
  EXPECT_FLOAT_EQ(attached.GetCameraSpeed(), 0.5f);
  CameraConfig& own = Object<CameraData>(10)->GetConfig();
  CameraConfig copy;
  own.CopyTo(copy);
  EXPECT_EQ(copy.GetSourceObject(), Object<CameraTarget>(1));
  EXPECT_EQ(copy.GetLookTarget(), Object<CameraTarget>(2));
  // Set first so that the reset has something to clear.
  copy.m_targetOverride = Object<CameraTarget>(1);
  copy.ResetOverrides();
  EXPECT_EQ(copy.m_targetOverride, nullptr);
  EXPECT_EQ(copy.m_typeOverride, -1);
}

}  // namespace
}  // namespace camera_test
