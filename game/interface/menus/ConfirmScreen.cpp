// The retry screen.
#include "game/interface/menus/ConfirmScreen.h"

#include "game/characters/MiniGame.h"
#include "game/interface/menus/GuiManager.h"

void ConfirmScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  m_exitRows = 0;
}

void ConfirmScreen::SetState(int32_t code) {
  StandardSetState(code);
  // A quick-time prompt left on screen by the death ends with the screen.
  if (code == kExit && MiniGame::IsPromptShown()) MiniGame::Peek()->Finish();
}

int32_t ConfirmScreen::Update(int32_t dtMs) {
  const int32_t result = AnswerUpdate(dtMs, kRowFirstAnswer, kRowSecondAnswer, &m_exitRows);
  if (m_state == kActive && (m_clickedRows & (kRowFirstAnswer | kRowSecondAnswer))) GuiManager::GetInstance()->PopScreen();
  return result;
}
