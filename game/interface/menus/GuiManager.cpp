// GuiManager: the singleton, layout loading and the layout-row operations.
#include "game/interface/menus/GuiManager.h"

#include <algorithm>
#include <cstdio>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/MenuScreen.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/TextTable.h"

namespace {
// Null until the first GetInstance call and again after DestroyInstance; PeekInstance lets a
// caller test for that without building the manager.
GuiManager* g_guiManager = nullptr;

// Null without a text table. DrawStringInRow and DrawRowTextBox take a null text as nothing to
// draw, so their callers need no test of their own.
const char* LookupText(int32_t textId) {
  TextTable* texts = TextTable::GetInstance();
  return texts ? texts->GetText(textId) : nullptr;
}
}  // namespace

// A call after DestroyInstance builds a fresh manager, whose layouts and screens are empty until
// LoadLayouts and CreateScreens have run again.
GuiManager* GuiManager::GetInstance() {
  if (!g_guiManager) g_guiManager = new GuiManager();
  return g_guiManager;
}

GuiManager* GuiManager::PeekInstance() { return g_guiManager; }

void GuiManager::DestroyInstance() {
  delete g_guiManager;
  g_guiManager = nullptr;
}

// A layout object exists for each slot from the start, so GetLayout gives a usable, empty layout
// for a valid index even before anything is loaded.
GuiManager::GuiManager() {
  m_layouts = new GuiLayout*[kLayoutCount];
  for (int32_t i = 0; i < kLayoutCount; ++i) m_layouts[i] = new GuiLayout();
  // The trailing parentheses set the five slots to null; m_top starts at -1, so none of them
  // counts as occupied.
  m_stack = new MenuScreen*[kStackSize]();
}

// The stack only borrows its screens from m_screens, so its array is freed without deleting what
// the entries point to; otherwise a screen on the stack would be deleted twice.
GuiManager::~GuiManager() {
  for (int32_t i = 0; i < kLayoutCount; ++i) delete m_layouts[i];
  delete[] m_layouts;
  m_layouts = nullptr;
  delete[] m_stack;
  m_stack = nullptr;
  // The layout table and the stack are already gone here, so a screen's destructor cannot use
  // either.
  for (MenuScreen*& screen : m_screens) {
    delete screen;
    screen = nullptr;
  }
}

int32_t GuiManager::LoadLayouts() { return LoadLayoutsFrom("gui"); }

int32_t GuiManager::LoadLayoutsFrom(const char* packName) {
  ResourcePack pack;
  // A pack that does not open ends the call before a layout is touched, so layouts from an earlier
  // load stay as they were.
  if (!pack.Open(packName)) {
    Log("GuiManager: cannot open the layout pack \"%s\"", packName ? packName : "");
    return 0;
  }
  int32_t loaded = 0;
  int32_t missing = 0;
  char firstMissing[32] = {};
  // Entry names count from 1 and the table from 0: gui_level1.level fills m_layouts[0] and
  // gui_level82.level fills m_layouts[81].
  for (int32_t i = 1; i <= kLayoutCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "gui_level%d.level", i);
    GuiLayout* layout = m_layouts[i - 1];
    // Emptied before the entry is looked up, so on a second load a missing entry leaves an empty
    // layout rather than the one from the previous pack.
    layout->Destroy();
    int32_t entry = pack.FindEntry(name);
    MemoryStream* stream = entry > 0 ? pack.OpenEntryStream(entry) : nullptr;
    if (!stream) {
      // Missing entries are counted and only the first name is kept, which gives one log line
      // after the loop instead of up to 82. A malformed entry is logged on its own.
      if (missing++ == 0) std::snprintf(firstMissing, sizeof firstMissing, "%s", name);
      continue;
    }
    if (layout->Load(*stream, stream->GetLength()))
      ++loaded;
    else
      Log("GuiManager: layout \"%s\" is malformed; layout %d stays empty", name, i - 1);
  }
  pack.Close();
  if (missing)
    Log("GuiManager: %d layouts are missing from \"%s\" (the first is \"%s\"); they stay empty",
        missing, packName, firstMissing);
  return loaded;
}

// The row operations below reach the table through this range check, so a bad layout index becomes
// null here instead of a read past the array.
GuiLayout* GuiManager::GetLayout(int32_t layout) const {
  return layout >= 0 && layout < kLayoutCount ? m_layouts[layout] : nullptr;
}

