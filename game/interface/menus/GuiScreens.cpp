// The GUI manager's menu screens: creation, the screen stack, buttons and sliders from layout
// rows, and the dialog answers.
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/interface/menus/AchievementListScreen.h"
#include "game/interface/menus/ArenaEntryScreen.h"
#include "game/interface/menus/CarouselScreen.h"
#include "game/interface/menus/CheatPanel.h"
#include "game/interface/menus/ConfirmScreen.h"
#include "game/interface/menus/CreditsScreen.h"
#include "game/interface/menus/ExtrasScreen.h"
#include "game/interface/menus/FinishScreen.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/HelpScreens.h"
#include "game/interface/menus/InfoScreen.h"
#include "game/interface/menus/LanguageScreen.h"
#include "game/interface/menus/MainMenuScreen.h"
#include "game/interface/menus/MessageDialog.h"
#include "game/interface/menus/NewGameScreen.h"
#include "game/interface/menus/OptionsScreen.h"
#include "game/interface/menus/SettingsScreen.h"
#include "game/interface/menus/MenuScreen.h"
#include "game/interface/menus/Slider.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/menus/WeaponScreen.h"
#include "game/interface/sprites/Font.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/TextTable.h"

namespace {
// Button row columns.
enum ButtonColumn : int32_t {
  // The meaning of a column depends on the kind of row: 7 is the animation here, the bar frame in
  // a slider row and the frame in a sprite row. Only x and y are read through GuiLayout's own
  // kColX and kColY.
  kColButtonBank = 6,
  kColAnimation = 7,
  kColModeNormal = 8,
  kColModePressed = 9,
  kColModeFixed = 10,
  kColButtonVAlign = 11,
  kColButtonHAlign = 12,
  kColButtonFont = 13,
  kColButtonText = 14,
  kColMirror = 15,
};
// Slider row columns.
enum SliderColumn : int32_t { kColSliderBank = 6, kColBarFrame = 7, kColKnobFrame = 8 };
// In layouts 1 to 6 the third and fourth buttons stand here whatever their rows say.
constexpr int32_t kThirdButtonX = 340;
constexpr int32_t kFourthButtonX = 999;
constexpr int32_t kDimmedTextAlpha = 100;
}  // namespace

void GuiManager::CreateScreens(TouchManager* touches) {
  // Kept before a screen is built, because CreateRowButton and CreateRowSlider hand this pointer
  // to the controls they make. They also read the layout rows at that moment, so layouts loaded
  // afterwards do not change controls that already exist.
  m_touchManager = touches;
  // Screens whose classes are not part of this build stay null: a push of them is dropped.
  const int32_t order[kScreenCount] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (int32_t id : order) {
    // An id may match only one of the tests below; a second match would overwrite the pointer and
    // lose the first screen.
    MenuScreen* screen = nullptr;
    if (id == kMainMenu) screen = new MainMenuScreen();
    if (id == CheatPanel::kScreenId) screen = new CheatPanel();
    if (id == 1) screen = new SettingsScreen();
    if (id == 3) screen = new OptionsScreen();
    if (id == 4) screen = new SoundSettingsScreen();
    if (id == 6) screen = new InfoScreen();
    if (id == 7) screen = new ConfirmScreen();
    if (id == 8) screen = new MessageDialog();
    if (id == 20) screen = new FinishScreen();
    if (id == kCarousel) screen = new CarouselScreen();
    if (id == kLanguage) screen = new LanguageScreen();
    if (id == kLanguageChoice) screen = new LanguageChoiceScreen();
    if (id == kNewGame) screen = new NewGameScreen();
    if (id == kExtras) screen = new ExtrasScreen();
    if (id == kArenaEntry) screen = new ArenaEntryScreen();
    if (id == 9) screen = new WeaponScreen();
    if (id == 10) screen = new AchievementListScreen();
    if (id == 15) screen = new HelpMenuScreen();
    if (id == 16) screen = new ComboListScreen();
    if (id == 17) screen = new HelpPagesScreen();
    if (id == 18) screen = new CreditsScreen();
    if (!screen) continue;
    // Registered before its buttons are made, so GetScreen already finds the screen during
    // CreateButtons. On a repeated call this deletes the earlier screen of that id.
    SetScreen(id, screen);
    screen->CreateButtons();
  }
  // After a repeated call the old entries point to deleted screens, so they are cleared without
  // sending them a state code.
  for (int32_t i = 0; i < kStackSize; ++i) m_stack[i] = nullptr;
  m_top = -1;
  m_transition = kNoTransition;
  m_request = kNoRequest;
  m_drawLevelUnderMenus = 1;
}

