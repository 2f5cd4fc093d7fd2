// The help menu, the help pages and the combo list of the practice.
#include "game/interface/menus/HelpScreens.h"

#include <algorithm>

#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextFormat.h"
#include "game/interface/sprites/TextTable.h"
#include "render/RenderDriver.h"

namespace {

// Drives three menu screens by the rows clicked in their layouts. The menu turns a topic row into
// an index, stores it through SetTopic and pushes the pages screen, whose SetState turns the index
// into a page range and a title. A page change there is an out move followed by an in move, timed
// by one progress value that Update advances and PageOffset reads. The combo list copies its row
// and row count from the gameplay state, and Draw formats them into the label.
struct Topic {
  int32_t firstPage, lastPage, title;
};
// The index is the number given to SetTopic. Both page bounds are inclusive: topic 0 has the five
// pages 77 to 81, while topic 2 has only page 70 and so no paging.
constexpr Topic kTopics[HelpPagesScreen::kTopicCount] = {{77, 81, 314}, {68, 69, 354}, {70, 70, 349}, {71, 76, 369}};

int32_t SlideOffset(const MenuScreen& screen) {
  const int32_t state = screen.GetState();
  if (state == MenuScreen::kEnter || state == MenuScreen::kCovered || state == MenuScreen::kExit)
    return static_cast<int32_t>(screen.GetSlide().GetOffset());
  return 0;
}

}  // namespace

// ---- Help menu ----

HelpMenuScreen::~HelpMenuScreen() { DeleteButtonArray(m_levelButtons, m_levelButtonCount); }

void HelpMenuScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  DeleteButtonArray(m_levelButtons, m_levelButtonCount);
  m_levelButtons = GuiManager::GetInstance()->CreateButtons(kLevelLayout, &m_levelButtonCount);
}

SpriteButton** HelpMenuScreen::ButtonsInUse(int32_t* count) const {
  const bool menuLevel = IsMenuLevel();
  *count = menuLevel ? m_buttonCount : m_levelButtonCount;
  return menuLevel ? m_buttons : m_levelButtons;
}

int32_t HelpMenuScreen::Update(int32_t dtMs) {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t count = 0;
  SpriteButton** buttons = ButtonsInUse(&count);
  gui->UpdateButtons(dtMs, buttons, count);
  // Clicks are not read during a slide, so a row cannot push or pop a screen before the transition
  // ends.
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) return m_slide.Step(dtMs);
  if (m_state != kActive) return 0;
  // Both button sets are checked against m_layout, so the same row constants serve either of them.
  m_clickedRows = gui->GetClickedRows(m_layout, buttons, count);
  int32_t topic = -1;
  // Rows 8 to 11 stand for topics 0, 2, 1 and 3, so the index cannot be computed from the bit.
  // With several bits set, the first match wins.
  if (m_clickedRows & kRowTopic0) topic = 0;
  else if (m_clickedRows & kRowTopic2) topic = 2;
  else if (m_clickedRows & kRowTopic1) topic = 1;
  else if (m_clickedRows & kRowTopic3) topic = 3;
  if (topic >= 0) {
    // The topic has to be stored before the push, because the pages screen reads it in
    // SetState(kEnter).
    HelpPagesScreen::SetTopic(topic);
    gui->PushScreen(kPagesScreen);
  } else if (m_clickedRows & kRowPractice) {
    if (GameplayState* state = GetCurrentGameplayState()) state->EnterPractice();
    gui->PushScreen(kComboListScreen);
  } else if (m_clickedRows & kRowBack) {
    gui->PopScreen();
  }
  return 0;
}

void HelpMenuScreen::Draw(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  dx += SlideOffset(*this);
  gui->DrawLayoutSprites(m_layout, dx, dy);
  int32_t count = 0;
  SpriteButton** buttons = ButtonsInUse(&count);
  gui->DrawButtons(m_layout, buttons, count, dx, dy, -1, -1);
  gui->DrawLayoutTexts(m_layout, dx, dy);
}

// ---- Help pages ----

int32_t HelpPagesScreen::s_topic = 0;

void HelpPagesScreen::SetTopic(int32_t topic) { s_topic = topic; }

