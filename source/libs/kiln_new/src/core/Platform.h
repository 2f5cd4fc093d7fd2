// The platform object (log output, the device's machine name, the render driver, presenting a
// frame) and the engine's log functions. There are no log levels: every call prints.
#pragma once
#include <string>

#include "core/InternedString.h"

class RenderDriver;

class Platform {
 public:
  Platform() = default;
  virtual ~Platform() = default;

  // Writes the text and a newline to standard output (the text is not a format).
  void Print(const char* text);
  void PrintFlush(const char* text);
  // The device's machine model string (host layer: uname, or an override for tests).
  InternedString GetMachineName();
  // Creates the render driver for the context version the shell chose and sets orientation
  // and viewport. Returns the driver (never null once the back ends exist).
  RenderDriver* CreateRenderDriver();
  // Hands the finished frame to the shell (through its hook, see core/EngineHooks.h).
  void PresentFrame();

  RenderDriver* m_renderDriver = nullptr;
  bool m_inactive = false;
};

// The one platform instance, created by Kernel::Start; null before.
extern Platform* g_platform;

// Hook for tests and tools: when set, every printed line goes here instead of stdout.
using PrintSink = void (*)(const char* text, bool flush);
void SetPrintSink(PrintSink sink);

// printf-style into an 8 KB buffer (longer messages are cut), printed through the platform.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogFlush(const char* format, ...) __attribute__((format(printf, 1, 2)));
