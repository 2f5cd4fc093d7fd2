// Level records of checkpoints (type 144) and laser triggers (type 141) written through the
// level file format, for the restore and level-kind tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/level/LevelDataFile.h"
#include "tools/bake/writers/LevelWriter.h"

namespace saves_test {

// Builds a small level file in memory: the specs are turned into writer records, serialised to
// bytes and parsed again, so tests get data that went through the real format. Classes are added
// before the records that refer to them by id. A failed write or read is reported to gtest, but
// the file object is still returned, so callers never get null.
struct CheckpointSpec {
  int32_t id = 0;
  std::string name;
  bool enabled = true;
  std::string onEnter;  // script text stored under "OnEnter"
  bool pegasus = false;
  int32_t repositionPoint = -1;
};

struct LaserSpec {
  int32_t id = 0;
  std::string name;
  bool enabled = true;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float size[3] = {0.0f, 0.0f, 0.0f};
  std::string onInteract;  // script text stored under "OnInteract"
};

// A level file holding the two classes and the given records, in that order.
inline std::unique_ptr<LevelDataFile> MakeLevelRecords(const std::vector<CheckpointSpec>& checkpoints,
                                                       const std::vector<LaserSpec>& lasers) {
  using namespace bake;
  LevelWriter writer;
  LevelWriterClass checkpoint;
  checkpoint.id = 144;
  checkpoint.name = "Checkpoint";
  checkpoint.Add("Enabled", LevelType::kBool)
      .Add("OnEnter", LevelType::kText)
      .Add("PegasusCheckpoint", LevelType::kBool)
      .Add("RepositionPoint", LevelType::kInt);
  writer.AddClass(checkpoint);

  // The two block classes are not added to the writer themselves; they reach it through the
  // laser's block fields, which share ownership of them.
  auto position = std::make_shared<LevelWriterClass>();
  position->id = 900;
  position->name = "PlacementBlock";
  position->Add("Position", LevelType::kVec3);
  auto collision = std::make_shared<LevelWriterClass>();
  collision->id = 901;
  collision->name = "CollisionBlock";
  collision->Add("Size", LevelType::kVec3);
  LevelWriterClass laser;
  laser.id = 141;
  laser.name = "LaserTrigger";
  laser.Add("Enabled", LevelType::kBool)
      .Add("Position", LevelType::kBlock, position)
      .Add("CollisionData", LevelType::kBlock, collision)
      .Add("OnInteract", LevelType::kText);
  writer.AddClass(laser);

  for (const CheckpointSpec& c : checkpoints) {
    LevelWriterRecord r;
    r.id = c.id;
    // An empty name in the spec means a record without a name, not one named "".
    r.hasName = !c.name.empty();
    r.name = c.name;
    r.classId = 144;
    // Values carry no field names, so their order must match the Add calls of the class: Enabled,
    // OnEnter, PegasusCheckpoint, RepositionPoint.
    r.values = {LevelValue::Bool(c.enabled), LevelValue::Text(c.onEnter), LevelValue::Bool(c.pegasus),
                LevelValue::Int(c.repositionPoint)};
    writer.AddRecord(r);
  }
  for (const LaserSpec& l : lasers) {
    // The embedded records are filled in before the laser's own, which takes their addresses, and
    // they stay in scope through AddRecord.
    LevelWriterRecord p;
    p.classId = 900;
    p.values = {LevelValue::Vec3(l.centre[0], l.centre[1], l.centre[2])};
    LevelWriterRecord c;
    c.classId = 901;
    c.values = {LevelValue::Vec3(l.size[0], l.size[1], l.size[2])};
    LevelWriterRecord r;
    r.id = l.id;
    r.hasName = !l.name.empty();
    r.name = l.name;
    r.classId = 141;
    r.values = {LevelValue::Bool(l.enabled), LevelValue::Embedded(&p), LevelValue::Embedded(&c),
                LevelValue::Text(l.onInteract)};
    writer.AddRecord(r);
  }
  std::string bytes, error;
  // EXPECT is used because gtest's ASSERT macros return without a value and would not compile in a
  // function that returns one.
  EXPECT_TRUE(writer.Build(bytes, error)) << error;
  auto file = std::make_unique<LevelDataFile>();
  EXPECT_TRUE(file->ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return file;
}

}  // namespace saves_test