int32_t GuiManager::GetLayoutCell(int32_t layout, int32_t row, int32_t column) const {
  GuiLayout* l = GetLayout(layout);
  return l ? l->GetValue(row, column) : GuiLayout::kNoValue;
}

bool GuiManager::GetRowBox(int32_t layout, int32_t row, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height) const {
  GuiLayout* l = GetLayout(layout);
  // The null test comes first, so the row count is read only from an existing layout. The outputs
  // are written in both cases and a caller may read them after a false result.
  bool ok = l && row >= 0 && row < l->GetRowCount();
  *x = ok ? l->GetValue(row, GuiLayout::kColX) : 0;
  *y = ok ? l->GetValue(row, GuiLayout::kColY) : 0;
  *width = ok ? l->GetValue(row, GuiLayout::kColWidth) : 0;
  *height = ok ? l->GetValue(row, GuiLayout::kColHeight) : 0;
  return ok;
}

bool GuiManager::GetRowSprite(int32_t layout, int32_t row, int32_t* x, int32_t* y, int32_t* bank,
                              int32_t* frame) const {
  // The two methods take their outputs in a different order, x, y, bank here and bank, x, y there.
  // All are int32_t pointers, so the compiler would not notice a swap.
  return GetRowSpriteFrame(layout, row, bank, x, y, frame);
}

bool GuiManager::GetRowSpriteFrame(int32_t layout, int32_t row, int32_t* bank, int32_t* x,
                                   int32_t* y, int32_t* frame) const {
  int32_t mode = 0;
  return GetRowSpriteWithMode(layout, row, bank, x, y, frame, &mode);
}

bool GuiManager::GetRowSpriteWithMode(int32_t layout, int32_t row, int32_t* bank, int32_t* x,
                                      int32_t* y, int32_t* frame, int32_t* mode) const {
  GuiLayout* l = GetLayout(layout);
  // For a missing row the position falls back to 0, but bank, frame and mode become kNoValue,
  // because 0 is a bank and frame number that DrawRowSprite accepts.
  bool ok = l && row >= 0 && row < l->GetRowCount();
  *bank = ok ? l->GetValue(row, GuiLayout::kColBank) : GuiLayout::kNoValue;
  *x = ok ? l->GetValue(row, GuiLayout::kColX) : 0;
  *y = ok ? l->GetValue(row, GuiLayout::kColY) : 0;
  *frame = ok ? l->GetValue(row, GuiLayout::kColFrame) : GuiLayout::kNoValue;
  *mode = ok ? l->GetValue(row, GuiLayout::kColHidden) : GuiLayout::kNoValue;
  return ok;
}

// The shift moves the drawing point to the chosen edge or middle of the box, and the anchor bit
// ties the same side of the text to that point, so both must change together. Vertical 1 and
// horizontal 2 in a box of 200 by 60 give kVCenter | kRight, dx 200 and dy 30. DrawButtons uses it
// with a button's text box instead of a row's.
void GuiManager::AlignmentFor(int32_t vertical, int32_t horizontal, int32_t width, int32_t height,
                              int32_t* anchor, int32_t* dx, int32_t* dy) {
  *anchor = 0;
  *dx = 0;
  *dy = 0;
  if (vertical == 1) {
    *anchor |= FontSet::kVCenter;
    *dy = height >> 1;
  } else if (vertical == 2) {
    *anchor |= FontSet::kBottom;
    *dy = height;
  }
  if (horizontal == 1) {
    *anchor |= FontSet::kHCenter;
    *dx = width >> 1;
  } else if (horizontal == 2) {
    *anchor |= FontSet::kRight;
    *dx = width;
  }
}

