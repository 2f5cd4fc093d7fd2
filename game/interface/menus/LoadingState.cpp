// The loading state's hand-over to the next level's gameplay state and its one line of text.
#include "game/interface/menus/LoadingState.h"

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/StateManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/TextTable.h"
#include "render/RenderDriver.h"

// Keeps a level number and a force flag until Update can turn them into the next gameplay state,
// while Render draws one line of text.
LoadingState::LoadingState(int32_t levelNumber, bool forceLevel)
    : m_levelNumber(levelNumber), m_forceLevel(forceLevel ? 1 : 0) {
  m_kind = kLoading;
}

void LoadingState::Update(int32_t dtMs) {
  (void)dtMs;
  // No gameplay state is created while a switch that clears the history is still pending.
  if (StateManager::IsClearHistoryPending()) return;
  GameplayState* next = nullptr;
  // Level 3 loads with or without the flag. Level -1 is passed on only when forced; otherwise it
  // leads to the menu level.
  if (m_levelNumber > 0 || m_forceLevel) next = new GameplayState(m_levelNumber, false, false);
  else next = new GameplayState(GameplayState::kMenuLevel, true, true);
  StateManager::SetNextStateClearHistory(next);
}

void LoadingState::Render() {
  RenderDriver* driver = GetRenderDriver();
  GameApp* app = GameApp::GetInstance();
  TextTable* texts = app ? app->GetTextTable() : nullptr;
  FontSet* fonts = FontSet::GetInstance();
  const char* text = texts ? texts->GetText(kLoadingText) : nullptr;
  // Drawing is skipped if the driver, the fonts or the text is unavailable.
  if (!driver || !fonts || !text) return;
  const ScreenRect viewport = driver->GetViewport();
  const int32_t height = viewport.bottom - viewport.top;
  fonts->DrawString(text, 4, height - viewport.top - 4, FontSet::kBottom, kLoadingFont, 0, false, false);
}
