// Platform output and the log functions. Before the engine starts (tools, tests) the log still
// prints, straight to standard output.
#include "core/Platform.h"

#include <cstdarg>
#include <cstdio>

#include "core/EngineHooks.h"
#include "host/DeviceInfo.h"

Platform* g_platform = nullptr;

namespace {
PrintSink s_sink = nullptr;

void Emit(const char* text, bool flush) {
  if (s_sink) {
    s_sink(text, flush);
    return;
  }
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  if (flush) std::fflush(stdout);
}

void VLog(bool flush, const char* format, va_list args) {
  char buffer[8192];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (g_platform) {
    flush ? g_platform->PrintFlush(buffer) : g_platform->Print(buffer);
  } else {
    Emit(buffer, flush);
  }
}
}  // namespace

void SetPrintSink(PrintSink sink) { s_sink = sink; }

void Platform::Print(const char* text) { Emit(text ? text : "", false); }
void Platform::PrintFlush(const char* text) { Emit(text ? text : "", true); }

InternedString Platform::GetMachineName() { return InternedString(host::MachineName()); }

void Platform::PresentFrame() { EngineHooks::PresentFrame(); }

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLog(false, format, args);
  va_end(args);
}

void LogFlush(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLog(true, format, args);
  va_end(args);
}
