// Combos: the buffer's flag reduction and capacity, the matcher's timeline, and the rows read off
// a state graph (cycles, repeated targets, deep chains, unknown event codes).
#include <gtest/gtest.h>

#include <string>

#include "StatesFixture.h"
#include "anim/AnimFixtures.h"
#include "core/PackArchive.h"
#include "scene/AnimationCache.h"
#include "tools/bake/writers/PackWriter.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/ComboBuffer.h"
#include "game/characters/ComboListView.h"

namespace states_test {
namespace {

class ComboTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    bake::PackWriter anims;
    anims.Add("Second", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 5, 0, 0}));
    ASSERT_TRUE(anims.WriteTo(Dir() + "/anims"));
    ASSERT_TRUE(m_anims.Open(InternedString("anims")));
    AnimationCache::SetPack(&m_anims);
    ComboBuffer::Destroy();
    ComboTable::Destroy();
  }
  void TearDown() override {
    ComboBuffer::Destroy();
    ComboTable::Destroy();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    BundleTest::TearDown();
  }
  // Builds the table from the first state of the source's machine.
  void Build(const std::string& source) {
    m_graph = std::make_unique<SourceGraph>(source);
    m_machine.InitWithGraph(nullptr, nullptr, m_graph->graph.get());
    m_machine.ChangeState(0, true, false);
    ComboTable::Get()->Build(&m_machine);
  }
  std::string Row(int32_t row) {
    std::string text;
    const ComboTable* t = ComboTable::Get();
    for (int32_t i = 0; i < t->GetRowLength(row); ++i) {
      text += (i ? " " : "") + std::to_string(t->GetFlags(row, i)) + "/" + std::to_string(t->GetKind(row, i));
    }
    return text;
  }

  PackArchive m_anims;
  std::unique_ptr<SourceGraph> m_graph;
  CharacterStateMachine m_machine;
};

TEST_F(ComboTest, FlagReductionAndCapacity) {
  ComboBuffer* b = ComboBuffer::Get();
  struct Case {
    int32_t in;
    int32_t out;
  };
  const Case cases[] = {{0xC4, 0xC0}, {0x3, 0x2}, {0x5, 0x5}, {-1, -1}, {0x18, 0x8}, {0x41, 0x40},
                        {0x81, 0x80}, {0x30, 0x10}, {0x21, 0x20}, {0x1, 0x1}, {0, 0}};
  for (const Case& c : cases) {
    b->Clear();
    b->Push(c.in, 1);
    EXPECT_EQ(b->GetFlags(0), c.out) << c.in;
  }
  b->Clear();
  for (int i = 0; i < ComboBuffer::kCapacity; ++i) b->Push(0x2, i);
  EXPECT_EQ(b->GetCount(), 15);
  b->Push(0x8, 99);  // the 16th clears and is stored first
  EXPECT_EQ(b->GetCount(), 1);
  EXPECT_EQ(b->GetFlags(0), 0x8);
  EXPECT_EQ(b->GetKind(0), 99);
  EXPECT_EQ(b->GetFlags(1), 0);
  EXPECT_EQ(ComboEventFlags(-3), -1);
  EXPECT_EQ(ComboEventFlags(10), 0xC0);
  EXPECT_EQ(ComboEventFlags(11), 0);  // beyond the table: no flags
  EXPECT_EQ(ComboEventFlags(1000), 0);
}

const char* const kChain = R"(
machine m 1
state a
  input 0 1 -> b
  anim 1
state b
  input 3 1 -> c
  anim 1
state c
  anim 1
)";

// Runs the matcher until it reports or the step limit; the steps taken.
int RunUntilReported(ComboBuffer* b, bool* result, int limit = 100) {
  for (int steps = 1; steps <= limit; ++steps) {
    const int32_t hold = b->GetHoldTimer();
    *result = b->Update(0, 40);
    if (hold > 0 && b->GetHoldTimer() == 0) return steps;
  }
  return -1;
}

TEST_F(ComboTest, MatcherTimeline) {
  Build(kChain);
  ASSERT_EQ(ComboTable::Get()->GetRowCount(), 1);
  EXPECT_EQ(ComboTable::Get()->GetTime(0, 0), 1000);  // the target's animation length
  ComboBuffer* b = ComboBuffer::Get();
  // A completed combo holds for 1000 ms, then reports true once.
  b->Push(0x2, 1);
  EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->InWindowCount(0), 1);
  b->Push(0x4, 1);
  EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->GetHoldTimer(), 960);
  b->Push(0x2, 1);  // ignored during the hold
  EXPECT_EQ(b->GetCount(), 2);
  bool result = false;
  EXPECT_EQ(RunUntilReported(b, &result), 24);
  EXPECT_TRUE(result);
  EXPECT_EQ(b->GetCount(), 0);

  // A wrong input after a correct start holds, then reports false.
  b->Push(0x2, 1);
  EXPECT_FALSE(b->Update(0, 40));
  b->Push(0x8, 1);
  EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->GetHoldTimer(), 960);
  EXPECT_EQ(RunUntilReported(b, &result), 24);
  EXPECT_FALSE(result);
  EXPECT_EQ(b->GetCount(), 0);

  // A wrong first input is dropped at once.
  b->Push(0x8, 1);
  EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->GetCount(), 0);
  EXPECT_EQ(b->GetHoldTimer(), 0);

  // Waiting past the window clears the attempt.
  b->Push(0x2, 1);
  for (int i = 0; i < 24; ++i) EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->GetCount(), 1);
  EXPECT_FALSE(b->Update(0, 40));
  EXPECT_EQ(b->GetCount(), 0);
}

