// The gameplay state's main-menu sub-state over the menu level.
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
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
