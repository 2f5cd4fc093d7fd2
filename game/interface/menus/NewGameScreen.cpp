// The new-game screen.
#include "game/interface/menus/NewGameScreen.h"

#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/CarouselScreen.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/level/LevelSettings.h"

// Lets the player choose a difficulty and carries a new game from the start tap to the first
// level. Two button sets exist side by side, and m_unlocked decides which one is updated, read and
// drawn. A start tap runs the level's script, sets m_starting and sends the screen out; StepStart,
// called from Update in the sliding states, then waits for the script, counts down and makes the
// level the next state.
NewGameScreen::NewGameScreen() : MenuScreen(kLayout) {}

NewGameScreen::~NewGameScreen() { DeleteButtonArray(m_lockedButtons, m_lockedButtonCount); }

void NewGameScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  m_starting = 0;
  DeleteButtonArray(m_lockedButtons, m_lockedButtonCount);
  // m_buttons is left to the base class; this second array is freed here and in the destructor.
  m_lockedButtons = GuiManager::GetInstance()->CreateButtons(kLockedLayout, &m_lockedButtonCount);
}

int32_t NewGameScreen::DescriptionText(int32_t difficulty, bool unlocked) {
  switch (difficulty) {
    case 0:
      return 42;
    case 1:
      return 43;
    default:
      return unlocked ? 45 : 44;
  }
}

void NewGameScreen::SetState(int32_t code) {
  switch (code) {
    case kEnter:
    case kReturn:
      MenuScreen::SetState(code);
      // Read once per entry or return, so the button set cannot change while the player is using
      // it.
      m_unlocked = CarouselScreen::IsThirdDifficultyAvailable() ? 1 : 0;
      // A return keeps a start that is under way; only a fresh entry cancels it.
      if (code == kEnter) m_starting = 0;
      m_difficulty = 1;
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromLeft);
      break;
    default:
      StandardSetState(code);
      break;
  }
}

void NewGameScreen::StepStart(int32_t dtMs) {
  if (!m_starting || (g_levelSettings && !g_levelSettings->IsNewGameScriptDone())) return;
  // The countdown equals its full value only before the first subtraction, so the fade starts
  // once. With 40 ms steps the first call leaves 960 and the 25th leaves 0, which starts the
  // level.
  if (m_countdown == kCountdownMs) {
    if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartFade(GamePlayUI::kFadeIn, kCountdownMs, 1.0f);
  }
  m_countdown -= dtMs;
  if (m_countdown >= 1) return;
  SetDifficulty(m_difficulty, true);
  ResetProgress(true);
  StateManager::SetNextStateClearHistory(new GameplayState(kFirstLevel, false, false));
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->Show(false);
  // Draw has already cleared this flag during the exit; setting it again makes its next exit frame
  // hide the shell's views once more.
  m_leaving = 1;
  // The switch happens at the next step; the new game is made once.
  m_starting = 0;
}

int32_t NewGameScreen::Update(int32_t dtMs) {
  GuiManager* gui = GuiManager::GetInstance();
  SpriteButton** buttons = m_unlocked ? m_buttons : m_lockedButtons;
  const int32_t count = m_unlocked ? m_buttonCount : m_lockedButtonCount;
  gui->UpdateButtons(dtMs, buttons, count);
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) {
    const int32_t finished = m_slide.Step(dtMs);
    // The slide takes 500 ms and the countdown 1000 ms after the script, so the countdown relies
    // on updates going on after the slide has reported its end.
    StepStart(dtMs);
    return finished;
  }
  if (m_state != kActive) return 0;
  // The locked buttons are read against layout 12 as well, so the same kRow bits serve both sets.
  m_clickedRows = gui->GetClickedRows(kLayout, buttons, count);
  if (m_clickedRows & kRowBack) {
    // Reached through the main menu's message dialog: the dialog leaves with this screen.
    if (gui->GetCoveredDialogKind() == 8) gui->RemoveCoveredScreen();
    gui->PopScreen();
  } else if ((m_clickedRows & (kRowEasy | kRowNormal | kRowHard)) && !(m_clickedRows & kRowStart)) {
    // The third difficulty can be selected while locked, which shows text 44; only the start below
    // is refused.
    m_difficulty = (m_clickedRows & kRowEasy) ? 0 : (m_clickedRows & kRowNormal) ? 1 : 2;
    PlayUiSound(kSoundChange);
  } else if (m_clickedRows & kRowStart) {
    if (m_difficulty < 2 || m_unlocked) {
      m_leaving = 1;
      // The script is started before m_starting is set, because StepStart then begins asking
      // whether it is done.
      if (g_levelSettings) g_levelSettings->RunNewGameScript();
      m_starting = 1;
      SetState(kExit);
      m_countdown = kCountdownMs;
    }
  }
  return 0;
}

void NewGameScreen::Draw(int32_t dx, int32_t dy) {
  ShellBridge* shell = GetShellBridge();
  if (m_state == kEnter || m_state == kCovered) {
    // The flag limits the shell calls to one frame per entry instead of repeating them on every
    // draw.
    if (!m_bannerMoved) {
      shell->HideVButton();
      shell->HideAds();
      shell->ReshowAds(24, 240);
      m_bannerMoved = 1;
    }
  } else if (m_state == kExit) {
    // Going into a new game keeps the shell's button hidden, while going back shows it again and
    // moves the ads to 170.
    if (m_leaving) {
      shell->HideVButton();
      shell->HideAds();
      m_bannerMoved = 0;
      m_leaving = 0;
    } else if (m_bannerMoved) {
      shell->ShowVButton();
      shell->HideAds();
      shell->ReshowAds(24, 170);
      m_bannerMoved = 0;
    }
  }
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  GuiManager* gui = GuiManager::GetInstance();
  gui->DrawLayoutSprites(kLayout, dx, dy);
  // The negated offset makes the texts slide against the sprites: at -480 for the sprites they get
  // +480.
  gui->DrawRowTextBoxById(DescriptionText(m_difficulty, m_unlocked != 0), kLayout, kDescriptionRow, -dx, dy);
  if (m_unlocked) {
    const int32_t full = static_cast<int32_t>(kRowStart | (1u << (5 + m_difficulty)));
    gui->DrawButtons(kLayout, m_buttons, m_buttonCount, dx, dy, full, -1);
  } else {
    // This set counts from bit 0, not from row 5: difficulty 1 gives 16 | 2 = 18, where the
    // unlocked set gives 16384 | 64 = 16448.
    const int32_t full = (1 << kLockedStartRow) | (1 << m_difficulty);
    const int32_t hidden = m_difficulty == 2 ? 1 << kLockedStartRow : -1;
    gui->DrawButtons(kLockedLayout, m_lockedButtons, m_lockedButtonCount, dx, dy, full, hidden);
  }
  gui->DrawTextInRow(kTitleText, kLayout, kTitleRow, -dx, dy);
}
