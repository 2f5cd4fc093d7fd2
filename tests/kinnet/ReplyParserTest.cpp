// The user component's reply parsers, fed reply data as the service writes it.
#include <string>

#include "KinnetFixture.h"
#include "online/kinnet/ArcnetUser.h"

namespace ss_test {
namespace {

// Hands reply data straight to ParseReply, with no server or manager, and reads the results from
// the fields of one user object. That object lives through a whole test, so a later Parse also
// shows which older values are cleared and which are kept. The order of the calls within a test
// therefore matters.
class ReplyParserTest : public KinnetFixture {
 protected:
  void Parse(int function, const std::string& data) {
    m_user.ParseReply(function, data.data(), static_cast<int>(data.size()));
  }
  kinnet::ArcnetUser m_user;
};

TEST_F(ReplyParserTest, ListsCountBarsAndReadEntriesFromTheirStart) {
  Parse(63, "n|note|g1^text one^1234567890|g2^t2^12");
  ASSERT_EQ(m_user.gameCount, 3);  // three bars, one pair: an empty last entry
  EXPECT_EQ(m_user.nText, "note");
  EXPECT_EQ(m_user.gameNames[0], "g1");
  EXPECT_EQ(m_user.gameTexts[0], "text one");
  EXPECT_EQ(m_user.gameNumbers[0], 1234567);  // seven digits at most
  EXPECT_EQ(m_user.gameNumbers[1], 12);
  EXPECT_EQ(m_user.gameNames[2], "");

  // Without an "n" pair in front, one bar gives two entries.
  Parse(103, "sabc^x:y^3|plain^t^4");
  ASSERT_EQ(m_user.avatarCount, 2);
  // A name starting with "s" gets its text appended after a dash, with ':' turned into '@';
  // "plain" stays as it is.
  EXPECT_EQ(m_user.avatarNames[0], "sabc-x@y");
  EXPECT_EQ(m_user.avatarNumbers[0], 3);
  EXPECT_EQ(m_user.avatarNames[1], "plain");

  Parse(63, "x" + std::string(300, 'y'));
  ASSERT_EQ(m_user.gameCount, 1);
  // The entry has 301 characters and is cut to 127.
  EXPECT_EQ(m_user.gameNames[0].size(), 127u);
}

TEST_F(ReplyParserTest, StateNeedsItsMarkers) {
  // A second value of 1 leaves the flag off and the details unread, although they are present.
  Parse(64, "t|1|a|x^y^5");
  EXPECT_FALSE(m_user.stateFlag);
  EXPECT_EQ(m_user.stateNumber, -1);
  EXPECT_EQ(m_user.stateText0, "");
  Parse(64, "t|2|a|x^y^5");
  EXPECT_TRUE(m_user.stateFlag);
  EXPECT_EQ(m_user.stateText0, "x");
  EXPECT_EQ(m_user.stateText1, "y");
  EXPECT_EQ(m_user.stateNumber, 5);
  Parse(64, "q|2|a|x^y^5");
  EXPECT_FALSE(m_user.stateFlag);
  // The flag is set by the first part alone; without the "a" marker the number goes back to -1.
  Parse(64, "t|0|b|x^y^5");
  EXPECT_TRUE(m_user.stateFlag);
  EXPECT_EQ(m_user.stateNumber, -1);
}

TEST_F(ReplyParserTest, SingleValuesAndTheNPair) {
  // The paired text keeps 15 of its 20 letters, and the stored value ends at the next bar.
  Parse(65, "n|abcdefghijklmnopqrst|stored|value");
  EXPECT_EQ(m_user.nText, "abcdefghijklmno");
  EXPECT_EQ(m_user.userData, "stored");
  Parse(65, "whole save");
  // A reply without the pair clears the text left by the one before.
  EXPECT_EQ(m_user.nText, "");
  EXPECT_EQ(m_user.userData, "whole save");
  Parse(67, "12.5,3,4");
  EXPECT_DOUBLE_EQ(m_user.reputation, 12.5);
  EXPECT_EQ(m_user.reputationNumber1, 3);
  EXPECT_EQ(m_user.reputationNumber2, 4);
  Parse(69, "-77");
  EXPECT_EQ(m_user.bestScore, -77);
  Parse(79, "");
  EXPECT_EQ(m_user.trophyNumber, 0);
  Parse(53, "n|x|seen");
  EXPECT_EQ(m_user.infoText9, "x");  // no n rule: value 1 from the start
  // The values at positions 1, 3 and 5 are taken, and the code is cut to seven letters.
  Parse(90, "a|icon.png|b|ABCDEFGHIJ|c|9");
  EXPECT_EQ(m_user.gameIconText, "icon.png");
  EXPECT_EQ(m_user.gameIconCode, "ABCDEFG");
  EXPECT_EQ(m_user.gameIconNumber, 9);
  Parse(99, "all|of|it");
  EXPECT_EQ(m_user.attentionText, "all|of|it");
}

TEST_F(ReplyParserTest, AvatarRepliesFillOwnOrOtherNames) {
  Parse(70, "0|sname|1|a:b");
  EXPECT_EQ(m_user.avatarName, "sname-a@b");
  EXPECT_EQ(m_user.avatarText, "a:b");
  // The pair shifts the positions by two and sends the name to the other avatar, leaving the own
  // name untouched.
  Parse(70, "n|5|x|sother|y|t");
  EXPECT_EQ(m_user.otherAvatarName, "sother-t");
  EXPECT_EQ(m_user.avatarName, "sname-a@b");
}

TEST_F(ReplyParserTest, InformationTakesTheOddValues) {
  std::string data;
  // Value i is i * 10, so each expected number shows its position: 110 is value 11, 150 is value
  // 15.
  for (int i = 0; i < 28; ++i) data += (i ? "|" : "") + std::to_string(i * 10);
  Parse(81, data);
  EXPECT_EQ(m_user.getUserNumber(), 10);
  EXPECT_EQ(m_user.infoText3, "30");
  EXPECT_TRUE(m_user.infoFlag7);
  EXPECT_EQ(m_user.avatarName, "110");
  EXPECT_DOUBLE_EQ(m_user.reputation, 150);
  EXPECT_TRUE(m_user.infoFlag21);
  EXPECT_EQ(m_user.infoNumber25, 250);
  EXPECT_EQ(m_user.infoNumber27, 270);
  // Counted after the pair, 7 is value 1, "sav" is value 11 and "tx" is value 13.
  Parse(81, "n|z|0|7|0|0|0|0|0|0|0|0|0|sav|0|tx");
  EXPECT_EQ(m_user.getUserNumber(), 7);
  EXPECT_FALSE(m_user.infoFlag7);
  EXPECT_EQ(m_user.avatarName, "sav-tx");
}

TEST_F(ReplyParserTest, EmptyAndHugeRepliesStayBounded) {
  Parse(63, "");
  // Empty data still counts as one empty entry, and so does null data of length 0.
  EXPECT_EQ(m_user.gameCount, 1);
  m_user.ParseReply(103, nullptr, 0);
  EXPECT_EQ(m_user.avatarCount, 1);
  // The bars alone would ask for over 100000 entries; the count stops at the limit.
  Parse(63, std::string(100000, '|'));
  EXPECT_EQ(m_user.gameCount, kinnet::ArcnetUser::kMaxListEntries);
}

}  // namespace
}  // namespace ss_test