MenuScreen* GuiManager::GetScreen(int32_t id) const { return id >= 0 && id < kScreenCount ? m_screens[id] : nullptr; }

// Ownership passes in every case: with an id out of range the screen is deleted at once, so the
// caller must not use it afterwards.
void GuiManager::SetScreen(int32_t id, MenuScreen* screen) {
  if (id < 0 || id >= kScreenCount) {
    delete screen;
    return;
  }
  // Setting the same pointer again keeps the screen, and null frees the slot. The stack is not
  // searched, so a screen that is still on it must not be replaced.
  if (m_screens[id] != screen) delete m_screens[id];
  m_screens[id] = screen;
}

void GuiManager::PushScreen(int32_t id) {
  m_request = kPushRequest;
  m_requestedScreen = id;
}

// The answers and texts are stored at once, not when the dialog opens. There is one set for all
// dialogs, and a plain PushScreen leaves the last one in place.
void GuiManager::PushDialog(int32_t id, int32_t action1, int32_t action2, int32_t text1, int32_t text2) {
  PushScreen(id);
  m_answer1Action = action1;
  m_answer2Action = action2;
  m_dialogText1 = text1;
  m_dialogText2 = text2;
}

// Only notes the request. FinishScreen::Update calls this while the manager is stepping that very
// screen, so the stack must not change until the step is over; the same GuiManager::Update then
// serves it at its end.
void GuiManager::PopScreen() { m_request = kPopRequest; }

void GuiManager::OpenScreen(int32_t id) {
  MenuScreen* screen = GetScreen(id);
  // Both refusals come before the stack or the transition is changed, so a dropped push leaves the
  // manager as it was.
  if (!screen) {
    Log("gui: no screen %d to push; the request is dropped", id);
    return;
  }
  // The stack holds five: a sixth push would write past it.
  if (m_top >= kStackSize - 1) {
    Log("gui: the screen stack is full; screen %d is not pushed", id);
    return;
  }
  m_transition = kPushing;
  // The new screen becomes the top at once, although its slide has only begun; m_top goes from -1
  // to 0 for the first screen, which has nothing below to cover.
  m_stack[++m_top] = screen;
  screen->SetState(MenuScreen::kEnter);
  if (m_top >= 1) m_stack[m_top - 1]->SetState(MenuScreen::kCovered);
}

// Steps only the two topmost screens, the leaving one before the arriving one: a push steps the
// covered screen first, a pop the top. The second is not stepped until the first returns 1, so the
// slides follow one another. Once both return 1, the transition is completed.
bool GuiManager::Update(int32_t dtMs) {
  MenuScreen* top = m_top >= 0 ? m_stack[m_top] : nullptr;
  MenuScreen* below = m_top >= 1 ? m_stack[m_top - 1] : nullptr;
  MenuScreen* first = m_transition == kPushing ? below : top;
  MenuScreen* second = m_transition == kPushing ? top : below;
  // A missing screen counts as finished; a push onto an empty stack therefore waits only for the
  // new top.
  bool finished = !first || first->Update(dtMs) == 1;
  if (finished) finished = !second || second->Update(dtMs) == 1;
  if (finished) {
    // The popped screen leaves the stack only here, after both slides. The pointers top and below
    // were read at the start, so they still name the right screens while the slot is cleared.
    if (m_transition == kPopping) {
      if (top) top->SetState(MenuScreen::kHidden);
      if (m_top >= 0) m_stack[m_top] = nullptr;
      if (below) below->SetState(MenuScreen::kActive);
      --m_top;
      m_transition = kNoTransition;
    } else if (m_transition == kPushing) {
      if (top) top->SetState(MenuScreen::kActive);
      if (below) below->SetState(MenuScreen::kHidden);
      m_transition = kNoTransition;
    }
  }
  // Served after the completion above, so a request made in the step that ends a slide meets the
  // settled stack.
  if (m_request == kPushRequest) {
    OpenScreen(m_requestedScreen);
  } else if (m_request == kPopRequest && m_top >= 0) {
    // The screen stays on the stack while it slides out; m_top falls in a later Update. A pop of
    // an empty stack is dropped.
    m_stack[m_top]->SetState(MenuScreen::kExit);
    m_transition = kPopping;
    if (m_top >= 1) m_stack[m_top - 1]->SetState(MenuScreen::kReturn);
  }
  // Cleared even when OpenScreen refused, so a failed push is not tried again.
  m_request = kNoRequest;
  return m_top < 0;
}

