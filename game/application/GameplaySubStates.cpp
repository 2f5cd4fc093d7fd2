// The gameplay state's in-game sub-states beyond loading and play: their entry operations with
// their guards, their steps and their draws (death and the retry dialog, tutorial, practice,
// credits, the arena and continue menus, the weapon screen, the level end's start).
#include <algorithm>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/ComboBuffer.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/collision/movement/MotionState.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/menus/CheatPanel.h"
#include "game/interface/menus/CheatState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelSettings.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleMgr.h"
#include "render/RenderDriver.h"
#include "scene/AnimatedModel.h"
#include "scene/Scene.h"

namespace {

// Moves the gameplay state between its sub-states, then steps and draws whichever one is current.
// An entry operation such as ShowCredits or GoToArena returns early if its sub-state is already
// running, otherwise it sets m_subState and starts the fade, screen or camera that goes with it.
// From then on Update and Render choose the matching step and draw by m_subState. Several steps
// run UpdatePlaying underneath so the level keeps moving, and they hand control back once a
// screen, dialog or timer finishes. The HUD fade, the app's input switch and g_timeScale are
// shared between sub-states, so a change to one step can show up in another.
GameApp* App() { return GameApp::GetInstance(); }

// Runs one level step with the player's input locked.
template <typename Step>
void WithInputLocked(Step step) {
  // Input is switched on afterwards whatever it was before, so a lock set elsewhere does not
  // outlast this call.
  GameApp* app = App();
  if (app) app->SetInputEnabled(false);
  step();
  if (app) app->SetInputEnabled(true);
}

// The hero's current animation has played to its end, and is longer than a blink.
bool HeroAnimationEnded() {
  // Without a hero or a model the answer is false, so UpdateDying then depends on the HUD fade
  // alone to move on.
  if (!g_hero) return false;
  ModelInstance& model = g_hero->GetModelInstance();
  const AnimatedModel* animated = model.GetModel();
  return animated && animated->m_finished && model.GetAnimationLength() > 1;
}

void StartMenuFade() {
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeIn, GameplayState::kMenuFadeMs, GameplayState::kMenuFadeAlpha);
}

// Practice hint phases: 1 darkens (1 s), 2 holds the hint (5 s), 3 brightens (1 s).
constexpr float kPracticeFadeRate = 0.001f;
constexpr float kPracticeHoldRate = 0.0002f;
constexpr int32_t kPracticeBackdropLayout = 64;
// The top byte is the alpha, here 187 of 255, so the hold is slightly lighter than the 204 the
// fades reach at full value.
constexpr uint32_t kPracticeHintColour = 0xBB000000u;
constexpr int32_t kPracticeFadeAlpha = 204;
constexpr int32_t kPracticeHintKind = 30;
constexpr int32_t kPracticeHintText = 74;

}  // namespace

// ---- Entry operations ----

void BeginPlayerDeath() {
  GameplayState* state = GetCurrentGameplayState();
  // A repeated death report while the hero is already dying must not slide the HUD out again.
  if (!state || state->GetSubState() == GameplayState::kSubDying) return;
  state->SetSubState(GameplayState::kSubDying);
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SlideOutInstant();
}

void EndLevel(int32_t nextLevel, bool arena) {
  GameplayState* state = GetCurrentGameplayState();
  if (!state || state->GetSubState() == GameplayState::kSubContinueMenu) return;
  // An arena always leads to the continue menu. Outside it, EndLevel(5, false) starts the level
  // end towards level 5, while EndLevel(-1, false) opens the continue menu if a checkpoint level
  // is set and otherwise starts the level end with -1 as its target.
  if (!arena && (nextLevel != -1 || g_checkpointLevel == -1)) {
    state->BeginLevelEnd(nextLevel, 1);
    return;
  }
  ResetGameInput();
  state->SetSubState(GameplayState::kSubContinueMenu);
  GuiManager::GetInstance()->PushScreen(GameplayState::kFinishScreen);
  StartMenuFade();
}

