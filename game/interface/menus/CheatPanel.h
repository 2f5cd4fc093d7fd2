// CheatPanel: screen 5, the hidden cheat panel the pause menu opens when the cheat code has been
// tapped. Its buttons (layout 10) set cheat flags: rows 2 to 7 flags 0 to 5, row 9 flag 9 (the
// debug menu); row 10 closes it. No button clears a flag.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class CheatPanel : public MenuScreen {
 public:
  static constexpr int32_t kScreenId = 5;
  static constexpr int32_t kLayout = 10;
  static constexpr int32_t kBackRow = 10;
  static constexpr int32_t kDebugMenuRow = 9;

  CheatPanel() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override { StandardSetState(code); }
};
