// The info page.
#include "game/interface/menus/InfoScreen.h"

#include "game/interface/menus/GuiManager.h"

// Sets the state for each handled code and starts a slide for all but kActive, while Update pops
// the screen on a back click once it is active.
void InfoScreen::SetState(int32_t code) {
  // Silent: the page plays none of the menu sounds.
  switch (code) {
    case kEnter:
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromRight);
      break;
    case kActive:
      m_state = kActive;
      break;
    case kCovered:
      m_state = kCovered;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    case kExit:
      m_state = kExit;
      m_slide.Start(SlideTransition::kOutRight);
      break;
    default:
      // Any other code leaves the state and the slide unchanged.
      break;
  }
}

int32_t InfoScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state == kActive && (m_clickedRows & kRowBack)) GuiManager::GetInstance()->PopScreen();
  return result;
}
