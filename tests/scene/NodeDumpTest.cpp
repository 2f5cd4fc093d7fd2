// `bake dump nodes` on node records written byte by byte and by the node writer: it prints what
// the engine's reader sees, links parents by index, and says so when a record does not read.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/NodeWriter.h"

namespace {

TEST(BakeDumpNodes, PrintsHandWrittenRecordsWithWorldPositions) {
  std::string dir = ss_test::TempDir("dumpnodes");
  bake::ByteWriter w;
  w.U32(100).Str("Root").U8(0).S16(-1);
  w.F32(0).F32(0).F32(5).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).U16(0);
  w.U32(100).Str("Grip_Dummy2").U8(1).S16(0);
  w.F32(1).F32(2).F32(0).F32(0).F32(0).F32(0).F32(1).F32(2).F32(2).F32(2).U16(1).Str("k").Str("v");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/two.nodes", w.AsString()));
  auto r = ss_test::RunBake("dump nodes '" + dir + "/two.nodes'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(": 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 Grip_Dummy2 dummy parent 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scale (2, 2, 2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("world position (1, 2, 5)"), std::string::npos) << r.out;
}

TEST(BakeDumpNodes, ReportsARecordOfAnotherVersion) {
  std::string dir = ss_test::TempDir("dumpnodes2");
  bake::NodeRecord good;
  good.name = "Good";
  bake::NodeRecord old = good;
  old.version = 99;
  ASSERT_TRUE(ss_test::WriteFile(dir + "/mixed.nodes", bake::BuildNode(good) + bake::BuildNode(old)));
  auto r = ss_test::RunBake("dump nodes '" + dir + "/mixed.nodes'");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("0 Good"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error: record 1"), std::string::npos) << r.out;
}

}  // namespace
