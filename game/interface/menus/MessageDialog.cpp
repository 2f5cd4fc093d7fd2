// The yes/no dialog.
#include "game/interface/menus/MessageDialog.h"

#include "game/interface/menus/GuiManager.h"

// Asks a question with two answers and acts on the tap in two stages. SetState fetches the texts
// and starts the slide, Update runs the tapped answer's navigation while active, and AnswerUpdate
// runs its state change from m_exitRows once the slide out has ended.
void MessageDialog::CreateButtons() {
  MenuScreen::CreateButtons();
  // Rows kept from an earlier showing must not pick an answer for this one.
  m_exitRows = 0;
}

void MessageDialog::SetState(int32_t code) {
  GuiManager* gui = GuiManager::GetInstance();
  switch (code) {
    case kEnter:
    case kReturn:
      // The texts are read again, so a dialog pushed anew with other texts shows them.
      PlayUiSound(code == kEnter ? kSoundEnter : kSoundReturn);
      m_titleText = gui->GetDialogText1();
      m_messageText = gui->GetDialogText2();
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromLeft);
      break;
    case kActive:
      m_state = kActive;
      break;
    case kCovered:
    case kExit:
      // Leaving sounds the same as being covered here, 285 rather than the base's 280, so
      // StandardSetState is not used.
      PlayUiSound(kSoundCovered);
      m_state = code;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    default:
      break;
  }
}

int32_t MessageDialog::Update(int32_t dtMs) {
  const int32_t result = AnswerUpdate(dtMs, kRowFirstAnswer, kRowSecondAnswer, &m_exitRows);
  if (m_state != kActive) return result;
  GuiManager* gui = GuiManager::GetInstance();
  // The first answer is tested first, as in AnswerUpdate, so navigation and state change agree
  // when both bits are set.
  if (m_clickedRows & kRowFirstAnswer) gui->RunFirstAnswerNavigation();
  else if (m_clickedRows & kRowSecondAnswer) gui->RunSecondAnswerNavigation();
  return result;
}

void MessageDialog::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  MenuScreen::Draw(dx, dy);
  GuiManager* gui = GuiManager::GetInstance();
  gui->DrawTextInRow(m_titleText, m_layout, kTitleRow, dx, dy);
  gui->DrawRowTextBoxById(m_messageText, m_layout, kMessageRow, dx, dy);
}
