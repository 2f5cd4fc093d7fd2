// The GUI manager's menu screens: creation and drawing of the screen stack. No menu screen
// class exists yet, so the stack is empty and the touch manager is kept for the screens to come.
#include "core/Platform.h"
#include "game/interface/menus/GuiManager.h"

void GuiManager::CreateScreens(TouchManager* touches) {
  m_screenTouches = touches;
  m_screenCount = 0;
  Log("gui: no menu screens in this build; the screen stack stays empty");
}

void GuiManager::Draw() {
  // The stack is empty until the menu screens exist.
}
