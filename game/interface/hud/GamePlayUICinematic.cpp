// The HUD's cinematic mode (its bars and skip button), its slides out and in, and its fade.
#include "game/interface/hud/GamePlayUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Kernel.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ShellBridge.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/NPCDef.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUIRows.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/ControlClock.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/OrbMgr.h"
#include "game/script/ScriptHost.h"
#include "render/RenderDriver.h"

using namespace hud_rows;

// Moves the HUD between play and cinematic with one state, m_cinematicState, and one countdown,
// m_cinematicTime. Switching on without instant goes through slide out and bars in to the
// cinematic; switching off goes through bars out and slide in back to play, and UpdateCinematic
// makes these changes. GetSlideFraction and DrawCinematicBars only read the pair and turn it into
// an offset and an opacity. The hero loses control on entry but gets it back only at the last step
// of the way out. The black fade has its own mode and clock and meets the timeline in
// SkipCinematic, which starts one to cover the jump.
int32_t GamePlayUI::SetCinematicEnabled(bool on, bool instant, bool unskippable) {
  GameApp* app = GameApp::GetInstance();
  MainCharacter* hero = m_hero ? m_hero : g_hero;
  if (on) {
    if (hero) hero->SetActive(false);
    if (InputState* input = app ? app->GetInputState() : nullptr) {
      // Touches and keys held at this moment are dropped, so that a finger still on the stick does
      // not carry over into the cinematic.
      input->ResetTouches();
      input->ClearKeys();
    }
    if (hero) hero->GetStateMachine()->ResetEvents();
    m_unskippable = unskippable;
    if (hero) hero->StopControl();
    // The instant form passes over the slide and the bars' entry, so it must set m_hidden itself;
    // otherwise UpdateCinematic does that when the slide out ends.
    if (instant) {
      m_cinematicState = kCinematicOn;
      m_cinematicTime = 0;
      m_hidden = true;
    } else {
      m_cinematicState = kCinematicSlideOut;
      m_cinematicTime = kCinematicStepMs;
    }
    GetShellBridge()->ReshowAds(296, 170);
    GetShellBridge()->HideVButton();
    return instant ? 0 : 2 * kCinematicStepMs;
  }
  if (hero) hero->SetActive(true);
  // Switched off at once, the bars are left out and the HUD must be shown here; in the other case
  // it stays hidden until the bars have gone. Show(false) respects the lock, so a HUD hidden with
  // the lock stays hidden.
  m_cinematicState = instant ? kCinematicSlideIn : kCinematicBarsOut;
  m_cinematicTime = kCinematicStepMs;
  if (instant) Show(false);
  GetShellBridge()->HideAds();
  GetShellBridge()->ShowVButton();
  return instant ? kCinematicStepMs : 2 * kCinematicStepMs;
}

void GamePlayUI::UpdateCinematic(int32_t dtMs) {
  switch (m_cinematicState) {
    case kCinematicSlideOut:
    case kCinematicBarsIn:
    case kCinematicBarsOut:
      // The three timed states share this countdown. What a long step overshoots is dropped: with
      // 10 ms left and a step of 33, the next state still starts with its full 1000 ms.
      m_cinematicTime -= dtMs;
      if (m_cinematicTime > 0) break;
      if (m_cinematicState == kCinematicSlideOut) {
        m_cinematicState = kCinematicBarsIn;
        m_cinematicTime = kCinematicStepMs;
        // The controls have left the screen by now, so drawing them can stop before the bars come
        // in.
        m_hidden = true;
      } else if (m_cinematicState == kCinematicBarsIn) {
        m_cinematicState = kCinematicOn;
        m_cinematicTime = 0;
      } else {
        m_cinematicState = kCinematicSlideIn;
        m_cinematicTime = kCinematicStepMs;
        Show(false);
      }
      break;
    case kCinematicSlideIn: {
      m_cinematicState = kCinematicOff;
      m_cinematicTime = 0;
      if (MainCharacter* hero = m_hero ? m_hero : g_hero) hero->RestoreControl();
      break;
    }
    default:
      break;
  }
  // The button is updated in every state, but its release counts only in the full cinematic and
  // when skipping is allowed. This runs after the state change, so a release in the very step that
  // completes the bars already counts.
  m_skipButton->Update(dtMs);
  if (m_cinematicState != kCinematicOn || m_unskippable || !(m_skipButton->GetEvents() & TouchButton::kReleased)) return;
  GameplayState* state = GetCurrentGameplayState();
  // A pickup's cinematic is ended by the gameplay state itself; any other one is skipped by
  // running the scripts ahead.
  if (state && state->IsPickupCinematic()) state->SkipShowcase();
  else SkipCinematic();
}

void GamePlayUI::SkipCinematic() {
  if (m_cinematicState != kCinematicOn) return;
  // The scripts run first because they yield the time skipped, by which the level objects and the
  // camera must then catch up. Without a host the time is 0 and both are left alone.
  const int32_t skipped = m_host ? m_host->FastForwardAll() : 0;
  if (g_scriptTextBox) g_scriptTextBox->Clear();
  if (skipped > 0) {
    FastForwardLevelObjects(skipped);
    if (CameraMgr* cameras = CameraMgr::PeekInstance()) cameras->UpdateUnsmoothed(skipped);
  }
  GameplayState* state = GetCurrentGameplayState();
  const bool ending = state && state->GetSubState() == GameplayState::kSubLevelEnd;
  if (!ending) {
    // A fade already in force keeps its duration and maximum but restarts from opaque: with a
    // maximum of 0.5 it goes from alpha 255 down to 127 and stays there. Without one, the screen
    // clears from full black in 1500 ms. At the level's end no new fade is started.
    if (m_fadeMode != kFadeNone) StartFade(kFadeFromOpaque, m_fadeDuration, m_fadeMaxAlpha);
    else StartFade(kFadeOut, 1500, 1.0f);
  }
  ClearCinematicLoop();
}

