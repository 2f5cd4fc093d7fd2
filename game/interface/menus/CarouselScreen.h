// CarouselScreen: screen 2, the level selection. The menu level shows one 3D model per level on a
// rail (its selected and unselected look, both level props the level settings name); a finger
// dragged across the band moves the rail, the entry nearest the front is the selected one, and a
// tap starts the selected level when it has been completed on the chosen difficulty, one second
// after the tap, behind the level's loading image fading in. Two buttons cycle the difficulty;
// the third difficulty is offered once the level of carousel entry 11 has been completed.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class LevelProp;

class CarouselScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 26;
  static constexpr int32_t kEntryCount = 16;
  // Clicked-row bits: back, difficulty down, difficulty up.
  static constexpr uint32_t kRowBack = 1u << 1;
  static constexpr uint32_t kRowDifficultyDown = 1u << 10;
  static constexpr uint32_t kRowDifficultyUp = 1u << 11;
  // Rows of the layout: the band behind the rail, the badge (completed, not completed), the level
  // name, the difficulty name and the hint; the two buttons that show the rail goes on.
  enum Row : int32_t {
    kBandRow = 4,
    kCompletedBadgeRow = 5,
    kLockedBadgeRow = 6,
    kLevelNameRow = 7,
    kDifficultyRow = 8,
    kHintRow = 9,
  };
  static constexpr int32_t kHiddenFirst = 1 << 2;
  static constexpr int32_t kHiddenLast = 1 << 3;
  // The finger drives the rail only between these y.
  static constexpr int32_t kBandTop = 21;
  static constexpr int32_t kBandBottom = 229;
  // Movement between two steps above this ends a tap.
  static constexpr int32_t kTapSlop = 5;
  static constexpr float kScrollPerUnit = 15.0f;
  static constexpr int32_t kLaunchMs = 1000;
  // The entry whose level unlocks the third difficulty.
  static constexpr int32_t kUnlockEntry = 10;
  static constexpr int32_t kSoundSelect = 284;
  static constexpr int32_t kLevelNameText = 75;
  static constexpr int32_t kDifficultyText = 71;

  CarouselScreen();

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  // Whether the level of carousel entry 11 has been completed on any difficulty.
  static bool IsThirdDifficultyAvailable();

  int32_t GetSelected() const { return m_selected; }
  int32_t GetDifficulty() const { return m_difficulty; }
  float GetScroll() const { return m_scroll; }
  float GetSmoothScroll() const { return m_smoothScroll; }
  float GetVelocity() const { return m_velocity; }
  float GetBasePosition(int32_t entry) const;
  bool IsLaunching() const { return m_launching != 0; }
  bool IsDragging() const { return m_dragging != 0; }
  bool IsTapCandidate() const { return m_tapCandidate != 0; }
  int32_t GetLaunchCountdown() const { return m_launchCountdown; }
  int32_t GetLastEntry() const { return m_lastEntry; }
  bool IsBadgeHidden() const { return m_badgeHidden != 0; }
  float GetBadgeAlpha() const { return m_badgeAlpha; }
  LevelProp* GetSelectedModel(int32_t entry) const;
  LevelProp* GetUnselectedModel(int32_t entry) const;
  // The level of the selected entry; 0 without level settings.
  int32_t GetSelectedLevel() const;

 private:
  void UpdateActive(int32_t dtMs);
  void StepRail(int32_t dtMs);
  void HideAllModels();
  // Shows one of the entry's two models (restarting its material's animations) and hides the
  // other.
  static void ShowLook(LevelProp* shown, LevelProp* hidden);

  uint8_t m_adsHidden = 0;
  LevelProp* m_selectedModels[kEntryCount] = {};
  LevelProp* m_unselectedModels[kEntryCount] = {};
  float m_scroll = 0.0f;
  float m_smoothScroll = 0.0f;
  float m_basePositions[kEntryCount] = {};
  int32_t m_touchX = -1;
  int32_t m_lastTouchX = -1;
  float m_velocity = 0.0f;
  int32_t m_selected = 0;
  uint8_t m_tapCandidate = 0;
  uint8_t m_launching = 0;
  uint8_t m_dragging = 0;
  int32_t m_launchCountdown = kLaunchMs;
  uint8_t m_badgeHidden = 1;
  float m_badgePhase = 0.0f;
  float m_badgeAlpha = 0.0f;
  int32_t m_lastEntry = 0;
  int32_t m_difficulty = 0;
};
