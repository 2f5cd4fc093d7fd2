// `bake dump pack` on a pack written byte by byte, and `bake pack` round trips through it.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {

// The four offsets bound three entries, since the last one is only the end: 12 - 0, 15 - 12 and 22
// - 15 give the sizes 12, 3 and 7 expected below. The printed count is still 4.
TEST(BakeDumpPack, PrintsEntriesOfAHandWrittenPack) {
  std::string dir = ss_test::TempDir("bakepack");
  bake::ByteWriter w;
  w.U16(4).U32(0).U32(12).U32(15).U32(22);
  // Each string takes two bytes more than its characters, so the table is 2 + 7 + 3 = 12 bytes,
  // which the second offset must match.
  w.U16(2).Str("Alpha").Str("b");  // 12-byte name table
  w.Bytes("abc").Bytes("defghij");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/hand.pack", w.AsString()));
  auto r = ss_test::RunBake("dump pack '" + dir + "/hand.pack'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("count 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    0         12  (name table)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    1          3  Alpha"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    2          7  b"), std::string::npos) << r.out;
}

TEST(BakePack, WritesWhatDumpReadsBack) {
  std::string dir = ss_test::TempDir("bakepack2");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/one.bin", "12345"));
  auto made = ss_test::RunBake("pack '" + dir + "/out.pack' Model01='" + dir + "/one.bin'");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  auto r = ss_test::RunBake("dump pack '" + dir + "/out.pack'");
  EXPECT_NE(r.out.find("    1          5  Model01"), std::string::npos) << r.out;
  // Five raw bytes cannot hold the two-byte count and even one four-byte offset.
  auto bad = ss_test::RunBake("dump pack '" + dir + "/one.bin'");
  EXPECT_NE(bad.exitCode, 0);
}

}  // namespace
