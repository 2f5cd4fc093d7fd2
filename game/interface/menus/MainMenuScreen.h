// MainMenuScreen: screen 0, pushed when the main-menu level has been entered. This is the least
// main menu: its own layout (2 for Korean, else 1) with its buttons and texts, the standard
// slides and sounds, and the rows that lead to screens of the stack (new game, continue,
// level selection, extras). The alternative button sets and the social and promotion rows
// arrive with the main menu's own work.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class MainMenuScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 1;
  static constexpr int32_t kKoreanLayout = 2;
  static constexpr int32_t kKoreanLanguage = 6;
  // Clicked-row bits.
  static constexpr uint32_t kRowNewGame = 1u << 3;
  static constexpr uint32_t kRowLevels = 1u << 4;
  static constexpr uint32_t kRowExtras = 1u << 7;
  static constexpr uint32_t kRowContinue = 1u << 8;
  // Screens and dialog of the rows.
  static constexpr int32_t kMessageDialog = 8;
  static constexpr int32_t kExtrasScreen = 14;

  MainMenuScreen();

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  bool GetSaveExists() const { return m_saveExists != 0; }

 private:
  static int32_t OwnLayout();

  uint32_t m_exitRows = 0;
  uint8_t m_saveExists = 0;
};
