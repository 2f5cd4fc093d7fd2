// The menu screen base and the standard screen behaviour.
#include "game/interface/menus/MenuScreen.h"

#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/sound/SoundMgr.h"

// Builds and frees a screen's buttons, plays its state sounds and moves it in and out of view.
// StandardSetState turns a state code into m_state and starts m_slide; StandardUpdate then steps
// that slide, or reads the clicked rows while active, and StandardDraw shifts the picture by the
// slide's offset. AnswerUpdate does the same stepping for screens that must remember an answer
// until they have slid out.
MenuScreen::~MenuScreen() { DeleteButtons(); }

void MenuScreen::DeleteButtons() { DeleteButtonArray(m_buttons, m_buttonCount); }

// Both arguments are references, so the caller's own pointer and count are cleared and a second
// call deletes nothing.
void MenuScreen::DeleteButtonArray(SpriteButton**& buttons, int32_t& count) {
  for (int32_t i = 0; i < count; ++i) delete buttons[i];
  delete[] buttons;
  buttons = nullptr;
  count = 0;
}

void MenuScreen::CreateButtons() {
  DeleteButtons();
  m_buttons = GuiManager::GetInstance()->CreateButtons(m_layout, &m_buttonCount);
}

int32_t MenuScreen::Update(int32_t dtMs) {
  GuiManager::GetInstance()->UpdateButtons(dtMs, m_buttons, m_buttonCount);
  return 0;
}

void MenuScreen::Draw(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  gui->DrawLayoutSprites(m_layout, dx, dy);
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, dx, dy, -1, -1);
}

// kActive and kHidden give -1, which PlayUiSound drops.
int32_t MenuScreen::SoundForState(int32_t code) {
  switch (code) {
    case kEnter:
      return kSoundEnter;
    case kCovered:
      return kSoundCovered;
    case kExit:
      return kSoundExit;
    case kReturn:
      return kSoundReturn;
    default:
      return -1;
  }
}

void MenuScreen::PlayUiSound(int32_t sound) {
  SoundMgr* mgr = SoundMgr::PeekInstance();
  if (sound < 0 || !mgr) return;
  mgr->Play(sound, SoundMgr::kEffectsGroup, false, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
}

void MenuScreen::SetState(int32_t code) { PlayUiSound(SoundForState(code)); }

void MenuScreen::StandardSetState(int32_t code) {
  // The qualified call skips virtual dispatch, so an override of SetState can call this helper
  // without recursing.
  MenuScreen::SetState(code);
  switch (code) {
    case kEnter:
    case kReturn:
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromLeft);
      break;
    case kActive:
      m_state = kActive;
      break;
    case kCovered:
    case kExit:
      m_state = code;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    default:
      break;
  }
}

int32_t MenuScreen::StandardUpdate(int32_t dtMs) {
  MenuScreen::Update(dtMs);
  // m_clickedRows is not refreshed while sliding and keeps its old bits, so callers must check for
  // kActive before acting on it.
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) return m_slide.Step(dtMs);
  if (m_state == kActive) m_clickedRows = GuiManager::GetInstance()->GetClickedRows(m_layout, m_buttons, m_buttonCount);
  return 0;
}

void MenuScreen::StandardDraw(int32_t dx, int32_t dy, bool withTexts) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  MenuScreen::Draw(dx, dy);
  if (withTexts) GuiManager::GetInstance()->DrawLayoutTexts(m_layout, dx, dy);
}

int32_t MenuScreen::AnswerUpdate(int32_t dtMs, uint32_t firstRows, uint32_t secondRows, uint32_t* answerRows) {
  MenuScreen::Update(dtMs);
  GuiManager* gui = GuiManager::GetInstance();
  switch (m_state) {
    case kActive:
      // Each active update overwrites the kept rows, so an answer is remembered only if the screen
      // leaves kActive before the next update.
      m_clickedRows = *answerRows = gui->GetClickedRows(m_layout, m_buttons, m_buttonCount);
      return 0;
    case kExit:
      if (!m_slide.Step(dtMs)) return 0;
      // With both bits kept the first answer wins; with neither, no state change runs but 1 is
      // still returned.
      if (*answerRows & firstRows) gui->RunFirstAnswerStateChange();
      else if (*answerRows & secondRows) gui->RunSecondAnswerStateChange();
      return 1;
    case kEnter:
    case kCovered:
      return m_slide.Step(dtMs);
    default:
      return 0;
  }
}
