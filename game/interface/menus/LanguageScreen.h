// LanguageScreen (screen 11, reached from the settings, with a back button) and
// LanguageChoiceScreen (screen 12, the same choice without one): a tap on a language switches the
// game's texts and fonts at once, saves the settings file and pops the screen.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class LanguageScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 14;
  static constexpr int32_t kChoiceLayout = 15;
  static constexpr uint32_t kRowBack = 1u << 12;
  static constexpr int32_t kFirstLanguageRow = 4;
  static constexpr int32_t kLanguageRowCount = 8;

  LanguageScreen() : LanguageScreen(kLayout, true) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override { StandardDraw(dx, dy, true); }
  void SetState(int32_t code) override { StandardSetState(code); }

  // The language index of a language row (4 to 11), -1 for any other row.
  static int32_t LanguageOfRow(int32_t row);

 protected:
  LanguageScreen(int32_t layout, bool hasBack) : MenuScreen(layout), m_hasBack(hasBack) {}

 private:
  bool m_hasBack = true;
};

class LanguageChoiceScreen : public LanguageScreen {
 public:
  LanguageChoiceScreen() : LanguageScreen(kChoiceLayout, false) {}
};
