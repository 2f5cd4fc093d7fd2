// bake anim and bake dump anim through the built baker: a text source becomes an entry whose
// dump shows the reader's joints, length, constants and decoded keys; bad input fails cleanly.
#include <gtest/gtest.h>

#include "bake/BakeRunner.h"
#include "support/TempDir.h"

namespace anim_test {
namespace {

// The dump reads wave.bin back through the engine's reader, so one pass checks the text parser,
// the writer and the reader together. The exit codes are asserted because without a built file the
// text checks below would mean nothing.
TEST(AnimCommandsTest, BuildsAndDumpsTheDemoWave) {
  const std::string dir = ss_test::TempDir("animcmd");
  const std::string out = dir + "/wave.bin";
  ss_test::BakeResult built =
      ss_test::RunBake("anim " + out + " " + std::string(SS_SOURCE_DIR) + "/assets/demo/anims/arm_wave.anim");
  ASSERT_EQ(built.exitCode, 0) << built.out;
  ss_test::BakeResult dump = ss_test::RunBake("dump anim " + out);
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  EXPECT_NE(dump.out.find("3 joints, length 1600 ms"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("joint 1 Arm_Lower"), std::string::npos);
  EXPECT_NE(dump.out.find("position constant (0, 2, 0)"), std::string::npos);
  EXPECT_NE(dump.out.find("5 keys (compact)"), std::string::npos);
  // The last key sits at the full length of 1600 ms. Its rotation (0, 1, 0, 0) is a half turn
  // about y, since w = cos(90°) = 0.
  EXPECT_NE(dump.out.find("1600 ms (0.00000, 1.00000, 0.00000, 0.00000)"), std::string::npos) << dump.out;
}

TEST(AnimCommandsTest, RefusesBrokenSourcesAndEntries) {
  const std::string dir = ss_test::TempDir("animcmd");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/bad.anim", "joint A\n  rotation keys\n    key 10 sideways\n"));
  ss_test::BakeResult built = ss_test::RunBake("anim " + dir + "/out.bin " + dir + "/bad.anim");
  EXPECT_EQ(built.exitCode, 1);
  EXPECT_NE(built.out.find("line 3"), std::string::npos) << built.out;
  // The explicit length of 4 keeps the zero bytes, where a plain C string would end at the first
  // one. The entry announces nine joints and a one-byte name, then ends.
  ASSERT_TRUE(ss_test::WriteFile(dir + "/short.bin", std::string("\x09\x00\x01\x00", 4)));
  ss_test::BakeResult dump = ss_test::RunBake("dump anim " + dir + "/short.bin");
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_NE(dump.out.find("not a readable animation"), std::string::npos) << dump.out;
}

TEST(AnimCommandsTest, TheDemoBundleCarriesTheAnimsPackAndTheSkinnedArm) {
  const std::string bundle = ss_test::TempDir("animdemo") + "/bundle";
  ss_test::BakeResult demo = ss_test::RunBake("demo " + std::string(SS_SOURCE_DIR) + "/assets/demo " + bundle);
  ASSERT_EQ(demo.exitCode, 0) << demo.out;
  ss_test::BakeResult anims = ss_test::RunBake("dump pack " + bundle + "/anims");
  EXPECT_NE(anims.out.find("arm_wave"), std::string::npos) << anims.out;
  // Each pack is dumped by itself, so an arm missing from just one resolution still fails.
  for (const char* pack : {"/models", "/models@2x"}) {
    ss_test::BakeResult models = ss_test::RunBake("dump pack " + bundle + pack);
    EXPECT_NE(models.out.find("arm_skinned"), std::string::npos) << models.out;
  }
}

}  // namespace
}  // namespace anim_test
