// ModelObject: timed moves, emitters on "DummyE_" nodes, placements that follow objects and
// nodes, the prop stagger, and a level's objects through the checkpoint and back.
#include "game/level/ModelObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Stream.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelProp.h"
#include "game/level/ModelBlock.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "tests/objects/ModelFixture.h"

namespace {

using objects_test::kWalker;

// Drives model objects by hand-fed millisecond updates and compares positions, modes and emitter
// states with numbers worked out in advance. One group of tests builds a lone object in code
// through Walker(); the others load the level text below and fetch objects by id. Both routes end
// in LevelObjectList, which the checkpoint test walks in list order to save, load and compare.
// Movement and following show up only after Update, so a test changes something, updates, then
// checks.
class ModelObjectTest : public objects_test::ModelObjectFixture {
 protected:
  // A model object with the walker, started at the origin.
  ModelObject* Walker() {
    auto* object = new ModelObject();
    object->Load(nullptr);
    // With no node to load from, the model id has to be set by hand, after Load and before Start.
    object->GetModelBlock()->m_modelId = kWalker;
    object->Start();
    LevelObjectList.push_back(object);
    return object;
  }
};

// EXPECT rather than ASSERT, so one failure still reports the other axes. The reported line is in
// this helper, so loops that call it add a SCOPED_TRACE to tell which object failed.
void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-3f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

Vector3 PositionOf(const LevelObject* object) {
  float p[3];
  object->GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}

// Objects 11 and 12 hang on 10, while 13 and 14 name 40, which comes later in the text, so
// references may point forward. Ids and positions are repeated as numbers in the tests; change
// them together.
const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
  int AttachType
  int Bind_To_Entity
  int2 Bind_To_Node
  vec3 AttachOffset
  bool bUseClosestPositionDummy
  int PathAttached
  float PathSpeed
end
struct 1002 ModelData
  int Model
  int Animation
  bool Loop
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  bool CanBeDestructed
end
class 105 Path
  table WaypointData
  float PathSpeed
  bool Closed
end
object 10 LevelProp "Carrier"
  Position {
    Position 10 0 0
  }
  Model {
    Model 1
    Animation 2
    Loop true
  }
end
object 11 LevelProp "Follower"
  Position {
    Position 6 0 0
    AttachType 1
    Bind_To_Entity 10
    AttachOffset 0 0 1
    bUseClosestPositionDummy true
  }
  Model {
    Model 2
  }
end
object 12 LevelProp "OnArm"
  Position {
    AttachType 2
    Bind_To_Node 10 2
    AttachOffset 0 0 1
  }
  Model {
    Model 2
  }
end
object 13 LevelProp "OnAPath"
  Position {
    AttachType 2
    Bind_To_Node 40 0
  }
  Model {
    Model 2
  }
end
object 14 LevelProp "Rider"
  Position {
    AttachType 4
    PathAttached 40
    PathSpeed 4
  }
  Model {
    Model 2
  }
end
object 40 Path "Square"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 10 0 0
    key 2
      value 0 0 10 10 0
  }
  PathSpeed 1
  Closed false
end
)";

}  // namespace

