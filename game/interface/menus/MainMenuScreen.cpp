// The main menu.
#include "game/interface/menus/MainMenuScreen.h"

#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/ShellOverlayState.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/level/LevelSettings.h"

// Picks one of four button sets by whether a save exists and whether the first level is completed,
// and acts on the clicked row. SetState refreshes the save flag, GetButtonSetLayout combines it
// with the progress, and both Update and Draw take their buttons from SetInUse, so the two agree.
// A click pushes a screen or dialog, requests a new game state at once or, for continue, pops the
// menu and leaves the level start to the end of the exit slide.
MainMenuScreen::MainMenuScreen() : MenuScreen(OwnLayout()) {}

MainMenuScreen::~MainMenuScreen() {
  DeleteButtonArray(m_buttonsNoSaveNoProgress, m_countNoSaveNoProgress);
  DeleteButtonArray(m_buttonsSaveNoProgress, m_countSaveNoProgress);
  DeleteButtonArray(m_buttonsNoSaveProgress, m_countNoSaveProgress);
}

int32_t MainMenuScreen::OwnLayout() {
  GameApp* app = GameApp::GetInstance();
  return app && app->GetLanguage() == kKoreanLanguage ? kKoreanLayout : kLayout;
}

bool MainMenuScreen::IsFirstLevelCompleted() {
  // Without level settings the first level counts as not completed.
  return g_levelSettings && IsLevelCompleted(g_levelSettings->GetEntryLevel(0)) != 0;
}

void MainMenuScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  GuiManager* gui = GuiManager::GetInstance();
  // The old sets are freed before their pointers are overwritten, so a repeated call does not leak
  // them.
  DeleteButtonArray(m_buttonsNoSaveNoProgress, m_countNoSaveNoProgress);
  DeleteButtonArray(m_buttonsSaveNoProgress, m_countSaveNoProgress);
  DeleteButtonArray(m_buttonsNoSaveProgress, m_countNoSaveProgress);
  m_buttonsNoSaveNoProgress = gui->CreateButtons(kNoSaveNoProgressLayout, &m_countNoSaveNoProgress);
  m_buttonsSaveNoProgress = gui->CreateButtons(kSaveNoProgressLayout, &m_countSaveNoProgress);
  m_buttonsNoSaveProgress = gui->CreateButtons(kNoSaveProgressLayout, &m_countNoSaveProgress);
}

int32_t MainMenuScreen::GetButtonSetLayout() const {
  const bool progress = IsFirstLevelCompleted();
  // With both a save and progress this is the screen's own layout, 1 or 2 by language; SetInUse
  // handles both in its default case.
  if (m_saveExists) return progress ? m_layout : kSaveNoProgressLayout;
  return progress ? kNoSaveProgressLayout : kNoSaveNoProgressLayout;
}

SpriteButton** MainMenuScreen::SetInUse(int32_t* count) const {
  switch (GetButtonSetLayout()) {
    case kNoSaveNoProgressLayout:
      *count = m_countNoSaveNoProgress;
      return m_buttonsNoSaveNoProgress;
    case kSaveNoProgressLayout:
      *count = m_countSaveNoProgress;
      return m_buttonsSaveNoProgress;
    case kNoSaveProgressLayout:
      *count = m_countNoSaveProgress;
      return m_buttonsNoSaveProgress;
    default:
      *count = m_buttonCount;
      return m_buttons;
  }
}

void MainMenuScreen::SetState(int32_t code) {
  switch (code) {
    case kEnter:
    case kReturn:
      MenuScreen::SetState(code);
      // The flag is set only here, so a save made or removed while the menu is active shows at the
      // next enter or return.
      m_saveExists = SaveGameExists() ? 1 : 0;
      // A return is turned into kEnter too, so it slides in and is updated just like a first
      // entry.
      m_state = kEnter;
      m_slide.Start(SlideTransition::kInFromLeft);
      if (g_levelSettings) g_levelSettings->BlendToMainMenuCamera();
      break;
    case kCovered:
    case kExit:
      // Both leave with the covered sound.
      PlayUiSound(kSoundCovered);
      m_state = code;
      m_slide.Start(SlideTransition::kOutLeft);
      break;
    case kActive:
      m_state = kActive;
      break;
    default:
      break;
  }
}

int32_t MainMenuScreen::Update(int32_t dtMs) {
  // A language change takes effect at once.
  m_layout = OwnLayout();
  GuiManager* gui = GuiManager::GetInstance();
  int32_t count = 0;
  SpriteButton** buttons = SetInUse(&count);
  gui->UpdateButtons(dtMs, buttons, count);
  switch (m_state) {
    case kEnter:
    case kCovered:
      return m_slide.Step(dtMs);
    case kExit:
      // The state change replaces the whole menu, so this pop never finishes.
      if (m_slide.Step(dtMs) == 1) {
        if (m_exitRows & kRowNewGame)
          StateManager::SetNextStateClearHistory(new GameplayState(kFirstLevel, false, false));
        else if (m_exitRows & kRowContinue)
          StateManager::SetNextStateClearHistory(new GameplayState(kCheckpointLevel, false, false));
      }
      return 0;
    case kActive:
      break;
    default:
      return 0;
  }
  // The own layout is passed whichever set is in use, so the row constants hold for all four sets.
  m_clickedRows = gui->GetClickedRows(m_layout, buttons, count);
  // Kept for the kExit branch, which runs in later updates. Those return before this line, so the
  // rows of the last active update survive the slide.
  m_exitRows = m_clickedRows;
  if (m_clickedRows & kRowNewGame) {
    // With a save, a dialog comes before the new-game screen; the level row below makes the same
    // distinction.
    if (m_saveExists) gui->PushDialog(kMessageDialog, 2, 1, 10, 53);
    else gui->PushScreen(GuiManager::kNewGame);
  } else if (m_clickedRows & kRowContinue) {
    // Only starts the exit. The checkpoint's level is requested above once the slide has finished.
    gui->PopScreen();
  } else if (m_clickedRows & kRowLevels) {
    if (m_saveExists) gui->PushDialog(kMessageDialog, 5, 1, 406, 407);
    else gui->PushScreen(GuiManager::kCarousel);
  } else if (m_clickedRows & kRowSocial) {
    GetShellBridge()->HideAds();
    GetShellBridge()->HideVButton();
    StateManager::SetNextStateClearHistory(new ShellOverlayState(ShellOverlayState::kSocialClient));
  } else if (m_clickedRows & kRowPromotion) {
    StateManager::SetNextStateClearHistory(new ShellOverlayState(ShellOverlayState::kPromotion));
  } else if (m_clickedRows & kRowExtras) {
    // The fade needs the main-menu sub-state and an existing HUD; the extras screen is pushed in
    // either case.
    if (StateManager::GetSubState() == GameplayState::kSubMainMenu) {
      if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartFade(GamePlayUI::kFadeIn, 2000, 0.8f);
    }
    gui->PushScreen(kExtrasScreen);
  }
  return 0;
}

void MainMenuScreen::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  GuiManager* gui = GuiManager::GetInstance();
  int32_t count = 0;
  SpriteButton** buttons = SetInUse(&count);
  gui->DrawLayoutSprites(m_layout, dx, dy);
  // The buttons are drawn by the layout of their own set, while sprites and texts come from the
  // screen's own layout.
  gui->DrawButtons(GetButtonSetLayout(), buttons, count, dx, dy, -1, -1);
  gui->DrawLayoutTexts(m_layout, dx, dy);
}
