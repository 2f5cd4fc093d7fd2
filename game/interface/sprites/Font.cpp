// Font: code point to glyph lookup, glyph widths, drawing one glyph and the text colours.
#include "game/interface/sprites/Font.h"

#include "game/interface/sprites/FontGlyphTables.h"
#include "game/interface/sprites/Sprite.h"

// Decodes UTF-8 text and draws it as glyphs from frame 0 of a sprite. A code point from DecodeUtf8
// goes through GetGlyphIndex to a glyph number, which both the width lookup and DrawGlyph use.
// Spaces bypass the lookup and only have a width. The colour is kept in the font as RGB plus alpha
// and reaches the sprite through ApplyColor.
uint32_t DecodeUtf8(const char*& cursor) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(cursor);
  uint32_t c = p[0];
  if (c == 0) return 0;
  uint32_t cp = c;
  int used = 1;
  if (c >= 0xC0 && c < 0xE0) {
    if (p[1]) {
      cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
      used = 2;
    }
  } else if (c >= 0xE0) {
    if (p[1] && p[2]) {
      // The bytes E3 81 82 give 0x3000 | 0x40 | 0x02 = 0x3042.
      cp = (((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)) & 0xFFFF;
      used = 3;
    } else {
      // A sequence cut short by the NUL yields its lead byte as the code point, and the cursor
      // stops on the NUL.
      used = p[1] ? 2 : 1;
    }
  }
  cursor += used;
  return cp == 9 || cp == 0x3000 ? 32 : cp;
}

void Font::Init(Sprite* sprite, const uint8_t* glyphMap, int32_t mapSize, int32_t spacing,
                int32_t spaceWidth, int32_t lineSpacing, int32_t lineHeight, int32_t tableKind) {
  m_sprite = sprite;
  m_glyphMap = glyphMap;
  m_glyphMapSize = glyphMap ? mapSize : 0;
  m_spacing = spacing;
  m_spaceWidth = spaceWidth;
  m_lineSpacing = lineSpacing;
  m_lineHeight = lineHeight;
  m_tableKind = tableKind;
  m_alpha = 255;
}

bool Font::InitFromSprite(Sprite* sprite, const uint8_t* glyphMap, int32_t mapSize,
                          int32_t tableKind) {
  const SpriteFramePart* metrics = sprite ? sprite->GetFrameModuleFromFrame(0, 0) : nullptr;
  const SpriteModule* module = sprite ? sprite->GetModule(0) : nullptr;
  if (!metrics || !module) return false;
  // Frame-module 0's offset holds the spacing (x) and line spacing (y), module 0's size the space
  // width and line height. When either is missing, the font's fields stay untouched.
  Init(sprite, glyphMap, mapSize, metrics->x, module->width, metrics->y, module->height, tableKind);
  return true;
}

int32_t Font::GetGlyphIndex(uint32_t codePoint) const {
  if (m_tableKind == kLatin)
    return codePoint < static_cast<uint32_t>(m_glyphMapSize) ? m_glyphMap[codePoint] : 0;
  int32_t count = 0;
  const uint16_t* table = GetGlyphTable(m_tableKind, &count);
  if (!table || count == 0 || codePoint < table[0]) return 0;
  // The last entry not greater than the code point.
  int32_t lo = 0, hi = count - 1;
  while (lo < hi) {
    // Rounding up is needed: with lo = 0 and hi = 1, rounding down would give mid = 0 and lo = mid
    // would loop forever.
    int32_t mid = (lo + hi + 1) / 2;
    if (table[mid] <= codePoint)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int32_t Font::GlyphWidth(int32_t glyph) const {
  const SpriteFramePart* part = m_sprite ? m_sprite->GetFrameModuleFromFrame(0, glyph) : nullptr;
  // A part that refers to a frame has no module to measure, so its width is 0.
  if (!part || (part->flags & kSpritePartIsFrame)) return 0;
  const SpriteModule* module = m_sprite->GetModule(part->part);
  return module ? module->width : 0;
}

int32_t Font::GetCharWidth(uint32_t codePoint) const {
  return codePoint == 32 ? m_spaceWidth : GlyphWidth(GetGlyphIndex(codePoint));
}

int32_t Font::DrawGlyph(uint32_t codePoint, int32_t x, int32_t y, uint32_t flags) {
  if (codePoint == 32) return m_spaceWidth;
  int32_t glyph = GetGlyphIndex(codePoint);
  int32_t width = GlyphWidth(glyph);
  if (!m_sprite || !m_sprite->GetFrameModuleFromFrame(0, glyph)) return 0;
  // Bottom wins over vertical centre, and right over horizontal centre, when both bits are set.
  if (flags & kGlyphBottom)
    y -= m_lineHeight;
  else if (flags & kGlyphVCenter)
    y -= m_lineHeight / 2;
  if (flags & kGlyphRight)
    x -= width;
  else if (flags & kGlyphHCenter)
    x -= width / 2;
  m_sprite->DrawFrameModule(0, glyph, x, y, 0);
  return width;
}

uint32_t Font::PaletteColor(int32_t index) {
  static const uint32_t kPalette[kPaletteSize] = {0xFFFFFFFF, 0xFF9FEAA5, 0xFF18CADE,
                                                  0xFF00B6FF, 0xFFD7BF59, 0xFFC1311E};
  return index >= 0 && index < kPaletteSize ? kPalette[index] : 0xFFFFFFFF;
}

void Font::SetColorIndex(int32_t index) {
  m_colorIndex = index;
  // -1 is still recorded, so saving and restoring colours round-trips it, but the colour in use
  // stays.
  if (index == -1) return;
  m_rgb = PaletteColor(index) & 0xFFFFFF;
  ApplyColor();
}

void Font::SetColor(uint32_t argb) {
  m_rgb = argb & 0xFFFFFF;
  ApplyColor();
}

// Takes effect at the next ApplyColor, not at once.
void Font::SetAlpha(int32_t alpha) { m_alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha; }

void Font::ApplyColor() {
  // Alpha 128 with white gives 0x80FFFFFF.
  if (m_sprite) m_sprite->SetColor(static_cast<uint32_t>(m_alpha) << 24 | m_rgb);
}
