// The gameplay state's menu-bearing sub-states: the main menu over the menu level and the arena
// question over a level.
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"

void GameplayState::UpdateMainMenu(int32_t dtMs) {
  GameApp* app = GameApp::GetInstance();
  if (app) app->SetInputEnabled(false);
  UpdatePlaying(dtMs);
  if (app) app->SetInputEnabled(true);
  // The menu level without a menu is a dead end: the main menu comes back.
  GuiManager* gui = GuiManager::GetInstance();
  if (gui->Update(dtMs) && m_subState == kSubMainMenu) gui->PushScreen(GuiManager::kMainMenu);
}

void GameplayState::RenderMenuOverlay() {
  if (m_hud) m_hud->DrawFade();
  GuiManager::GetInstance()->Draw();
}

void GameplayState::GoToArena(int32_t arenaLevel) {
  if (m_subState == kSubArenaMenu) return;
  m_arenaLevel = arenaLevel;
  if (GameApp* app = GameApp::GetInstance()) {
    if (InputState* input = app->GetInputState()) {
      input->ResetTouches(true);
      input->ClearKeys();
    }
  }
  SetSubState(kSubArenaMenu);
  GuiManager::GetInstance()->PushScreen(GuiManager::kArenaEntry);
  if (m_hud) m_hud->StartFade(GamePlayUI::kFadeIn, 500, 0.8f);
}

void GameplayState::UpdateArenaMenu(int32_t dtMs) {
  if (m_hud) m_hud->UpdateFade(dtMs);
  if (GuiManager::GetInstance()->Update(dtMs) && m_subState == kSubArenaMenu) {
    // Declined: play resumes under a lifting fade.
    if (m_hud) m_hud->StartFade(GamePlayUI::kFadeOut, 500, 0.8f);
    SetSubState(kSubPlaying);
  }
}
