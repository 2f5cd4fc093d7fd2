// The least main menu.
#include "game/interface/menus/MainMenuScreen.h"

#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/interface/menus/GuiManager.h"

MainMenuScreen::MainMenuScreen() : MenuScreen(OwnLayout()) {}

int32_t MainMenuScreen::OwnLayout() {
  GameApp* app = GameApp::GetInstance();
  return app && app->GetLanguage() == kKoreanLanguage ? kKoreanLayout : kLayout;
}

void MainMenuScreen::SetState(int32_t code) {
  switch (code) {
    case kEnter:
    case kReturn:
      m_saveExists = SaveGameExists() ? 1 : 0;
      StandardSetState(code);
      break;
    case kCovered:
    case kExit:
      // Both leave with the covered sound.
      PlayUiSound(kSoundCovered);
      m_state = code;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    case kActive:
      m_state = kActive;
      break;
    default:
      break;
  }
}

int32_t MainMenuScreen::Update(int32_t dtMs) {
  m_layout = OwnLayout();
  const int32_t result = StandardUpdate(dtMs);
  if (m_state != kActive) return result;
  m_exitRows = m_clickedRows;
  GuiManager* gui = GuiManager::GetInstance();
  if (m_clickedRows & kRowNewGame) {
    if (m_saveExists) gui->PushDialog(kMessageDialog, 2, 1, 10, 53);
    else gui->PushScreen(GuiManager::kNewGame);
  } else if (m_clickedRows & kRowContinue) {
    gui->PopScreen();
  } else if (m_clickedRows & kRowLevels) {
    if (m_saveExists) gui->PushDialog(kMessageDialog, 5, 1, 406, 407);
    else gui->PushScreen(GuiManager::kCarousel);
  } else if (m_clickedRows & kRowExtras) {
    gui->PushScreen(kExtrasScreen);
  }
  return 0;
}

void MainMenuScreen::Draw(int32_t dx, int32_t dy) { StandardDraw(dx, dy, true); }