bool GuiManager::PlaceRowText(int32_t layout, int32_t row, int32_t dx, int32_t dy, int32_t* x,
                              int32_t* y, int32_t* anchor, int32_t* font) const {
  GuiLayout* l = GetLayout(layout);
  // Returns before any output is written, so on false the caller's variables keep their earlier
  // values.
  if (!l || row < 0 || row >= l->GetRowCount()) return false;
  int32_t shiftX = 0;
  int32_t shiftY = 0;
  // A row at x 40 with width 200 and horizontal code 1 gets shiftX 100; with dx 10 the text is
  // anchored at 10 + 40 + 100 = 150.
  AlignmentFor(l->GetValue(row, GuiLayout::kColVAlign), l->GetValue(row, GuiLayout::kColHAlign),
               l->GetValue(row, GuiLayout::kColWidth), l->GetValue(row, GuiLayout::kColHeight),
               anchor, &shiftX, &shiftY);
  *x = dx + l->GetValue(row, GuiLayout::kColX) + shiftX;
  *y = dy + l->GetValue(row, GuiLayout::kColY) + shiftY;
  *font = l->GetValue(row, GuiLayout::kColFont);
  return true;
}

void GuiManager::DrawTextInRow(int32_t textId, int32_t layout, int32_t row, int32_t dx, int32_t dy) {
  DrawStringInRow(LookupText(textId), layout, row, dx, dy);
}

void GuiManager::DrawStringInRow(const char* text, int32_t layout, int32_t row, int32_t dx,
                                 int32_t dy) {
  FontSet* fonts = FontSet::GetInstance();
  int32_t x = 0, y = 0, anchor = 0, font = 0;
  if (!text || !*text || !fonts || !PlaceRowText(layout, row, dx, dy, &x, &y, &anchor, &font))
    return;
  fonts->DrawString(text, x, y, anchor, font, 0, false, true);
}

void GuiManager::DrawRowText(int32_t layout, int32_t row, int32_t dx, int32_t dy) {
  // For a missing row kNoValue goes on as the text id, but nothing is drawn, since PlaceRowText
  // refuses the same row.
  DrawTextInRow(GetLayoutCell(layout, row, GuiLayout::kColTextId), layout, row, dx, dy);
}

void GuiManager::DrawRowTextBox(const char* text, int32_t layout, int32_t row, int32_t dx,
                                int32_t dy) {
  FontSet* fonts = FontSet::GetInstance();
  int32_t x = 0, y = 0, anchor = 0, font = 0;
  if (!text || !*text || !fonts || !PlaceRowText(layout, row, dx, dy, &x, &y, &anchor, &font))
    return;
  int32_t width = GetLayoutCell(layout, row, GuiLayout::kColWidth);
  int32_t height = GetLayoutCell(layout, row, GuiLayout::kColHeight);
  // m_wrapLayout is one scratch layout shared with DrawRowWrappedText and MeasureRowText. Each
  // wrap replaces the lines of the one before, so it has to be drawn before the next text is
  // wrapped or measured.
  int32_t wrapped = fonts->WrapText(text, width, &m_wrapLayout, font, false, 0);
  if (wrapped < 0) return;
  // The box is never taller than the row: a wrapped height of 60 in a row of 100 gives 60, a
  // height of 160 gives 100.
  fonts->DrawWrappedText(text, x, y, std::min(height, wrapped), anchor, &m_wrapLayout, font, 0,
                         m_wrapLayout.lineCount);
}

void GuiManager::DrawRowTextBoxById(int32_t textId, int32_t layout, int32_t row, int32_t dx,
                                    int32_t dy) {
  DrawRowTextBox(LookupText(textId), layout, row, dx, dy);
}

void GuiManager::DrawLayoutTexts(int32_t layout, int32_t dx, int32_t dy) {
  if (GuiLayout* l = GetLayout(layout)) l->DrawTexts(dx, dy, layout);
}

int32_t GuiManager::MeasureRowText(int32_t layout, const char* text, int32_t row) {
  FontSet* fonts = FontSet::GetInstance();
  if (!fonts || !GetLayout(layout)) return -1;
  // Measuring draws nothing but still overwrites the shared scratch layout, and with it what
  // GetWrapScratch shows.
  return fonts->WrapText(text, GetLayoutCell(layout, row, GuiLayout::kColWidth), &m_wrapLayout,
                         GetLayoutCell(layout, row, GuiLayout::kColFont), false, 0);
}

int32_t GuiManager::MeasureRowTextById(int32_t layout, int32_t textId, int32_t row) {
  return MeasureRowText(layout, LookupText(textId), row);
}

