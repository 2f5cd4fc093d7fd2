// The gameplay state's pause menu entry points. The pause screen, its fade and the HUD's slide
// arrive with the menus and the HUD; until then opening the pause menu switches the sub-state
// and resets the input, so play stops under the (empty) menu.
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/interface/input/InputState.h"

void GameplayState::OpenPauseMenu() {
  if (GetSubState() == kSubPause) return;
  if (GameApp* app = GameApp::GetInstance()) {
    if (InputState* input = app->GetInputState()) {
      input->ResetTouches(true);
      input->ClearKeys();
    }
  }
  SetSubState(kSubPause);
}

void GameplayState::OpenPauseMenuHudOut() { OpenPauseMenu(); }
