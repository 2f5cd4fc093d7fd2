// The remembered login "profile.sav" and the keychain that holds its password.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "KinnetFixture.h"

namespace ss_test {
namespace {

// Builds "profile.sav" images by hand and compares them with what the client writes, accepts or
// sets aside, while the keychain file shows where the password went. An image is 64 bytes: a
// 30-character mark and its null, the remember byte at 31, the name at 32 and the password at 48.
// Saving and reading both touch the two files, so the tests check them together after each step.
std::string Profile(char remember, const std::string& name, const std::string& password = "") {
  std::string bytes = std::string("_Kinnet_Profile_Head_V_0.0.0.1") + '\0';
  bytes += remember;
  // Sixteen zeros are added before the cut, so the field is 16 bytes for any name: "kim" gets 13
  // zeros, and a name of 16 or more has no terminator.
  bytes += (name + std::string(16, '\0')).substr(0, 16);
  bytes += (password + std::string(16, '\0')).substr(0, 16);
  return bytes;
}

class ProfileTest : public KinnetFixture {
 protected:
  std::string KeychainPath() const { return m_documents + "/keychain/kinnet.password"; }
};

TEST_F(ProfileTest, RememberedLoginIsWrittenExactlyWithThePasswordOnlyInTheKeychain) {
  KinnetManager& state = NewManager();
  ASSERT_EQ(state.SaveUserInfo(true, "abcdefghijklmnopq", "s3cret!"), 1);  // a 17-character name
  // The 17th letter is cut off, and the password field is expected to be all zeros.
  EXPECT_EQ(ReadDocument("profile.sav"), Profile(1, "abcdefghijklmnop"));
  struct stat info {};
  ASSERT_EQ(stat(KeychainPath().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must allow reading and writing to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(LogText().find("s3cret!"), std::string::npos);

  char name[32] = "old";
  char password[32] = "old";
  ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(name, "abcdefghijklmnop");
  EXPECT_STREQ(password, "s3cret!");
  char shortName[4];
  char shortPassword[5];
  // A small buffer gets a shortened, terminated text: three characters in 4 bytes, four in 5.
  ASSERT_EQ(state.ReadUserInfo(shortName, sizeof shortName, shortPassword, sizeof shortPassword), 1);
  EXPECT_STREQ(shortName, "abc");
  EXPECT_STREQ(shortPassword, "s3cr");
}

TEST_F(ProfileTest, ForgettingTheLoginDeletesThePassword) {
  KinnetManager& state = NewManager();
  ASSERT_EQ(state.SaveUserInfo(true, "kim", "pw"), 1);
  // Saving without remembering still stores the name, but removes the password saved just before.
  ASSERT_EQ(state.SaveUserInfo(false, "kim", "pw"), 1);
  EXPECT_EQ(ReadDocument("profile.sav"), Profile(0, "kim"));
  struct stat info {};
  EXPECT_NE(stat(KeychainPath().c_str(), &info), 0);
  char name[32], password[32];
  // Both buffers start uninitialised, so the empty password must have been written by the call.
  ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(name, "kim");
  EXPECT_STREQ(password, "");
}

TEST_F(ProfileTest, ProfilesWrittenByteByByteReadBack) {
  struct Case {
    std::string bytes;
    const char* name;
    const char* password;
  };
  // The value 3 has its lowest bit set, so it counts as remembered, yet no password is stored
  // anywhere and the result is empty. Cutting at 40 leaves eight name bytes, enough for "short"
  // and its terminator.
  const Case cases[] = {
      {Profile(0, "lee", "ignored"), "lee", ""},              // not remembered: no password
      {Profile(3, "sixteen-chars-xy"), "sixteen-chars-xy", ""},  // lowest bit counts; full field
      {Profile(1, "short").substr(0, 40), "short", ""},       // cut after the name's start
  };
  for (const Case& c : cases) {
    KinnetManager& state = NewManager();
    WriteDocument("profile.sav", c.bytes);
    char name[32] = "x", password[32] = "x";
    ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(password, c.password);
  }
}

TEST_F(ProfileTest, PasswordLeftInTheFileMovesToTheKeychain) {
  KinnetManager& state = NewManager();
  WriteDocument("profile.sav", Profile(1, "ann", "legacypw"));
  char name[32], password[32];
  ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(password, "legacypw");
  // The file's password field is blank again, so the second read below can only be answered by the
  // keychain.
  EXPECT_EQ(ReadDocument("profile.sav"), Profile(1, "ann"));
  std::string stored;
  FILE* file = std::fopen(KeychainPath().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[64] = {};
  stored.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
  std::fclose(file);
  EXPECT_EQ(stored, "legacypw");
  // Read again: now from the keychain.
  std::memset(password, 0, sizeof password);
  ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(password, "legacypw");
  EXPECT_EQ(LogText().find("legacypw"), std::string::npos);
}

TEST_F(ProfileTest, DamagedProfilesLeaveTheOutputsAndAreKeptAside) {
  std::string oneOff = Profile(1, "bob");
  // One changed letter in the mark is enough for the file to count as damaged.
  oneOff[5] = 'k';
  // The second image ends right after the mark's null, so even the remember byte is missing.
  const std::string cases[] = {oneOff, Profile(1, "bob").substr(0, 31), "garbage"};
  // Each damaged profile is kept beside the ones before it.
  const char* const kept[] = {"profile.sav.damaged", "profile.sav.damaged.1", "profile.sav.damaged.2"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& bytes = cases[i];
    KinnetManager& state = NewManager();
    WriteDocument("profile.sav", bytes);
    char name[32] = "keep", password[32] = "me";
    EXPECT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 0);
    // A failed read must not touch the caller's buffers.
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(password, "me");
    EXPECT_EQ(ReadDocument(kept[i]), bytes);
    // A blank, not remembered profile takes the damaged one's place.
    EXPECT_EQ(ReadDocument("profile.sav"), Profile(0, ""));
  }
  EXPECT_EQ(ReadDocument("profile.sav.damaged"), cases[0]);
  KinnetManager& state = NewManager();
  char name[32], password[32];
  // An absent file also gives 0.
  std::remove((m_documents + "/profile.sav").c_str());
  EXPECT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 0);
  EXPECT_EQ(state.ReadUserInfo(nullptr, 0, password, sizeof password), 0);
}

}  // namespace
}  // namespace ss_test
