// The cheat panel's rows.
#include "game/interface/menus/CheatPanel.h"

#include "game/interface/menus/CheatState.h"
#include "game/interface/menus/GuiManager.h"

namespace {
// The button of row 8 is not drawn.
constexpr int32_t kHiddenRows = 1 << 8;
}  // namespace

// Turns a clicked row into a cheat: after the standard step, and only while the panel is active,
// the row's flag goes to CheatState::Apply, or the back row pops the screen. Drawing adds the
// slide offset in the entering, covered and leaving states.
int32_t CheatPanel::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state != kActive) return result;
  CheatState* cheats = CheatState::GetInstance();
  for (int32_t row = 2; row <= 7; ++row) {
    if (!(m_clickedRows & (1u << row))) continue;
    // One cheat a step, lowest row first: with rows 3 and 5 both clicked only flag 1 is applied.
    cheats->Apply(row - 2, 1);
    return 0;
  }
  if (m_clickedRows & (1u << kDebugMenuRow)) cheats->Apply(CheatState::kDebugMenuFlag, 1);
  else if (m_clickedRows & (1u << kBackRow)) GuiManager::GetInstance()->PopScreen();
  return 0;
}

void CheatPanel::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  GuiManager* gui = GuiManager::GetInstance();
  gui->DrawLayoutSprites(m_layout, dx, dy);
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, dx, dy, -1, kHiddenRows);
}
