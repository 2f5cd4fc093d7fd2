// GuiLayout: one screen's layout, a list of rows of signed 16-bit words (type, unused, x, y,
// parameter count P, then P parameters). Column n of a row is its n-th word counting the type
// word as 0. Rows keep an editable current copy beside the copy as loaded; rows of types 7 and
// 11 are the touch (button) rows.
#pragma once
#include <cstdint>
#include <vector>

class Stream;
class Sprite;

class GuiLayout {
 public:
  enum RowType : int32_t { kSprite = 0, kText = 1, kButton = 7, kButtonAlt = 11 };
  enum Column : int32_t { kColType = 0, kColX = 2, kColY = 3, kColParamCount = 4 };
  // Sprite rows.
  enum SpriteColumn : int32_t { kColBank = 6, kColFrame = 7, kColHidden = 8, kColDrawMode = 9,
                                kColSpriteSlide = 11 };
  // Text rows.
  enum TextColumn : int32_t { kColWidth = 6, kColHeight = 7, kColVAlign = 8, kColHAlign = 9,
                              kColFont = 10, kColStyle = 11, kColAlpha = 12, kColTextId = 13,
                              kColTextSlide = 14, kColTextKind = 15 };
  // What a cell outside its row (or a row outside the layout) reads.
  static constexpr int32_t kNoValue = -1;

  GuiLayout() = default;
  ~GuiLayout() { Destroy(); }
  GuiLayout(const GuiLayout&) = delete;
  GuiLayout& operator=(const GuiLayout&) = delete;

  // Reads byteSize bytes of words from the stream (an odd last byte is ignored), splits them
  // into rows, applies the sprite-row fix-up, rewinds the stream and resets. False (logged,
  // layout left empty) when the stream is short, a row's count is negative or the last row
  // runs past the end.
  bool Load(Stream& stream, int32_t byteSize);
  // Current rows := loaded rows; rebuilds the touch-row list.
  void Reset();
  void Destroy();

  int32_t GetRowCount() const { return static_cast<int32_t>(m_rowStart.size()); }
  // Words in the row (5 + P), 0 for a row outside the layout.
  int32_t GetRowLength(int32_t row) const;
  int32_t GetValue(int32_t row, int32_t column) const;
  // Ignored outside the row.
  void SetValue(int32_t row, int32_t column, int32_t value);
  void ResetValue(int32_t row, int32_t column);

  int32_t GetTouchRowCount() const { return static_cast<int32_t>(m_touchRows.size()); }
  // Row index of the n-th touch row, 0 when there are fewer.
  int32_t FindTouchRow(int32_t n) const;
  int32_t GetTouchRowValue(int32_t n, int32_t column) const;

  // Sprite draw modes (column 9 of a sprite row).
  enum DrawMode : int32_t { kModeAlpha = 0, kModeAdditive = 1, kModeAlpha2 = 2, kModeScaleOne = 3,
                            kModeHighRes = 4 };
  // Slide directions of sprite rows (column 11).
  enum SpriteSlide : int32_t { kSlideWith = 0, kSlideAgainst = 1, kSlideStays = 2 };
  // Every sprite row whose frame is 0 or more, in row order, from the application's sprite
  // banks (through the GUI manager): at (x + d, y + yOffset), d the x offset, its negative or
  // 0 by the slide direction; additive for mode 1; mode 3 only on a screen of scale 1; mode 4
  // only above scale 1, at half size and at (d, yOffset) alone. Rows whose bank is not loaded
  // are skipped.
  void DrawSprites(int32_t xOffset, int32_t yOffset) const;
  // Every text row through the GUI manager: one line (kind 0) or a wrapped box (kind 1), at
  // the x offset or its negative (slide direction 1).
  void DrawTexts(int32_t xOffset, int32_t yOffset, int32_t layoutIndex) const;

 private:
  bool IsCell(int32_t row, int32_t column) const;

  std::vector<int16_t> m_current;
  std::vector<int16_t> m_loaded;
  std::vector<int32_t> m_rowStart;   // first word of each row in both copies
  std::vector<int32_t> m_touchRows;  // row indices of the types 7 and 11, in row order
};
