// The per-install device identifier: random, kept in Documents, replaced when damaged.
#include <gtest/gtest.h>

#include <string>

#include "OnlineFixture.h"
#include "host/DeviceId.h"
#include "host/Paths.h"
#include "support/TempDir.h"

namespace {
using ss_test::OnlineFixture;

bool IsHex32(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(OnlineFixture, InstallIdIsMadeOnceAndKeptInDocuments) {
  std::string id = host::InstallId();
  EXPECT_TRUE(IsHex32(id)) << id;
  EXPECT_EQ(ReadDocument("deviceId"), id);
  host::ResetInstallIdCache();
  EXPECT_EQ(host::InstallId(), id);  // read back, not made again
  char out[33];
  EXPECT_TRUE(host::CopyInstallId(out, sizeof out));
  EXPECT_EQ(std::string(out), id);
  char small[32];
  EXPECT_FALSE(host::CopyInstallId(small, sizeof small));

  // Another install (another Documents folder) gets another identifier.
  host::SetDocumentsDir(ss_test::TempDir("other-install"));
  host::ResetInstallIdCache();
  std::string other = host::InstallId();
  EXPECT_TRUE(IsHex32(other));
  EXPECT_NE(other, id);
}

TEST_F(OnlineFixture, DamagedInstallIdIsReplaced) {
  ASSERT_TRUE(ss_test::WriteFile(m_documents + "/deviceId", "not an id"));
  std::string id = host::InstallId();
  EXPECT_TRUE(IsHex32(id)) << id;
  EXPECT_EQ(ReadDocument("deviceId"), id);
}
}  // namespace
