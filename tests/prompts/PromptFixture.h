// The quick-time prompt's test bank, written with the baker's sprite writer over a 40 x 20 image
// (top half red, bottom half green): the time bar (frame 5, red, at (100, 100) with its marker
// there; frame 4 the green fill), the tap meters' bars (27, 28; rectangles 0 and 1 at x 200,
// y 50, 20 x 100), their markers (30 to 35; rectangle 0 a 40 x 20 zone centred on the marker),
// the chord button (74; rectangle 0 a 40 x 40 zone centred on its point) and the chord's six
// places as markers of frame 80.
#pragma once
#include <vector>

#include "game/interface/sprites/Sprite.h"
#include "gui/WidgetFixtures.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace prompts_test {

constexpr int kChordX[6] = {50, 50, 50, 400, 400, 400};
constexpr int kChordY[6] = {60, 130, 200, 60, 130, 200};

inline bake::SpriteWriter PromptBank() {
  bake::SpriteWriter s;
  s.modules = {{0, 0, 0, 40, 10}, {0, 0, 10, 40, 10}, {0xFD, 0, 0, 0, 0}};
  s.frames.resize(81);
  s.frames[4].parts = {{1, 0, 0, 0}};
  s.frames[5].parts = {{0, 100, 100, 0}, {2, 100, 100, 0}};
  s.frames[5].rects = {{100, 100, 40, 10}, {100, 100, 40, 10}};
  for (int f : {27, 28}) {
    s.frames[static_cast<size_t>(f)].parts = {{0, 200, 50, 0}};
    s.frames[static_cast<size_t>(f)].rects = {{200, 50, 20, 100}, {200, 50, 20, 100}};
  }
  for (int f = 30; f <= 35; ++f) {
    s.frames[static_cast<size_t>(f)].parts = {{0, 190, -5, 0}};
    s.frames[static_cast<size_t>(f)].rects = {{190, -10, 40, 20}};
  }
  s.frames[74].parts = {{0, -20, -5, 0}};
  s.frames[74].rects = {{-20, -20, 40, 40}};
  s.frames[75].parts = {{1, -20, -5, 0}};
  for (int i = 0; i < 6; ++i)
    s.frames[80].parts.push_back({2, static_cast<int16_t>(kChordX[i]), static_cast<int16_t>(kChordY[i]), 0});
  for (int a = 0; a < 4; ++a) s.anims.push_back(bake::SpriteAnimDesc{{{30, 2, 0, 0, 0}}});
  return s;
}

// Bank 50's part: the glow (20), the flash (137) and a two-frame miss animation (38).
inline bake::SpriteWriter EffectBank() {
  bake::SpriteWriter s;
  s.modules = {{0, 0, 0, 40, 10}};
  s.frames.resize(138);
  for (int f : {20, 137}) s.frames[static_cast<size_t>(f)].parts = {{0, -20, -5, 0}};
  s.anims.resize(39);
  s.anims[38] = bake::SpriteAnimDesc{{{20, 2, 0, 0, 0}, {137, 2, 0, 0, 0}}};
  return s;
}

using gui_test::LoadBank;

inline std::vector<uint32_t> BankTexels() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) texels.push_back(y < 10 ? 0xFF0000FFu : 0x00FF00FFu);
  return texels;
}

}  // namespace prompts_test
