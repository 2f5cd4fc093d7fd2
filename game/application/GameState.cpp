// GameState's sub-state switch and the banner and button placement that goes with it.
#include "game/application/GameState.h"

#include "platform/Bridges.h"

void GameState::SetSubState(int32_t n) {
  m_subState = n;
  switch (n) {
    case 0:
      SetXPROpenMode(true);
      HideVButton();
      HideAds();
      ReshowAds(296, 240);
      break;
    case 1:
      SetXPROpenMode(false);
      ShowVButton();
      HideAds();
      break;
    case 2:  // the cross-promotion open mode stays as it was
      HideVButton();
      ReshowAds(24, 240);
      break;
    case 7:
      SetXPROpenMode(true);
      ShowVButton();
      HideAds();
      ReshowAds(24, 170);
      break;
    default:
      SetXPROpenMode(false);
      HideVButton();
      HideAds();
      break;
  }
}
