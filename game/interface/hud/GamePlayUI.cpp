// The HUD singleton.
#include "game/interface/hud/GamePlayUI.h"

namespace {
GamePlayUI* s_hud = nullptr;
}

GamePlayUI* GamePlayUI::GetInstance() {
  if (!s_hud) s_hud = new GamePlayUI();
  return s_hud;
}

GamePlayUI* GamePlayUI::PeekInstance() { return s_hud; }

void GamePlayUI::DestroyInstance() {
  delete s_hud;
  s_hud = nullptr;
}
