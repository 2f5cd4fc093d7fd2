// The social client's log line and folders.
#include "online/kinnet/KinnetRx.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/Paths.h"

namespace kinnet {

int RX_DEBUG_OUT(const char* format, ...) {
  if (!format) return 0;
  char line[1024];
  va_list args;
  va_start(args, format);
  int length = RX_API_VFORMAT(line, sizeof line, format, args);
  va_end(args);
  // The client logs from the main, game and network threads; a sink need not be thread-safe.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  ::RX_DEBUG_OUT("%s", line);
  return length;
}

int KNTGetMSTime() { return GetMSTime(); }

namespace {
// Never freed: detached lookup threads may still reach it while the process ends.
ArcnetHostCache& Hosts() {
  static ArcnetHostCache* cache = new ArcnetHostCache();
  return *cache;
}
}  // namespace

const ArcnetInstance& Instance() {
  static const ArcnetInstance instance{&Hosts(), true, true};
  return instance;
}

int HostCacheCount() { return Hosts().Count(); }
bool HostCacheHas(const char* name) { return Hosts().Find(name) != nullptr; }

std::string KNTSaveFolder() { return host::DocumentsDir() + "/"; }
std::string KNTConfigFolder() { return host::BundleDir() + "/KINNET_RES/"; }

namespace {
int Join(char* buffer, int size, const std::string& folder, const char* name) {
  if (!buffer || size <= 0) return -1;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "%s%s", folder.c_str(), name ? name : "");
  if (n < 0 || n >= size) {
    buffer[0] = '\0';
    return -1;
  }
  return n;
}
}  // namespace

int KNTGetSaveFilePath(char* buffer, int size, const char* name) { return Join(buffer, size, KNTSaveFolder(), name); }
int KNTGetConfigFilePath(char* buffer, int size, const char* name) {
  return Join(buffer, size, KNTConfigFolder(), name);
}

}  // namespace kinnet
