// The host layer's log line: a warning for the person at the terminal, in the run's log too.
#include "host/Log.h"

#include <cstdarg>
#include <cstdio>

#include "host/RunLog.h"

namespace host {

void Log(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  SayError(buffer);
}

}  // namespace host
