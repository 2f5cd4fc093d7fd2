// The host layer's log line on standard error.
#include "host/Log.h"

#include <cstdarg>
#include <cstdio>

namespace host {

void Log(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", buffer);
}

}  // namespace host
