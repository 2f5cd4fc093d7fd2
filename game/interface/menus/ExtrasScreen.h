// ExtrasScreen: screen 14, the main menu's list of further screens: the help menu, the credits,
// the settings, the achievement list and the game's Twitter page; back pops it and lifts the dim
// the main menu laid over the menu level.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class ExtrasScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 16;
  static constexpr uint32_t kRowHelp = 1u << 5;
  static constexpr uint32_t kRowCredits = 1u << 6;
  static constexpr uint32_t kRowSettings = 1u << 7;
  static constexpr uint32_t kRowAchievements = 1u << 8;
  static constexpr uint32_t kRowTwitter = 1u << 9;
  static constexpr uint32_t kRowBack = 1u << 10;
  // The screens it opens.
  enum Screen : int32_t { kSettingsScreen = 1, kAchievementScreen = 10, kHelpScreen = 15, kCreditsScreen = 18 };

  ExtrasScreen() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override { StandardSetState(code); }

 private:
  uint8_t m_bannerMoved = 0;
};
