// The pause menu.
#include "game/interface/menus/OptionsScreen.h"

#include "game/interface/menus/GuiManager.h"
#include "game/sound/SoundMgr.h"

// Pauses the game's sound on entry, resumes it on exit and sends each clicked row to its screen or
// dialog. The standard helpers do the sliding and the reading of clicks.
void OptionsScreen::SetState(int32_t code) {
  StandardSetState(code);
  SoundMgr* sound = SoundMgr::PeekInstance();
  // State and slide are already set by now, so the menu works without a sound manager.
  if (!sound) return;
  // Covered by its sub-screens the game stays silent; only leaving the menu resumes it.
  if (code == kEnter) sound->PauseAll();
  if (code == kExit) sound->ResumeAll();
}

int32_t OptionsScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  // While sliding, m_clickedRows still holds the tap that left the menu; reading it would push the
  // same screen again.
  if (m_state != kActive) return result;
  GuiManager* gui = GuiManager::GetInstance();
  if (m_clickedRows & kRowWeapons) {
    gui->PushScreen(kWeaponScreen);
  } else if (m_clickedRows & kRowSound) {
    gui->PushScreen(kSoundSettingsScreen);
  } else if (m_clickedRows & kRowMoreOptions) {
    gui->PushScreen(kMoreOptionsScreen);
  } else if (m_clickedRows & kRowQuit) {
    // Quit and restart share one dialog and differ only in the answer action and text ids passed.
    gui->PushDialog(kMessageDialog, GuiManager::kAnswerMenuLevel, GuiManager::kAnswerClose, 126, 125);
  } else if (m_clickedRows & kRowRestart) {
    gui->PushDialog(kMessageDialog, GuiManager::kAnswerReloadLevel, GuiManager::kAnswerClose, 17, 50);
  } else if (m_clickedRows & kRowResume) {
    gui->PopScreen();
  }
  return 0;
}
