// The gameplay state's pause menu: its entry points (the HUD's pause control, the return from
// the background, the shell's overlays) and its step, which runs only the menus.
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/menus/GuiManager.h"

void ResetGameInput() {
  GameApp* app = GameApp::GetInstance();
  InputState* input = app ? app->GetInputState() : nullptr;
  if (!input) return;
  input->ResetTouches(true);
  input->ClearKeys();
}

void GameplayState::OpenPauseMenu() {
  if (GetSubState() == kSubPause) return;
  ResetGameInput();
  SetSubState(kSubPause);
  GuiManager::GetInstance()->PushScreen(kPauseScreen);
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeIn, kMenuFadeMs, kMenuFadeAlpha);
}

void GameplayState::OpenPauseMenuHudOut() {
  if (GetSubState() == kSubPause) return;
  OpenPauseMenu();
  GamePlayUI::GetInstance()->SlideOutInstant();
}

void GameplayState::UpdatePause(int32_t dtMs) {
  if (GameApp* app = GameApp::GetInstance()) app->SetInputEnabled(true);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  hud->UpdateFade(dtMs);
  if (GuiManager::GetInstance()->Update(dtMs)) {
    ResetGameInput();
    Resume();
    hud->SlideIn();
  }
}

void GameplayState::Resume() {
  SetSubState(kSubPlaying);
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeOut, kMenuFadeMs, kMenuFadeAlpha);
  if (g_hero) g_hero->ReequipWeaponSet();
}