Sprite* GuiManager::GetSpriteBank(int32_t bank) const {
  Sprite** banks = m_spriteBanks;
  int32_t count = m_spriteBankCount;
  // Without a table of its own the manager asks the application on each call and keeps no copy of
  // the pointer, so a table the application sets up later is picked up.
  if (!banks) {
    GameApp* app = GameApp::GetInstance();
    banks = app ? app->GetSpriteBanks() : nullptr;
    count = GameApp::kSpriteBankCount;
  }
  return banks && bank >= 0 && bank < count ? banks[bank] : nullptr;
}

// The table is borrowed: the destructor does not free it, so it has to outlive its use here.
void GuiManager::SetSpriteBanks(Sprite** banks, int32_t count) {
  m_spriteBanks = banks;
  m_spriteBankCount = banks ? count : 0;
}

void GuiManager::DrawRowSprite(int32_t layout, int32_t row, int32_t dx, int32_t dy) {
  int32_t bank = 0, x = 0, y = 0, frame = 0;
  if (!GetRowSpriteFrame(layout, row, &bank, &x, &y, &frame) || frame < 0) return;
  if (Sprite* sprite = GetSpriteBank(bank)) sprite->DrawFrame(frame, x + dx, y + dy, 0);
}

void GuiManager::DrawLayoutSprites(int32_t layout, int32_t dx, int32_t dy) {
  if (GuiLayout* l = GetLayout(layout)) l->DrawSprites(dx, dy);
}

// Colour and alpha are kept in the shared Font, not passed with the draw call, so they are saved,
// changed and put back around it. The early returns all come before the first change; a return
// added between would leave the font altered for later texts.
void GuiManager::DrawRowStyledText(int32_t layout, const char* text, int32_t row,
                                   TextLayout* wrapped) {
  FontSet* fonts = FontSet::GetInstance();
  int32_t x = 0, y = 0, anchor = 0, slot = 0;
  if (!text || !*text || !fonts || !PlaceRowText(layout, row, 0, 0, &x, &y, &anchor, &slot)) return;
  Font* font = fonts->GetFont(slot);
  if (!font) return;
  const int32_t savedColor = font->GetColorIndex();
  const int32_t savedAlpha = font->GetAlpha();
  font->SetAlpha(GetLayoutCell(layout, row, GuiLayout::kColAlpha));
  // A style cell of 7 becomes 4 and one of -3 becomes 0.
  font->SetColorIndex(std::clamp(GetLayoutCell(layout, row, GuiLayout::kColStyle), 0, 4));
  // The layout has to come from wrapping this same text; DrawRowWrappedText passes the one it has
  // just filled.
  if (wrapped) {
    const int32_t height = std::min(wrapped->totalHeight, GetLayoutCell(layout, row, GuiLayout::kColHeight));
    fonts->DrawWrappedText(text, x, y, height, anchor, wrapped, slot, 0, wrapped->lineCount);
  } else {
    fonts->DrawString(text, x, y, anchor, slot, 0, false, true);
  }
  font->SetAlpha(savedAlpha);
  font->SetColorIndex(savedColor);
}

// Wraps into the scratch layout, cuts that to 50 lines, draws it through DrawRowStyledText and
// returns the height of the kept lines, which may exceed the row's height.
int32_t GuiManager::DrawRowWrappedText(int32_t layout, const char* text, int32_t row) {
  FontSet* fonts = FontSet::GetInstance();
  GuiLayout* l = GetLayout(layout);
  if (!fonts || !l || row < 0 || row >= l->GetRowCount()) return -1;
  int32_t height = fonts->WrapText(text, l->GetValue(row, GuiLayout::kColWidth), &m_wrapLayout,
                                   l->GetValue(row, GuiLayout::kColFont), false, 0);
  if (height < 0) return -1;
  // Lines past the fiftieth are not drawn: the last kept line ends where the next began.
  if (m_wrapLayout.lineCount > kStyledWrapLines) {
    m_wrapLayout.lineCount = kStyledWrapLines;
    height = 0;
    for (int32_t i = 0; i < kStyledWrapLines; ++i) height += m_wrapLayout.lineHeights[i];
    m_wrapLayout.totalHeight = height;
  }
  DrawRowStyledText(layout, text, row, &m_wrapLayout);
  return height;
}

int32_t GuiManager::DrawRowWrappedTextById(int32_t layout, int32_t textId, int32_t row) {
  return DrawRowWrappedText(layout, LookupText(textId), row);
}
