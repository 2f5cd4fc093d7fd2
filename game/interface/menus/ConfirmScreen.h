// ConfirmScreen: screen 7 (layout 23), the two-answer screen over the dead hero. Row 6 gives the
// first answer (the gameplay state then revives the hero), row 5 the second (the menu level);
// each answer's state change runs once the screen has slid out.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class ConfirmScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 23;
  static constexpr uint32_t kRowFirstAnswer = 1u << 6;
  static constexpr uint32_t kRowSecondAnswer = 1u << 5;

  ConfirmScreen() : MenuScreen(kLayout) {}

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, true); }
  void SetState(int32_t code) override;
  uint32_t GetExitRows() const { return m_exitRows; }

 private:
  uint32_t m_exitRows = 0;
};
