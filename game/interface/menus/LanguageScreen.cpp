// The language screens.
#include "game/interface/menus/LanguageScreen.h"

#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"

// Applies and saves the language whose row was clicked, then pops the screen. LanguageOfRow needs
// a table because the rows do not follow the index order: row 5 gives language 4.
int32_t LanguageScreen::LanguageOfRow(int32_t row) {
  // English, Spanish, French, German, Italian, Japanese, Chinese, Korean.
  static const int32_t kLanguages[kLanguageRowCount] = {0, 4, 1, 2, 3, 5, 7, 6};
  const int32_t i = row - kFirstLanguageRow;
  return i >= 0 && i < kLanguageRowCount ? kLanguages[i] : -1;
}

int32_t LanguageScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state != kActive) return result;
  GuiManager* gui = GuiManager::GetInstance();
  // Without a back button, the bit of row 12 is ignored.
  if (m_hasBack && (m_clickedRows & kRowBack)) {
    gui->PopScreen();
    return 0;
  }
  for (int32_t row = kFirstLanguageRow; row < kFirstLanguageRow + kLanguageRowCount; ++row) {
    if (!(m_clickedRows & (1u << row))) continue;
    if (GameApp* app = GameApp::GetInstance()) {
      app->SetLanguage(LanguageOfRow(row));
      app->SaveSettings();
    }
    gui->PopScreen();
    // The lowest clicked row wins, and the screen is popped only once.
    break;
  }
  return 0;
}
