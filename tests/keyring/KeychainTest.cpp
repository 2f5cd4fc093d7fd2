// The keychain on a real Secret Service (gnome-keyring-daemon on a private bus, started by
// with-keyring.sh) and on its 0600 files where no session bus answers: the remembered password
// of the social client set, read back and deleted with remember-me off; a binary secret; a
// secret left in a file moving into the keyring. On the keyring the password is never in the
// log nor in any file of the saves folder.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "host/Keychain.h"
#include "host/Paths.h"
#include "online/arcnet/RxApi.h"
#include "online/kinnet/KinnetManager.h"
#include "support/TempDir.h"

namespace {

const char kPassword[] = "Pa55-w0rd!kim";

std::string s_kinnetLog;
void CollectLog(const char* line) { s_kinnetLog += line; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under the folder whose bytes hold the text.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && ReadAll(entry.path()).find(text) != std::string::npos)
      found.push_back(entry.path());
  return found;
}

// What the keyring holds for an item, asked of the service directly; "(none)" when nothing.
std::string InKeyring(const std::string& item) {
  SecretSchema schema{};
  schema.name = host::kKeychainSchema;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0].name = host::kKeychainItemAttribute;
  schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(&schema, nullptr, &error, host::kKeychainItemAttribute, item.c_str(), nullptr);
  if (error) {
    std::string why = error->message;
    g_error_free(error);
    return "(error: " + why + ")";
  }
  if (!value) return "(none)";
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  std::string secret(data, length);
  secret_value_unref(value);
  return secret;
}

class KeychainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    s_kinnetLog.clear();
    RX_SetDebugSink(CollectLog);
    host::SetBundleDir(m_bundle.Path());
    host::SetDocumentsDir(m_documents.Path());
  }
  void TearDown() override { RX_SetDebugSink(nullptr); }
  // Remembers the password as the social client does, reads it back, then forgets the login.
  void RememberReadForget(const std::function<void(const char* when)>& check) {
    KinnetManager state;
    ASSERT_EQ(state.SaveUserInfo(true, "kim", kPassword), 1);
    check("remembered");
    char name[32] = {}, password[32] = {};
    ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
    EXPECT_STREQ(name, "kim");
    EXPECT_STREQ(password, kPassword);
    ASSERT_EQ(state.SaveUserInfo(false, "kim", kPassword), 1);
    check("forgotten");
    ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
    EXPECT_STREQ(password, "");
  }
  ss_test::ScopedTempDir m_bundle{"keyring-bundle"};
  ss_test::ScopedTempDir m_documents{"keyring-documents"};
};

class KeychainSecretService : public KeychainFixture {
 protected:
  void SetUp() override {
    if (const char* why = std::getenv("SS_KEYRING_SKIP")) GTEST_SKIP() << "no Secret Service to test against: " << why;
    if (!std::getenv("SS_KEYRING_DAEMON"))
      GTEST_SKIP() << "runs only through tests/keyring/with-keyring.sh, which starts a Secret Service of its own";
    KeychainFixture::SetUp();
  }
};

TEST_F(KeychainSecretService, RememberedPasswordLivesInTheKeyringOnly) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_STREQ(host::KeychainStoreName(), "Secret Service");
  RememberReadForget([&](const char* when) {
    const bool remembered = std::string(when) == "remembered";
    EXPECT_EQ(InKeyring(KinnetManager::kPasswordItem), remembered ? kPassword : "(none)") << when;
    EXPECT_EQ(FilesHolding(m_documents.Path(), kPassword), std::vector<std::string>()) << when;
    struct stat info {};
    EXPECT_NE(stat((m_documents.Path() + "/keychain/" + KinnetManager::kPasswordItem).c_str(), &info), 0) << when;
  });
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
  EXPECT_EQ(s_kinnetLog.find(kPassword), std::string::npos) << s_kinnetLog;
}

