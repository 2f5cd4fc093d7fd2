// FontSet: the one global set of fonts of the current language (slots 2 and 4), and the text
// operations over it: measuring, wrapping into a TextLayout, drawing with the in-text markup
// (#F d [c] font and colour, #C/#P x, #D xyz, #T digits skipped, '|' invisible break,
// newline) and number formatting with the language's thousands separator. Anchor bits place
// the text block: 1 horizontal centre, 2 vertical centre, 8 right, 32 bottom.
#pragma once
#include <cstdint>

#include "game/interface/sprites/Font.h"

class Sprite;

// A wrapped text's lines (filled by FontSet::WrapText).
struct TextLayout {
  static constexpr int32_t kMaxLines = 100;
  int32_t scrollOffset = 0;
  int32_t totalHeight = 0;
  int32_t lineCount = 0;
  int32_t pageStart = -1;  // -1 without paging
  int32_t linesPerPage = 0;
  int32_t tallestPage = 0;
  int32_t pageCount = 0;
  int32_t paging = 0;
  int32_t lineEnds[kMaxLines] = {};  // byte offset where each line ends; -1 for the last
  int32_t lineHeights[kMaxLines] = {};
};

class FontSet {
 public:
  enum Anchor : int32_t { kHCenter = 1, kVCenter = 2, kRight = 8, kBottom = 32 };
  static constexpr int32_t kSlotCount = 5;
  static constexpr int32_t kShadowColor = 0x000000;

  // Registers itself as the global font set.
  FontSet();
  virtual ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  static FontSet* GetInstance();

  // Language 5 Japanese set 1, 6 Korean set 2, 7 Chinese set 3, any other set 0.
  static int32_t SetForLanguage(int32_t language);
  // Loads the language's fonts from the "fonts" pack unless its set is already loaded. False
  // (logged) when the pack or a font of the set cannot be read; the slots of a failed font
  // stay empty and text in them draws nothing.
  bool Load(int32_t language);
  bool LoadFrom(const char* packName, int32_t language);
  // Deletes the fonts and their sprites (the glyph byte map stays).
  void Unload();
  // Frees everything, the byte map included.
  void Destroy();

  Font* GetFont(int32_t slot) const;
  int32_t GetCurrentSet() const { return m_currentSet; }

  // The whole text with colour restoring.
  void DrawString(const char* text, int32_t x, int32_t y, int32_t anchor, int32_t slot,
                  uint32_t flags, bool outline, bool shadow);
  // Outline (20 passes around), shadow (one pass at -1, +1, black) and the text; returns the
  // font slot in use at the end.
  int32_t DrawTextOutlined(const char* text, int32_t start, int32_t end, int32_t x, int32_t y,
                           int32_t anchor, int32_t slot, uint32_t flags, bool restore,
                           bool outline, bool shadow);
  // The bytes from start to end (-1: to the NUL, at most 65535 bytes); returns the final slot.
  int32_t DrawTextRange(const char* text, int32_t start, int32_t end, int32_t x, int32_t y,
                        int32_t anchor, int32_t slot, uint32_t flags, bool restore, bool shadow);

  // Width of the first line (up to a newline, the NUL or `length` bytes; -1 no limit).
  int32_t GetLineWidth(const char* text, int32_t length, int32_t slot) const;
  int32_t GetTextHeight(const char* text, int32_t length, int32_t slot) const;
  // Breaks the text into lines of the width; returns the total height, -1 for a null or empty
  // text. Lines past TextLayout::kMaxLines join the last line.
  int32_t WrapText(const char* text, int32_t width, TextLayout* layout, int32_t slot, bool paging,
                   int32_t linesPerPage) const;
  void DrawWrappedText(const char* text, int32_t x, int32_t y, int32_t boxHeight, int32_t anchor,
                       TextLayout* layout, int32_t slot, uint32_t flags, int32_t lineLimit);

  // value with the language's separator, in one of two buffers valid until the next call.
  const char* FormatNumber(int32_t value, int32_t language);

 private:
  void SaveColors();
  void RestoreColors();
  int32_t DrawPass(const char* text, int32_t start, int32_t end, int32_t x, int32_t y,
                   int32_t anchor, int32_t slot, uint32_t flags, bool shadow);

  uint8_t* m_glyphMap = nullptr;
  int32_t m_glyphMapSize = 0;
  int32_t m_spriteCount = 0;
  Font* m_fonts[kSlotCount] = {};
  Sprite** m_sprites = nullptr;
  int32_t m_currentSet = -1;
  char m_numberBuffers[2][100] = {};
  int32_t m_nextBuffer = 0;
  char m_separator[2] = {};
};