void GameplayState::BeginLevelEnd(int32_t nextLevel, int32_t flag) {
  if (g_hero) {
    // The hero loses its input and its axis speeds together, so that it does not go on moving on
    // its last command during the fade.
    g_hero->SetInputEnabled(false);
    g_hero->GetMotionState().ClearAxisSpeeds();
  }
  GamePlayUI* hud = GamePlayUI::GetInstance();
  hud->Hide(false);
  hud->StartFade(GamePlayUI::kFadeIn, 2000, 1.0f);
  SetSubState(kSubLevelEnd);
  m_levelEndNext = nextLevel;
  m_levelEndTime = 0;
  // A negative target forces the report even with flag 0: (5, 0) gives 0, while (5, 1) and (-1, 0)
  // give 1. EndLevel passes 1, so level ends that come through it set it.
  m_reportPending = (flag != 0 || nextLevel < 0) ? 1 : 0;
  m_popupLift = 0;
  g_startWeaponSetFlag = m_reportPending;
  // Sets one bit for each level below the current one, so at level 3 bits 0, 1 and 2 are added
  // (mask 7) and level 3's own bit is not. Bits set earlier stay. The limit of 32 keeps the shift
  // within the width of the mask.
  for (int32_t bit = 0; bit < g_currentLevel && bit < 32; ++bit) g_unlockedLevels |= 1u << bit;
}

void GameplayState::OpenWeaponScreen() {
  if (m_subState == kSubWeaponScreen) return;
  ResetGameInput();
  SetSubState(kSubWeaponScreen);
  GuiManager::GetInstance()->PushScreen(kWeaponScreen);
  StartMenuFade();
  // The HUD leaves here and slides back in from Update once the weapon screen closes, so the two
  // calls belong together.
  GamePlayUI::GetInstance()->SlideOutInstant();
}

void GameplayState::ShowCredits() {
  if (m_subState == kSubCredits) return;
  SetSubState(kSubCredits);
  GuiManager::GetInstance()->PushScreen(kCreditsScreen);
  StartMenuFade();
}

void GameplayState::ShowPresentation(int32_t n) {
  if (m_subState == kSubPresentation) return;
  ResetGameInput();
  SetSubState(kSubPresentation);
  // The presentation lasts until its own Update returns 0, which is when Update goes back to play.
  m_presentation.Start(n);
}

void GameplayState::GoToArena(int32_t arenaLevel) {
  if (m_subState == kSubArenaMenu) return;
  // Stored only after the guard, so a second call while the menu is open cannot change the level
  // it was opened for.
  m_arenaLevel = arenaLevel;
  ResetGameInput();
  SetSubState(kSubArenaMenu);
  GuiManager::GetInstance()->PushScreen(kArenaScreen);
  StartMenuFade();
}

// Slows the level to a stop over durationMs, then holds it until up to two control gestures have
// been made. This method only records the request and sets the stage; UpdateTutorial does the
// slowing and waiting and finally puts things back.
void GameplayState::ShowTutorial(int32_t textId, int32_t durationMs, bool fade, int32_t control1, int32_t gesture1,
                                 int32_t control2, int32_t gesture2, int32_t hintKind) {
  // No tutorials on the hardest difficulty.
  if (g_difficulty == 2 || m_subState == kSubTutorial) return;
  SetSubState(kSubTutorial);
  // UpdateTutorial divides by the duration, so zero or a negative value must not get through.
  if (durationMs < 1) durationMs = kTutorialDefaultMs;
  GamePlayUI::GetInstance()->StartFade(fade ? GamePlayUI::kFadeIn : GamePlayUI::kFadeNone, durationMs, 0.5f);
  if (GameApp* app = App()) app->SetInputEnabled(false);
  // UpdateTutorial lifts this again once the gestures are done.
  Character::SetTutorialInvulnerable(true);
  m_tutorial.textId = textId;
  // A control id of -1 marks an unused slot. With both slots unused nothing is asked for, and the
  // tutorial ends as soon as the hero has settled.
  m_tutorial.controls[0] = control1;
  m_tutorial.gestures[0] = gesture1;
  m_tutorial.controls[1] = control2;
  m_tutorial.gestures[1] = gesture2;
  m_tutorial.hintKind = hintKind;
  m_tutorial.duration = durationMs;
  m_tutorial.elapsed = 0;
  m_tutorial.settle = 1;
  if (m_hint) m_hint->Show(hintKind, textId);
}

