// The font baker: FreeType rasterisation of glyph cells, the font sprite data and its atlas,
// the Latin glyph list and byte map, and the fonts pack from a description.
#include "tools/bake/writers/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <sstream>

#include "game/interface/sprites/FontGlyphTables.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/DescriptionLines.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

// Two bytes a pixel: BuildFontSprite puts white in the first and coverage in the second.
constexpr uint32_t kFormatAI88 = 23;
// Typographic signs the Latin texts use beyond Latin-1.
constexpr uint32_t kLatinExtras[] = {0x152, 0x153, 0x178, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x20AC};
// One more than 0x20AC, the highest code point in kLatinExtras. Adding a higher one means raising
// this too, or BuildLatinByteMap writes past its end.
constexpr uint32_t kLatinMapSize = 0x20AD;

// The smallest power of two not below v: 64 stays 64, 65 gives 128, and 0 gives 1. v must not
// exceed 2^31, the largest power that fits.
uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Frees the FreeType library and face on every return path.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first, because closing the library also destroys the faces it still owns. Either
  // may be null after an early return.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// FreeType's 26.6 values count 64ths of a pixel. This rounds up to whole pixels: 64 gives 1, 65
// gives 2.
int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

// Indexed by table kind, where Korean comes before Chinese. The pack holds them the other way
// round, which is why 20 stands before 14.
int FontSetFirstEntry(int set) {
  static const int kFirst[kFontSetCount] = {2, 8, 20, 14};
  return set >= 0 && set < kFontSetCount ? kFirst[set] : -1;
}

int FontSetByName(const std::string& name) {
  if (name == "latin") return 0;
  if (name == "ja") return 1;
  if (name == "kr" || name == "ko") return 2;
  if (name == "zh") return 3;
  return -1;
}

const char* FontSetName(int set) {
  static const char* const kNames[kFontSetCount] = {"latin", "ja", "kr", "zh"};
  return set >= 0 && set < kFontSetCount ? kNames[set] : "?";
}