TEST_F(ComboTest, ANegativeRowMatchesAnyRow) {
  Build(kChain);
  // A negative row matches whichever row the inputs complete.
  ComboBuffer* b = ComboBuffer::Get();
  b->Push(0x2, 1);
  b->Push(0x4, 1);
  EXPECT_TRUE(b->MatchesPrefix(0));
  EXPECT_TRUE(b->MatchesRow(0));
  EXPECT_TRUE(b->MatchesInput(0, 1));
  EXPECT_FALSE(b->MatchesInput(0, 2));
  EXPECT_TRUE(b->Update(-1, 40));  // completes row 0: reported and cleared in one step
  EXPECT_EQ(b->GetCount(), 0);
  b->Push(0x2, 2);  // wrong kind
  EXPECT_FALSE(b->MatchesPrefix(0));
  EXPECT_FALSE(b->Update(-1, 40));
  EXPECT_EQ(b->GetCount(), 0);
  EXPECT_FALSE(b->MatchesPrefix(0));  // nothing stored
}

TEST_F(ComboTest, RowsFromAGraphWithACycle) {
  Build(R"(
machine m 1
state a
  input 0 1 -> b
  input 2 2 -> x
  input 9 2 -> x
  input 1 1 -> b
  on 0 -> b
  input 5 0 -> j
  input 4 0 -> b
state b
  input 3 1 -> a
  auto -> hit
state hit
  anim 1
    track Attack
state x
state j
  input 0 2 -> a
  input 0 2 -> hit
)");
  const ComboTable* t = ComboTable::Get();
  // a -> b -> a ends at b's cycle; b -> hit (automatic into an attack state) is a leaf.
  ASSERT_EQ(t->GetRowCount(), 4);
  EXPECT_EQ(Row(0), "2/1 -1/-1");       // a -b-> hit
  EXPECT_EQ(Row(1), "1/2");             // a -x- (event 2, slot 2)
  EXPECT_EQ(Row(2), "16/2");            // the second transition into x is its own row
  EXPECT_EQ(Row(3), "1/0 2/2");         // a -j- (slot 0, event 5), then j -hit-; j -a- is on the path
  EXPECT_EQ(t->GetRowLength(4), 0);
  EXPECT_EQ(t->GetFlags(9, 0), 0);
  EXPECT_EQ(t->GetKind(0, 7), 0);
}

TEST_F(ComboTest, DeepChainsEndAtTheDepthLimit) {
  std::string source = "machine m 1\n";
  for (int i = 0; i < 200; ++i) {
    source += "state s" + std::to_string(i) + "\n";
    if (i + 1 < 200) source += "  input 12 1 -> s" + std::to_string(i + 1) + "\n";
  }
  Build(source);
  const ComboTable* t = ComboTable::Get();
  ASSERT_EQ(t->GetRowCount(), 1);
  EXPECT_EQ(t->GetRowLength(0), ComboTable::kMaxDepth - 1);
  EXPECT_EQ(t->GetFlags(0, 0), 0);  // event 12 is beyond the event table
}

std::string Items(const ComboListView& view) {
  std::vector<ComboListView::DrawItem> items;
  view.Layout(&items);
  std::string text;
  for (const ComboListView::DrawItem& d : items) {
    text += (text.empty() ? "" : " ") + std::to_string(d.frame) + "@" + std::to_string(d.x) + "," + std::to_string(d.y);
  }
  return text;
}

TEST_F(ComboTest, ListViewPagesAndLaysOutTheRowWithTheEnteredInputs) {
  ComboListView view;
  view.NextRow();
  EXPECT_EQ(view.GetRow(), 0);  // an empty table stays at 0 going forward
  view.PrevRow();
  EXPECT_EQ(view.GetRow(), -1);  // and gives -1 going back
  EXPECT_EQ(Items(view), "0@0,0");

  Build(R"(
machine m 1
state a
  input 5 0 -> b
  input 0 1 -> d
  anim 1
state b
  input 0 1 -> c
  anim 1
state c
  input 2 2 -> d
  anim 1
state d
  anim 1
)");
  view.Init(nullptr);
  EXPECT_EQ(view.GetRowCount(), 2);
  view.PrevRow();
  EXPECT_EQ(view.GetRow(), 1);
  view.NextRow();
  EXPECT_EQ(view.GetRow(), 0);
  // Icons: jump (kind 0) is 4, lit as the first input to enter; 7 and 15 sit on backgrounds.
  EXPECT_EQ(Items(view), "0@0,0 5@0,0 1@48,0 7@48,0 1@74,0 15@74,0");
  ComboBuffer* b = ComboBuffer::Get();
  b->Push(0x1, 0);
  // The entered jump matches under its icon; the next icon is lit as the one to enter.
  EXPECT_EQ(Items(view), "0@0,0 4@0,0 5@0,26 2@48,0 7@48,0 1@74,0 15@74,0");
  b->Push(0x8, 1);
  EXPECT_EQ(Items(view), "0@0,0 4@0,0 5@0,26 1@48,0 7@48,0 3@48,26 8@48,26 1@74,0 15@74,0");
  b->Clear();
  b->Push(0x1, 0);
  b->Push(0x2, 1);
  b->Push(0x1, 2);
  // The whole row matched: every icon lit.
  EXPECT_EQ(Items(view), "0@0,0 5@0,0 5@0,26 2@48,0 7@48,0 2@48,26 7@48,26 2@74,0 15@74,0 2@74,26 15@74,26");
  EXPECT_EQ(ComboListView::IconFor(0xC0, 1), 13);
  EXPECT_EQ(ComboListView::IconFor(0x20, 1), 9);
  EXPECT_EQ(ComboListView::IconFor(-1, -1), 7);
  EXPECT_EQ(ComboListView::IconFor(0x2, 0), -1);
  EXPECT_EQ(ComboListView::IconFor(0x1, 3), -1);
}

}  // namespace
}  // namespace states_test