void GameplayState::HideTutorial() {
  // The guard keeps a late call from throwing the player out of another sub-state and into play.
  if (m_subState != kSubTutorial) return;
  SetSubState(kSubPlaying);
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeNone, 1500, 1.0f);
}

void GameplayState::EnterPractice() {
  if (m_subState == kSubPractice) return;
  // Takes away the menu's dimming so the moves can be seen; LeavePractice brings it back.
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeOut, 100, kMenuFadeAlpha);
  SetSubState(kSubPractice);
  SelectComboWeaponSet(0);
  if (g_levelSettings) g_levelSettings->ShowPracticeCamera();
  // The hint is set up now but drawn only in phase 2, which StartPracticeHint leads to.
  if (m_hint) m_hint->Show(kPracticeHintKind, kPracticeHintText);
  m_practicePhase = 0;
  m_practiceValue = 0.0f;
}

void GameplayState::SelectComboWeaponSet(int32_t set) {
  if (g_hero) {
    // The set is switched first, so the combo table is rebuilt with the hero already on the new
    // weapons. The list's row is reset even without a hero, since the old row may not fit the new
    // list.
    g_hero->SetWeaponSet(set);
    ComboTable::Get()->Build(g_hero->GetStateMachine());
  }
  m_comboList.ResetRow();
}

void GameplayState::LeavePractice() {
  if (m_subState != kSubPractice) return;
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeIn, 100, kMenuFadeAlpha);
  // Practice returns to the main menu and its camera, not to play.
  SetSubState(kSubMainMenu);
  if (g_levelSettings) g_levelSettings->ShowMainMenuCamera();
}

void GameplayState::StartPracticeHint() {
  if (m_subState != kSubPractice) return;
  // Works from any phase: a call during a running hint starts it over from the darkening.
  m_practicePhase = 1;
  m_practiceValue = 0.0f;
}

// kFadeIn brings the dark layer in and kFadeOut takes it away, so fading in darkens the picture.
void GameplayState::DimMenuBackground() {
  if (m_subState == kSubMainMenu) GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeIn, 2000, kMenuFadeAlpha);
}

void GameplayState::UndimMenuBackground() {
  if (m_subState == kSubMainMenu) GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeOut, 2000, kMenuFadeAlpha);
}

// ---- Steps ----

void GameplayState::UpdateDying(int32_t dtMs) {
  WithInputLocked([&] { UpdatePlaying(dtMs); });
  // UpdatePlaying can itself change the sub-state. Without this check the death screen would
  // overwrite that change.
  if (m_subState != kSubDying) return;
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  // Either condition is enough: the fade also ends this stage when the hero is missing or its
  // animation never reports an end.
  if (HeroAnimationEnded() || (hud && hud->IsFadeComplete())) {
    ResetGameInput();
    SetSubState(kSubDeathScreen);
    // 0 means the retry dialog has not been pushed yet.
    m_deathMenu = 0;
  }
}

void GameplayState::UpdateDeathScreen(int32_t dtMs) {
  // Only the hero, emitters and particles advance here, not the level. The hero alone follows the
  // time scale, and the product is cut to whole milliseconds: 16 ms at 0.5 gives 8, at 0.05 gives
  // 0.
  if (g_hero) g_hero->Update(static_cast<int32_t>(static_cast<float>(dtMs) * g_timeScale));
  GuiManager* gui = GuiManager::GetInstance();
  if (!m_deathMenu) {
    if (HeroAnimationEnded()) {
      m_deathMenu = 1;
      // Pushed once, when the death animation ends; from the next step on the GUI is updated until
      // it reports an answer.
      gui->PushDialog(kConfirmScreen, kRetryAnswer, kMenuAnswer, -1, -1);
    }
  } else if (gui->Update(dtMs)) {
    // The menu answer has already made the menu level the next state: nothing to revive then.
    if (!StateManager::GetPendingState()) {
      if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->StopLooping();
      // Effects left over from the death are removed before the hero is revived, so they do not
      // carry on into play.
      if (ParticleMgr* particles = ParticleMgr::Peek()) particles->ClearParticles(m_bloodMaterial);
      GamePlayUI* hud = GamePlayUI::GetInstance();
      hud->SetCinematicEnabled(false, true, true);
      hud->StartFade(GamePlayUI::kFadeOut, 1500, 1.0f);
      if (g_hero) g_hero->Revive();
    }
    SetSubState(kSubPlaying);
  }
  if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Update(dtMs);
  if (ParticleMgr* particles = ParticleMgr::Peek()) particles->Update(dtMs);
}

