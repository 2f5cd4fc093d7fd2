// FontSet: loading the language's fonts, the markup walk shared by measuring, wrapping and
// drawing, and number formatting.
#include "game/interface/sprites/FontSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Platform.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"

namespace {
// Loads the fonts of a language and measures, wraps and draws text that carries inline markup.
// Load must succeed in filling the font slots before text has any size or output. The measuring,
// wrapping and drawing walks all step over markup with SkipMarkup and read characters with
// DecodeUtf8, so they agree on what is visible. WrapText records line ends as byte offsets in a
// TextLayout, and DrawWrappedText later draws those ranges from the same text. The font slot in
// use is handed from line to line, because a switch lasts until the next one.
FontSet* g_fontSet = nullptr;

constexpr int32_t kMaxRange = 65535;

// The end of a byte range: text + length, or the NUL (at most kMaxRange bytes) for -1.
const char* RangeEnd(const char* text, int32_t length) {
  if (length >= 0) return text + length;
  size_t n = strnlen(text, kMaxRange);
  return text + n;
}

// Checks the bound before reading the byte, and stops at a NUL even when the given length reaches
// further.
bool AtEnd(const char* p, const char* end) { return p >= end || *p == '\0'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over the markup at p (which is '#'). A font switch sets *slot and *color (-2 when the
// markup is anything else).
void SkipMarkup(const char*& p, const char* end, int32_t* slot, int32_t* color) {
  *color = -2;
  ++p;
  if (AtEnd(p, end)) return;
  char kind = Lower(*p++);
  auto skip = [&](int n) {
    for (int i = 0; i < n && !AtEnd(p, end); ++i) ++p;
  };
  switch (kind) {
    case 'f':
      // "#f23" selects slot 2 with colour 3, "#f2" slot 2 with colour 0, and "#f" without a digit
      // changes nothing. A digit right after the slot is always read as the colour, so text that
      // starts with a digit needs the colour written out.
      if (!AtEnd(p, end) && IsDigit(*p)) {
        *slot = *p++ - '0';
        *color = 0;
        if (!AtEnd(p, end) && IsDigit(*p)) *color = *p++ - '0';
      }
      break;
    // These kinds have no effect here; only their arguments are stepped over, so that they are
    // neither measured nor drawn.
    case 'c':
    case 'p':
      skip(1);
      break;
    case 'd':
      skip(3);
      break;
    case 't':
      while (!AtEnd(p, end) && IsDigit(*p)) ++p;
      break;
    default:
      break;
  }
}
}  // namespace

FontSet::FontSet() {
  m_separator[0] = ',';
  g_fontSet = this;
}

FontSet::~FontSet() {
  Destroy();
  // Only the registered instance clears the pointer, so destroying an older set leaves a newer one
  // reachable.
  if (g_fontSet == this) g_fontSet = nullptr;
}

FontSet* FontSet::GetInstance() { return g_fontSet; }

// The result doubles as the fonts' table kind and as the index into kFirstEntry.
int32_t FontSet::SetForLanguage(int32_t language) {
  switch (language) {
    case 5: return 1;
    case 6: return 2;
    case 7: return 3;
    default: return 0;
  }
}

bool FontSet::Load(int32_t language) { return LoadFrom("fonts", language); }

bool FontSet::LoadFrom(const char* packName, int32_t language) {
  int32_t set = SetForLanguage(language);
  if (m_glyphMap && set == m_currentSet) return true;
  Unload();
  ResourcePack pack;
  if (!pack.Open(packName)) {
    Log("FontSet: cannot open the font pack \"%s\"", packName ? packName : "");
    return false;
  }
  // The byte map is shared by all languages. Unload keeps it, so a language change reads only new
  // sprites.
  if (!m_glyphMap) {
    int32_t size = pack.GetEntrySize(0);
    m_glyphMap = pack.ReadEntry(0, true);
    m_glyphMapSize = m_glyphMap ? size : 0;
    if (!m_glyphMap) Log("FontSet: \"%s\" has no glyph byte map", packName);
  }
  static const int32_t kFirstEntry[4] = {2, 8, 20, 14};
  int32_t first = kFirstEntry[set];
  m_spriteCount = std::max(pack.GetOffsetCount() - 1, 0);
  // Covers every entry of the pack, all null at first, so that sprite indices equal entry numbers
  // although only one language's entries are loaded.
  m_sprites = new Sprite*[m_spriteCount > 0 ? m_spriteCount : 1]();
  if (first + 4 <= m_spriteCount)
    LoadSpritesFromPack(&pack, m_sprites, m_spriteCount, first, first + 4);
  pack.Close();
  m_currentSet = set;
  bool ok = m_glyphMap != nullptr;
  // Slot 2 is the entry pair at first, slot 4 the pair after it.
  for (int32_t slot : {2, 4}) {
    // Set 0 starts at entry 2, so slot 2 uses entry 2 and slot 4 entry 4; for set 1 they are 8 and
    // 10.
    int32_t entry = first + slot - 2;
    Sprite* sprite = entry < m_spriteCount ? m_sprites[entry] : nullptr;
    Font* font = new Font();
    if (!font->InitFromSprite(sprite, m_glyphMap, m_glyphMapSize, set)) {
      Log("FontSet: font of entry %d in \"%s\" is missing or has no metrics", entry, packName);
      // A font that fails leaves its slot null and makes the result false, but the other one is
      // still loaded.
      delete font;
      ok = false;
      continue;
    }
    m_fonts[slot] = font;
  }
  return ok;
}

void FontSet::Unload() {
  // Fonts go first, since they point to the sprites deleted below without owning them.
  for (Font*& font : m_fonts) {
    delete font;
    font = nullptr;
  }
  for (int32_t i = 0; i < m_spriteCount && m_sprites; ++i) delete m_sprites[i];
  delete[] m_sprites;
  m_sprites = nullptr;
  m_spriteCount = 0;
  m_currentSet = -1;
}

void FontSet::Destroy() {
  Unload();
  delete[] m_glyphMap;
  m_glyphMap = nullptr;
  m_glyphMapSize = 0;
}

Font* FontSet::GetFont(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? m_fonts[slot] : nullptr;
}

// Each font has room for one saved index, so a nested save would overwrite the outer one.
// DrawWrappedText therefore saves once and draws its lines with restore off.
void FontSet::SaveColors() {
  for (Font* font : m_fonts)
    if (font) font->m_savedColorIndex = font->GetColorIndex();
}

void FontSet::RestoreColors() {
  for (Font* font : m_fonts)
    if (font) font->SetColorIndex(font->m_savedColorIndex);
}

// Measures up to the first newline, following font switches. Spacing is added after the last glyph
// too: widths 6 and 8 with spacing 2 give 18.
int32_t FontSet::GetLineWidth(const char* text, int32_t length, int32_t slot) const {
  if (!text) return 0;
  const char* end = RangeEnd(text, length);
  Font* font = GetFont(slot);
  int32_t width = 0;
  for (const char* p = text; !AtEnd(p, end) && *p != '\n';) {
    if (*p == '|') {
      ++p;
    } else if (*p == '#') {
      int32_t color = 0;
      SkipMarkup(p, end, &slot, &color);
      font = GetFont(slot);
    } else {
      uint32_t cp = DecodeUtf8(p);
      if (font) width += font->GetCharWidth(cp) + font->GetSpacing();
    }
  }
  return width;
}

// Each line is as tall as its tallest font, and line spacing counts from the second line on: three
// lines of height 10 and spacing 2 give 10 + 12 + 12 = 34.
int32_t FontSet::GetTextHeight(const char* text, int32_t length, int32_t slot) const {
  Font* font = GetFont(slot);
  if (!text || !font) return 0;
  const char* end = RangeEnd(text, length);
  int32_t total = 0;
  int32_t line = font->GetLineHeight();
  bool firstLine = true;
  for (const char* p = text; !AtEnd(p, end);) {
    if (*p == '\n') {
      ++p;
      // A newline at the very end opens no further line.
      if (AtEnd(p, end)) break;
      total += line;
      firstLine = false;
      line = font->GetLineHeight() + font->GetLineSpacing();
    } else if (*p == '#') {
      int32_t color = 0;
      SkipMarkup(p, end, &slot, &color);
      if (Font* next = GetFont(slot)) {
        font = next;
        line = std::max(line, font->GetLineHeight() + (firstLine ? 0 : font->GetLineSpacing()));
      }
    } else {
      // Going byte by byte is enough, because the continuation bytes of UTF-8 never equal a
      // newline or '#'.
      ++p;
    }
  }
  return total + line;
}

// Fills each line until it reaches the width, then goes back to the last break point, which is the
// place after a space or a '|'. Returns the total height, or -1 without a layout, text or font.
int32_t FontSet::WrapText(const char* text, int32_t width, TextLayout* layout, int32_t slot,
                          bool paging, int32_t linesPerPage) const {
  if (!layout) return -1;
  *layout = TextLayout();
  Font* font = GetFont(slot);
  if (!text || !*text || !font) return -1;
  auto heightOf = [](Font* f) { return f->GetLineHeight() + f->GetLineSpacing(); };
  const char* end = RangeEnd(text, -1);
  int32_t lines = 0;
  int32_t lineHeight = heightOf(font);
  int32_t lineWidth = 0;
  const char* candidate = nullptr;
  int32_t candidateHeight = 0;
  int32_t candidateSlot = slot;
  // Closes a line at a byte offset. Dropping the candidate means each line needs a break point of
  // its own, which also keeps the walk from returning to the same place forever.
  auto endLine = [&](const char* at, int32_t height) {
    layout->lineEnds[lines] = static_cast<int32_t>(at - text);
    layout->lineHeights[lines] = height;
    ++lines;
    lineWidth = 0;
    candidate = nullptr;
    lineHeight = heightOf(font);
  };
  const char* p = text;
  while (!AtEnd(p, end)) {
    // The last array place is kept for the closing entry after the loop. Once only that is left,
    // breaking stops and the remaining text stays on one line.
    bool lastAllowed = lines < TextLayout::kMaxLines - 1;
    if (*p == '\n') {
      ++p;
      if (lastAllowed && !AtEnd(p, end)) endLine(p, lineHeight);
      continue;
    }
    if (*p == '#') {
      int32_t color = 0;
      SkipMarkup(p, end, &slot, &color);
      if (Font* next = GetFont(slot)) {
        font = next;
        lineHeight = std::max(lineHeight, heightOf(font));
      }
      continue;
    }
    if (*p == '|') {
      ++p;
      // Height and slot are stored with the position, because markup after the break point belongs
      // to the next line and has to be undone when the line breaks here.
      candidate = p;
      candidateHeight = lineHeight;
      candidateSlot = slot;
      continue;
    }
    uint32_t cp = DecodeUtf8(p);
    lineWidth += font->GetCharWidth(cp) + font->GetSpacing();
    if (cp == 32) {
      candidate = p;
      candidateHeight = lineHeight;
      candidateSlot = slot;
    }
    // Reaching the width exactly already breaks. A word without a break point runs past the width,
    // and a candidate at the end of the text is refused because it would leave an empty last line.
    if (lineWidth >= width && candidate && lastAllowed && !AtEnd(candidate, end)) {
      p = candidate;
      slot = candidateSlot;
      // A switch back to a slot without a font keeps the font in use.
      if (Font* f = GetFont(slot)) font = f;
      // Must follow the font's return to the candidate, as endLine takes the next line's starting
      // height from it.
      endLine(candidate, candidateHeight);
    }
  }
  // -1 tells DrawTextRange to draw up to the NUL.
  layout->lineEnds[lines] = -1;
  layout->lineHeights[lines] = lineHeight;
  ++lines;
  layout->lineCount = lines;
  int32_t total = 0;
  for (int32_t i = 0; i < lines; ++i) total += layout->lineHeights[i];
  layout->totalHeight = total;
  layout->pageStart = -1;
  if (paging) {
    // At least 1, since it divides below. Rounding up gives 7 lines at 3 per page 3 pages.
    int32_t perPage = std::max(linesPerPage, 1);
    layout->paging = 1;
    layout->pageStart = 0;
    layout->linesPerPage = perPage;
    layout->pageCount = (lines + perPage - 1) / perPage;
    for (int32_t page = 0; page < layout->pageCount; ++page) {
      int32_t h = 0;
      for (int32_t i = page * perPage; i < std::min(lines, (page + 1) * perPage); ++i)
        h += layout->lineHeights[i];
      layout->tallestPage = std::max(layout->tallestPage, h);
    }
  }
  return total;
}

// Draws a byte range and returns the slot in use at its end, so the caller can go on from there.
// The starting font's sprite must already be in a batch; on return the batch of the last font used
// is the open one.
int32_t FontSet::DrawTextRange(const char* text, int32_t start, int32_t end, int32_t x, int32_t y,
                               int32_t anchor, int32_t slot, uint32_t flags, bool restore,
                               bool shadow) {
  if (!text || start < 0) return slot;
  const char* p = text + start;
  const char* stop = RangeEnd(p, end < 0 ? -1 : std::max(end - start, 0));
  int32_t length = static_cast<int32_t>(stop - p);
  if (anchor & kBottom)
    y -= GetTextHeight(p, length, slot);
  else if (anchor & kVCenter)
    y -= GetTextHeight(p, length, slot) / 2;
  // Works out the left edge of one line from its own width, so it is called again after every
  // newline.
  auto lineStart = [&](const char* from) {
    int32_t w = GetLineWidth(from, static_cast<int32_t>(stop - from), slot);
    return anchor & kRight ? x - w : anchor & kHCenter ? x - w / 2 : x;
  };
  int32_t x0 = lineStart(p);
  if (restore) SaveColors();
  Font* font = GetFont(slot);
  int32_t pen = 0;
  while (!AtEnd(p, stop)) {
    if (*p == '|') {
      ++p;
    } else if (*p == '#') {
      int32_t color = 0;
      // A copy, so that a switch to a slot without a font leaves the current slot and font in use.
      int32_t next = slot;
      SkipMarkup(p, stop, &next, &color);
      Font* nextFont = GetFont(next);
      if (color != -2 && nextFont) {
        // Only one sprite's batch is open at a time; fonts that share a sprite need no change.
        if (font && font->GetSprite() != nextFont->GetSprite()) {
          font->GetSprite()->EndDraw();
          nextFont->GetSprite()->BeginDraw();
        }
        slot = next;
        font = nextFont;
        font->SetColorIndex(color);
      }
    } else if (*p == '\n') {
      ++p;
      if (font) y += font->GetLineHeight() + font->GetLineSpacing();
      pen = 0;
      x0 = lineStart(p);
    } else {
      uint32_t cp = DecodeUtf8(p);
      if (!font) continue;
      // Set for every glyph: the shadow colour goes straight to the sprite and leaves the font's
      // own colour alone, which ApplyColor puts back.
      if (shadow)
        font->GetSprite()->SetColor(static_cast<uint32_t>(font->GetAlpha()) << 24 | kShadowColor);
      else
        font->ApplyColor();
      pen += font->DrawGlyph(cp, x0 + pen, y, flags) + font->GetSpacing();
    }
  }
  if (restore) RestoreColors();
  return slot;
}

int32_t FontSet::DrawTextOutlined(const char* text, int32_t start, int32_t end, int32_t x,
                                  int32_t y, int32_t anchor, int32_t slot, uint32_t flags,
                                  bool restore, bool outline, bool shadow) {
  Font* font = GetFont(slot);
  if (!text || !font) return slot;
  font->GetSprite()->BeginDraw();
  // A pass that ends in another font flushes it and reopens the starting one.
  auto pass = [&](int32_t px, int32_t py, bool dark) {
    int32_t last = DrawTextRange(text, start, end, px, py, anchor, slot, flags, restore, dark);
    Font* lastFont = GetFont(last);
    if (last != slot && lastFont && lastFont->GetSprite() != font->GetSprite()) {
      lastFont->GetSprite()->EndDraw();
      font->GetSprite()->BeginDraw();
    }
    return last;
  };
  // Later passes cover earlier ones, so the outline copies come first, then the shadow, and the
  // text itself last.
  if (outline) {
    for (int32_t dy = -2; dy <= 2; ++dy) {
      pass(x + 3, y + dy, false);
      pass(x - 3, y + dy, false);
    }
    for (int32_t dx = -2; dx <= 2; ++dx) {
      pass(x + dx, y + 3, false);
      pass(x + dx, y - 3, false);
    }
  }
  if (shadow) pass(x - 1, y + 1, true);
  int32_t last = DrawTextRange(text, start, end, x, y, anchor, slot, flags, restore, false);
  // The text may end in another font than it began with, so the batch to close is the last font's.
  Font* lastFont = GetFont(last);
  (lastFont ? lastFont : font)->GetSprite()->EndDraw();
  return last;
}

void FontSet::DrawString(const char* text, int32_t x, int32_t y, int32_t anchor, int32_t slot,
                         uint32_t flags, bool outline, bool shadow) {
  if (!text || !*text) return;
  DrawTextOutlined(text, 0, -1, x, y, anchor, slot, flags, true, outline, shadow);
}

void FontSet::DrawWrappedText(const char* text, int32_t x, int32_t y, int32_t boxHeight,
                              int32_t anchor, TextLayout* layout, int32_t slot, uint32_t flags,
                              int32_t lineLimit) {
  if (!text || !layout || layout->lineCount <= 0) return;
  // Places the text by the box height, not by the height of the text itself.
  if (anchor & kVCenter)
    y -= boxHeight / 2;
  else if (anchor & kBottom)
    y -= boxHeight;
  y += layout->scrollOffset;
  int32_t first = 0;
  int32_t count = layout->lineCount;
  if (layout->pageStart >= 0) {
    first = std::min(layout->pageStart, layout->lineCount);
    count = std::min(lineLimit, layout->lineCount - first);
  }
  count = std::min(count, TextLayout::kMaxLines - first);
  SaveColors();
  // The vertical bits are used up above; left in, they would shift every line again by its own
  // height.
  int32_t lineAnchor = anchor & ~(kVCenter | kBottom);
  for (int32_t i = first; i < first + count; ++i) {
    int32_t start = i == 0 ? 0 : layout->lineEnds[i - 1];
    int32_t end = layout->lineEnds[i];
    // A negative start means that the previous line was the last one.
    if (start < 0) break;
    int32_t height = layout->lineHeights[i];
    // DrawGlyph moves glyphs up for these flags, so y is given as the line's lower edge or middle.
    int32_t ly = flags & Font::kGlyphBottom ? y + height : flags & Font::kGlyphVCenter ? y + height / 2 : y;
    slot = DrawTextOutlined(text, start, end, x, ly, lineAnchor, slot, flags, false, false, true);
    y += height;
  }
  RestoreColors();
}

// The two buffers take turns, so a result stays valid through one more call and two numbers can be
// used in one expression.
const char* FontSet::FormatNumber(int32_t value, int32_t language) {
  char* out = m_numberBuffers[m_nextBuffer];
  m_nextBuffer ^= 1;
  const size_t size = sizeof m_numberBuffers[0];
  if (value < 1000 || language < 0 || language > 7) {
    std::snprintf(out, size, "%d", value);
    return out;
  }
  const char* separator = ",";
  // Languages 1 and 4 leave four-digit numbers unbroken: 9999 stays "9999" while 10000 becomes "10
  // 000".
  if (language == 2)
    separator = ".";
  else if (language == 3)
    separator = " ";
  else if (language == 1 || language == 4)
    separator = value >= 10000 ? " " : "";
  std::snprintf(m_separator, sizeof m_separator, "%s", separator);
  int32_t groups[4] = {};
  int32_t count = 0;
  // Splits off three digits at a time, lowest first; four groups hold the largest int32_t. In
  // language 2, 1050000 gives 0, 50, 1 and prints as "1.050.000", only the leading group going
  // without zero padding.
  for (int32_t v = value; v > 0 && count < 4; v /= 1000) groups[count++] = v % 1000;
  int32_t used = std::snprintf(out, size, "%d", groups[count - 1]);
  for (int32_t i = count - 2; i >= 0 && used > 0 && used < static_cast<int32_t>(size); --i)
    used += std::snprintf(out + used, size - used, "%s%03d", m_separator, groups[i]);
  return out;
}
