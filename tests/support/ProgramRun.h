// Test helpers for runs of the real program: a shell command run quietly, and the pixels of the
// screenshots it wrote.
#pragma once
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Surface.h"

namespace ss_test {

// The command's exit status with its output thrown away; -1 when it did not exit.
inline int RunQuiet(const std::string& command) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screenshot --screenshot-every writes for the frame.
inline std::string ShotPath(const std::string& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
  return dir + name;
}

// The pixel at (x, y) of a PNG as 0xRRGGBB; 0xFFFFFFFF when the file or the pixel is missing.
inline uint32_t PixelAt(const std::string& path, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(path, &w, &h, &rgba) || x >= w || y >= h) return 0xFFFFFFFFu;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

}  // namespace ss_test