// Both requested gestures must be present in the same call for the answer to be true. A control
// that has its gesture is left untouched here while the other is still awaited.
bool GameplayState::IsTutorialInputDone(int32_t dtMs) {
  bool done = true;
  GamePlayUI* hud = GamePlayUI::GetInstance();
  for (int i = 0; i < 2; ++i) {
    const int32_t id = m_tutorial.controls[i];
    if (id == -1) continue;
    TouchButton* control = hud->GetControl(id);
    // A control the HUD does not have is skipped like an unused slot, so it cannot block the
    // tutorial forever.
    if (!control) continue;
    // UpdatePlaying does not run while the tutorial waits, so the requested controls are stepped
    // here.
    control->Update(dtMs, 0);
    const uint32_t events = control->GetEvents();
    uint32_t required = 0;
    uint32_t wrong = 0;
    switch (m_tutorial.gestures[i]) {
      case 1: required = TouchButton::kHeld; break;
      // Each wrong mask for a direction covers three of the top four bits and omits a different
      // one: 0xB0 omits 0x40, 0x70 omits 0x80, 0xD0 omits 0x20 and 0xE0 omits 0x10.
      case 6: required = TouchButton::kRight, wrong = 0xB0; break;
      case 7: required = TouchButton::kLeft, wrong = 0x70; break;
      case 8: required = TouchButton::kUp, wrong = 0xD0; break;
      case 9: required = TouchButton::kDown, wrong = 0xE0; break;
      // Any event at all satisfies other gesture numbers, and since wrong stays 0 nothing is
      // cleared for them.
      default: required = ~0u; break;
    }
    // The required event is tested first, so a gesture that also set a wrong bit still passes.
    if (events & required) continue;
    done = false;
    // For a hold, events are dropped unless a press has begun, which leaves a started press time
    // to become a hold. For a direction, a wrong one is dropped so that the player can try again.
    const bool wrongGesture = m_tutorial.gestures[i] == 1 ? !(events & TouchButton::kPressBegan) : (events & wrong) != 0;
    if (wrongGesture) control->ClearEvents();
  }
  return done;
}

// Runs in three stages: the clock slows the level down, the hero finishes its current move, then
// the step waits for the gestures. Each stage returns early until it is done, so their order
// matters.
void GameplayState::UpdateTutorial(int32_t dtMs) {
  GamePlayUI* hud = GamePlayUI::GetInstance();
  // The clock stands still behind a loading image and while the HUD slides, so no tutorial time is
  // lost before the hint can be seen.
  if (m_loadingImage < 0 && TutorialHintRuns()) {
    if (m_hint) m_hint->Update(dtMs);
    m_tutorial.elapsed = std::min(m_tutorial.elapsed + dtMs, m_tutorial.duration);
  }
  // Falls from 1 to 0 with the clock: after 250 of 1000 ms it is 0.75. The clamp on elapsed above
  // keeps it from going negative.
  g_timeScale = 1.0f - static_cast<float>(m_tutorial.elapsed) / static_cast<float>(m_tutorial.duration);
  if (m_tutorial.elapsed < m_tutorial.duration) {
    WithInputLocked([&] { UpdatePlaying(dtMs); });
    return;
  }
  if (m_tutorial.settle) {
    // The hero first finishes what it was doing: idle, moving, or out of a hit.
    const CharacterState* current = g_hero ? g_hero->GetStateMachine()->GetState(-1) : nullptr;
    // With no hero or no current state both values are 0, which counts as settled, so the tutorial
    // does not hang.
    const int32_t type = current ? current->GetStateType() : 0;
    const int32_t label = current ? current->GetStateLabel() : 0;
    if (type == 0 || type == 18 || type == 19 || label == 17 || label == 4 || (type == 13 && label != 13)) {
      m_tutorial.settle = 0;
    } else {
      // Only the hero moves, at full speed, while the rest of the level stands. The next step sets
      // the scale back to 0 from the finished clock.
      g_timeScale = 1.0f;
      if (g_hero) g_hero->Update(dtMs);
      return;
    }
  }
  if (IsTutorialInputDone(dtMs)) {
    Character::SetTutorialInvulnerable(false);
    hud->StartFade(GamePlayUI::kFadeOut, m_tutorial.duration, 0.5f);
    g_timeScale = 1.0f;
    if (g_hero) {
      // The gesture's transition fires whatever its trigger window says.
      CharacterStateMachine* machine = g_hero->GetStateMachine();
      // Set for this single update only, so the normal trigger windows apply again as soon as play
      // resumes.
      machine->m_acceptInputsAnytime = true;
      g_hero->Update(dtMs);
      machine->m_acceptInputsAnytime = false;
    }
    SetSubState(kSubPlaying);
  } else if (g_hero) {
    // Zero milliseconds: the hero is still processed each step but no time passes for it.
    g_hero->Update(0);
  }
}

