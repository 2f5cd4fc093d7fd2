// Writes the game's bitmap fonts and the "fonts" pack. Glyphs are rasterised by FreeType from
// real typefaces (or given as ready coverage pictures): each glyph is a cell as wide as its
// advance and as tall as the line, white with its coverage as alpha, packed into one AI88
// PVR image. Frame 0 of a font sprite places glyph i with frame-module i; its one-byte part
// count stops at 255, but the game reaches every glyph through the frame-module list.
// Glyph 0 is the space: frame-module 0's offset carries spacing and line spacing, module 0
// (never drawn) the space width and line height.
// The pack: entry 0 the Latin glyph byte map, then per font set a slot-2 and a slot-4 font,
// sprite data and image each (Latin 2-5, Japanese 8-11, Chinese 14-17, Korean 20-23).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

struct FontMetrics {
  int spacing = 0;
  int spaceWidth = 0;
  int lineSpacing = 0;
  int lineHeight = 0;
};

// One glyph's cell: width is its advance, height the line height, coverage row by row.
struct GlyphImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;
};

struct BakedFont {
  std::string spriteData;
  std::string image;  // PVR, AI88
  FontMetrics metrics;
  int glyphCount = 0;
  int missing = 0;  // code points the typeface lacks (drawn with its missing-glyph shape)
};

// Font sets, in the pack's order of table kinds: 0 Latin, 1 Japanese, 2 Korean, 3 Chinese.
constexpr int kFontSetCount = 4;
// The first pack entry of each set (by table kind).
int FontSetFirstEntry(int set);
// "latin", "ja", "kr", "zh" (also "ko") to a set; -1 otherwise.
int FontSetByName(const std::string& name);
const char* FontSetName(int set);

// A font sprite from glyph cells: glyph i shows glyphs[i]; glyphs[0] (the space) gives the
// space width and is never drawn. False with a reason.
bool BuildFontSprite(const std::vector<GlyphImage>& glyphs, const FontMetrics& metrics,
                     BakedFont* out, std::string* error);
// Rasterises the code points from a typeface file (face 0) at the pixel size into glyph cells
// (entry 0 is always the space). False with a reason when FreeType cannot open or size the
// typeface; *missing counts the code points the typeface lacks.
bool RasteriseGlyphs(const std::string& typeface, int pixelSize, const std::vector<uint32_t>& codePoints,
                     std::vector<GlyphImage>* glyphs, FontMetrics* metrics, int* missing, std::string* error);
// Rasterises the code points from a typeface file (face 0) at the pixel size. False with a
// reason when FreeType cannot open or size the typeface.
bool RasteriseFont(const std::string& typeface, int pixelSize,
                   const std::vector<uint32_t>& codePoints, BakedFont* out, std::string* error);

// The code points of the Latin fonts, glyph i being entry i: the space, printable ASCII,
// Latin-1's printable letters and signs, the French ligatures and typographic quotes.
std::vector<uint32_t> LatinCodePoints();
// The Latin glyph byte map: byte c is the glyph index of code point c (0, the space, for
// code points the fonts lack); it covers every code point of LatinCodePoints.
std::string BuildLatinByteMap();
// The glyph list of a set: the Latin code points, or the game's table of that kind.
std::vector<uint32_t> FontSetCodePoints(int set);
// True when the set's fonts hold a glyph of their own for the code point (newline, tab and
// the ideographic space count as held).
bool FontSetHasGlyph(int set, uint32_t codePoint);

// What the baker makes a fonts pack from: per set and slot (2 or 4) a typeface and a size.
struct FontSource {
  std::string typeface;
  int pixels = 0;
};
struct FontsDescription {
  FontSource sources[kFontSetCount][2];  // [set][0 slot 2, 1 slot 4]
};
// Lines "SET SLOT TYPEFACE PIXELS" (SET latin|ja|kr|zh, SLOT 2|4); '#' starts a comment.
// False with a reason naming the line.
bool ParseFontsDescription(const std::string& text, FontsDescription* out, std::string* error);
// The pack; sets without a source are left empty. False with a reason.
bool BuildFontsPack(const FontsDescription& description, std::string* pack, std::string* error);

}  // namespace bake
