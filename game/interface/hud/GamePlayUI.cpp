// The HUD singleton, its panel times and its step.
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

namespace {
// Stops once the panel is gone, so a long level cannot wrap the time round to positive.
void RunDown(int32_t& time, int32_t dtMs) {
  if (time > 0) time -= dtMs;
}
}  // namespace

void GamePlayUI::Update(int32_t dtMs) {
  RunDown(m_orbPanelTime, dtMs);
  RunDown(m_counterPanelTime, dtMs);
  RunDown(m_rewardPanelTime, dtMs);
  m_achievementPopup.Update(dtMs);
}

void GamePlayUI::Init(TouchManager* touchManager, float maxHealth, float maxMana, ScriptHost* host) {
  m_touchManager = touchManager;
  m_maxHealth = maxHealth;
  m_maxMana = maxMana;
  m_host = host;
  m_cinematicState = 0;
}

void GamePlayUI::ClearPanels() {
  m_orbPanelTime = 0;
  m_counterPanelTime = 0;
  m_rewardPanelTime = 0;
}