void GamePlayUI::SlideOutInstant() {
  // Time 0 in this state gives a slide fraction of 1, so the HUD is fully out in the next draw.
  // The next UpdateCinematic finds the countdown used up and goes on to the bars.
  m_cinematicState = kCinematicSlideOut;
  m_cinematicTime = 0;
}

void GamePlayUI::SlideIn() {
  m_cinematicState = kCinematicSlideIn;
  m_cinematicTime = kCinematicStepMs;
  Show(false);
}

void GamePlayUI::EndSlide() {
  m_cinematicState = kCinematicOff;
  m_cinematicTime = 0;
  Show(false);
}

float GamePlayUI::GetSlideFraction() const {
  float f = 0.0f;
  switch (m_cinematicState) {
    // The countdown runs down in both slides, so it is inverted on the way out: 250 ms left gives
    // 0.75 going out and 0.25 coming in.
    case kCinematicSlideOut: f = 1.0f - static_cast<float>(m_cinematicTime) / kCinematicStepMs; break;
    case kCinematicSlideIn: f = static_cast<float>(m_cinematicTime) / kCinematicStepMs; break;
    case kCinematicOff: break;
    default: f = 1.0f; break;
  }
  // The larger of the two slides wins, they do not add up: in play an extra time of 400 alone
  // gives 0.4. The clamp holds the result at 1 when the extra time exceeds 1000.
  f = std::max(f, static_cast<float>(m_extraSlideTime) / kCinematicStepMs);
  return std::clamp(f, 0.0f, 1.0f);
}

void GamePlayUI::DrawCinematicBars() {
  // This range test relies on the values 1 to 3 of the enum being exactly the states with bars.
  if (m_cinematicState < kCinematicOn || m_cinematicState > kCinematicBarsOut) return;
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return;
  float level = 1.0f;
  if (m_cinematicState == kCinematicBarsIn) level = 1.0f - static_cast<float>(m_cinematicTime) / kCinematicStepMs;
  if (m_cinematicState == kCinematicBarsOut) level = static_cast<float>(m_cinematicTime) / kCinematicStepMs;
  // The bars fade in place rather than move: coming in with 250 ms left, the level is 0.75 and the
  // alpha 191. Shifted to the top byte over zero colour bits, it gives black.
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 255.0f);
  const ScreenRect view = driver->GetViewport();
  ScreenRect top = view, bottom = view;
  top.bottom = view.top + kTopBar;
  bottom.top = view.bottom - kBottomBar;
  driver->FillRect(top, alpha << 24);
  driver->FillRect(bottom, alpha << 24);
  if (m_cinematicState != kCinematicOn || m_unskippable) return;
  const RowSprite skip = ReadRow(kSkipRow);
  if (skip.sprite && skip.frame >= 0) skip.sprite->DrawFrame(skip.frame, skip.x, skip.y, 0);
  if (FontSet* fonts = FontSet::GetInstance())
    fonts->DrawString(Text(kSkipText), m_skipButton->GetCenterX(), m_skipButton->GetCenterY(), kCentreBoth, kValueFont, 0,
                      false, false);
}

void GamePlayUI::StartFade(int32_t mode, int32_t durationMs, float maxAlpha) {
  m_fadeElapsed = 0;
  // The alpha divides by the duration.
  m_fadeDuration = std::max(durationMs, 1);
  m_fadeMode = mode;
  m_fadeMaxAlpha = maxAlpha;
}

void GamePlayUI::UpdateFade(int32_t dtMs) {
  if (m_fadeMode == kFadeNone) return;
  m_fadeElapsed += dtMs;
  // The elapsed time is held at the duration, so the two modes that stay keep their final alpha
  // for as long as they are set. Only kFadeOut removes itself, having reached clear.
  if (m_fadeElapsed >= m_fadeDuration) {
    m_fadeElapsed = m_fadeDuration;
    if (m_fadeMode == kFadeOut) m_fadeMode = kFadeNone;
  }
}

int32_t GamePlayUI::GetFadeAlpha() const {
  // c is the share of the maximum covered so far. With a maximum of 0.5, halfway through, c is
  // 0.25: modes 1 and 2 give alpha 63 and mode 3 gives 191.
  const float c = static_cast<float>(m_fadeElapsed) / static_cast<float>(m_fadeDuration) * m_fadeMaxAlpha;
  float alpha = 0.0f;
  switch (m_fadeMode) {
    case kFadeOut: alpha = m_fadeMaxAlpha - c; break;
    case kFadeIn: alpha = c; break;
    case kFadeFromOpaque: alpha = 1.0f - c; break;
    default: return 0;
  }
  return std::clamp(static_cast<int32_t>(alpha * 255.0f), 0, 255);
}

void GamePlayUI::DrawFade() {
  const int32_t alpha = GetFadeAlpha();
  RenderDriver* driver = m_fadeMode != kFadeNone ? GetRenderDriver() : nullptr;
  if (!driver) return;
  driver->FillRect(driver->GetViewport(), static_cast<uint32_t>(alpha) << 24);
}