// Checks the cells, places them on shelves, copies their coverage into the image, then writes
// sprite data with the same numbering throughout: glyph i is module i and frame-module i. out is
// filled in only after the last step that can fail, and its missing count is left to the caller.
bool BuildFontSprite(const std::vector<GlyphImage>& glyphs, const FontMetrics& metrics,
                     BakedFont* out, std::string* error) {
  const size_t n = glyphs.size();
  // The module and frame-module counts are written as 16-bit words.
  if (n < 1 || n > 65535) {
    *error = "a font needs 1 to 65535 glyphs, not " + std::to_string(n);
    return false;
  }
  // The copy loop below reads width * height bytes of coverage from each cell, so the sizes must
  // agree.
  for (const GlyphImage& g : glyphs)
    if (g.width < 0 || g.height < 0 || g.width > 1024 || g.height > 1024 ||
        g.coverage.size() != static_cast<size_t>(g.width) * static_cast<size_t>(g.height)) {
      *error = "a glyph cell's size does not match its pixels";
      return false;
    }
  // Shelf packing with a one-pixel gap, so filtering never reaches a neighbour.
  uint32_t area = 0;
  int tallest = 1;
  for (const GlyphImage& g : glyphs) {
    area += static_cast<uint32_t>((g.width + 1) * (g.height + 1));
    tallest = std::max(tallest, g.height + 1);
  }
  // Aims at a roughly square image with some slack for uneven shelves, as a power of two from 64
  // to 2048. For 95 cells of 9 x 19, the area with gaps is 95 * 10 * 20 = 19000, its root about
  // 137.8, times 1.2 about 165; adding 1 gives 166, so the width is 256.
  const uint32_t width = std::max<uint32_t>(64, std::min<uint32_t>(2048, NextPow2(static_cast<uint32_t>(1.2 * std::sqrt(static_cast<double>(area))) + 1)));
  std::vector<int> cellX(n, 0), cellY(n, 0);
  int x = 0, y = 0, rowHeight = 0;
  // Starts at 1 because the space is never drawn and needs no place in the image.
  for (size_t i = 1; i < n; ++i) {
    const GlyphImage& g = glyphs[i];
    // Starts a new shelf below the tallest cell of the current one. At width 256, cells of 9 x 19
    // go 25 to a shelf, so the 94 drawn ones take four shelves.
    if (x + g.width + 1 > static_cast<int>(width)) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    cellX[i] = x;
    cellY[i] = y;
    x += g.width + 1;
    rowHeight = std::max(rowHeight, g.height + 1);
  }
  // Four shelves of 20 rows make 80, rounded up to 128. The lower bound of 1 covers a font holding
  // nothing but the space.
  const uint32_t height = NextPow2(static_cast<uint32_t>(std::max(y + rowHeight, 1)));
  if (height > 4096) {
    *error = "the glyphs do not fit a 2048 x 4096 image";
    return false;
  }
  std::string pixels(static_cast<size_t>(width) * height * 2, '\0');
  // Every pixel is white, even outside the glyphs, so filtering at a glyph's edge fades the alpha
  // without darkening the colour.
  for (size_t p = 0; p < pixels.size(); p += 2) pixels[p] = static_cast<char>(0xFF);
  for (size_t i = 1; i < n; ++i) {
    const GlyphImage& g = glyphs[i];
    for (int r = 0; r < g.height; ++r)
      for (int c = 0; c < g.width; ++c)
        pixels[(static_cast<size_t>(cellY[i] + r) * width + static_cast<size_t>(cellX[i] + c)) * 2 + 1] =
            static_cast<char>(g.coverage[static_cast<size_t>(r) * static_cast<size_t>(g.width) + static_cast<size_t>(c)]);
  }

  ByteWriter sprite;
  sprite.U8(0xDF).U8(0x05).U32(0);
  sprite.U16(static_cast<uint32_t>(n));
  sprite.U8(0xFE).U16(0).U16(0).U16(static_cast<uint32_t>(metrics.spaceWidth)).U16(static_cast<uint32_t>(metrics.lineHeight));
  for (size_t i = 1; i < n; ++i)
    sprite.U8(0).U16(static_cast<uint32_t>(cellX[i])).U16(static_cast<uint32_t>(cellY[i]))
        .U16(static_cast<uint32_t>(glyphs[i].width)).U16(static_cast<uint32_t>(glyphs[i].height));
  sprite.U16(static_cast<uint32_t>(n));
  sprite.U16(0).S16(static_cast<int16_t>(metrics.spacing)).S16(static_cast<int16_t>(metrics.lineSpacing)).U8(0);
  // Frame-module i shows module i at no offset. This one-to-one order is what lets a glyph index
  // serve as a frame-module index.
  for (size_t i = 1; i < n; ++i) sprite.U16(static_cast<uint32_t>(i)).S16(0).S16(0).U8(0);
  // One frame; its part count byte holds what it can, the glyph lookup goes past it.
  sprite.U16(1).U8(static_cast<uint32_t>(std::min<size_t>(n, 255))).U8(0).U16(0);
  sprite.S16(0).S16(0).S16(static_cast<int16_t>(metrics.spaceWidth)).S16(static_cast<int16_t>(metrics.lineHeight));
  sprite.U16(0).U16(0);

  PvrWriter pvr(kFormatAI88, width, height);
  if (!pvr.AddSurface({pixels}, error)) return false;
  out->spriteData = sprite.AsString();
  out->image = pvr.Build();
  out->metrics = metrics;
  out->glyphCount = static_cast<int>(n);
  return true;
}

