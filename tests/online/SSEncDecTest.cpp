// Scrambling: lengths, the bit order the service decodes, and the alphabet as a setting.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/SSEncDec.h"

namespace {
using ss_test::OnlineFixture;

std::string Blob(const std::string& bytes) {
  char* blob = SSEncDec_ByteArray2Blob(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  std::string text = blob ? blob : "<null>";
  delete[] blob;
  return text;
}

TEST_F(OnlineFixture, ScrambledLengths) {
  EXPECT_EQ(Blob(""), "");
  EXPECT_EQ(Blob("a").size(), 2u);
  EXPECT_EQ(Blob("ab").size(), 3u);
  EXPECT_EQ(Blob("abc").size(), 5u);  // 4 groups and the extra value-0 character
  EXPECT_EQ(Blob("abcdef").size(), 9u);
}

TEST_F(OnlineFixture, BitsAreTakenLeastSignificantFirst) {
  // With the fixture's alphabet value v is "A".."Z" for 0..25, then "a".."z", digits, "-_".
  // 0x01: group 1 = 1 ("B"), group 2 = 0 ("A").
  EXPECT_EQ(Blob(std::string(1, '\x01')), "BA");
  // 0xFF 0xFF 0xFF: four groups of 63 ("_") and the value-0 character.
  EXPECT_EQ(Blob("\xFF\xFF\xFF"), "____A");
  // 0x40: bits 6..7 set -> group 0 = 0, group 1 = 1.
  EXPECT_EQ(Blob("\x40"), "AB");
}

TEST_F(OnlineFixture, ServiceDecodesWhatWasScrambled) {
  std::mt19937 random(7);
  std::string alphabet = ArcnetSettings::Current().alphabet;
  for (int n = 0; n < 40; ++n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(random() & 0xFF);
    std::string blob = Blob(bytes);
    EXPECT_EQ(ss_test::DecodeBlob(blob, alphabet), bytes) << n;
    EXPECT_EQ(blob.find_first_not_of(alphabet), std::string::npos);
  }
}

TEST_F(OnlineFixture, AlphabetIsASettingAndABadOneIsRefused) {
  std::string before = Blob("request");
  // Lower and upper case swapped: the same bits give other characters.
  WriteOconf("QID: 1\nAlphabet: abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_\n");
  std::string after = Blob("request");
  EXPECT_NE(before, after);
  EXPECT_EQ(ss_test::DecodeBlob(after, ArcnetSettings::Current().alphabet), "request");

  const char* bad[] = {"short", "AACDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&_"};
  for (const char* alphabet : bad) {
    EXPECT_FALSE(ArcnetIsValidAlphabet(alphabet)) << alphabet;
    WriteOconf(std::string("QID: 1\nAlphabet: ") + alphabet + "\n");
    EXPECT_EQ(ArcnetSettings::Current().alphabet, kArcnetDefaultAlphabet) << alphabet;
  }
}
}  // namespace