TEST_F(KeychainSecretService, BinarySecretsAndFilesLeftFromBefore) {
  // A key of any bytes, NUL included, comes back whole.
  const std::string key("\x01\x00\xff\x7f\x80\x0a\x00\x02", 8);
  ASSERT_TRUE(host::KeychainStore("social.key", key));
  std::string back;
  ASSERT_TRUE(host::KeychainLoad("social.key", &back));
  EXPECT_EQ(back, key);
  EXPECT_TRUE(host::KeychainDelete("social.key"));
  EXPECT_FALSE(host::KeychainLoad("social.key", &back));

  // A secret a run without the keyring left in its file moves into the keyring at its first read.
  ASSERT_TRUE(host::MakeDirs(m_documents.Path() + "/keychain"));
  const std::string file = m_documents.Path() + "/keychain/social.session";
  ASSERT_TRUE(host::WriteFileAtomic(file, "42\nsession-key", 14, 0600));
  ASSERT_TRUE(host::KeychainLoad("social.session", &back));
  EXPECT_EQ(back, "42\nsession-key");
  EXPECT_EQ(InKeyring("social.session"), "42\nsession-key");
  struct stat info {};
  EXPECT_NE(stat(file.c_str(), &info), 0);
  EXPECT_TRUE(host::KeychainDelete("social.session"));
  EXPECT_EQ(InKeyring("social.session"), "(none)");
}

// The keyring's default collection, locked; or the default alias taken away.
void LockDefaultCollection() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 1);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

void DropDefaultAlias() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(secret_service_set_alias_sync(service, SECRET_COLLECTION_DEFAULT, nullptr, nullptr, nullptr));
  g_object_unref(service);
}

// A keyring that answers but cannot store: the password goes to the 0600 file and the log says
// why, in one line and without the password; the login is remembered only with its password.
class KeychainLockedService : public KeychainSecretService {};

TEST_F(KeychainLockedService, ALockedKeyringOrNoDefaultCollectionFallsBackToTheFile) {
  ASSERT_STREQ(host::KeychainStoreName(), "Secret Service");
  const std::string file = m_documents.Path() + "/keychain/" + KinnetManager::kPasswordItem;
  KinnetManager state;
  ASSERT_EQ(state.SaveUserInfo(true, "kim", "old-password"), 1);
  LockDefaultCollection();
  for (const char* phase : {"locked", "no default collection"}) {
    if (std::string(phase) != "locked") DropDefaultAlias();
    testing::internal::CaptureStderr();
    ASSERT_EQ(state.SaveUserInfo(true, "kim", kPassword), 1) << phase;
    char name[32] = {}, password[32] = {};
    ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1) << phase;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(password, kPassword) << phase;
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0) << phase;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << phase;
    EXPECT_EQ(ReadAll(file), kPassword) << phase;
    EXPECT_NE(err.find(std::string(phase) == "locked" ? "the keyring is locked" : "no default collection"),
              std::string::npos)
        << phase << ": " << err;
    EXPECT_EQ(err.find(kPassword), std::string::npos) << err;
    // Forgetting takes the file away.
    ASSERT_EQ(state.SaveUserInfo(false, "kim", kPassword), 1) << phase;
    EXPECT_NE(stat(file.c_str(), &info), 0) << phase;
  }
}

TEST(KeychainFiles, WithoutASessionBusSecretsGoToFilesOfMode0600AndThatIsSaidOnce) {
  ss_test::ScopedTempDir bundle("keyring-bundle"), documents("keyring-documents");
  host::SetBundleDir(bundle.Path());
  host::SetDocumentsDir(documents.Path());
  testing::internal::CaptureStderr();
  EXPECT_STREQ(host::KeychainStoreName(), "files");
  const std::string path = documents.Path() + "/keychain/" + KinnetManager::kPasswordItem;
  {
    KinnetManager state;
    ASSERT_EQ(state.SaveUserInfo(true, "kim", kPassword), 1);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((documents.Path() + "/keychain").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadAll(path), kPassword);
    char name[32] = {}, password[32] = {};
    ASSERT_EQ(state.ReadUserInfo(name, sizeof name, password, sizeof password), 1);
    EXPECT_STREQ(password, kPassword);
    ASSERT_EQ(state.SaveUserInfo(false, "kim", kPassword), 1);
    EXPECT_NE(stat(path.c_str(), &info), 0);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  size_t said = 0;
  for (size_t at = err.find("no Secret Service answers"); at != std::string::npos;
       at = err.find("no Secret Service answers", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << err;
  EXPECT_NE(err.find("files of mode 0600 under " + documents.Path() + "/keychain"), std::string::npos) << err;
  EXPECT_EQ(err.find(kPassword), std::string::npos);
}

}  // namespace
