// BootState: the first game state. It waits for the intro movie, settles the text language
// (settings, else the system's, else the player's choice on a screen of eight language
// buttons), then loads the game's resident resources a few per step while the splash
// animation plays: sprite banks, menu screens and layouts, the engine packs, the techniques,
// the achievement images, the debug menu, the scene and camera and the dummy-name table. Once
// the splash has ended and at least 81 loading steps ran it hands over to the menu level.
#pragma once
#include <cstdint>

#include "core/InternedString.h"
#include "game/application/GameState.h"

class SpriteAnimPlayer;
class SpriteButton;

// The name prefixes of the dummy nodes that model instances look for; empty until the boot
// state sets them.
constexpr int kDummyNameCount = 28;
extern InternedString g_dummyNameTable[kDummyNameCount];

class BootState : public GameState {
 public:
  static constexpr int32_t kLanguageButtonCount = 8;
  static constexpr int32_t kLanguageBank = 48;
  static constexpr int32_t kSplashBank = 50;
  static constexpr int32_t kMenuDialogBank = 62;
  static constexpr int32_t kSplashAnimation = 19;
  static constexpr int32_t kHandOverStep = 81;
  static constexpr int32_t kMenuLevel = 100;
  static constexpr int32_t kBootTextLayout = 45;

  BootState();
  ~BootState() override;
  void Enter() override;
  void Update(int32_t dtMs) override;
  void Render() override;

  void CreateLanguageButtons();
  // 1 when a button was clicked: its language is set and saved.
  int32_t UpdateLanguageChoice(int32_t dtMs);
  // The loading work of one step counter value.
  void RunLoadingStep(int32_t step);

  bool IsMovieStarted() const { return m_started != 0; }
  bool IsChoosing() const { return m_choosing != 0; }
  int32_t GetStepCounter() const { return m_stepCounter; }
  SpriteAnimPlayer* GetSplashPlayer() const { return m_splash; }
  int32_t GetButtonCount() const { return m_buttonCount; }
  SpriteButton* GetButton(int32_t index) const;

  // The languages the buttons choose, and their animations and positions.
  struct LanguageButton {
    int32_t animation;
    int32_t x;
    int32_t y;
    int32_t language;
  };
  static const LanguageButton kLanguageButtons[kLanguageButtonCount];

 private:
  void LoadTechnique(const char* file);
  void CreateCamera();
  bool IsSplashDone() const;

  int32_t m_started = 0;
  uint8_t m_choosing = 0;
  SpriteAnimPlayer* m_splash = nullptr;
  int32_t m_stepCounter = 0;
  SpriteButton** m_buttons = nullptr;
  int32_t m_buttonCount = 0;
  bool m_handedOver = false;
};