// Every cell has the same height and baseline, so the glyphs line up without offsets of their own.
// The cells are written straight to glyphsOut, so a failure midway leaves some there, while the
// metrics and missing count are set only on success.
bool RasteriseGlyphs(const std::string& typeface, int pixelSize, const std::vector<uint32_t>& codePoints,
                     std::vector<GlyphImage>* glyphsOut, FontMetrics* metricsOut, int* missingOut,
                     std::string* error) {
  if (pixelSize < 4 || pixelSize > 200) {
    *error = "pixel size " + std::to_string(pixelSize) + " is outside 4..200";
    return false;
  }
  if (codePoints.empty()) {
    *error = "no glyphs to make";
    return false;
  }
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library)) {
    *error = "FreeType did not start";
    return false;
  }
  if (FT_New_Face(ft.library, typeface.c_str(), 0, &ft.face)) {
    *error = "FreeType cannot open the typeface " + typeface;
    return false;
  }
  // A width of 0 tells FreeType to use the same size as the height.
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixelSize))) {
    *error = "the typeface " + typeface + " has no size " + std::to_string(pixelSize);
    return false;
  }
  const FT_Size_Metrics& sm = ft.face->size->metrics;
  const int ascent = Ceil26(sm.ascender);
  // The descender is negative below the baseline, so it is negated before rounding up. An ascender
  // of 1188 and a descender of -300 give 19 and 5, a line height of 24.
  const int descent = Ceil26(-sm.descender);
  FontMetrics metrics;
  metrics.lineHeight = std::max(ascent + descent, 1);
  metrics.spacing = 0;
  // An eighth of the size, rounded down but at least 1: size 24 gives 3, size 4 gives 1.
  metrics.lineSpacing = std::max(1, pixelSize / 8);

  std::vector<GlyphImage>& glyphs = *glyphsOut;
  glyphs.assign(codePoints.size(), GlyphImage{});
  int missing = 0;
  for (size_t i = 0; i < codePoints.size(); ++i) {
    const uint32_t cp = i == 0 ? 0x20 : codePoints[i];
    const FT_UInt index = FT_Get_Char_Index(ft.face, cp);
    // Index 0 is the typeface's missing-glyph shape. It is still drawn, so later glyphs keep their
    // indices; a missing space is not counted.
    if (index == 0 && cp != 0x20) ++missing;
    if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER)) {
      *error = "FreeType cannot draw U+" + std::to_string(cp);
      return false;
    }
    // The slot belongs to the face and the next FT_Load_Glyph overwrites it, so its pixels are
    // copied out within this pass.
    const FT_GlyphSlot slot = ft.face->glyph;
    GlyphImage& g = glyphs[i];
    // The advance is rounded to the nearest pixel: 592 (9.25) gives 9 and 608 (9.5) gives 10.
    // Glyphs with no advance still get a cell one pixel wide.
    g.width = std::max(1, static_cast<int>((slot->advance.x + 32) >> 6));
    g.height = metrics.lineHeight;
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    if (i == 0) {
      metrics.spaceWidth = g.width;
      continue;
    }
    const FT_Bitmap& bm = slot->bitmap;
    // Other pixel modes leave the cell blank, at its proper width.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) continue;
    const int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
    // A bitmap wider than its advance keeps its left part; one starting left of the cell is
    // moved into it.
    const int left = std::max(0, std::min(slot->bitmap_left, g.width - bw));
    // bitmap_top counts up from the baseline, which lies ascent rows below the cell's top. With an
    // ascent of 19 and a bitmap_top of 14, drawing starts at row 5.
    const int top = ascent - slot->bitmap_top;
    for (int r = 0; r < bh; ++r) {
      const int y = top + r;
      // Parts of a glyph above or below the line are cut off, since a write there would land
      // outside the cell.
      if (y < 0 || y >= g.height) continue;
      // Steps by pitch, not by bw, since rows may be padded and mono rows pack eight pixels to a
      // byte.
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (int c = 0; c < bw; ++c) {
        const int x = left + c;
        if (x < 0 || x >= g.width) continue;
        // In mono bitmaps the leftmost pixel is the highest bit: column 10 is bit 5 of byte 1. Set
        // bits become full coverage.
        const uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0) : row[c];
        g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = v;
      }
    }
  }
  *metricsOut = metrics;
  *missingOut = missing;
  return true;
}

// Missing glyphs are not a failure here; they are only counted, and BuildFontsPack decides to
// refuse them.
bool RasteriseFont(const std::string& typeface, int pixelSize,
                   const std::vector<uint32_t>& codePoints, BakedFont* out, std::string* error) {
  std::vector<GlyphImage> glyphs;
  FontMetrics metrics;
  int missing = 0;
  if (!RasteriseGlyphs(typeface, pixelSize, codePoints, &glyphs, &metrics, &missing, error)) return false;
  if (!BuildFontSprite(glyphs, metrics, out, error)) return false;
  out->missing = missing;
  return true;
}

// The order here sets the glyph indices. Both the byte map and the Latin fonts are made from this
// list, so a change to it needs both baked again.
std::vector<uint32_t> LatinCodePoints() {
  std::vector<uint32_t> cps;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) cps.push_back(c);
  // Leaves out 0x7F to 0xA0, the control codes and the no-break space.
  for (uint32_t c = 0xA1; c <= 0xFF; ++c)
    if (c != 0xAD) cps.push_back(c);  // soft hyphen: nothing to draw
  for (uint32_t c : kLatinExtras) cps.push_back(c);
  return cps;
}

