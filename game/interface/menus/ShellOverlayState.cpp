// The shell overlay state.
#include "game/interface/menus/ShellOverlayState.h"

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"

// Opens one of the shell's pages, then queues the menu level to replace itself. Update walks
// m_step from 0 to 2, one step per call, and Enter starts it over.
ShellOverlayState::ShellOverlayState(int32_t mode) : m_mode(mode) { m_kind = kExternalScreen; }

void ShellOverlayState::Update(int32_t dtMs) {
  (void)dtMs;
  switch (m_step) {
    case 0: {
      GameApp* app = GameApp::GetInstance();
      if (m_mode == kSocialClient) GetShellBridge()->ShowKinnet(app ? app->GetLanguage() : 0);
      else if (m_mode == kPromotion) GetShellBridge()->StartXPROnMainThread(app ? app->GetXprLanguage() : 0);
      else Log("shell overlay: mode %d opens nothing", m_mode);
      m_step = 1;
      break;
    }
    case 1:
      m_step = 2;
      break;
    case 2:
      // Once: the pending menu level replaces this state at the next step.
      if (!StateManager::GetPendingState()) StateManager::SetNextState(new GameplayState(kMenuLevel, true, false));
      break;
    default:
      break;
  }
}
