// NewGameScreen: screen 13. The player picks one of three difficulties and starts a new game: the
// menu level's new-game script runs, the screen slides out (staying on the stack), and once the
// script has finished a one-second fade to black leads to level 1 with a fresh profile. The third
// difficulty is offered only once the level of carousel entry 11 has been completed; until then
// the screen shows a second button set (layout 13), whose k-th button answers to the k-th button
// row of layout 12.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class NewGameScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 12;
  static constexpr int32_t kLockedLayout = 13;
  // Clicked-row bits (layout 12's rows).
  static constexpr uint32_t kRowEasy = 1u << 5;
  static constexpr uint32_t kRowNormal = 1u << 6;
  static constexpr uint32_t kRowHard = 1u << 7;
  static constexpr uint32_t kRowBack = 1u << 8;
  static constexpr uint32_t kRowStart = 1u << 14;
  static constexpr int32_t kTitleRow = 12;
  static constexpr int32_t kDescriptionRow = 13;
  static constexpr int32_t kLockedStartRow = 4;
  static constexpr int32_t kTitleText = 41;
  static constexpr int32_t kCountdownMs = 1000;
  static constexpr int32_t kFirstLevel = 1;

  NewGameScreen();
  ~NewGameScreen() override;

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  // The description text of a difficulty (text 44 for the third while it is locked).
  static int32_t DescriptionText(int32_t difficulty, bool unlocked);

  int32_t GetDifficulty() const { return m_difficulty; }
  bool IsUnlocked() const { return m_unlocked != 0; }
  bool IsStarting() const { return m_starting != 0; }
  int32_t GetCountdown() const { return m_countdown; }
  int32_t GetLockedButtonCount() const { return m_lockedButtonCount; }
  SpriteButton* GetLockedButton(int32_t i) const {
    return i >= 0 && i < m_lockedButtonCount ? m_lockedButtons[i] : nullptr;
  }

 private:
  void StepStart(int32_t dtMs);

  uint8_t m_bannerMoved = 0;
  uint8_t m_leaving = 0;
  SpriteButton** m_lockedButtons = nullptr;
  int32_t m_lockedButtonCount = 0;
  int32_t m_difficulty = 1;
  uint8_t m_starting = 0;
  int32_t m_countdown = 0;
  uint8_t m_unlocked = 0;
};
