// Sprite banks for the widget and menu tests, written with the baker's sprite writer: a gauge
// bank over a 100 x 30 image of three coloured bands, and a button bank of two looks.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "game/interface/sprites/Sprite.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace gui_test {

inline std::unique_ptr<Sprite> LoadBank(const bake::SpriteWriter& writer) {
  std::string error;
  std::string bytes = writer.Build(&error);
  auto sprite = std::make_unique<Sprite>();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
  if (bytes.empty() || !sprite->Load(stream)) return nullptr;
  return sprite;
}

// Frame 0 the fill (red band, rectangles 0: 50 wide and 1: 100 wide), frame 1 the loss
// (blue), frame 2 the gain (green); 10 pixels high each.
inline bake::SpriteWriter GaugeBank() {
  bake::SpriteWriter s;
  s.modules = {{0, 0, 0, 100, 10}, {0, 0, 10, 100, 10}, {0, 0, 20, 100, 10}};
  for (uint16_t m = 0; m < 3; ++m) {
    bake::SpriteFrameDesc f;
    f.parts.push_back({m, 0, 0, 0});
    if (m == 0) f.rects = {{0, 0, 50, 10}, {0, 0, 100, 10}};
    else f.rects = {{0, 0, 100, 10}};
    s.frames.push_back(f);
  }
  s.anims.push_back(bake::SpriteAnimDesc{{{0, 1, 0, 0, 0}}});
  return s;
}

inline std::vector<uint32_t> GaugeTexels() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) texels.push_back(y < 10 ? 0xFF0000FFu : y < 20 ? 0x0000FFFFu : 0x00FF00FFu);
  return texels;
}

// Button frames over a 60 x 60 image (blue top half, red bottom half): even frames the blue
// module, odd frames the red one, each 60 x 30 with rectangle 0 over it; animation k shows
// frame k, so a button on animation 2k is blue and red when pressed.
inline bake::SpriteWriter ButtonBank() {
  bake::SpriteWriter s;
  s.modules = {{0, 0, 0, 60, 30}, {0, 0, 30, 60, 30}};
  for (int i = 0; i < 8; ++i) {
    bake::SpriteFrameDesc f;
    f.parts.push_back({static_cast<uint16_t>(i % 2), 0, 0, 0});
    f.rects = {{0, 0, 60, 30}};
    s.frames.push_back(f);
    s.anims.push_back(bake::SpriteAnimDesc{{{static_cast<uint8_t>(i), 1, 0, 0, 0}}});
  }
  return s;
}

inline std::vector<uint32_t> ButtonTexels() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) texels.push_back(y < 30 ? 0x0000FFFFu : 0xFF0000FFu);
  return texels;
}

}  // namespace gui_test
