// Interned names: identity across letter case, entry lifetime, hashing and the comparisons.
#include <gtest/gtest.h>

#include "core/InternedString.h"

namespace {

TEST(InternedString, OneEntryAcrossLetterCaseWithTheFirstSpelling) {
  size_t before = InternedString::PoolSize();
  {
    InternedString a("DRAGONFLY"), b("dragonfly"), c("Dragonfly");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_STREQ(c.c_str(), "DRAGONFLY");
    EXPECT_EQ(InternedString::PoolSize(), before + 1);
  }
  EXPECT_EQ(InternedString::PoolSize(), before);
  InternedString again("dragonFly");
  EXPECT_STREQ(again.c_str(), "dragonFly");
}

TEST(InternedString, AssignmentAndReleaseKeepCountsRight) {
  InternedString a("Quiver");
  InternedString b;
  b = a;
  EXPECT_EQ(a.RefCount(), 2);
  InternedString& alias = b;
  b = alias;  // self-assignment
  EXPECT_EQ(a.RefCount(), 2);
  b.SetText("quiver");  // same entry: the count must survive the swap of references
  EXPECT_EQ(a.RefCount(), 2);
  b.Release();
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(a.RefCount(), 1);
  b.SetText(static_cast<const char*>(nullptr));
  EXPECT_TRUE(b.IsNull());
}

TEST(InternedString, EmptyTextIsPooledAndNotNull) {
  InternedString empty("");
  EXPECT_FALSE(empty.IsNull());
  EXPECT_NE(empty, InternedString::Null);
  EXPECT_TRUE(InternedString::EqualsNoCaseCStr(InternedString::Null, ""));
  EXPECT_FALSE(InternedString::EqualsNoCaseCStr(InternedString::Null, "a"));
  EXPECT_TRUE(InternedString::EqualsNoCaseCStr(InternedString("iPhone3,1"), "IPHONE3,1"));
}

TEST(InternedString, HashReadsEverySecondCharacterOnly) {
  EXPECT_EQ(InternedString::Hash("ab"), InternedString::Hash("ax"));
  EXPECT_EQ(InternedString::Hash("ab"), InternedString::Hash("AB"));
  EXPECT_NE(InternedString::Hash("ab"), InternedString::Hash("xb"));
  // Same bucket, different texts: the equality test keeps them apart.
  InternedString ab("ab"), ax("ax");
  EXPECT_NE(ab, ax);
  // Bytes from 0x80 enter as negative values and are not case-folded.
  EXPECT_NE(InternedString::Hash("\xE9"), InternedString::Hash("\xC9"));
}

TEST(CompareNoCase, Table) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"abcd", "abxd", 'c' - 'x'},
      {"ABcd", "abXd", 'c' - 'x'},
      {"abc", "ab", 1},
      {"ab", "abc", -1},
      {"MiXeD", "mixed", 0},
      {"", "", 0},
  };
  for (auto& r : rows) EXPECT_EQ(CompareNoCase(r.a, r.b), r.expected) << r.a << " / " << r.b;
}

}  // namespace
