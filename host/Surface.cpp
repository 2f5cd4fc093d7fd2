// Pixel readback shared by every surface form, and the current-surface slot.
#include "host/Surface.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace host {
namespace {
Surface* s_current = nullptr;
}

void SetCurrentSurface(Surface* surface) { s_current = surface; }
Surface* CurrentSurface() { return s_current; }

std::vector<uint8_t> Surface::ReadPixels() {
  int w = Width(), h = Height();
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> topDown(bottomUp.size());
  size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>(h - 1 - y) * row], row, &topDown[static_cast<size_t>(y) * row]);
  return topDown;
}

std::vector<uint8_t> Surface::ReadLandscape() {
  // Landscape orientation 3: the portrait buffer's top row is the picture's right column.
  int w = Width(), h = Height();
  std::vector<uint8_t> portrait = ReadPixels();
  std::vector<uint8_t> out(portrait.size());
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      int lx = py;              // portrait rows run left to right across the picture
      int ly = w - 1 - px;      // portrait columns run bottom to top
      const uint8_t* src = &portrait[(static_cast<size_t>(py) * w + px) * 4];
      uint8_t* dst = &out[(static_cast<size_t>(ly) * h + lx) * 4];
      std::copy_n(src, 4, dst);
    }
  }
  return out;
}

}  // namespace host
