// The arena entry screen.
#include "game/interface/menus/ArenaEntryScreen.h"

#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/interface/menus/GuiManager.h"

// Remembers which row closed the screen, so that the choice to enter is acted on only when the
// exit slide reports its end.
void ArenaEntryScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  m_exitRows = 0;
}

int32_t ArenaEntryScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state == kActive) {
    // Rewritten on every active step, so after the pop it still holds the clicks of the last
    // active one for the exit branch below.
    m_exitRows = m_clickedRows;
    if (m_clickedRows & (kRowEnter | kRowDecline)) GuiManager::GetInstance()->PopScreen();
    return 0;
  }
  if (m_state == kExit && result == 1 && (m_exitRows & kRowEnter)) {
    // Once: the level end takes over from here.
    m_exitRows = 0;
    if (GameplayState* state = GetCurrentGameplayState()) {
      CommitCheckpoint();
      state->BeginLevelEnd(state->GetArenaLevel(), 0);
    }
  }
  return result;
}
