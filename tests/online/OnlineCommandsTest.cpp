// The baker's view of "oconf.bar": the demo bundle's file points at loopback only, and a
// refused alphabet shows as the built-in one.
#include <gtest/gtest.h>

#include <string>

#include "bake/BakeRunner.h"
#include "support/TempDir.h"

namespace {
// The tests run the baker's "dump oconf" command on a settings file and search its printed text
// for the values in force. RunBake() supplies the exit code and the output, and the output is
// attached to failed text checks so that the cause can be read from the log.
TEST(OnlineCommands, DemoOconfPointsAtLoopback) {
  ss_test::BakeResult result = ss_test::RunBake(std::string("dump oconf ") + SS_SOURCE_DIR + "/assets/demo/oconf.bar");
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("QID: 1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ConfigHost: 127.0.0.1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ArcplayHosts: 127.0.0.1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("RedirURL: http://127.0.0.1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(from the file)"), std::string::npos) << result.out;
}

// The nine-character alphabet is refused without failing the command: the exit code stays 0 and
// the built-in one is shown. A field left out prints as "(none", while a file that does not exist
// gives a non-zero exit code.
TEST(OnlineCommands, DumpShowsDefaultsAndRefusals) {
  std::string dir = ss_test::TempDir("oconf-dump");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/oconf.bar", "QID: 77\nAlphabet: too-short\n"));
  ss_test::BakeResult result = ss_test::RunBake("dump oconf " + dir + "/oconf.bar");
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("QID: 77\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(built-in)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ConfigHost: (none"), std::string::npos) << result.out;
  EXPECT_NE(ss_test::RunBake("dump oconf " + dir + "/missing/oconf.bar").exitCode, 0);
}
}  // namespace
