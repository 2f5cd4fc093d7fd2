// Object tables: growth in steps of 100, first match on lookup, releasing items on destroy.
#include "game/application/ObjectTable.h"

#include <gtest/gtest.h>

namespace {

// Counts its own constructions and destructions in the test's integer, which is how a test sees
// whether the table really deleted an item. The integer has to outlive the items, so each test
// declares it before the table.
struct Tracked {
  explicit Tracked(int* live) : m_live(live) { ++*m_live; }
  ~Tracked() { --*m_live; }
  int* m_live = nullptr;
};

TEST(ObjectTable, GrowsBothArraysByOneHundred) {
  int live = 0;
  ObjectTable<Tracked> table;
  EXPECT_EQ(table.Capacity(), 100);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(table.Add(new Tracked(&live), i));
  EXPECT_EQ(table.Capacity(), 100);
  // The 101st item is the first that does not fit, so capacity goes from 100 to 200 here and not
  // when the hundredth is added.
  ASSERT_TRUE(table.Add(new Tracked(&live), 100));
  EXPECT_EQ(table.Capacity(), 200);
  EXPECT_GE(table.Items().capacity(), 200u);
  EXPECT_GE(table.Ids().capacity(), 200u);
  EXPECT_EQ(table.Count(), 101);
  EXPECT_EQ(table.IdAt(100), 100);
  // With 101 items the last index is 100; an index inside the capacity but past the count gives
  // null.
  EXPECT_EQ(table.At(101), nullptr);
}

TEST(ObjectTable, FindReturnsTheFirstMatch) {
  int live = 0;
  ObjectTable<Tracked> table;
  EXPECT_EQ(table.Find(3), nullptr);
  Tracked* first = new Tracked(&live);
  table.Add(first, 3);
  table.Add(new Tracked(&live), 3);
  Tracked* unnamed = new Tracked(&live);
  table.Add(unnamed, -1);
  EXPECT_EQ(table.Find(3), first);
  EXPECT_EQ(table.FindIndex(3), 0);
  // An id of -1 is stored and matched like another, so the lookup returns the first item added
  // without an id.
  EXPECT_EQ(table.Find(-1), unnamed);
  EXPECT_EQ(table.Find(4), nullptr);
  EXPECT_EQ(table.FindIndex(4), -1);
}

TEST(ObjectTable, GrowthStopsAtTheLimit) {
  EXPECT_EQ(ObjectTableGrownCapacity(100, 100, 1073741823), 200);
  // 1073741800 + 100 would pass the limit of 1073741823, and -1 reports that instead of a smaller
  // step.
  EXPECT_EQ(ObjectTableGrownCapacity(1073741800, 100, 1073741823), -1);
}

struct ClawLike {
  int tag = 0;
};

TEST(ObjectTable, GlobalInstanceIsCreatedOnFirstUseAndDestroyedOnce) {
  int live = 0;
  EXPECT_EQ(ObjectTable<Tracked>::Get(), nullptr);
  ObjectTable<Tracked>::GetOrCreate()->Add(new Tracked(&live), 1);
  ObjectTable<Tracked>::GetOrCreate()->Add(new Tracked(&live), 2);
  EXPECT_EQ(ObjectTable<Tracked>::Get()->Count(), 2);
  EXPECT_EQ(live, 2);
  ObjectTable<Tracked>::DestroyInstance();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(ObjectTable<Tracked>::Get(), nullptr);
  // Destroying again with no instance left must do nothing.
  ObjectTable<Tracked>::DestroyInstance();

  // A table whose items are all added without an id answers only -1.
  ObjectTable<ClawLike>* claws = ObjectTable<ClawLike>::GetOrCreate();
  claws->Add(new ClawLike, -1);
  claws->Add(new ClawLike, -1);
  EXPECT_EQ(claws->Find(0), nullptr);
  EXPECT_NE(claws->Find(-1), nullptr);
  ObjectTable<ClawLike>::DestroyInstance();
}

}  // namespace
