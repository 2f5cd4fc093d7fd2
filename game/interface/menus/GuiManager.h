// GuiManager: the GUI singleton (created on first use, deleted by the application's
// shutdown). It holds the 82 GUI layouts of the "gui" pack (layout k is "gui_level<k+1>.level"),
// the 21 menu screens and a stack of at most five of them on which screens are pushed and
// popped with slides, the layout-row operations that place sprites, texts, buttons and sliders
// from layout rows (a row is addressed by layout index and row index, its columns are
// GuiLayout's), and the dispatch of the two dialog answers.
#pragma once
#include <cstdint>

#include "game/interface/sprites/FontSet.h"

class GuiLayout;
class MenuScreen;
class Slider;
class Sprite;
class SpriteButton;
class TouchManager;

class GuiManager {
 public:
  static constexpr int32_t kLayoutCount = 82;
  static constexpr int32_t kScreenCount = 21;
  static constexpr int32_t kStackSize = 5;
  enum Transition : int32_t { kNoTransition = 0, kPushing = 1, kPopping = 2 };
  enum Request : int32_t { kNoRequest = -1, kPushRequest = 1, kPopRequest = 2 };
  // Screen ids used here.
  enum ScreenId : int32_t {
    kMainMenu = 0,
    kCarousel = 2,
    kLanguage = 11,
    kLanguageChoice = 12,
    kNewGame = 13,
    kExtras = 14,
    kArenaEntry = 19,
  };
  // Dialog answer actions (what RunAnswerNavigation and RunAnswerStateChange do with them).
  enum AnswerAction : int32_t {
    kAnswerMenuLevel = 0,
    kAnswerClose = 1,
    kAnswerNewGame = 2,
    kAnswerResetProgress = 3,
    kAnswerReloadLevel = 4,
    kAnswerCarousel = 5,
  };
  // The main-menu level a dialog answer can go back to.
  static constexpr int32_t kMenuLevel = 100;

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
  // The menu screens and their stack (GuiScreens.cpp). Keeps the touch manager, builds the
  // screens (each with its buttons), empties the stack.
  void CreateScreens(TouchManager* touches);
  // Requests served by the next Update; a later request in the same step replaces an earlier.
  void PushScreen(int32_t id);
  // A push that also leaves the two answer actions and text ids for the dialog to read.
  void PushDialog(int32_t id, int32_t action1, int32_t action2, int32_t text1, int32_t text2);
  void PopScreen();
  // One step: the screens' slides, a finished push or pop, then the pending request. True
  // when the stack is empty afterwards.
  bool Update(int32_t dtMs);
  // The top screen, then the one below it, at (0, 0).
  void Draw();
  // Empties the stack without any state code and drops the request.
  void ClearStack();
  // The top screen takes the place of the one below it (which leaves without a state code).
  void RemoveCoveredScreen();
  // The dialog kind of the screen below the top; 0 without one.
  int32_t GetCoveredDialogKind() const;
  void SetDrawLevelUnderMenus(bool flag) { m_drawLevelUnderMenus = flag ? 1 : 0; }
  bool GetDrawLevelUnderMenus() const { return m_drawLevelUnderMenus != 0; }

  // The dialog answers: navigation when an answer is tapped (1 pushed, 2 popped), the state
  // change once the dialog has slid out.
  int32_t RunFirstAnswerNavigation() { return RunAnswerNavigation(m_answer1Action); }
  int32_t RunSecondAnswerNavigation() { return RunAnswerNavigation(m_answer2Action); }
  void RunFirstAnswerStateChange() { RunAnswerStateChange(m_answer1Action); }
  void RunSecondAnswerStateChange() { RunAnswerStateChange(m_answer2Action); }
  int32_t GetAnswer1Action() const { return m_answer1Action; }
  int32_t GetAnswer2Action() const { return m_answer2Action; }
  int32_t GetDialogText1() const { return m_dialogText1; }
  int32_t GetDialogText2() const { return m_dialogText2; }

  // The screen of that id (null outside 0..20 or when not created).
  MenuScreen* GetScreen(int32_t id) const;
  // Puts a screen (owned from now on) under an id, deleting the one there.
  void SetScreen(int32_t id, MenuScreen* screen);
  int32_t GetTop() const { return m_top; }
  // Stack entry i (0 the bottom), null outside the stack.
  MenuScreen* GetStackEntry(int32_t i) const { return i >= 0 && i <= m_top ? m_stack[i] : nullptr; }
  int32_t GetTransition() const { return m_transition; }
  int32_t GetRequest() const { return m_request; }
  TouchManager* GetScreenTouchManager() const { return m_touchManager; }
  void SetTouchManager(TouchManager* touches) { m_touchManager = touches; }

  // Buttons and sliders from layout rows. The n-th button row is the layout's n-th touch row.
  // A new slider on the row (columns 2 x, 3 y, 6 bank, 7 bar frame, 8 knob frame).
  Slider* CreateRowSlider(int32_t layout, int32_t row);
  // A new button of the n-th button row (2 x, 3 y, 6 bank, 7 animation, 8..10 draw modes).
  SpriteButton* CreateRowButton(int32_t layout, int32_t n);
  // One button per button row, in row order, and their count; in layouts 1 to 6 the third
  // button stands at x = 340 and the fourth at x = 999 (off screen). Null and 0 without rows.
  SpriteButton** CreateButtons(int32_t layout, int32_t* count);
  SpriteButton* FindButtonByRow(int32_t layout, SpriteButton** buttons, int32_t count, int32_t row) const;
  // Bit r for each clicked button whose button row r is below 32.
  uint32_t GetClickedRows(int32_t layout, SpriteButton** buttons, int32_t count) const;
  // Steps each button (no forced glow or touch), then the click lock once.
  void UpdateButtons(int32_t dtMs, SpriteButton** buttons, int32_t count);
  // Each button and its text (button row columns 11 vertical, 12 horizontal, 13 font, 14 text
  // id, 15 mirror). hiddenRows skips the buttons of its rows; the texts of rows outside
  // fullRows are drawn at alpha 100. A mask of -1 switches its test off.
  void DrawButtons(int32_t layout, SpriteButton** buttons, int32_t count, int32_t dx, int32_t dy, int32_t fullRows,
                   int32_t hiddenRows);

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
  void OpenScreen(int32_t id);
  int32_t RunAnswerNavigation(int32_t action);
  void RunAnswerStateChange(int32_t action);
  // The layout row of button i (the i-th touch row), -1 when there is none.
  int32_t ButtonRow(int32_t layout, int32_t i) const;
  // The row's text placement: position with its shifts and the anchor. False without the row.
  bool PlaceRowText(int32_t layout, int32_t row, int32_t dx, int32_t dy, int32_t* x, int32_t* y,
                    int32_t* anchor, int32_t* font) const;

  GuiLayout** m_layouts = nullptr;
  TextLayout m_wrapLayout;
  Sprite** m_spriteBanks = nullptr;
  int32_t m_spriteBankCount = 0;
  MenuScreen* m_screens[kScreenCount] = {};
  TouchManager* m_touchManager = nullptr;
  MenuScreen** m_stack = nullptr;
  int32_t m_top = -1;
  int32_t m_transition = kNoTransition;
  int32_t m_request = kNoRequest;
  int32_t m_requestedScreen = 0;
  int32_t m_answer1Action = -1;
  int32_t m_answer2Action = -1;
  int32_t m_dialogText1 = -1;
  int32_t m_dialogText2 = -1;
  uint8_t m_drawLevelUnderMenus = 0;
};