void GameplayState::UpdatePractice(int32_t dtMs) {
  // Phase 4 follows a finished hint and behaves like 0, so practice goes on. In phases 1 to 3 the
  // menu, the level and the combo list stand still.
  if (m_practicePhase == 0 || m_practicePhase == 4) {
    GuiManager::GetInstance()->Update(dtMs);
    // The hero keeps its place while it shows the moves.
    MotionState::SetVerticalOnly(true);
    UpdatePlaying(dtMs);
    MotionState::SetVerticalOnly(false);
    if (g_hero) g_hero->GetShadows().SetVisible(false);
    m_comboList.Update(dtMs);
  } else if (m_practicePhase == 1) {
    // A 16 ms step adds 0.016, so the fade passes 1 on the 63rd step.
    m_practiceValue += static_cast<float>(dtMs) * kPracticeFadeRate;
    if (m_practiceValue > 1.0f) m_practiceValue = 0.0f, m_practicePhase = 2;
  } else if (m_practicePhase == 2) {
    m_practiceValue += static_cast<float>(dtMs) * kPracticeHoldRate;
    // Left at 1 and not 0, because the brightening counts down from full darkness.
    if (m_practiceValue > 1.0f) m_practiceValue = 1.0f, m_practicePhase = 3;
  } else if (m_practicePhase == 3) {
    m_practiceValue -= static_cast<float>(dtMs) * kPracticeFadeRate;
    if (m_practiceValue < 0.0f) m_practiceValue = 0.0f, m_practicePhase = 4;
  }
  if (m_hint) m_hint->Update(dtMs);
}

void GameplayState::UpdateCredits(int32_t dtMs) {
  GamePlayUI::GetInstance()->Hide(false);
  WithInputLocked([&] { UpdatePlaying(dtMs); });
  if (GuiManager::GetInstance()->Update(dtMs)) {
    SetSubState(kSubPlaying);
    // The game is over: nothing is left to continue.
    SaveStream::DeleteFile(kCheckpointFile);
    SaveStream::DeleteFile(kCheckpointBackupFile);
  }
}

