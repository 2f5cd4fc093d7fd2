// The level finish screen.
#include "game/interface/menus/FinishScreen.h"

#include "game/application/GameplayState.h"
#include "game/interface/menus/GuiManager.h"

void FinishScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  m_pressed = 0;
}

int32_t FinishScreen::Update(int32_t dtMs) {
  // Neither action is a dialog answer: the level end is this screen's own exit.
  const int32_t result = AnswerUpdate(dtMs, 0, 0, &m_pressed);
  if (m_state == kActive && (m_pressed & (kActionEndLevel | kActionClose))) GuiManager::GetInstance()->PopScreen();
  // Closed with action 10 the level goes on; the gameplay state resumes play.
  if (m_state == kExit && result == 1 && (m_pressed & kActionEndLevel)) {
    if (GameplayState* state = GetCurrentGameplayState()) state->BeginLevelEnd(-1, 1);
  }
  return result;
}
