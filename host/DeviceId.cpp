// The per-install device identifier: 16 random bytes from the kernel, stored as hex text in
// Documents and read back on later runs; a missing or damaged file gets a new identifier.
#include "host/DeviceId.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/Paths.h"
#include "host/Log.h"

namespace host {
namespace {
const char kFileName[] = "deviceId";
const size_t kHexLength = 32;
std::mutex s_lock;
std::string s_id;

bool IsValid(const std::string& text) {
  if (text.size() != kHexLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string ReadStored(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "";
  char buffer[kHexLength + 2] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return IsValid(text) ? text : "";
}

std::string MakeNew() {
  unsigned char bytes[kHexLength / 2];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}
}  // namespace

std::string InstallId() {
  std::lock_guard<std::mutex> guard(s_lock);
  if (!s_id.empty()) return s_id;
  std::string path = DocumentsDir() + "/" + kFileName;
  s_id = ReadStored(path);
  if (!s_id.empty()) return s_id;
  struct stat info {};
  // A damaged file that cannot be kept stays as it is: this run uses an identifier of its own.
  const bool replaceable = lstat(path.c_str(), &info) != 0 || KeepDamagedFile(path, "holds no device identifier");
  s_id = MakeNew();
  if (s_id.empty() || !replaceable) return s_id;
  const bool written = WriteFileAtomic(path, s_id.data(), s_id.size());
  NoteSaveWrite(kFileName, written, std::strerror(errno));
  return s_id;
}

bool CopyInstallId(char* out, size_t size) {
  if (!out || size == 0) return false;
  std::string id = InstallId();
  if (id.size() >= size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, id.c_str(), id.size() + 1);
  return true;
}

void ResetInstallIdCache() {
  std::lock_guard<std::mutex> guard(s_lock);
  s_id.clear();
}
}  // namespace host
