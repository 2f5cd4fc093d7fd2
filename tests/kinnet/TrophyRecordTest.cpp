// The trophy record "trophy.sav": written byte-exact, read back from files made byte by byte,
// damaged records kept aside and replaced.
#include <string>

#include "KinnetFixture.h"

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
  for (const Case& c : cases) {
    KinnetManager& state = NewManager();
    WriteDocument("trophy.sav", c.bytes);
    std::vector<uint8_t> flags;
    EXPECT_FALSE(state.LoadTrophyData(5, &flags)) << c.what;
    EXPECT_EQ(state.NotifyTrophy(8), 1) << c.what;
    EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(-1, {8})) << c.what;
    EXPECT_EQ(ReadDocument("trophy.sav.damaged"), c.bytes) << c.what;
    EXPECT_NE(LogText().find("trophy.sav is damaged: kept as trophy.sav.damaged"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace ss_test
