// How a level script ends the level or offers the arena: the level end itself, or the finish and
// arena entry screens, each pushed over a dimmed HUD with the player's input reset.
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"

namespace {

constexpr int32_t kArenaEntryScreen = 19;
constexpr int32_t kFinishScreen = 20;
constexpr int32_t kScreenFadeMs = 500;
constexpr float kScreenFadeAlpha = 0.8f;

void ResetInput() {
  GameApp* app = GameApp::GetInstance();
  InputState* input = app ? app->GetInputState() : nullptr;
  if (!input) return;
  input->ResetTouches(true);
  input->ClearKeys();
}

// The screen over the level, the HUD dimmed under it.
void PushScreenOverLevel(int32_t screen) {
  GuiManager::GetInstance()->PushScreen(screen);
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartFade(GamePlayUI::kFadeIn, kScreenFadeMs, kScreenFadeAlpha);
}

}  // namespace

void EndLevel(int32_t nextLevel, bool arena) {
  GameplayState* state = GetCurrentGameplayState();
  if (!state || state->GetSubState() == GameplayState::kSubContinueMenu) return;
  if (!arena && (nextLevel != -1 || g_checkpointLevel == -1)) {
    state->BeginLevelEnd(nextLevel, 1);
    return;
  }
  ResetInput();
  state->SetSubState(GameplayState::kSubContinueMenu);
  PushScreenOverLevel(kFinishScreen);
}

void GameplayState::GoToArena(int32_t arenaLevel) {
  if (GetSubState() == kSubArenaMenu) return;
  m_arenaLevel = arenaLevel;
  ResetInput();
  SetSubState(kSubArenaMenu);
  PushScreenOverLevel(kArenaEntryScreen);
}