TEST_F(ModelObjectTest, TimedMovesAccelerateCruiseAndDecelerate) {
  ModelObject* object = Walker();
  ModelInstance& model = object->GetModelInstance();

  object->StartMove(Vector3(), Vector3(4, 0, 0), 0, 0, 0);  // no time: straight there
  ExpectNear(model.GetPosition(), 4, 0, 0);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveNone);

  // 1000 ms over 10 units, 20 % accelerating, 30 % decelerating: v = 0.01 per ms.
  object->StartMove(Vector3(), Vector3(10, 0, 0), 1000, 20, 30);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveAccelerating);
  // 5 x 40 = 200 ms is exactly the accelerating 20 %, and the update that reaches the boundary
  // already switches the mode.
  for (int i = 0; i < 5; ++i) object->Update(40);
  ExpectNear(model.GetPosition(), 1.0f, 0, 0);  // v x Ta / 2
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveCruising);
  // 10 x 50 = 500 ms is the cruise, which covers the 7.5 units from 1.0 to 8.5. The last 300 ms
  // cover the remaining 1.5.
  for (int i = 0; i < 10; ++i) object->Update(50);
  ExpectNear(model.GetPosition(), 8.5f, 0, 0);  // D - v x Td / 2
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveDecelerating);
  for (int i = 0; i < 6; ++i) object->Update(50);
  ExpectNear(model.GetPosition(), 10, 0, 0);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveNone);

  // Without acceleration the move cruises at once; without deceleration it ends with the cruise.
  object->StartMove(Vector3(10, 0, 0), Vector3(10, 8, 0), 400, 0, 0);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveCruising);
  // 200 of 400 ms at an even speed is half of the 8 units, hence y = 4.
  for (int i = 0; i < 5; ++i) object->Update(40);
  ExpectNear(model.GetPosition(), 10, 4, 0);
  for (int i = 0; i < 5; ++i) object->Update(40);
  ExpectNear(model.GetPosition(), 10, 8, 0);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveNone);

  // Acceleration and deceleration taking the whole time leave no cruise to divide by.
  object->StartMove(Vector3(), Vector3(0, 0, 6), 200, 50, 50);
  // 12 x 20 = 240 ms runs past the 200 ms move, so the steps cover the change of phase at 100 ms,
  // the arrival and two updates after it. Each position is checked because a division by zero
  // could show in a single step.
  for (int i = 0; i < 12; ++i) {
    object->Update(20);
    const Vector3 p = model.GetPosition();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  ExpectNear(model.GetPosition(), 0, 0, 6);

  // 1000 units per second over 10 units takes 10 ms; a speed of 0 never arrives and is refused.
  object->MoveTo(Vector3(0, 0, 16), 1000.0f);
  object->Update(10);
  ExpectNear(model.GetPosition(), 0, 0, 16);
  object->MoveTo(Vector3(50, 0, 0), 0.0f);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveNone);

  // A path run stops a move.
  object->StartMove(Vector3(), Vector3(100, 0, 0), 1000, 0, 0);
  // A null path is enough to stop the move.
  object->RunPath(nullptr, 0);
  EXPECT_EQ(object->GetMoveMode(), ModelObject::kMoveNone);

  object->FaceToYaw(Vector3(0, 10, 16));
  const Quaternion facing = model.GetRotation();
  // A quaternion with x and y near 0 turns about z alone, so these checks accept any heading but
  // no tilt.
  EXPECT_NEAR(facing.x, 0.0f, 1e-5f);
  EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
}

TEST_F(ModelObjectTest, EmittersFollowTheirDummyNodesUntilTheyFinish) {
  ModelObject* object = Walker();
  ASSERT_EQ(object->GetDummyEmitterCount(), 1);  // the walker's one "DummyE_" node
  EmmiterMgr* emitters = EmmiterMgr::Get();
  const int32_t index = emitters->Add(new ParticleEmitter());
  ASSERT_GE(index, 0);
  object->SetDummyEmitter(0, index);
  object->SetDummyEmitter(5, index);  // no such node: ignored
  EXPECT_TRUE(object->AreDummyEmittersActive());
  object->GetModelInstance().SetPosition(Vector3(2, 3, 4));
  object->Update(40);
  // The node sits 1 unit above the model's origin, so z is 4 + 1.
  ExpectNear(emitters->GetEmitter(index)->GetPosition(), 2, 3, 5);

  emitters->Kill(index);
  object->Update(40);
  EXPECT_EQ(object->GetDummyEmitter(0), -1);
  EXPECT_EQ(emitters->GetEmitter(index), nullptr);
  EXPECT_FALSE(object->AreDummyEmittersActive());

  // Replacing an emitter finishes the one the slot held.
  const int32_t first = emitters->Add(new ParticleEmitter());
  const int32_t second = emitters->Add(new ParticleEmitter());
  object->SetDummyEmitter(0, first);
  object->SetDummyEmitter(0, second);
  // The replaced emitter is finished but still held by the manager, which is why it can be looked
  // up here by its index.
  EXPECT_TRUE(emitters->GetEmitter(first)->IsFinished());
  object->StopDummyEmitters();
  EXPECT_TRUE(emitters->GetEmitter(second)->IsFinished());
  EXPECT_FALSE(object->AreDummyEmittersActive());
}

