// The social client's log line and folders.
#include "online/kinnet/KinnetRx.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/Paths.h"

namespace kinnet {

int RX_DEBUG_OUT(const char* format, ...) {
  if (!format) return 0;
  char line[1024];
  int length = 0;
  auto put = [&](char c) {
    if (length < static_cast<int>(sizeof line) - 1) line[length++] = c;
  };
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    if (*p == 'd') {
      char number[16];
      std::snprintf(number, sizeof number, "%d", va_arg(args, int));
      for (const char* q = number; *q; ++q) put(*q);
    } else if (*p == 's') {
      const char* text = va_arg(args, const char*);
      for (const char* q = text; q && *q; ++q) put(*q);
    } else if (*p == '\0') {
      break;
    }
  }
  va_end(args);
  line[length] = '\0';
  ::RX_DEBUG_OUT("%s", line);
  return length;
}

int KNTGetMSTime() { return GetMSTime(); }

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
