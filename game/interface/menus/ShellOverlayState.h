// ShellOverlayState: the small game state that takes the place of the menu level while the
// shell's social client or cross-promotion pages are up over the game. It asks the shell to open
// the overlay and, two updates later, makes a fresh menu level pending, which runs once the
// player has left the overlay (the game is not ticked while the overlay covers it).
#pragma once
#include <cstdint>

#include "game/application/GameState.h"

class ShellOverlayState : public GameState {
 public:
  enum Mode : int32_t { kPromotion = 0, kSocialClient = 1 };
  static constexpr int32_t kMenuLevel = 100;

  explicit ShellOverlayState(int32_t mode);

  void Enter() override { m_step = 0; }
  void Update(int32_t dtMs) override;
  // The shell's view covers the game: nothing to draw.
  void Render() override {}

  int32_t GetMode() const { return m_mode; }
  int32_t GetStep() const { return m_step; }

 private:
  int32_t m_mode = kPromotion;
  int32_t m_step = 0;
};
