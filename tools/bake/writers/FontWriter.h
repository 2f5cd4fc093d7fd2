// Writes the "fonts" pack from a bitmap font drawn in the tool: entry 0 the Latin glyph byte
// map, then per font set (Latin 2-5, Japanese 8-11, Chinese 14-17, Korean 20-23) a slot-2
// font (double size) and a slot-4 font, each a sprite-data entry and its RGBA8888 PVR image.
// Frame 0 of a font sprite places glyph i with frame-module i; glyph 0 carries the metrics
// (frame-module 0's offset: spacing and line spacing; module 0's size: space width and line
// height) and is never drawn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

// The 5 x 7 picture of an ASCII character: 5 column bytes, bit 0 the top row; null outside
// 0x21..0x7E.
const uint8_t* Glyph5x7(uint32_t c);

struct FontMetrics {
  int spacing = 0;
  int spaceWidth = 0;
  int lineSpacing = 0;
  int lineHeight = 0;
};

struct BakedFont {
  std::string spriteData;
  std::string image;  // PVR
  FontMetrics metrics;
  int glyphCount = 0;
};

// A font whose glyph i (i >= 1) shows codePoints[i] (ASCII from the built-in pictures, any
// other code point as a hollow box), at `scale` pixels per font pixel. At most 255 glyphs (a
// frame holds at most 255 parts); false when there are more.
bool BuildBitmapFont(const std::vector<uint32_t>& codePoints, int scale, BakedFont* out);
// The code points of the Latin fonts: glyph 0 is the space, then 0x21..0x7E.
std::vector<uint32_t> LatinCodePoints();
// The 256-byte map of Latin code points to glyph indices (accented Latin-1 letters use their
// base letter; anything unmapped is glyph 0, which draws nothing).
std::string BuildLatinByteMap();
// The whole "fonts" pack.
std::string BuildFontsPack();

}  // namespace bake
