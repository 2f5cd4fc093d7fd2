// GameState's sub-state switch and the banner and button placement that goes with it.
#include "game/application/GameState.h"

#include "game/application/ShellBridge.h"

void GameState::SetSubState(int32_t n) {
  m_subState = n;
  ShellBridge* shell = GetShellBridge();
  switch (n) {
    case 0:
      shell->SetXPROpenMode(true);
      shell->HideVButton();
      shell->HideAds();
      shell->ReshowAds(296, 240);
      break;
    case 1:
      shell->SetXPROpenMode(false);
      shell->ShowVButton();
      shell->HideAds();
      break;
    case 2:  // the cross-promotion open mode stays as it was
      shell->HideVButton();
      shell->ReshowAds(24, 240);
      break;
    case 7:
      shell->SetXPROpenMode(true);
      shell->ShowVButton();
      shell->HideAds();
      shell->ReshowAds(24, 170);
      break;
    default:
      shell->SetXPROpenMode(false);
      shell->HideVButton();
      shell->HideAds();
      break;
  }
}