void HelpPagesScreen::SetState(int32_t code) {
  if (code == kEnter) {
    // A topic outside the table keeps the range shown last.
    if (s_topic >= 0 && s_topic < kTopicCount) {
      m_firstPage = kTopics[s_topic].firstPage;
      m_lastPage = kTopics[s_topic].lastPage;
      m_titleText = kTopics[s_topic].title;
    }
    m_page = m_firstPage;
    // Drops a move left from an earlier visit; PageOffset then returns d0 whatever m_moveProgress
    // still holds.
    m_pageMove = kNoMove;
  }
  StandardSetState(code);
}

int32_t HelpPagesScreen::Update(int32_t dtMs) {
  // At 0.002 per millisecond each half of a page change takes 500 ms, so a whole change takes
  // about a second. A 50 ms frame adds 0.1.
  m_moveProgress = std::min(m_moveProgress + static_cast<float>(dtMs) * kMoveRate, 1.0f);
  const int32_t result = StandardUpdate(dtMs);
  // Clicks, back included, count only between moves, so a running page change is not restarted
  // halfway.
  if (m_state == kActive && m_pageMove == kNoMove) {
    if (m_clickedRows & (1u << kBackRow)) {
      GuiManager::GetInstance()->PopScreen();
    } else if ((m_clickedRows & (1u << kPreviousRow)) && HasSeveralPages()) {
      m_pageMove = kOutLeft;
    } else if ((m_clickedRows & (1u << kNextRow)) && HasSeveralPages()) {
      m_pageMove = kOutRight;
    }
    if (m_pageMove != kNoMove) {
      PlayUiSound(kSoundChange);
      m_moveProgress = 0.0f;
    }
  }
  // The page number changes between the two halves, when the old page is a full width away, and
  // the new page enters from the opposite side. Paging wraps: for topic 0, previous on page 77
  // gives 76, which is below the first page, so page 81 follows.
  if (m_moveProgress >= 1.0f) {
    if (m_pageMove == kOutLeft) {
      m_pageMove = kInFromRight;
      m_page = m_page - 1 < m_firstPage ? m_lastPage : m_page - 1;
      m_moveProgress = 0.0f;
    } else if (m_pageMove == kOutRight) {
      m_pageMove = kInFromLeft;
      m_page = m_page + 1 > m_lastPage ? m_firstPage : m_page + 1;
      m_moveProgress = 0.0f;
    } else {
      m_pageMove = kNoMove;
    }
  }
  return result;
}

// With a width of 480 and progress 0.25, kOutLeft gives d0 - 120 and kInFromRight gives d0 + 360.
// An in move ends at d0, so the switch to kNoMove causes no jump.
int32_t HelpPagesScreen::PageOffset(int32_t d0, int32_t width) const {
  const float w = static_cast<float>(width);
  switch (m_pageMove) {
    case kOutLeft:
      return d0 - static_cast<int32_t>(w * m_moveProgress);
    case kInFromLeft:
      return d0 - static_cast<int32_t>(w * (1.0f - m_moveProgress));
    case kOutRight:
      return d0 + static_cast<int32_t>(w * m_moveProgress);
    case kInFromRight:
      return d0 + static_cast<int32_t>(w * (1.0f - m_moveProgress));
    default:
      return d0;
  }
}

