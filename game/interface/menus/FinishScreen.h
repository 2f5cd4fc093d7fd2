// FinishScreen: screen 20 (layout 22), the continue menu at a level's or an arena's end when the
// game does not go straight on. It slides in from the left and waits for one of its two buttons:
// action 11 ends the level once the screen has slid out, action 10 only closes it.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class FinishScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 22;
  static constexpr uint32_t kActionEndLevel = 1u << 11;
  static constexpr uint32_t kActionClose = 1u << 10;

  FinishScreen() : MenuScreen(kLayout) {}

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, true); }
  void SetState(int32_t code) override { StandardSetState(code); }
  uint32_t GetPressedActions() const { return m_pressed; }

 private:
  uint32_t m_pressed = 0;
};
