// The baker's one-line lettering (the Korean title of the menu level's loading image): Hangul from
// the Korean fonts' typeface, and a refusal, not a blank, where the typeface lacks a glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/bake/writers/MovieWriter.h"

namespace {

constexpr const char* kKorean = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(LetteringTest, HangulIsLetteredAndAGlyphTheTypefaceLacksIsRefused) {
  std::vector<uint8_t> mask;
  int width = 0, height = 0;
  ASSERT_TRUE(bake::LetteredLine("스톰스피어 2", kKorean, 22, &mask, &width, &height));
  EXPECT_GT(width, 5 * 18) << "five syllables, a space and a digit";
  EXPECT_GE(height, 22);
  ASSERT_EQ(mask.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto inked = std::count_if(mask.begin(), mask.end(), [](uint8_t v) { return v > 128; });
  EXPECT_GT(inked, width * height / 20) << "strokes, not an empty box";

  EXPECT_FALSE(bake::LetteredLine("스톰", kLatin, 22, &mask, &width, &height)) << "no Hangul in DejaVu Sans";
  EXPECT_FALSE(bake::LetteredLine("STORM", "/nonexistent/face.ttf", 22, &mask, &width, &height));
}

}  // namespace
