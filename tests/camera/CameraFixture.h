// A small level for the camera tests: the camera record classes written as the level source the
// baker reads, loaded through the factory with the camera kinds registered, linked and started
// the way the level loader does it. Each test adds its own objects after kClasses.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Math3D.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/collision/camera/CameraKinds.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelObject.h"
#include "game/level/Path.h"
#include "tools/bake/writers/LevelWriter.h"

namespace camera_test {

// Turns level text into live level objects for the camera tests and removes them again afterwards.
// A test derives from CameraLevelTest and passes its objects to LoadLevel, which bakes them
// together with kClasses, reads the result, creates the objects through the factory, links them
// and starts them. Object then finds one by id. The factory's registrations and the camera manager
// are global, so TearDown has to undo them or they would carry over into the next test.
inline void ExpectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Each struct stands before the records that embed it. Field names must match those in the tests'
// object text, including the spelling heigth, which the Yard object uses too.
inline const char* const kClasses = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
  vec3 Scale
  int Bind_To_Entity
  int AttachType
  int PathAttached
  float PathSpeed
end
struct 1010 CameraSourceData
  int Type
  float DistanceMinimum
  float DistanceMaximum
  int PointPriority
  int PositionDummy
  int PathTarget
  int AreaTarget
  int MeshTarget
  block AttachedPosition PlacementData
end
struct 1011 CameraOffsetsData
  vec3 Offset
  bool RotateOffset
  bool RotateOffsetZ
  vec3 FocusOffset
  bool RotateFocusOffset
  bool RotateFocusOffsetZ
  float CameraSpeed
end
struct 1012 CameraConfigBlock
  block Type CameraSourceData
  int CameraConfigSource
  block CameraConfigData CameraOffsetsData
  bool UsePositionDummy
  int PositionTarget
  int CameraConfig
  int InputAxis
end
struct 1013 OrientationData
  int ForceCameraOrientation
  float CameraOrientation
  int StaticTarget
end
class 20 CameraData
  block CameraData CameraConfigBlock
end
class 116 CameraConfigData
  block CameraConfigData CameraOffsetsData
end
class 100 CameraTarget
  int Num
  block Position1 PlacementData
  block Position2 PlacementData
  block Position3 PlacementData
end
class 104 CameraShakeDef
  int totalTime
  int posTime
  float posOffset
  float negOffset
  int numLoops
  float loopScale
  int ShakeMode
end
class 108 CameraOrientationArea
  block Position PlacementData
  float Distance
  float heigth
  block CameraOrientation OrientationData
  float CameraSpeed
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
  float PathSpeed
  bool Closed
end
)";

class CameraLevelTest : public ::testing::Test {
 protected:
  // The order matters: EndLevel makes the manager forget its cameras while their configs still
  // exist, and then the objects holding those configs are deleted. It also runs for tests that
  // never started a level on the manager.
  void TearDown() override {
    CameraMgr::GetInstance()->EndLevel();
    DeleteLevelObjects();
    LevelObjectFactory::ClearPrepareSteps();
    for (int32_t type : {20, 100, 104, 105, 108, 111, 116}) LevelObjectFactory::UnregisterKind(type);
    for (LevelLinkStep step : {LevelLinkStep::kCameraOrientationArea, LevelLinkStep::kModelCameraArea}) {
      LevelObjectFactory::RegisterLinkStep(step, nullptr);
    }
    CameraMgr::DestroyInstance();
  }

  // Builds, loads, links and starts the objects of the source (after the classes).
  void LoadLevel(const std::string& objects) {
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(std::string(kClasses) + objects, bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    LevelObjectFactory::ClearPrepareSteps();
    RegisterCameraKinds();
    Path::RegisterLevelKind();
    LevelFactoryContext context;
    // Kinds must be registered before this call, which creates the objects. Linking waits until
    // all of them exist, because an object may name a later one by id, as the rail cameras do with
    // Path 40.
    LevelObjectFactory::Run(m_file, context);
    LinkLevelDefinitions();
    for (LevelObject* object : LevelObjectList) {
      if (object) object->Start();
    }
  }

  template <typename T>
  T* Object(int32_t id) {
    // The cast is unchecked, so T must be the class of the object with this id. The pointer is
    // good until TearDown deletes the level objects.
    return static_cast<T*>(GetLevelObjectById(id));
  }

  LevelDataFile m_file;
};

}  // namespace camera_test