TEST_F(ModelObjectTest, StaggerComesFromTheAddressUnlessASourceIsGiven) {
  ModelObject* object = Walker();
  // Bits 8 and 9 of the address give 0 to 3: an address ending in 0x1300 gives 0x13 & 3 = 3. The
  // address differs from run to run, so the expected value is computed, not fixed.
  EXPECT_EQ(object->GetStagger(), static_cast<int32_t>((reinterpret_cast<uintptr_t>(object) >> 8) & 3u));
  ModelObject::SetStaggerSource([](const ModelObject& o) { return o.GetId() == 7 ? 2 : 1; });
  object->SetId(7);
  EXPECT_EQ(object->GetStagger(), 2);
  object->SetId(8);
  EXPECT_EQ(object->GetStagger(), 1);
  // The source is set through a static function and would outlive this object, so it is taken back
  // here. The checks before it are EXPECTs, so a failure does not skip this line.
  ModelObject::SetStaggerSource(nullptr);
  EXPECT_GE(object->GetStagger(), 0);
  EXPECT_LE(object->GetStagger(), 3);
}

TEST_F(ModelObjectTest, PlacementsFollowObjectsAndNodesOfTheRightKind) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  // The casts are unchecked and rely on ids 10 to 13 being props in the level text. A missing
  // object stays null through the cast and is caught by the ASSERT below.
  auto* carrier = static_cast<ModelObject*>(GetLevelObjectById(10));
  auto* follower = static_cast<ModelObject*>(GetLevelObjectById(11));
  auto* onArm = static_cast<ModelObject*>(GetLevelObjectById(12));
  auto* onAPath = static_cast<ModelObject*>(GetLevelObjectById(13));
  ASSERT_TRUE(carrier && follower && onArm && onAPath);
  SceneNode* root = carrier->GetModelInstance().GetModel()->GetNode(0);

  // Bound to a path object, attach type 2 has no model to follow: the placement stays free.
  EXPECT_EQ(onAPath->GetPlacement()->m_attachType, PlacementBlock::kFree);
  EXPECT_EQ(follower->GetParent(), carrier);

  // The nearest "Position_Dummy" to (6, 0, 0) is the carrier's second, at (5, 0, 0).
  root->UpdateWorldTransformRecursive();
  // The results are dropped; the calls are made for their effect on the model, before the follower
  // picks a dummy. The lookup is repeated after both carrier moves below.
  carrier->GetModelInstance().GetDummyNode(0, 1);
  carrier->GetModelInstance().GetDummyNode(0, 0);
  follower->Update(40);
  EXPECT_EQ(follower->GetPlacement()->m_closestDummy, 1);
  // Dummy (5, 0, 0) plus the attach offset (0, 0, 1).
  ExpectNear(follower->GetModelInstance().GetPosition(), 5, 0, 1);

  // The arm is the third node without node data; it stands 2 units above the carrier.
  onArm->Update(40);
  // 2 units for the arm plus 1 for the attach offset give z = 3.
  ExpectNear(onArm->GetModelInstance().GetPosition(), 10, 0, 3);

  // The carrier moves and turns; the dummy chosen first is kept although the other is nearer now.
  const Quaternion turn(0, 0, 0.7071068f, 0.7071068f);
  carrier->GetModelInstance().SetPosition(Vector3(-20, 0, 0));
  carrier->GetModelInstance().SetRotation(turn);
  carrier->GetModelInstance().GetDummyNode(0, 1);
  const Vector3 dummy = carrier->GetModelInstance().GetDummyWorldPosition(0, 1);
  // Adding 20 takes out the carrier's position. The turn swings the 5 units from x to y, and fabs
  // accepts either direction.
  ExpectNear(Vector3(std::fabs(dummy.x + 20), std::fabs(dummy.y), dummy.z), 0, 5, 0);
  follower->Update(40);
  EXPECT_EQ(follower->GetPlacement()->m_closestDummy, 1);
  // The offset points along z, the turning axis, so the turn leaves it at 1.
  ExpectNear(follower->GetModelInstance().GetPosition(), dummy.x, dummy.y, 1);
  EXPECT_NEAR(follower->GetModelInstance().GetRotation().z, turn.z, 1e-5f);

  // Suspended, the binding follows nothing; resumed it follows again.
  follower->GetPlacement()->SetBindingEnabled(false);
  carrier->GetModelInstance().SetPosition(Vector3(-30, 0, 0));
  carrier->GetModelInstance().GetDummyNode(0, 1);
  follower->Update(40);
  ExpectNear(follower->GetModelInstance().GetPosition(), dummy.x, dummy.y, 1);
  follower->GetPlacement()->SetBindingEnabled(true);
  follower->Update(40);
  // The variable still holds the position from before the second move; the carrier went from x =
  // -20 to -30, hence the 10.
  ExpectNear(follower->GetModelInstance().GetPosition(), dummy.x - 10, dummy.y, 1);
}

