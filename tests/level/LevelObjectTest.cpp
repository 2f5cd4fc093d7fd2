// LevelObject's base lifecycle: binding to a record, starting blocks in order, and the
// checkpoint round trip of the enabled switch through SetEnabled.
#include "game/level/LevelObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Stream.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelNode.h"

namespace {

class OrderBlock : public DefinitionBlock {
 public:
  OrderBlock(std::vector<int>* log, int tag) : m_log(log), m_tag(tag) {}
  void Load(const LevelNode&) override {}
  void Start() override { m_log->push_back(m_tag); }

 private:
  std::vector<int>* m_log = nullptr;
  int m_tag = 0;
};

class CountingObject : public LevelObject {
 public:
  // Counts the call and forwards it, so the base class still changes the switch.
  void SetEnabled(bool enabled) override {
    ++setEnabledCalls;
    LevelObject::SetEnabled(enabled);
  }
  int setEnabledCalls = 0;
};

TEST(LevelObject, LoadBindsTheRecordAndKeepsAPresetId) {
  LevelNode record;
  record.m_id = 12;
  record.m_classId = 61;
  record.m_name = InternedString("Door");

  LevelObject fresh;
  EXPECT_EQ(fresh.GetId(), -1);
  EXPECT_TRUE(fresh.IsEnabled());
  EXPECT_TRUE(fresh.WantsUpdate());
  fresh.Load(&record);
  EXPECT_EQ(fresh.GetId(), 12);
  EXPECT_EQ(fresh.GetClassId(), 61);
  EXPECT_EQ(fresh.GetRecord(), &record);
  EXPECT_STREQ(fresh.GetName().c_str(), "Door");

  LevelObject preset;
  // An id of -1 counts as not set, and Load fills it from the record. An id set earlier is kept,
  // while the class id comes from the record in both cases.
  preset.SetId(40);
  preset.Load(&record);
  EXPECT_EQ(preset.GetId(), 40);
  EXPECT_EQ(preset.GetClassId(), 61);

  LevelObject unbound;
  unbound.Load(nullptr);
  EXPECT_EQ(unbound.GetId(), -1);
  EXPECT_EQ(unbound.GetClassId(), 0);
  EXPECT_STREQ(unbound.GetName().c_str(), "");
  float position[3] = {5, 5, 5};
  unbound.GetPosition(position);
  // The sum would be 15 if GetPosition left the array alone.
  EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
  EXPECT_EQ(unbound.GetParent(), nullptr);
}

TEST(LevelObject, StartRunsBlocksInAttachmentOrder) {
  std::vector<int> log;
  LevelObject none;
  none.Start();
  OrderBlock first(&log, 1), second(&log, 2);
  LevelObject object;
  // The tags are attached as 2, then 1, so the log tells attachment order from tag order.
  object.AttachBlock(&second);
  object.AttachBlock(&first);
  object.Start();
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

TEST(LevelObject, CheckpointRoundTripGoesThroughSetEnabled) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeWrite, 0, nullptr);
  CountingObject saved;
  saved.SetEnabled(false);
  ASSERT_TRUE(saved.SaveState(stream));
  EXPECT_EQ(stream.GetLength(), 1);

  // Saving left the position after the single byte, so the stream must go back to the start before
  // it is read.
  stream.Seek(0, kSeekSet);
  CountingObject restored;
  ASSERT_TRUE(restored.LoadState(stream));
  EXPECT_FALSE(restored.IsEnabled());
  // One call means that loading went through the override instead of setting the switch directly.
  EXPECT_EQ(restored.setEnabledCalls, 1);

  // A state that ends early changes nothing.
  EXPECT_FALSE(restored.LoadState(stream));
  // The only byte was used up by the first load, so the second one fails before it reaches
  // SetEnabled.
  EXPECT_EQ(restored.setEnabledCalls, 1);
}

}  // namespace