void GuiManager::Draw() {
  // Deeper screens are neither drawn nor stepped by Update; they wait in the stack until they are
  // second from the top again.
  if (m_top >= 0) m_stack[m_top]->Draw(0, 0);
  if (m_top >= 1) m_stack[m_top - 1]->Draw(0, 0);
}

void GuiManager::ClearStack() {
  // The value -1 matches neither kPushing nor kPopping, so the next Update completes nothing for
  // the slide that was cut off.
  m_transition = -1;
  m_request = -1;
  // Only the entries are cleared; the screens stay owned by m_screens and can be pushed again.
  for (; m_top >= 0; --m_top) m_stack[m_top] = nullptr;
}

// A stack of A, B, C becomes A, C. With fewer than two entries there is no covered screen and
// nothing changes.
void GuiManager::RemoveCoveredScreen() {
  if (m_top < 1) return;
  m_stack[m_top - 1] = m_stack[m_top];
  m_stack[m_top] = nullptr;
  --m_top;
}

int32_t GuiManager::GetCoveredDialogKind() const { return m_top >= 1 ? m_stack[m_top - 1]->GetDialogKind() : 0; }

// The case numbers are AnswerAction values. Actions 0, 1 and 4 take the default and just close the
// dialog; 0 and 4 do their real work later in RunAnswerStateChange. The result tells the caller
// which request was made, 1 for a push and 2 for a pop.
int32_t GuiManager::RunAnswerNavigation(int32_t action) {
  switch (action) {
    case 2:
      PushScreen(kNewGame);
      return 1;
    case 5:
      PushScreen(kCarousel);
      return 1;
    case 3:
      // Progress is reset as soon as the answer is tapped, before the dialog slides out.
      ResetProgress(true);
      PopScreen();
      return 2;
    default:
      PopScreen();
      return 2;
  }
}

void GuiManager::RunAnswerStateChange(int32_t action) {
  if (action == 0) {
    StateManager::SetNextStateClearHistory(new GameplayState(kMenuLevel, true, true));
  } else if (action == 4) {
    // The refill comes before the save, and both before the new state for the current level is
    // created.
    RefillMainCharacter();
    SaveProfile();
    StateManager::SetNextStateClearHistory(new GameplayState(g_currentLevel, false, false));
  }
}

// Buttons are numbered over the touch rows alone, layout rows over all rows. If the touch rows are
// 2, 5 and 7, button 1 belongs to row 5.
int32_t GuiManager::ButtonRow(int32_t layout, int32_t i) const {
  GuiLayout* l = GetLayout(layout);
  return l && i >= 0 && i < l->GetTouchRowCount() ? l->FindTouchRow(i) : -1;
}

// Here row is a layout row index, not a count of touch rows as in CreateRowButton, and it is not
// checked, so it has to exist. The caller owns the slider.
Slider* GuiManager::CreateRowSlider(int32_t layout, int32_t row) {
  auto cell = [&](int32_t column) { return GetLayoutCell(layout, row, column); };
  Slider* slider = new Slider();
  slider->Init(m_touchManager, GetSpriteBank(cell(kColSliderBank)), cell(kColBarFrame), cell(kColKnobFrame),
               cell(GuiLayout::kColX), cell(GuiLayout::kColY));
  return slider;
}

SpriteButton* GuiManager::CreateRowButton(int32_t layout, int32_t n) {
  const int32_t row = ButtonRow(layout, n);
  if (row < 0) return nullptr;
  auto cell = [&](int32_t column) { return GetLayoutCell(layout, row, column); };
  int32_t x = cell(GuiLayout::kColX);
  // n counts from 0, so 2 is the third button. Only x is replaced; y still comes from the row.
  if (layout >= 1 && layout <= 6 && n == 2) x = kThirdButtonX;
  if (layout >= 1 && layout <= 6 && n == 3) x = kFourthButtonX;
  SpriteButton* button = new SpriteButton();
  button->Init(m_touchManager, GetSpriteBank(cell(kColButtonBank)), cell(kColAnimation), x, cell(GuiLayout::kColY),
               cell(kColModeNormal), cell(kColModePressed), cell(kColModeFixed));
  return button;
}

