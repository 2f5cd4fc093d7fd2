// The two settings screens: SoundSettingsScreen (screen 4, layout 11), opened from the pause
// menu, and SettingsScreen (screen 1, layout 9), opened from the main menu's options, which also
// leads to the language screen. Both carry a music and an effects slider, heard at once while
// dragged, a pair of radio buttons for the automatic screen rotation, and a back button that
// writes the settings file.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class Slider;

class VolumeSettingsScreen : public MenuScreen {
 public:
  // The layout rows of one of the twins; language -1 where the screen has none.
  struct Rows {
    int32_t layout;
    int32_t music;
    int32_t effects;
    int32_t rotationOn;
    int32_t rotationOff;
    int32_t back;
    int32_t language;
  };
  static constexpr int32_t kSampleSound = 298;
  static constexpr int32_t kLanguageScreen = 11;

  explicit VolumeSettingsScreen(const Rows& rows) : MenuScreen(rows.layout), m_rows(rows) {}
  ~VolumeSettingsScreen() override;

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  Slider* GetMusicSlider() const { return m_musicSlider; }
  Slider* GetEffectsSlider() const { return m_effectsSlider; }

 private:
  // The rotation button of the current setting, shown pressed and glowing.
  void ForceRotationButton(int32_t dtMs);
  void UpdateSlider(Slider* slider, int32_t group);

  Rows m_rows;
  Slider* m_musicSlider = nullptr;    // owned
  Slider* m_effectsSlider = nullptr;  // owned
};

class SoundSettingsScreen : public VolumeSettingsScreen {
 public:
  static constexpr Rows kRows = {11, 9, 10, 13, 14, 8, -1};
  SoundSettingsScreen() : VolumeSettingsScreen(kRows) {}
};

class SettingsScreen : public VolumeSettingsScreen {
 public:
  static constexpr Rows kRows = {9, 12, 13, 10, 11, 9, 8};
  SettingsScreen() : VolumeSettingsScreen(kRows) {}
};
