// ArenaEntryScreen: screen 19, the question a level script asks before an arena. Declining pops
// it and play resumes; entering pops it and, once its slide-out has finished, commits the
// checkpoint and ends the level towards the arena level the gameplay state keeps.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class ArenaEntryScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 21;
  static constexpr uint32_t kRowDecline = 1u << 10;
  static constexpr uint32_t kRowEnter = 1u << 11;

  ArenaEntryScreen() : MenuScreen(kLayout) {}

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, true); }
  void SetState(int32_t code) override { StandardSetState(code); }

  uint32_t GetExitRows() const { return m_exitRows; }

 private:
  uint32_t m_exitRows = 0;
};
