// The trophy record "trophy.sav": written byte-exact, read back from files made byte by byte,
// damaged records kept aside and replaced.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "KinnetFixture.h"
#include "host/Paths.h"
#include "support/ChildRun.h"

namespace ss_test {
namespace {


class TrophyRecordTest : public KinnetFixture {};

TEST_F(TrophyRecordTest, FirstTrophyCreatesTheRecordAndLaterOnesKeepTheRest) {
  KinnetManager& state = NewManager();
  ASSERT_EQ(ReadDocument("trophy.sav"), "<missing>");
  EXPECT_EQ(state.NotifyTrophy(3), 1);
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(-1, {3}));
  EXPECT_EQ(state.NotifyTrophy(1004), 1);  // the file's last byte
  EXPECT_EQ(state.NotifyTrophy(0), 1);
  std::string record = ReadDocument("trophy.sav");
  EXPECT_EQ(record, TrophyRecord(-1, {0, 3, 1004}));
  EXPECT_EQ(record[1023], 1);
}

TEST_F(TrophyRecordTest, NumbersOutsideTheRecordAreRefusedAndChangeNothing) {
  KinnetManager& state = NewManager();
  WriteDocument("trophy.sav", TrophyRecord(42, {7}));
  for (int trophy : {1005, -1, 1 << 30}) {
    EXPECT_EQ(state.NotifyTrophy(trophy), 0) << trophy;
    EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(42, {7})) << trophy;
  }
}

TEST_F(TrophyRecordTest, AnAccountsRecordKeepsItsNumberAndFlags) {
  KinnetManager& state = NewManager();
  WriteDocument("trophy.sav", TrophyRecord(0x01020304, {1, 19}));
  EXPECT_EQ(state.NotifyTrophy(2), 1);
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(0x01020304, {1, 2, 19}));
  std::vector<uint8_t> flags;
  ASSERT_TRUE(state.LoadTrophyData(0x01020304, &flags));
  ASSERT_EQ(flags.size(), 1005u);
  EXPECT_EQ(flags[1] + flags[2] + flags[19], 3);
  EXPECT_FALSE(state.LoadTrophyData(5, &flags));  // bound to another account
}

TEST_F(TrophyRecordTest, BindingKeepsTheFlagsAndReplacesTheAccount) {
  KinnetManager& state = NewManager();
  ASSERT_EQ(state.BindTrophyAccount(9), 1);  // no file yet: an empty record for account 9
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(9, {}));
  state.NotifyTrophy(4);
  ASSERT_EQ(state.BindTrophyAccount(-559038737), 1);
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(-559038737, {4}));
}

TEST_F(TrophyRecordTest, DamagedRecordsAreKeptAsideLoggedAndReplaced) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string wrongHeader = TrophyRecord(5, {1, 2});
  wrongHeader[0] = '-';
  std::string shortRecord = TrophyRecord(5, {1}).substr(0, 500);
  const Case cases[] = {{"header", wrongHeader}, {"short", shortRecord}, {"long", TrophyRecord(5, {1}) + "x"},
                        {"empty", ""}};
  // Each damaged record is kept beside the ones before it, and said on the terminal.
  const char* const kept[] = {".damaged", ".damaged.1", ".damaged.2", ".damaged.3"};
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    KinnetManager& state = NewManager();
    WriteDocument("trophy.sav", c.bytes);
    std::vector<uint8_t> flags;
    EXPECT_FALSE(state.LoadTrophyData(5, &flags)) << c.what;
    testing::internal::CaptureStderr();
    EXPECT_EQ(state.NotifyTrophy(8), 1) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(-1, {8})) << c.what;
    EXPECT_EQ(ReadDocument(std::string("trophy.sav") + kept[i]), c.bytes) << c.what;
    EXPECT_NE(said.find("saves: " + m_documents + "/trophy.sav "), std::string::npos) << said;
    EXPECT_NE(said.find("; kept as " + m_documents + "/trophy.sav" + kept[i] + "\n"), std::string::npos) << said;
  }
}

// A folder where the kept copy would go is passed by: the record is kept under the next name.
TEST_F(TrophyRecordTest, AFolderWhereTheCopyGoesIsPassedBy) {
  KinnetManager& state = NewManager();
  WriteDocument("trophy.sav", "cut short");
  ASSERT_EQ(mkdir((m_documents + "/trophy.sav.damaged").c_str(), 0755), 0);
  EXPECT_EQ(state.NotifyTrophy(2), 1);
  EXPECT_EQ(ReadDocument("trophy.sav.damaged.1"), "cut short");
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(-1, {2}));
}

// A record this user cannot read is neither treated as missing nor replaced: it stays as it is
// for the run, said once on the terminal and listed as not saved.
TEST_F(TrophyRecordTest, AnUnreadableRecordIsLeftAsItIs) {
  KinnetManager& state = NewManager();
  const std::string record = TrophyRecord(5, {1, 2});
  WriteDocument("trophy.sav", record);
  const std::string path = m_documents + "/trophy.sav";
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ChildResult child;
  std::string why;
  if (!RunAsReaderOfNothing(
          m_documents,
          [&] {
            const int first = state.NotifyTrophy(8);
            const int second = state.NotifyTrophy(9);
            const int bound = state.BindTrophyAccount(5);
            std::fprintf(stderr, "results %d %d %d; unsaved: %s\n", first, second, bound, host::UnsavedFiles().c_str());
            return 0;
          },
          &child, &why)) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.code, 0) << child.said;
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(ReadDocument("trophy.sav"), record);
  EXPECT_EQ(ReadDocument("trophy.sav.damaged"), "<missing>");
  const std::string cannot = "could not be kept as " + path + ".damaged";
  EXPECT_NE(child.said.find(cannot), std::string::npos) << child.said;
  EXPECT_EQ(child.said.find(cannot), child.said.rfind(cannot)) << "said once: " << child.said;
  EXPECT_NE(child.said.find("results 0 0 0; unsaved: "), std::string::npos) << child.said;
  EXPECT_NE(child.said.find("trophy.sav", child.said.find("unsaved: ")), std::string::npos) << child.said;
}

// A record that cannot be written (a full disk; here a file-size limit) is said on the terminal
// once and listed as not saved.
TEST_F(TrophyRecordTest, ARecordThatCannotBeWrittenIsSaidAndListed) {
  KinnetManager& state = NewManager();
  const ChildResult child = RunInChild([&] {
    rlimit limit{512, 512};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    const int first = state.NotifyTrophy(3);
    const int second = state.NotifyTrophy(4);
    std::fprintf(stderr, "results %d %d; unsaved: %s\n", first, second, host::UnsavedFiles().c_str());
    return 0;
  });
  ASSERT_EQ(child.code, 0) << child.said;
  const std::string failed = "saves: \"trophy.sav\" could not be written in " + m_documents + " (File too large)";
  EXPECT_NE(child.said.find(failed), std::string::npos) << child.said;
  EXPECT_EQ(child.said.find(failed), child.said.rfind(failed)) << "said once: " << child.said;
  EXPECT_NE(child.said.find("results 0 0; unsaved: "), std::string::npos) << child.said;
  EXPECT_NE(child.said.find("trophy.sav", child.said.find("unsaved: ")), std::string::npos) << child.said;
  EXPECT_EQ(ReadDocument("trophy.sav"), "<missing>");
}

}  // namespace
}  // namespace ss_test
