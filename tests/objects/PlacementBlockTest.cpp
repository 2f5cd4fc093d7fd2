// PlacementBlock on paths: start modes, looping and stopping both ways, offsets in the path
// frame, the change threshold, timed runs, offset limits, kind checks and checkpoint state.
#include "game/level/PlacementBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Stream.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelObject.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/collision/camera/CameraMgr.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
  int AttachType
  int PathAttached
  float PathSpeed
  int PathPos
  float PathCustomPos
  int PathOffset
  vec3 PathOffsetCustom
  int PathLoopMode
end
class 105 Path
  table WaypointData
  float PathSpeed
end
class 61 LevelProp
  block Position PlacementData
end
object 40 Path "Line"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 20 0 0
  }
  PathSpeed 1
end
object 42 Path "Corner"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 10 0 0
    key 2
      value 0 0 10 10 0
  }
  PathSpeed 3.5
end
object 41 LevelProp "Rider"
  Position {
    AttachType 4
    PathAttached 40
    PathSpeed 10
    PathPos 3
    PathCustomPos 25
    PathOffset 1
    PathOffsetCustom 2 0 3
    PathLoopMode 1
  }
end
)";

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(kSource, bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    m_path = new Path();
    m_path->Load(m_file.GetObjectNode(0));
    LevelObjectList.push_back(m_path);
    for (int32_t node : {1}) {
      Path* other = new Path();
      other->Load(m_file.GetObjectNode(node));
      LevelObjectList.push_back(other);
    }
    m_plain = new LevelObject();
    m_plain->SetId(7);
    LevelObjectList.push_back(m_plain);
    ClearLevelLookups();
  }
  void TearDown() override { DeleteLevelObjects(); }

  // A placement on the line path at a speed, looping or not, from a start mode.
  std::unique_ptr<PlacementBlock> OnPath(float speed, bool loops, int32_t startMode = 0, float percent = 0.0f,
                                         int32_t pathId = 40) {
    auto p = std::make_unique<PlacementBlock>();
    p->m_attachType = PlacementBlock::kOnPath;
    p->m_pathObjectId = pathId;
    p->m_pathSpeed = speed;
    p->m_loops = loops;
    p->m_pathStartMode = startMode;
    p->m_percentage = percent;
    p->Start();
    return p;
  }

  LevelDataFile m_file;
  Path* m_path = nullptr;
  LevelObject* m_plain = nullptr;
};

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-3f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

}  // namespace

TEST_F(PlacementTest, LoadsPathKeysAndStartsAtThePercentageWithItsOffset) {
  PlacementBlock p;
  std::unique_ptr<LevelNode> record = m_file.GetObjectNode(2)->NewSubNode("Position");
  ASSERT_NE(record, nullptr);
  p.Load(*record);
  EXPECT_EQ(p.m_attachType, PlacementBlock::kOnPath);
  EXPECT_EQ(p.m_pathObjectId, 40);
  EXPECT_FLOAT_EQ(p.m_pathSpeed, 10.0f);
  EXPECT_EQ(p.m_pathStartMode, 3);
  EXPECT_FALSE(p.m_loops);
  p.Start();
  ASSERT_TRUE(p.IsOnPath());
  ASSERT_NE(p.m_pathCurve, nullptr);
  // 25 % of the 20-unit polygon; the sampled curve's last segment runs on to the 2.5-unit tail,
  // so the proportional arc distance is 5 x 22.5 / 20. Side is -y and up +z along +x.
  ExpectNear(p.m_pathAnchor, 5, 0, 0);
  ExpectNear(p.m_pathPoint, 5.625f, 0, 0);
  ExpectNear(p.m_position, 5.625f, -2, 3);
  Quaternion facing;
  DirectionToRotation(facing, nullptr, nullptr, Vector3(1, 0, 0), Vector3(0, 0, 1));
  EXPECT_NEAR(p.m_rotation.Dot(facing), 1.0f, 1e-4f);
}