TEST_F(ModelObjectTest, LevelObjectsComeBackFromTheCheckpoint) {
  std::vector<Vector3> expected;
  std::vector<int32_t> expectedTimes;
  MemoryStream saved;
  saved.Open(MemoryStream::kModeWrite, 0, nullptr);
  {
    LevelDataFile file;
    LoadLevel(kLevel, file);
    auto* carrier = static_cast<ModelObject*>(GetLevelObjectById(10));
    ASSERT_TRUE(carrier);
    // 240 ms of running first, so the state is saved in mid-course and not at its starting values.
    for (int i = 0; i < 6; ++i) {
      for (LevelObject* object : LevelObjectList) object->Update(40);
    }
    carrier->StartMove(Vector3(10, 0, 0), Vector3(10, 20, 0), 800, 25, 25);
    // Acceleration takes 25 % of 800 ms, or 200 ms, so after 40 ms the save falls inside it and
    // the mode is known after loading.
    carrier->Update(40);
    carrier->SetEnabled(false);
    // The records lie back to back, and the loading loop tells them apart by order alone. It works
    // because the same level text gives the same list order.
    for (LevelObject* object : LevelObjectList) ASSERT_TRUE(object->SaveState(saved));
    // The reference run: the same five updates are repeated after loading and must end in the same
    // places.
    for (int i = 0; i < 5; ++i) {
      for (LevelObject* object : LevelObjectList) object->Update(40);
    }
    for (LevelObject* object : LevelObjectList) expected.push_back(PositionOf(object));
    // Copied out now, because the carrier does not survive DeleteLevelObjects.
    expectedTimes.push_back(carrier->GetModelInstance().GetModel()->m_time);
    // The list has to be empty before the level is loaded again, or ids and list indexes would no
    // longer match one set of objects.
    DeleteLevelObjects();
  }
  LevelDataFile file;
  LoadLevel(kLevel, file);
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, saved.Tell(), saved.Data());
  for (LevelObject* object : LevelObjectList) ASSERT_TRUE(object->LoadState(in));
  // An object reading more or less than it wrote would shift the records after it; equal end
  // positions show that the totals agree.
  EXPECT_EQ(in.Tell(), saved.Tell());
  auto* carrier = static_cast<ModelObject*>(GetLevelObjectById(10));
  EXPECT_FALSE(carrier->IsEnabled());
  EXPECT_EQ(carrier->GetMoveMode(), ModelObject::kMoveAccelerating);
  for (int i = 0; i < 5; ++i) {
    for (LevelObject* object : LevelObjectList) object->Update(40);
  }
  ASSERT_EQ(expected.size(), LevelObjectList.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(LevelObjectList[i]->GetId());
    ExpectNear(PositionOf(LevelObjectList[i]), expected[i].x, expected[i].y, expected[i].z);
  }
  EXPECT_EQ(carrier->GetModelInstance().GetModel()->m_time, expectedTimes[0]);
  EXPECT_EQ(carrier->GetModelInstance().GetAnimationId(), 2);
}

TEST_F(ModelObjectTest, CorruptMoveStateIsSkippedAndShortStateRefused) {
  ModelObject* object = Walker();
  object->StartMove(Vector3(), Vector3(5, 0, 0), 400, 10, 10);
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(object->SaveState(out));
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Tell());
  // The move mode follows the enabled byte, the model's 3 + 49 bytes and the attach type.
  const size_t modeAt = 1 + 3 + 49 + 4;
  int32_t mode = 0;
  // Offset 57 is not aligned for an int32_t, so the value is copied in and out with memcpy.
  std::memcpy(&mode, &bytes[modeAt], 4);
  // Guards the offset: if the record's layout changes, the test stops here and does not patch some
  // other field.
  ASSERT_EQ(mode, ModelObject::kMoveAccelerating);
  mode = 9;
  std::memcpy(&bytes[modeAt], &mode, 4);
  ModelObject* restored = Walker();
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(restored->LoadState(in));
  EXPECT_EQ(restored->GetMoveMode(), ModelObject::kMoveNone);
  MemoryStream shortIn;
  // 67 bytes hold the whole mode and 6 bytes more. The mode is still 9 here, so a skipped move
  // does not excuse a record that ends early.
  shortIn.Open(MemoryStream::kModeRead, static_cast<int32_t>(modeAt + 10), bytes.data());
  EXPECT_FALSE(Walker()->LoadState(shortIn));
}