SpriteButton** GuiManager::CreateButtons(int32_t layout, int32_t* count) {
  GuiLayout* l = GetLayout(layout);
  const int32_t n = l ? l->GetTouchRowCount() : 0;
  *count = n;
  if (n <= 0) {
    *count = 0;
    return nullptr;
  }
  SpriteButton** buttons = new SpriteButton*[n];
  // Slot i belongs to touch row i. FindButtonByRow, GetClickedRows and DrawButtons rely on this
  // pairing when they call ButtonRow with the slot index, so the array must not be reordered or
  // packed. The caller owns both the array and the buttons.
  for (int32_t i = 0; i < n; ++i) buttons[i] = CreateRowButton(layout, i);
  return buttons;
}

SpriteButton* GuiManager::FindButtonByRow(int32_t layout, SpriteButton** buttons, int32_t count, int32_t row) const {
  for (int32_t i = 0; i < count; ++i)
    if (ButtonRow(layout, i) == row) return buttons[i];
  return nullptr;
}

uint32_t GuiManager::GetClickedRows(int32_t layout, SpriteButton** buttons, int32_t count) const {
  uint32_t rows = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!buttons[i] || !(buttons[i]->GetEvents() & SpriteButton::kClicked)) continue;
    const int32_t row = ButtonRow(layout, i);
    // A click on row 10 sets 1 << 10 = 1024, the value of ExtrasScreen::kRowBack. Rows from 32 up
    // have no bit, and shifting that far would be undefined.
    if (row >= 0 && row < 32) rows |= 1u << row;
  }
  return rows;
}

void GuiManager::UpdateButtons(int32_t dtMs, SpriteButton** buttons, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (buttons[i]) buttons[i]->Update(dtMs, 0, -1);
  // Ticked once per call, not once per button, and also when the array is empty; inside the loop
  // the lock would run down faster on screens with more buttons.
  SpriteButton::TickClickLock();
}

void GuiManager::DrawButtons(int32_t layout, SpriteButton** buttons, int32_t count, int32_t dx, int32_t dy,
                             int32_t fullRows, int32_t hiddenRows) {
  FontSet* fonts = FontSet::GetInstance();
  TextTable* texts = TextTable::GetInstance();
  for (int32_t i = 0; i < count; ++i) {
    SpriteButton* button = buttons[i];
    const int32_t row = ButtonRow(layout, i);
    if (!button || row < 0) continue;
    // A row from 32 up has no bit in either mask: it cannot be hidden, and it is dimmed whenever
    // fullRows is in use.
    const bool rowBit = row < 32 && ((static_cast<uint32_t>(hiddenRows) >> row) & 1u);
    // A hiddenRows of 96 has bits 5 and 6 set and skips those rows. The sign switches the test
    // off, so bit 31 cannot be used to hide a row.
    if (hiddenRows >= 0 && rowBit) continue;
    auto cell = [&](int32_t column) { return GetLayoutCell(layout, row, column); };
    // A mirrored row moves against the others: with dx at -200 it is drawn 200 to the right. The
    // text uses the same offset so that it stays on its button.
    const int32_t offsetX = cell(kColMirror) == 1 ? -dx : dx;
    button->Draw(offsetX, dy);
    const int32_t textId = cell(kColButtonText);
    const char* text = textId >= 0 && texts ? texts->GetText(textId) : nullptr;
    if (!text || !*text || !fonts) continue;
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    button->GetTextBox(&bx, &by, &bw, &bh);
    int32_t anchor = 0, sx = 0, sy = 0;
    // The text is aligned in the button's own text box, not in the layout row's; columns 6 and 7
    // of a button row hold bank and animation, not a size.
    AlignmentFor(cell(kColButtonVAlign), cell(kColButtonHAlign), bw, bh, &anchor, &sx, &sy);
    const int32_t slot = cell(kColButtonFont);
    Font* font = fonts->GetFont(slot);
    // With fullRows at 1 << 10 only the text of row 10 keeps full alpha; at -1 none is dimmed.
    const bool dim = fullRows >= 0 && !(row < 32 && ((static_cast<uint32_t>(fullRows) >> row) & 1u));
    if (dim && font) font->SetAlpha(kDimmedTextAlpha);
    fonts->DrawString(text, bx + offsetX + sx, by + dy + sy, anchor, slot, 0, false, true);
    // The font is shared with later texts, so the dimming has to end here. Alpha goes to 255, not
    // to a saved value as in DrawRowStyledText.
    if (dim && font) font->SetAlpha(255);
  }
}
