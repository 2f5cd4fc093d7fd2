// The keychain: the Secret Service through libsecret, or the files where none answers.
#include "host/Keychain.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "host/Log.h"
#include "host/Paths.h"

namespace host {
namespace {
const size_t kMaxSecret = 4096;

enum class Store { kUndecided, kService, kFiles };
std::mutex s_mutex;
Store s_store = Store::kUndecided;

bool ValidItem(const std::string& item) {
  if (item.empty() || item.size() > 128 || item == "." || item == "..") return false;
  for (char c : item) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kKeychainSchema;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = kKeychainItemAttribute;
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

std::string Folder() { return DocumentsDir() + "/keychain"; }

std::string Reason(GError* error) {
  std::string why = error && error->message ? LogText(error->message) : "no reason given";
  if (error) g_error_free(error);
  return why;
}

// Decided once per process: the desktop's keyring when its service opens a session with us.
Store CurrentStore() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_store != Store::kUndecided) return s_store;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service) {
    g_object_unref(service);
    s_store = Store::kService;
  } else {
    s_store = Store::kFiles;
    Log("keychain: no Secret Service answers (%s); secrets are kept in files of mode 0600 under %s",
        Reason(error).c_str(), Folder().c_str());
  }
  return s_store;
}

bool FileStore(const std::string& item, const std::string& secret) {
  std::string folder = Folder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Log("keychain: cannot create its folder");
    return false;
  }
  chmod(folder.c_str(), 0700);
  if (!WriteFileAtomic(folder + "/" + item, secret.data(), secret.size(), 0600)) {
    Log("keychain: cannot store an item");
    return false;
  }
  return true;
}

bool FileLoad(const std::string& item, std::string* secret) {
  FILE* file = std::fopen((Folder() + "/" + item).c_str(), "rb");
  if (!file) return false;
  char buffer[kMaxSecret + 1];
  size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  if (n > kMaxSecret) return false;
  secret->assign(buffer, n);
  return true;
}

bool FileDelete(const std::string& item) {
  return unlink((Folder() + "/" + item).c_str()) == 0 || errno == ENOENT;
}

bool ServiceStore(const std::string& item, const std::string& secret) {
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
  const std::string label = "Stormspear: " + item;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                        nullptr, &error, kKeychainItemAttribute, item.c_str(), nullptr);
  secret_value_unref(value);
  if (!ok) Log("keychain: the Secret Service did not store an item (%s)", Reason(error).c_str());
  return ok;
}

// 1 found, 0 not there, -1 the service failed.
int ServiceLoad(const std::string& item, std::string* secret) {
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(Schema(), nullptr, &error, kKeychainItemAttribute, item.c_str(), nullptr);
  if (!value) {
    if (!error) return 0;
    Log("keychain: the Secret Service did not answer for an item (%s)", Reason(error).c_str());
    return -1;
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  const bool fits = length <= kMaxSecret;
  if (fits) secret->assign(data ? data : "", data ? length : 0);
  secret_value_unref(value);
  return fits ? 1 : -1;
}

bool ServiceDelete(const std::string& item) {
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, kKeychainItemAttribute, item.c_str(), nullptr);
  if (!error) return true;
  Log("keychain: the Secret Service did not delete an item (%s)", Reason(error).c_str());
  return false;
}
}  // namespace

const char* KeychainStoreName() { return CurrentStore() == Store::kService ? "Secret Service" : "files"; }

void KeychainUseFiles() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_store = Store::kFiles;
}

bool KeychainStore(const std::string& item, const std::string& secret) {
  if (!ValidItem(item) || secret.size() > kMaxSecret) return false;
  if (CurrentStore() == Store::kFiles) return FileStore(item, secret);
  if (!ServiceStore(item, secret)) return false;
  // A copy left from a run without the keyring goes.
  FileDelete(item);
  return true;
}

bool KeychainLoad(const std::string& item, std::string* secret) {
  if (!secret || !ValidItem(item)) return false;
  if (CurrentStore() == Store::kFiles) return FileLoad(item, secret);
  const int found = ServiceLoad(item, secret);
  if (found != 0) return found > 0;
  // A secret stored while no keyring answered moves into it.
  if (!FileLoad(item, secret)) return false;
  if (ServiceStore(item, *secret)) FileDelete(item);
  return true;
}

bool KeychainDelete(const std::string& item) {
  if (!ValidItem(item)) return false;
  if (CurrentStore() == Store::kFiles) return FileDelete(item);
  const bool gone = ServiceDelete(item);
  return FileDelete(item) && gone;
}
}  // namespace host
