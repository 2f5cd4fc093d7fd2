// A camera area shaped by a model: the model's box flattened into the ground plan (its sides
// have no area and drop out), placed by a turned placement, and the camera kept inside it.
#include "game/level/ModelCameraArea.h"

#include <gtest/gtest.h>

#include <string>

#include "game/level/AreaShape.h"
#include "game/level/CameraRig.h"
#include "tests/camera/CameraFixture.h"
#include "tests/collision/CollisionFixtures.h"
#include "tools/bake/writers/ModelWriter.h"

namespace camera_test {
namespace {

class ModelCameraAreaTest : public collision_test::ModelMeshTest {
 protected:
  // A 4 x 2 box (half extents 2, 1, 0.5) round the model's origin.
  StaticModel* LoadBox() {
    bake::ModelSource source;
    std::string error;
    EXPECT_TRUE(bake::ParseModelSource("model Zone\nnode Root - 0 0 0\nbox Root 0 Walk_zone - 2 1 0.5\n", &source,
                                       &error))
        << error;
    return source.models.empty() ? nullptr : LoadBytes(bake::BuildModel(source.models[0].second));
  }
};

TEST_F(ModelCameraAreaTest, TheBoxBecomesATurnedRegionThatHoldsTheCamera) {
  StaticModel* model = LoadBox();
  ASSERT_NE(model, nullptr);
  // A quarter turn about z at (10, 5): x 9..11, y 3..7, like the orientation areas' corners.
  AreaShape shape(model, Vector3(10, 5, 0), Vector3(1, 1, 1), Quaternion(0, 0, 0.70710677f, 0.70710677f), 1.0f,
                  CameraRig::kFixedAngle, 0.0f, 1.0f);
  EXPECT_EQ(shape.GetTriangleCount(), 4) << "top and bottom; the flattened sides have no area";
  EXPECT_NE(shape.TriangleAt(Vector3(10.8f, 6.5f, 0)), nullptr);
  EXPECT_NE(shape.TriangleAt(Vector3(9.2f, 3.5f, 0)), nullptr);
  EXPECT_EQ(shape.TriangleAt(Vector3(12, 5, 0)), nullptr);
  EXPECT_EQ(shape.TriangleAt(Vector3(10, 7.5f, 0)), nullptr);
  // Inside: kept; outside across the right edge: on it.
  ExpectNear(shape.ConstrainCamera(Vector3(9.5f, 5, 0), Vector3(), 1.0f), 10.5f, 5, 1);
  const Vector3 slid = shape.ConstrainCamera(Vector3(10, 5, 0), Vector3(), 3.0f);
  EXPECT_NEAR(slid.x, 11.0f, 0.02f);
  EXPECT_GE(slid.y, 3.0f - 0.02f);
  EXPECT_LE(slid.y, 7.0f + 0.02f);
}

TEST(ModelCameraAreaRecord, WithoutAModelThereIsNoShapeAndTheLinkSkipsIt) {
  ModelCameraArea area;
  area.Link();
  EXPECT_EQ(area.GetShape(), nullptr);
  EXPECT_EQ(area.m_staticTargetId, -1);
  // With "CameraOrientation" 0 the rig angle equals the facing angle up to a whole turn.
  const float yaw = CameraAreaYaw(0, 0, 0.38268343f, 0.92387953f);  // 45 degrees about z
  EXPECT_NEAR(yaw, -0.7853982f, 1e-5f);
  const float facing = yaw - 4.712389f, rig = yaw + 1.5707964f;
  EXPECT_NEAR(rig - facing, 6.2831855f, 1e-5f);
}

}  // namespace
}  // namespace camera_test
