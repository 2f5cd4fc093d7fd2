// The keychain's files.
#include "host/Keychain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/Log.h"
#include "host/Paths.h"

namespace host {
namespace {
const size_t kMaxSecret = 4096;

bool ValidItem(const std::string& item) {
  if (item.empty() || item.size() > 128 || item == "." || item == "..") return false;
  for (char c : item) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Folder() { return DocumentsDir() + "/keychain"; }
}  // namespace

bool KeychainStore(const std::string& item, const std::string& secret) {
  if (!ValidItem(item) || secret.size() > kMaxSecret) return false;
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

bool KeychainLoad(const std::string& item, std::string* secret) {
  if (!secret || !ValidItem(item)) return false;
  FILE* file = std::fopen((Folder() + "/" + item).c_str(), "rb");
  if (!file) return false;
  char buffer[kMaxSecret + 1];
  size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  if (n > kMaxSecret) return false;
  secret->assign(buffer, n);
  return true;
}

bool KeychainDelete(const std::string& item) {
  if (!ValidItem(item)) return false;
  return unlink((Folder() + "/" + item).c_str()) == 0 || errno == ENOENT;
}
}  // namespace host