void GameplayState::Update(int32_t dtMs) {
  // Off by default on each step; only the play case turns it on again.
  StateManager::SetGameplayProfiling(false);
  GuiManager* gui = GuiManager::GetInstance();
  // The cheat code runs in play and in the menus; tapped in the pause menu it opens the panel.
  CheatState* cheats = CheatState::GetInstance();
  // Only here does a completed code open the panel. The call for play and the main menu ignores
  // the result.
  if (m_subState == kSubPause && cheats->UpdateTapCode(dtMs)) gui->PushScreen(CheatPanel::kScreenId);
  if (m_subState == kSubPlaying || m_subState == kSubMainMenu) cheats->UpdateTapCode(dtMs);
  switch (m_subState) {
    case kSubLoading:
      LoadLevelStep(dtMs);
      break;
    case kSubPlaying:
      StateManager::SetGameplayProfiling(true);
      // Time spent in pause, tutorials, death or menus is not counted.
      g_playTimeMs += dtMs;
      UpdatePlaying(dtMs);
      break;
    case kSubPause:
      UpdatePause(dtMs);
      break;
    case kSubDying:
      UpdateDying(dtMs);
      break;
    case kSubDeathScreen:
      UpdateDeathScreen(dtMs);
      break;
    case kSubGuiOnly:
      if (gui->Update(dtMs)) SetSubState(kSubPause);
      break;
    case kSubTutorial:
      UpdateTutorial(dtMs);
      break;
    case kSubMainMenu:
      UpdateMainMenu(dtMs);
      break;
    case kSubLevelEnd:
      UpdateLevelEnd(dtMs);
      break;
    case kSubPractice:
      UpdatePractice(dtMs);
      break;
    case kSubPresentation:
      // The level is not stepped meanwhile, though Render still draws it behind the presentation.
      if (m_presentation.Update(dtMs) == 0) SetSubState(kSubPlaying);
      break;
    case kSubShowcase:
      // Only the cinematic's timeline runs: the controls and gauges stay as play left them.
      if (m_hud) m_hud->UpdateCinematic(dtMs);
      if (m_showcase.Update(dtMs) == 0) {
        if (g_levelSettings) g_levelSettings->ResumeMusic(0.5f);
        SetSubState(kSubPlaying);
      } else if (m_showcase.WantsWeaponScreen()) {
        // The music is not resumed on this path; that happens when the weapon screen closes.
        OpenWeaponScreen();
      }
      break;
    case kSubArenaMenu:
    case kSubContinueMenu:
      GamePlayUI::GetInstance()->UpdateFade(dtMs);
      // A menu answer handled inside gui->Update may already have chosen another sub-state, and
      // Resume must not override it.
      if (gui->Update(dtMs) && (m_subState == kSubArenaMenu || m_subState == kSubContinueMenu)) Resume();
      break;
    case kSubCredits:
      UpdateCredits(dtMs);
      break;
    case kSubWeaponScreen:
      GamePlayUI::GetInstance()->UpdateFade(dtMs);
      if (gui->Update(dtMs)) {
        Resume();
        GamePlayUI::GetInstance()->SlideIn();
        if (g_levelSettings) g_levelSettings->ResumeMusic(0.5f);
      }
      break;
    default:
      Log("gameplay: sub-state %d has no step; back to play", m_subState);
      SetSubState(kSubPlaying);
      break;
  }
}

// ---- Draws ----

void GameplayState::DrawGuiPass() {
  RenderDriver* driver = GetRenderDriver();
  // End2D is called only if Begin2D succeeded here, so a pass that this function did not open is
  // not closed by it. The other draws follow the same pattern.
  const bool entered = driver && driver->Begin2D();
  GuiManager::GetInstance()->Draw();
  if (entered) driver->End2D();
}

void GameplayState::DrawHeroOnTop() {
  if (!g_hero) return;
  // The hero and its weapons are queued again and drawn on their own after the rest, which keeps
  // them visible above the fade.
  g_hero->PrepareRender();
  g_hero->AddWeaponsToRenderList();
  GameApp* app = App();
  Scene* scene = app ? app->GetScene() : nullptr;
  if (scene && scene->GetCamera()) scene->RenderDrawList();
  ParticleMgr* particles = ParticleMgr::Peek();
  Camera* camera = scene ? scene->GetCamera() : nullptr;
  // Blood is drawn after the hero so that it shows on top of it.
  if (particles && camera && m_bloodMaterial) particles->Draw(m_bloodMaterial, ParticleMgr::ViewOf(*camera));
}

void GameplayState::RenderDeath() {
  // Hidden for the level pass so the hero is not also drawn under the HUD and fade. It must be
  // visible again before DrawHeroOnTop.
  if (g_hero) g_hero->SetVisible(false);
  RenderPlaying();
  RenderHud();
  if (g_hero) g_hero->SetVisible(true);
  DrawHeroOnTop();
}

void GameplayState::RenderDeathScreen() {
  RenderDriver* driver = GetRenderDriver();
  bool entered = driver && driver->Begin2D();
  // The level is not drawn on this screen: the fade layer comes first, then the hero, then the
  // dialog.
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->DrawFade();
  if (entered) driver->End2D();
  DrawHeroOnTop();
  DrawGuiPass();
}

bool GameplayState::TutorialHintRuns() const {
  // While the HUD slides, the hint and the tutorial's clock wait, unless the mini-game's
  // prompt is up.
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  // UpdateTutorial and RenderTutorial both ask this, so the clock and the hint stop and start
  // together.
  return !hud || hud->GetSlideFraction() == 0.0f || MiniGame::IsPromptShown();
}

