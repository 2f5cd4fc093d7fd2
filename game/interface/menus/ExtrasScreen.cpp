// The extras screen.
#include "game/interface/menus/ExtrasScreen.h"

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/GuiManager.h"

// Opens the screen that belongs to the clicked row, one action a step, with the earlier branch
// winning when several rows are clicked. Drawing also hides the ads and a shell button while the
// screen comes in and brings them back as it leaves.
int32_t ExtrasScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state != kActive) return result;
  GuiManager* gui = GuiManager::GetInstance();
  if (m_clickedRows & kRowHelp) {
    gui->PushScreen(kHelpScreen);
  } else if (m_clickedRows & kRowCredits) {
    gui->PushScreen(kCreditsScreen);
  } else if (m_clickedRows & kRowSettings) {
    gui->PushScreen(kSettingsScreen);
  } else if (m_clickedRows & kRowAchievements) {
    gui->PushScreen(kAchievementScreen);
  } else if (m_clickedRows & kRowBack) {
    // Only the main menu sub-state fades on the way back, and only if the HUD already exists.
    if (StateManager::GetSubState() == GameplayState::kSubMainMenu) {
      if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartFade(GamePlayUI::kFadeOut, 2000, 0.8f);
    }
    gui->PopScreen();
  } else if (m_clickedRows & kRowTwitter) {
    GameApp* app = GameApp::GetInstance();
    GetShellBridge()->RequestTwitter(app ? app->GetSocialLanguage() : 0);
  }
  return 0;
}

void ExtrasScreen::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered) {
    // Draw runs repeatedly in one state, so m_bannerMoved limits the shell calls to once on the
    // way in and once on the way out.
    if (!m_bannerMoved) {
      GetShellBridge()->HideVButton();
      GetShellBridge()->HideAds();
      m_bannerMoved = 1;
    }
  } else if (m_state == kExit && m_bannerMoved) {
    GetShellBridge()->ShowVButton();
    GetShellBridge()->ReshowAds(24, 170);
    m_bannerMoved = 0;
  }
  StandardDraw(dx, dy, true);
}
