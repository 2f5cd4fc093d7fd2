// LoadingState: the small state that stands between two levels. It shows the loading text in the
// bottom-left corner and, as soon as no other state switch is pending, makes the gameplay state
// of the next level (or of the main-menu level) the next state, so the old level's state is
// destroyed before the new one is built.
#pragma once
#include <cstdint>

#include "game/application/GameState.h"

class LoadingState : public GameState {
 public:
  static constexpr int32_t kLoadingText = 40;
  static constexpr int32_t kLoadingFont = 4;

  // forceLevel loads levelNumber even when it is not above 0 (-1: the checkpoint's level).
  LoadingState(int32_t levelNumber, bool forceLevel);
  ~LoadingState() override = default;

  void Update(int32_t dtMs) override;
  void Render() override;

  int32_t GetLevelNumber() const { return m_levelNumber; }
  bool IsForceLevel() const { return m_forceLevel != 0; }

 private:
  int32_t m_levelNumber = 0;
  uint8_t m_forceLevel = 0;
};
