// GuiManager: the GUI singleton (created on first use, deleted by the application's
// shutdown). It holds the 82 GUI layouts of the "gui" pack (layout k is "gui_level<k+1>.level")
// and the layout-row operations that place texts and sprites from layout rows: a row is
// addressed by layout index and row index, its columns are GuiLayout's.
#pragma once
#include <cstdint>

#include "game/interface/sprites/FontSet.h"

class GuiLayout;
class Sprite;
class TouchManager;

class GuiManager {
 public:
  static constexpr int32_t kLayoutCount = 82;

  static GuiManager* GetInstance();
  // The instance or null; never creates it.
  static GuiManager* PeekInstance();
  // Deletes the instance (through its virtual destructor) and clears the global.
  static void DestroyInstance();

  virtual ~GuiManager();
  GuiManager(const GuiManager&) = delete;
  GuiManager& operator=(const GuiManager&) = delete;

  // Reads the 82 layouts from the "gui" pack; returns how many loaded. A missing pack or
  // entry is logged and leaves those layouts empty.
  int32_t LoadLayouts();
  int32_t LoadLayoutsFrom(const char* packName);
  // The menu screens and their stack (GuiScreens.cpp). The 21 screens arrive with the menus:
  // until then the stack stays empty and Draw draws nothing.
  void CreateScreens(TouchManager* touches);
  // The top screen, then the one below it.
  void Draw();
  int32_t GetScreenCount() const { return m_screenCount; }
  TouchManager* GetScreenTouchManager() const { return m_screenTouches; }

  // Layout k, or null outside 0..81.
  GuiLayout* GetLayout(int32_t layout) const;

  // The signed 16-bit value of a cell; GuiLayout::kNoValue outside the layout.
  int32_t GetLayoutCell(int32_t layout, int32_t row, int32_t column) const;
  // The box of a row: columns 2 x, 3 y, 6 width, 7 height. False (outputs 0) when the row
  // does not exist.
  bool GetRowBox(int32_t layout, int32_t row, int32_t* x, int32_t* y, int32_t* width,
                 int32_t* height) const;
  // Columns 2 x, 3 y, 6 bank, 7 frame. False when the row does not exist.
  bool GetRowSprite(int32_t layout, int32_t row, int32_t* x, int32_t* y, int32_t* bank,
                    int32_t* frame) const;
  bool GetRowSpriteFrame(int32_t layout, int32_t row, int32_t* bank, int32_t* x, int32_t* y,
                         int32_t* frame) const;
  // Also column 8, the draw mode.
  bool GetRowSpriteWithMode(int32_t layout, int32_t row, int32_t* bank, int32_t* x, int32_t* y,
                            int32_t* frame, int32_t* mode) const;

  // The sprite bank of that number: from the table given to SetSpriteBanks, else the
  // application's; null when out of range or not loaded.
  Sprite* GetSpriteBank(int32_t bank) const;
  // Draws from this table instead of the application's (null: the application's again).
  void SetSpriteBanks(Sprite** banks, int32_t count);
  // The row's frame (columns 6 bank, 7 frame) at (x + dx, y + dy), no draw flags. Nothing
  // for a missing row, bank or a frame below 0.
  void DrawRowSprite(int32_t layout, int32_t row, int32_t dx, int32_t dy);
  // Every sprite row of the layout (GuiLayout::DrawSprites).
  void DrawLayoutSprites(int32_t layout, int32_t dx, int32_t dy);

  // One line of text `textId` in the row's box with the row's alignment and font, offset by
  // (dx, dy). Nothing for an empty or unknown text.
  void DrawTextInRow(int32_t textId, int32_t layout, int32_t row, int32_t dx, int32_t dy);
  void DrawTextIdInRow(int32_t textId, int32_t layout, int32_t row, int32_t dx, int32_t dy) {
    DrawTextInRow(textId, layout, row, dx, dy);
  }
  // The same for a text given as UTF-8.
  void DrawStringInRow(const char* text, int32_t layout, int32_t row, int32_t dx, int32_t dy);
  // The row's own text (column 13).
  void DrawRowText(int32_t layout, int32_t row, int32_t dx, int32_t dy);
  // The text wrapped to the row width, drawn in the row's box from the current page.
  void DrawRowTextBox(const char* text, int32_t layout, int32_t row, int32_t dx, int32_t dy);
  void DrawRowTextBoxById(int32_t textId, int32_t layout, int32_t row, int32_t dx, int32_t dy);
  // The text in the row's box with the row's colour style (column 11, clamped to 0..4) and
  // alpha (column 12) on its font (column 10), both restored afterwards: the wrapped lines
  // of `wrapped` in a box of the smaller of their height and the row's, or one line when
  // `wrapped` is null.
  void DrawRowStyledText(int32_t layout, const char* text, int32_t row, TextLayout* wrapped);
  // Wraps the text to the row width in the row's font (at most 50 lines), draws it styled
  // and returns the wrapped height; -1 (nothing drawn) for no text or no row.
  int32_t DrawRowWrappedText(int32_t layout, const char* text, int32_t row);
  int32_t DrawRowWrappedTextById(int32_t layout, int32_t textId, int32_t row);
  static constexpr int32_t kStyledWrapLines = 50;
  // Every text row of the layout.
  void DrawLayoutTexts(int32_t layout, int32_t dx, int32_t dy);
  // The height of the text wrapped to the row width in the row's font; -1 for no text.
  int32_t MeasureRowText(int32_t layout, const char* text, int32_t row);
  int32_t MeasureRowTextById(int32_t layout, int32_t textId, int32_t row);

  // The anchor bits and shifts of a row's alignment codes (vertical: 0 top, 1 middle,
  // 2 bottom; horizontal: 0 left, 1 centre, 2 right; other codes neither).
  static void AlignmentFor(int32_t vertical, int32_t horizontal, int32_t width, int32_t height,
                           int32_t* anchor, int32_t* dx, int32_t* dy);

  const TextLayout& GetWrapScratch() const { return m_wrapLayout; }

 private:
  GuiManager();
  // The row's text placement: position with its shifts and the anchor. False without the row.
  bool PlaceRowText(int32_t layout, int32_t row, int32_t dx, int32_t dy, int32_t* x, int32_t* y,
                    int32_t* anchor, int32_t* font) const;

  GuiLayout** m_layouts = nullptr;
  TextLayout m_wrapLayout;
  Sprite** m_spriteBanks = nullptr;
  int32_t m_spriteBankCount = 0;
  TouchManager* m_screenTouches = nullptr;
  int32_t m_screenCount = 0;
};