void GameplayState::RenderTutorial() {
  // A tutorial uses the same layering as a death: the level darkened, the hero bright on top.
  RenderDeath();
  if (m_loadingImage >= 0 || !m_hint || !TutorialHintRuns()) return;
  RenderDriver* driver = GetRenderDriver();
  const bool entered = driver && driver->Begin2D();
  m_hint->Draw();
  if (entered) driver->End2D();
}

void GameplayState::RenderMenuOverlay() {
  RenderDriver* driver = GetRenderDriver();
  const bool entered = driver && driver->Begin2D();
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->DrawFade();
  GuiManager::GetInstance()->Draw();
  if (entered) driver->End2D();
}

void GameplayState::RenderPractice() {
  RenderDriver* driver = GetRenderDriver();
  GuiManager* gui = GuiManager::GetInstance();
  int32_t bank = 0, x = 0, y = 0, frame = 0, mode = 0;
  // The backdrop has to be drawn before the level to lie behind it. The returned values are not
  // used; the call only tells whether the layout has that sprite.
  if (gui->GetRowSpriteWithMode(kPracticeBackdropLayout, 0, &bank, &x, &y, &frame, &mode)) {
    const bool entered = driver && driver->Begin2D();
    gui->DrawRowSprite(kPracticeBackdropLayout, 0, 0, 0);
    if (entered) driver->End2D();
  }
  RenderPlaying();
  RenderMenuOverlay();
  const bool entered = driver && driver->Begin2D();
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->Draw();
  m_comboList.Draw();
  if (driver && (m_practicePhase == 1 || m_practicePhase == 3)) {
    const ScreenRect view = driver->GetViewport();
    // UpdatePractice keeps the value between 0 and 1, so the alpha stays within 0 to 204 and fits
    // the top byte: 0.5 gives 102, or 0x66000000.
    const uint32_t alpha = static_cast<uint32_t>(m_practiceValue * kPracticeFadeAlpha);
    driver->FillRect(view, alpha << 24);
  } else if (driver && m_practicePhase == 2) {
    driver->FillRect(driver->GetViewport(), kPracticeHintColour);
    if (m_hint) m_hint->Draw();
  }
  if (entered) driver->End2D();
}

void GameplayState::Render() {
  switch (m_subState) {
    case kSubLoading:
      RenderLoading();
      break;
    case kSubPause:
      // The level is drawn only if the menus ask for it; otherwise the pause menu is drawn alone.
      if (GuiManager::GetInstance()->GetDrawLevelUnderMenus()) {
        RenderPlaying();
        RenderHud();
      }
      DrawGuiPass();
      break;
    case kSubDying:
      RenderDeath();
      break;
    case kSubDeathScreen:
      RenderDeathScreen();
      break;
    case kSubGuiOnly:
      RenderPlaying();
      DrawGuiPass();
      break;
    case kSubTutorial:
      RenderTutorial();
      break;
    case kSubMainMenu: {
      RenderPlaying();
      RenderDriver* driver = GetRenderDriver();
      const bool entered = driver && driver->Begin2D();
      if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->DrawFade();
      GuiManager::GetInstance()->Draw();
      // Drawn last, so the loading image fades away over the menu as well as over the level.
      DrawLoadingImageFade();
      if (entered) driver->End2D();
      break;
    }
    case kSubPractice:
      RenderPractice();
      break;
    case kSubPresentation:
    case kSubShowcase: {
      RenderPlaying();
      RenderHud();
      RenderDriver* driver = GetRenderDriver();
      const bool entered = driver && driver->Begin2D();
      if (m_subState == kSubPresentation) m_presentation.Draw(0, 0);
      else m_showcase.Draw(0, 0);
      if (entered) driver->End2D();
      break;
    }
    case kSubArenaMenu:
    case kSubContinueMenu:
    case kSubCredits:
      RenderPlaying();
      RenderHud();
      DrawGuiPass();
      break;
    case kSubWeaponScreen:
      // The level and HUD are left out; the screen is drawn alone.
      DrawGuiPass();
      break;
    default:
      RenderPlaying();
      RenderHud();
      break;
  }
}