// The list has 95 + 94 + 9 = 198 entries, so every index fits in a byte; more than 256 would wrap.
// 'A' (0x41) maps to 33.
std::string BuildLatinByteMap() {
  std::string map(kLatinMapSize, '\0');
  const std::vector<uint32_t> cps = LatinCodePoints();
  for (size_t i = 0; i < cps.size(); ++i) map[cps[i]] = static_cast<char>(i);
  return map;
}

std::vector<uint32_t> FontSetCodePoints(int set) {
  if (set == 0) return LatinCodePoints();
  int32_t count = 0;
  const uint16_t* table = GetGlyphTable(set, &count);
  return std::vector<uint32_t>(table, table + count);
}

bool FontSetHasGlyph(int set, uint32_t codePoint) {
  // The space needs this early answer: its index is 0, which the Latin map also uses for code
  // points it lacks.
  if (codePoint == '\n' || codePoint == '\t' || codePoint == 0x3000 || codePoint == 0x20) return true;
  if (set == 0) {
    if (codePoint >= kLatinMapSize) return false;
    static const std::string map = BuildLatinByteMap();
    return map[codePoint] != 0;
  }
  int32_t count = 0;
  const uint16_t* table = GetGlyphTable(set, &count);
  // The search needs the table in ascending order. The cast keeps only the low 16 bits, so 0x14E00
  // would be looked up as 0x4E00; the range check after it rejects such matches.
  return table && std::binary_search(table, table + count, static_cast<uint16_t>(codePoint)) && codePoint <= 0xFFFF;
}

// The typeface is read as a single word, so its path cannot contain spaces. A later line for the
// same set and slot replaces the earlier one. The pixel size is checked later, by RasteriseGlyphs.
bool ParseFontsDescription(const std::string& text, FontsDescription* out, std::string* error) {
  *out = FontsDescription();
  DescriptionLines lines(text);
  std::string setName;
  std::istringstream words;
  while (lines.Next(&setName, &words)) {
    const int set = FontSetByName(setName);
    std::string typeface, rest;
    int slot = 0, pixels = 0;
    // The last test succeeds when a fifth word follows, which makes the line an error.
    if (set < 0 || !(words >> slot >> typeface >> pixels) || (slot != 2 && slot != 4) || (words >> rest)) {
      *error = "line " + std::to_string(lines.Number()) +
               ": expected \"SET SLOT TYPEFACE PIXELS\" (SET latin|ja|kr|zh, SLOT 2|4)";
      return false;
    }
    out->sources[set][slot == 2 ? 0 : 1] = FontSource{typeface, pixels};
  }
  return true;
}

bool BuildFontsPack(const FontsDescription& description, std::string* pack, std::string* error) {
  // Entries are found by fixed index, so unused ones stay as empty strings to hold their place.
  // The last, 23, is the image of the Korean slot-4 font.
  std::vector<std::string> entries(24);
  entries[0] = BuildLatinByteMap();
  for (int set = 0; set < kFontSetCount; ++set) {
    const std::vector<uint32_t> cps = FontSetCodePoints(set);
    for (int s = 0; s < 2; ++s) {
      const FontSource& source = description.sources[set][s];
      if (source.typeface.empty()) continue;
      BakedFont font;
      if (!RasteriseFont(source.typeface, source.pixels, cps, &font, error)) {
        *error = std::string(FontSetName(set)) + " slot " + (s == 0 ? "2" : "4") + ": " + *error;
        return false;
      }
      // Stricter than RasteriseFont: one missing glyph stops the bake, so a pack never holds
      // missing-glyph shapes for listed characters.
      if (font.missing > 0) {
        *error = std::string(FontSetName(set)) + ": " + source.typeface + " lacks " + std::to_string(font.missing) +
                 " of the " + std::to_string(cps.size()) + " glyphs";
        return false;
      }
      // Each font takes two entries, sprite data then image. Korean slot 4 has s = 1, so it lands
      // at 20 + 2 = 22 and 23.
      const int entry = FontSetFirstEntry(set) + 2 * s;
      entries[static_cast<size_t>(entry)] = font.spriteData;
      entries[static_cast<size_t>(entry) + 1] = font.image;
    }
  }
  *pack = PackWriter::BuildIndexed(entries);
  return true;
}

}  // namespace bake