TEST_F(PlacementTest, StartModes) {
  ExpectNear(OnPath(0, true)->m_position, 0, 0, 0);
  ExpectNear(OnPath(0, true, 3, 50)->m_position, 11.25f, 0, 0);
  auto closest = std::make_unique<PlacementBlock>();
  closest->m_position = Vector3(7, 3, 0);
  closest->m_attachType = PlacementBlock::kOnPath;
  closest->m_pathObjectId = 40;
  closest->m_pathStartMode = 1;
  closest->Start();
  ExpectNear(closest->m_pathAnchor, 7, 0, 0);
  ExpectNear(closest->m_position, 7.875f, 0, 0);
  // A missing relative object falls back to the first point, standing still.
  auto relative = std::make_unique<PlacementBlock>();
  relative->m_attachType = PlacementBlock::kOnPath;
  relative->m_pathObjectId = 40;
  relative->m_pathSpeed = 5;
  relative->m_pathStartMode = 2;
  relative->m_relativeObjectId = 999;
  relative->Start();
  EXPECT_EQ(relative->m_pathStartMode, 0);
  EXPECT_EQ(relative->m_pathSpeed, 0.0f);
  ExpectNear(relative->m_position, 0, 0, 0);
}

TEST_F(PlacementTest, LoopsAndStopsAtTheEnds) {
  auto loop = OnPath(100, true);
  float lastX = 0.0f;
  bool wrapped = false;
  for (int i = 0; i < 20; ++i) {
    loop->UpdatePosition(40);
    if (loop->m_position.x < lastX) wrapped = true;
    lastX = loop->m_position.x;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(loop->m_pathState, 0);

  auto once = OnPath(100, false);
  for (int i = 0; i < 20; ++i) once->UpdatePosition(40);
  EXPECT_EQ(once->m_pathState, 1);
  EXPECT_GT(once->m_position.x, 17.0f);
  EXPECT_FALSE(once->UpdatePosition(40));  // stopped: nothing moves
  EXPECT_FALSE(once->UpdateRotation());

  auto back = OnPath(-100, false, 3, 50);
  for (int i = 0; i < 20; ++i) back->UpdatePosition(40);
  EXPECT_EQ(back->m_pathState, 1);
  EXPECT_LT(back->m_position.x, 3.0f);

  auto backLoop = OnPath(-100, true, 3, 50);
  lastX = backLoop->m_position.x;
  wrapped = false;
  for (int i = 0; i < 20; ++i) {
    backLoop->UpdatePosition(40);
    if (backLoop->m_position.x > lastX) wrapped = true;
    lastX = backLoop->m_position.x;
    EXPECT_GE(backLoop->m_controlIndex, 0);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(backLoop->m_pathState, 0);
}

TEST_F(PlacementTest, ARunEndsWhereTheSampleCursorReachesItsEnd) {
  // "Corner" is sampled 3.5 apart: three samples, one a point. Forward, the cursor reaches the
  // second-last sample as soon as the rider enters the second side; backward, it falls below 1
  // as soon as the rider is back on the first side. The run ends there, by the corner.
  struct Case {
    float speed;
    bool loops;
  };
  for (const Case& c : {Case{4, false}, Case{4, true}, Case{-4, false}}) {
    SCOPED_TRACE(testing::Message() << c.speed << (c.loops ? " looping" : " once"));
    auto p = OnPath(c.speed, c.loops, c.speed > 0 ? 0 : 3, c.speed > 0 ? 0.0f : 100.0f, 42);
    ASSERT_TRUE(p->IsOnPath());
    ASSERT_EQ(p->m_pathCurve->GetSampleCount(), 3);
    bool restarted = false;
    for (int32_t i = 0; i < 200 && p->m_pathState == 0 && !restarted; ++i) {
      const float before = p->m_position.x;
      p->UpdatePosition(40);
      restarted = p->m_position.x < before - 5.0f;
      // It never runs on along the side beyond the corner.
      if (c.speed > 0) ASSERT_LT(p->m_position.y, 0.5f) << "step " << i;
      else ASSERT_GT(p->m_position.x, 9.5f) << "step " << i;
    }
    if (c.loops) {
      EXPECT_TRUE(restarted);
      EXPECT_EQ(p->m_pathState, 0);
      EXPECT_EQ(p->m_controlIndex, 0);
      ExpectNear(p->m_position, 0, 0, 0);
    } else {
      EXPECT_EQ(p->m_pathState, 1);
      EXPECT_GT(p->m_position.x, 9.5f);
    }
  }
}

TEST_F(PlacementTest, ChangeThreshold) {
  auto slow = OnPath(0.001f, true, 3, 50);  // 4e-5 per 40 ms step
  EXPECT_FALSE(slow->UpdatePosition(40));
  auto fast = OnPath(0.0025f, true, 3, 50);  // 1e-4 per step
  EXPECT_TRUE(fast->UpdatePosition(40));
}

TEST_F(PlacementTest, TimedRun) {
  PathCurve* curve = m_path->GetCurve();
  m_path->Start();
  PlacementBlock p;
  p.SetRunPath(curve, 0);
  ExpectNear(p.m_position, 20, 0, 0);
  EXPECT_EQ(p.m_runPath, nullptr);
  p.SetRunPath(curve, 1000);
  ExpectNear(p.m_position, 0, 0, 0);
  p.UpdatePosition(0);  // the run's first call takes the first point
  EXPECT_TRUE(p.UpdatePosition(500));
  ExpectNear(p.m_position, 10, 0, 0);
  p.UpdatePosition(600);
  ExpectNear(p.m_position, 20, 0, 0);
  EXPECT_EQ(p.m_runPath, nullptr);
}

TEST_F(PlacementTest, MoveOnPathClampsToTheLimits) {
  auto p = OnPath(0, true, 3, 50);
  p->m_offsetLimits = Vector3(10, 4, 10);
  p->m_sidePercent = 50;
  p->m_upPercent = 100;
  EXPECT_TRUE(p->MoveOnPath(8, 0, 0));
  EXPECT_FLOAT_EQ(p->m_pathOffset.x, 5.0f);
  ExpectNear(p->m_position, 11.25f, -5, 0);
  EXPECT_FALSE(p->MoveOnPath(-1, 9, 2));
  EXPECT_FLOAT_EQ(p->m_pathOffset.y, 4.0f);  // along is clamped but not reported
  ExpectNear(p->m_position, 15.25f, -4, 2);
}

TEST_F(PlacementTest, WrongKindsLeaveThePlacementFree) {
  struct Case {
    int32_t attachType;
    int32_t boundId;
    int32_t pathId;
  };
  // A plain object is neither a model object nor a path; 999 names nothing.
  const Case cases[] = {{4, -1, 7}, {4, -1, 999}, {1, 7, 0}, {2, 7, 0}, {1, 999, 0}};
  for (const Case& c : cases) {
    PlacementBlock p;
    p.m_position = Vector3(1, 2, 3);
    p.m_attachType = c.attachType;
    p.m_boundId = c.boundId;
    p.m_pathObjectId = c.pathId;
    p.Start();
    EXPECT_EQ(p.m_attachType, PlacementBlock::kFree) << c.attachType << " " << c.boundId;
    EXPECT_EQ(p.m_boundObject, nullptr);
    EXPECT_EQ(p.m_pathCurve, nullptr);
    EXPECT_FALSE(p.UpdatePosition(40));
    ExpectNear(p.m_position, 1, 2, 3);
  }
  // A model object is accepted as the bound object.
  ModelObject* model = new ModelObject();
  model->SetId(8);
  LevelObjectList.push_back(model);
  ClearLevelLookups();
  PlacementBlock bound;
  bound.m_attachType = PlacementBlock::kBoundToObject;
  bound.m_boundId = 8;
  bound.Start();
  EXPECT_EQ(bound.m_attachType, PlacementBlock::kBoundToObject);
  EXPECT_EQ(bound.m_boundObject, model);
  EXPECT_EQ(bound.m_parent, model);
}

TEST_F(PlacementTest, CheckpointRoundTripAndRangeChecks) {
  auto p = OnPath(10, true, 3, 10);
  p->m_pathOffset = Vector3(1, 0, 2);
  for (int i = 0; i < 7; ++i) p->UpdatePosition(40);
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(p->SaveState(out));
  EXPECT_EQ(out.Tell(), 4 + 4 * 4 + 8 + 36 + 4);

  auto restored = OnPath(10, true);
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
  ASSERT_TRUE(restored->LoadState(in));
  EXPECT_EQ(restored->m_controlIndex, p->m_controlIndex);
  EXPECT_EQ(restored->m_sampleCursor, p->m_sampleCursor);
  ExpectNear(restored->m_pathAnchor, p->m_pathAnchor.x, p->m_pathAnchor.y, p->m_pathAnchor.z);
  ExpectNear(restored->m_position, p->m_position.x, p->m_position.y, p->m_position.z);
  restored->UpdatePosition(40);
  p->UpdatePosition(40);
  ExpectNear(restored->m_position, p->m_position.x, p->m_position.y, p->m_position.z);

  // Out-of-range indices are skipped; the rest applies.
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Tell());
  const int32_t badControl = 99, badCursor = -5;
  std::memcpy(&bytes[8], &badControl, 4);
  std::memcpy(&bytes[12], &badCursor, 4);
  auto guarded = OnPath(10, true);
  MemoryStream bad;
  bad.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(guarded->LoadState(bad));
  EXPECT_EQ(guarded->m_controlIndex, 0);
  EXPECT_GE(guarded->m_sampleCursor, 0);
  ExpectNear(guarded->m_pathOffset, 1, 0, 2);

  // Truncated state applies nothing.
  auto cut = OnPath(10, true);
  MemoryStream shortIn;
  shortIn.Open(MemoryStream::kModeRead, 20, bytes.data());
  EXPECT_FALSE(cut->LoadState(shortIn));
  ExpectNear(cut->m_pathOffset, 0, 0, 0);
}

TEST_F(PlacementTest, MoveOnPathWithoutLimitsStaysInTheView) {
  // The camera looks along the path (+x) at its first point from 20 units back, a 90 degree view.
  Scene scene;
  scene.SetForwardAxis(Vector3(1, 0, 0));
  scene.SetUpAxis(Vector3(0, 0, 1));
  Camera camera(nullptr, Vector3(-20, 0, 0), Quaternion());
  camera.SetAxisScene(&scene);
  camera.SetFieldOfView(1.5707964f);
  CameraMgr* cameras = CameraMgr::GetInstance();
  cameras->SetEngineCamera(&camera);
  cameras->SetEye(CameraMgr::kLookTarget, 0, 0, 0);
  const float halfHeight = 20.0f;

  auto p = OnPath(0, true);
  p->m_sidePercent = 100;
  p->m_upPercent = 100;
  EXPECT_FALSE(p->MoveOnPath(0, 0, 5));  // inside: kept as asked
  ExpectNear(p->m_pathOffset, 0, 0, 5);
  EXPECT_FALSE(p->MoveOnPath(0, 0, 30));  // above the view: back onto its top edge
  ExpectNear(p->m_pathOffset, 0, 0, halfHeight);
  ExpectNear(p->m_position, 0, 0, halfHeight);
  EXPECT_TRUE(p->MoveOnPath(0, 0, -60));  // below: onto the bottom edge, a negative up offset
  ExpectNear(p->m_pathOffset, 0, 0, -halfHeight);

  // An up margin of 50 % takes a quarter of the height off each horizontal edge.
  p->m_upPercent = 50;
  EXPECT_FALSE(p->MoveOnPath(0, 0, 35));
  ExpectNear(p->m_pathOffset, 0, 0, 10);

  cameras->SetEngineCamera(nullptr);
  CameraMgr::DestroyInstance();
}
