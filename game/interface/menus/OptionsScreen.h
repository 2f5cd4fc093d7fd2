// OptionsScreen: screen 3, the pause menu over a level (layout 8). While it is up every playing
// sound is paused; it leads to the sound settings, the quit and restart dialogs and back to play.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class OptionsScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 8;
  // Clicked-row bits and where they lead.
  static constexpr uint32_t kRowWeapons = 1u << 5;
  static constexpr uint32_t kRowSound = 1u << 6;
  static constexpr uint32_t kRowMoreOptions = 1u << 7;
  static constexpr uint32_t kRowRestart = 1u << 8;
  static constexpr uint32_t kRowQuit = 1u << 9;
  static constexpr uint32_t kRowResume = 1u << 10;
  static constexpr int32_t kWeaponScreen = 9;
  static constexpr int32_t kSoundSettingsScreen = 4;
  static constexpr int32_t kMoreOptionsScreen = 15;
  static constexpr int32_t kMessageDialog = 8;

  OptionsScreen() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, false); }
  void SetState(int32_t code) override;
};
