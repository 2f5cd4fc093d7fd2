// InfoScreen: screen 6 (layout 25), a page with a back button that slides in from the right and
// out to the right. Covered, it stays where its slide left it and shows at once when active again.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class InfoScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 25;
  static constexpr uint32_t kRowBack = 1u << 1;

  InfoScreen() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, false); }
  void SetState(int32_t code) override;
};
