// Font: one bitmap font, whose glyphs are the frame-modules of frame 0 of a sprite, in glyph
// order, counted from frame 0's first frame-module up to the end of the bank's frame-module
// list (a frame's one-byte part count would stop at 255 glyphs); frame-module 0 and module 0
// also carry the metrics (spacing, line spacing, space
// width, line height). A table kind maps code points to glyphs: 0 a byte map (Latin), 1 to 3
// the built-in code point lists of the Japanese, Korean and Chinese fonts.
#pragma once
#include <cstdint>

class Sprite;

// Reads one UTF-8 code point and advances the cursor (never past a NUL): 110xxxxx takes one
// continuation byte, 0xE0 and above two (kept to 16 bits); tab and U+3000 read as a space.
uint32_t DecodeUtf8(const char*& cursor);

class Font {
 public:
  enum TableKind : int32_t { kLatin = 0, kJapanese = 1, kKorean = 2, kChinese = 3 };
  // Glyph anchor bits of DrawGlyph's flags.
  enum GlyphFlags : uint32_t { kGlyphHCenter = 0x01, kGlyphVCenter = 0x02, kGlyphRight = 0x08,
                               kGlyphBottom = 0x20 };
  static constexpr int32_t kPaletteSize = 6;

  Font() = default;
  virtual ~Font() = default;

  void Init(Sprite* sprite, const uint8_t* glyphMap, int32_t mapSize, int32_t spacing,
            int32_t spaceWidth, int32_t lineSpacing, int32_t lineHeight, int32_t tableKind);
  // Init from the sprite's own metrics; false (font unusable) when it has no module or no
  // frame-module in frame 0.
  bool InitFromSprite(Sprite* sprite, const uint8_t* glyphMap, int32_t mapSize, int32_t tableKind);

  // The glyph index of a code point (0 when the map does not cover it).
  int32_t GetGlyphIndex(uint32_t codePoint) const;
  int32_t GetCharWidth(uint32_t codePoint) const;
  // Draws the glyph at (x, y) moved by its anchor flags, inside the caller's batch; returns
  // the glyph width (the space width for a space, which draws nothing).
  int32_t DrawGlyph(uint32_t codePoint, int32_t x, int32_t y, uint32_t flags);

  // 0 white, 1 to 5 the text palette, -1 none (colour unchanged).
  void SetColorIndex(int32_t index);
  void SetColor(uint32_t argb);
  void SetAlpha(int32_t alpha);
  // Applies the colour index again (the sprite forgets its colour at every flush).
  void ApplyColor();
  static uint32_t PaletteColor(int32_t index);

  int32_t GetColorIndex() const { return m_colorIndex; }
  int32_t GetAlpha() const { return m_alpha; }
  int32_t GetSpacing() const { return m_spacing; }
  int32_t GetSpaceWidth() const { return m_spaceWidth; }
  int32_t GetLineSpacing() const { return m_lineSpacing; }
  int32_t GetLineHeight() const { return m_lineHeight; }
  int32_t GetTableKind() const { return m_tableKind; }
  Sprite* GetSprite() const { return m_sprite; }

  int32_t m_savedColorIndex = 0;

 private:
  int32_t GlyphWidth(int32_t glyph) const;

  int32_t m_colorIndex = 0;
  Sprite* m_sprite = nullptr;
  int32_t m_alpha = 255;
  uint32_t m_rgb = 0xFFFFFF;
  int32_t m_spacing = 2;
  int32_t m_spaceWidth = 6;
  int32_t m_lineSpacing = 2;
  int32_t m_lineHeight = 10;
  const uint8_t* m_glyphMap = nullptr;
  int32_t m_glyphMapSize = 0;
  int32_t m_tableKind = kLatin;
};
