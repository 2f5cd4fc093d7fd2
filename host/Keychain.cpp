// The keychain: the Secret Service through libsecret, or the files where none answers.
#include "host/Keychain.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// A prompt to unlock the keyring needs a display to show on; without one the keyring would start
// a prompter that cannot appear.
bool PromptCanShow() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The service (a reference the caller drops), or null with a line in the log.
SecretService* Service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) Log("keychain: the Secret Service did not answer (%s)", Reason(error).c_str());
  else if (error) g_error_free(error);
  return service;
}

// Unlocks a locked collection or item through the keyring's own prompt, where one can show.
bool Unlocked(SecretService* service, gpointer object, bool locked, const char* what) {
  if (!locked) return true;
  if (!PromptCanShow()) {
    Log("keychain: the keyring is locked and no display can ask for its password; %s", what);
    return false;
  }
  GList* objects = g_list_append(nullptr, object);
  GError* error = nullptr;
  const gint count = secret_service_unlock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  if (count > 0) {
    if (error) g_error_free(error);
    return true;
  }
  Log("keychain: the keyring stays locked (%s); %s", Reason(error).c_str(), what);
  return false;
}

bool ServiceStore(const std::string& item, const std::string& secret) {
  SecretService* service = Service();
  if (!service) return false;
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  bool ok = false;
  if (!collection) {
    Log("keychain: the keyring has no default collection (%s); an item cannot be stored there",
        error ? Reason(error).c_str() : "none is set");
    error = nullptr;
  } else if (Unlocked(service, collection, secret_collection_get_locked(collection), "an item cannot be stored there")) {
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GHashTable* attributes = secret_attributes_build(Schema(), kKeychainItemAttribute, item.c_str(), nullptr);
    const std::string label = "Stormspear: " + item;
    SecretItem* made = secret_item_create_sync(collection, Schema(), attributes, label.c_str(), value,
                                               SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    ok = made != nullptr;
    if (made) g_object_unref(made);
    else Log("keychain: the Secret Service did not store an item (%s)", Reason(error).c_str());
    if (ok && error) g_error_free(error);
    error = nullptr;
  }
  if (error) g_error_free(error);
  if (collection) g_object_unref(collection);
  g_object_unref(service);
  return ok;
}

// The keyring's items of a name, locked ones included (never unlocked on the way). Null when
// the search failed.
GList* ServiceItems(SecretService* service, const std::string& item, bool* failed) {
  GHashTable* attributes = secret_attributes_build(Schema(), kKeychainItemAttribute, item.c_str(), nullptr);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(service, Schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  *failed = error != nullptr;
  if (error) Log("keychain: the Secret Service did not answer for an item (%s)", Reason(error).c_str());
  return items;
}

// 1 found, 0 not there, -1 the service failed or keeps it locked.
int ServiceLoad(const std::string& item, std::string* secret) {
  SecretService* service = Service();
  if (!service) return -1;
  bool failed = false;
  GList* items = ServiceItems(service, item, &failed);
  int found = failed ? -1 : 0;
  if (items) {
    auto* first = static_cast<SecretItem*>(items->data);
    found = -1;
    GError* error = nullptr;
    if (Unlocked(service, first, secret_item_get_locked(first), "an item in it cannot be read") &&
        secret_item_load_secret_sync(first, nullptr, &error)) {
      if (SecretValue* value = secret_item_get_secret(first)) {
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        if (length <= kMaxSecret) {
          secret->assign(data ? data : "", data ? length : 0);
          found = 1;
        }
        secret_value_unref(value);
      }
    } else if (error) {
      Log("keychain: the Secret Service did not give an item (%s)", Reason(error).c_str());
    }
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return found;
}

bool ServiceDelete(const std::string& item) {
  SecretService* service = Service();
  if (!service) return false;
  bool failed = false;
  GList* items = ServiceItems(service, item, &failed);
  bool gone = !failed;
  for (GList* at = items; at; at = at->next) {
    auto* one = static_cast<SecretItem*>(at->data);
    GError* error = nullptr;
    if (!Unlocked(service, one, secret_item_get_locked(one), "an item in it cannot be deleted")) {
      gone = false;
    } else if (!secret_item_delete_sync(one, nullptr, &error)) {
      Log("keychain: the Secret Service did not delete an item (%s)", Reason(error).c_str());
      gone = false;
    }
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return gone;
}

// Said once a run: the keyring answers but does not keep what is given to it.
void SayFileFallback() {
  static std::once_flag said;
  std::call_once(said, [] {
    Log("keychain: the Secret Service cannot keep secrets now; they are kept in files of mode 0600 under %s",
        Folder().c_str());
  });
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
  if (!ServiceStore(item, secret)) {
    SayFileFallback();
    return FileStore(item, secret);
  }
  // A copy left from a run without the keyring, or while it was locked, goes.
  FileDelete(item);
  return true;
}

bool KeychainLoad(const std::string& item, std::string* secret) {
  if (!secret || !ValidItem(item)) return false;
  if (CurrentStore() == Store::kFiles) return FileLoad(item, secret);
  // A file is newer than the keyring's item: it is written only when the keyring could not keep
  // the secret (no keyring then, or a locked one), and goes once the keyring has it.
  if (FileLoad(item, secret)) {
    if (ServiceStore(item, *secret)) FileDelete(item);
    return true;
  }
  return ServiceLoad(item, secret) > 0;
}

bool KeychainDelete(const std::string& item) {
  if (!ValidItem(item)) return false;
  if (CurrentStore() == Store::kFiles) return FileDelete(item);
  const bool gone = ServiceDelete(item);
  return FileDelete(item) && gone;
}
}  // namespace host