void HelpPagesScreen::Draw(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  RenderDriver* driver = GetRenderDriver();
  const ScreenRect view = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  const int32_t d0 = dx + SlideOffset(*this);
  const int32_t d = PageOffset(d0, view.right - view.left);
  // Rows drawn with d0 instead of d stay in place while the page slides.
  gui->DrawRowSprite(m_layout, 1, d0, dy);
  gui->DrawLayoutSprites(m_page, d, dy);
  gui->DrawLayoutTexts(m_page, d, dy);
  if (m_page == kWeaponSetPage) {
    int32_t x = 0, y = 0, bank = -1, frame = 0;
    Sprite* sprite = gui->GetRowSprite(m_page, 1, &x, &y, &bank, &frame) ? gui->GetSpriteBank(bank) : nullptr;
    const int32_t set = g_hero ? g_hero->GetWeaponSet() : 0;
    if (sprite) sprite->DrawFrame(set + kWeaponSetFrameBase, d + x, y + dy, 0);
  }
  for (int32_t row : {2, 3, 7, 8}) gui->DrawRowSprite(m_layout, row, d0, dy);
  const bool moving = m_pageMove != kNoMove;
  int32_t hidden = moving ? 1 << kBackRow : 0;
  // A topic with one page puts rows 5 and 6 into the mask, the two arrows whose clicks Update
  // ignores then.
  if (!HasSeveralPages()) hidden |= 1 << kPreviousRow | 1 << kNextRow;
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, d0, dy, -1, hidden);
  int32_t x = 0, y = 0, bank = -1, frame = 0;
  Sprite* dots = gui->GetRowSprite(m_layout, kDotsRow, &x, &y, &bank, &frame) ? gui->GetSpriteBank(bank) : nullptr;
  if (HasSeveralPages() && dots) {
    // This is the number of gaps, one less than the number of dots. The row is centred on x: five
    // pages with a spacing of 20 put the dots at -40, -20, 0, 20 and 40. The current page's dot
    // uses the next frame.
    const int32_t n = m_lastPage - m_firstPage;
    int32_t s = 0, unused = 0;
    dots->GetMarkerPosition(frame, 0, &s, &unused);
    for (int32_t i = 0; i <= n; ++i)
      dots->DrawFrame(i == m_page - m_firstPage ? frame + 1 : frame, d0 + x + i * s - (s >> 1) * n, y + dy, 0);
  }
  // The negated offset moves this row and the title against the rest of the screen during a slide.
  gui->DrawRowSprite(m_layout, kMirroredRow, -d0, dy);
  if (m_titleText >= 0) gui->DrawTextInRow(m_titleText, m_layout, kTitleRow, -d0, dy);
}

// ---- Combo list ----

void ComboListScreen::BuildList() {
  GameplayState* state = GetCurrentGameplayState();
  m_weaponSet = g_hero ? g_hero->GetWeaponSet() : 0;
  // The set is selected before the row count is read, so that the count belongs to this set's
  // list.
  if (state) state->SelectComboWeaponSet(m_weaponSet);
  m_row = 0;
  m_rowCount = state ? state->GetComboRowCount() : 0;
}

void ComboListScreen::SetState(int32_t code) {
  if (code == kEnter) {
    m_reserved = 0;
    BuildList();
  }
  StandardSetState(code);
}

int32_t ComboListScreen::Update(int32_t dtMs) {
  // Taken before StandardUpdate, which may change m_state, so the test below still sees the state
  // the step began in.
  const int32_t state = m_state;
  const int32_t result = StandardUpdate(dtMs);
  GameplayState* gameplay = GetCurrentGameplayState();
  if (state == kEnter && result == 1 && gameplay) gameplay->StartPracticeHint();
  if (m_state != kActive || !gameplay) return result;
  // A weapon change while the list is open rebuilds it and goes back to row 0 before any click is
  // handled.
  if (g_hero && g_hero->GetWeaponSet() != m_weaponSet) BuildList();
  if (m_clickedRows & kRowBack) {
    gameplay->LeavePractice();
    GuiManager::GetInstance()->PopScreen();
  } else if (m_clickedRows & (kRowPrevious | kRowNext)) {
    if (m_clickedRows & kRowPrevious) gameplay->PrevComboRow();
    else gameplay->NextComboRow();
    // Read back rather than counted here, so the label follows whatever row the gameplay state
    // settled on.
    m_row = gameplay->GetComboRow();
  }
  return result;
}

void ComboListScreen::Draw(int32_t dx, int32_t dy) {
  StandardDraw(dx, dy, false);
  TextTable* texts = TextTable::GetInstance();
  const char* format = texts ? texts->GetText(kLabelText) : nullptr;
  if (!format || !*format) return;
  const int32_t values[2] = {m_row + 1, m_rowCount};
  FormatTextIntegers(m_label, sizeof m_label, format, values, 2);
  const int32_t offset = dx + (m_state == kEnter || m_state == kCovered || m_state == kExit
                                   ? static_cast<int32_t>(m_slide.GetOffset())
                                   : 0);
  GuiManager::GetInstance()->DrawRowTextBox(m_label, m_layout, kLabelRow, offset, dy);
}
