// The HUD singleton, its panel times and its step.
#include "game/interface/hud/GamePlayUI.h"

#include "game/interface/sprites/TextTable.h"

#include <algorithm>

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ShellBridge.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchButton.h"
#include "render/RenderDriver.h"

namespace {
GamePlayUI* s_hud = nullptr;
}

GamePlayUI* GamePlayUI::GetInstance() {
  if (!s_hud) s_hud = new GamePlayUI();
  return s_hud;
}

GamePlayUI* GamePlayUI::PeekInstance() { return s_hud; }

void GamePlayUI::DestroyInstance() {
  delete s_hud;
  s_hud = nullptr;
}

namespace {
// Stops once the panel is gone, so a long level cannot wrap the time round to positive.
void RunDown(int32_t& time, int32_t dtMs) {
  if (time > 0) time -= dtMs;
}
}  // namespace

TouchButton* GamePlayUI::GetControl(int32_t id) const {
  switch (id) {
    case kStick: return m_stick.get();
    case kSwipeArea: return m_swipe.get();
    case kButton: return m_button.get();
    case kWeaponSetButton: return m_weaponSetButton.get();
    case kActionButton: return m_actionButton.get();
    default: return nullptr;
  }
}

void GamePlayUI::Update(int32_t dtMs) {
  UpdateCinematic(dtMs);
  UpdateFade(dtMs);
  if (!m_controlsFrozen && m_touchManager) {
    m_stick->Update(dtMs);
    m_swipe->Update(dtMs);
    m_button->Update(dtMs);
    m_actionButton->Update(dtMs);
    m_weaponSetButton->Update(dtMs);
  }
  RunDown(m_hitTierTime, dtMs);
  RunDown(m_orbPanelTime, dtMs);
  RunDown(m_counterPanelTime, dtMs);
  RunDown(m_rewardPanelTime, dtMs);
  m_achievementPopup.Update(dtMs);
}

void GamePlayUI::Init(TouchManager* touchManager, float maxHealth, float maxMana, ScriptHost* host) {
  m_touchManager = touchManager;
  m_maxHealth = maxHealth;
  m_maxMana = maxMana;
  m_host = host;
  // Fixed zones on the 480 x 320 screen until the HUD layout's rows carry them: the stick on the
  // lower left, the swipe area on the right, the buttons along the bottom right, the weapon-set
  // button under the corner button.
  m_stick->Init(touchManager, new TouchRect(0, 120, 200, 200));
  m_swipe->Init(touchManager, new TouchRect(240, 40, 240, 200));
  m_swipe->SetHoldTime(250);
  m_swipe->SetDragThreshold(240 / 2 / 5);
  m_actionButton->Init(touchManager, new TouchRect(320, 250, 80, 70));
  m_button->Init(touchManager, new TouchRect(400, 250, 80, 70));
  m_weaponSetButton->Init(touchManager, new TouchRect(0, 55, 50, 50));
  m_controlsFrozen = false;
  m_gaugeMode = 0;
  m_hitTierTime = 0;
  m_cinematicState = kCinematicOff;
  m_cinematicTime = 0;
}

int32_t GamePlayUI::SetCinematicEnabled(bool on, bool instant, bool unskippable) {
  GameApp* app = GameApp::GetInstance();
  MainCharacter* hero = m_hero ? m_hero : g_hero;
  if (on) {
    if (InputState* input = app ? app->GetInputState() : nullptr) {
      input->ResetTouches();
      input->ClearKeys();
    }
    if (hero) hero->GetStateMachine()->ResetEvents();
    m_unskippable = unskippable;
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
      m_cinematicTime -= dtMs;
      if (m_cinematicTime > 0) break;
      if (m_cinematicState == kCinematicSlideOut) {
        m_cinematicState = kCinematicBarsIn;
        m_cinematicTime = kCinematicStepMs;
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
    case kCinematicSlideIn:
      m_cinematicState = kCinematicOff;
      m_cinematicTime = 0;
      break;
    default:
      break;
  }
}

void GamePlayUI::DrawCinematicBars() {
  if (m_cinematicState < kCinematicOn || m_cinematicState > kCinematicBarsOut) return;
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return;
  float level = 1.0f;
  if (m_cinematicState == kCinematicBarsIn) level = 1.0f - static_cast<float>(m_cinematicTime) / kCinematicStepMs;
  if (m_cinematicState == kCinematicBarsOut) level = static_cast<float>(m_cinematicTime) / kCinematicStepMs;
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 255.0f);
  const ScreenRect view = driver->GetViewport();
  ScreenRect top = view, bottom = view;
  top.bottom = view.top + kTopBar;
  bottom.top = view.bottom - kBottomBar;
  driver->FillRect(top, alpha << 24);
  driver->FillRect(bottom, alpha << 24);
}

bool GamePlayUI::HitTestControls(int32_t x, int32_t y) const {
  for (int32_t id : {int32_t{kStick}, int32_t{kSwipeArea}, int32_t{kButton}, int32_t{3}}) {
    const TouchButton* control = GetControl(id);
    if (control && control->Contains(x, y)) return true;
  }
  return false;
}

void GamePlayUI::Draw() {
  DrawCinematicBars();
  if (MiniGame::IsPromptShown()) MiniGame::Peek()->Draw();
  DrawFade();
  if (!m_hidden) m_achievementPopup.Draw(0, 0);
  // The icons drawn before the HUD set the sign for this frame only.
  m_fatalitySign = false;
}

void GamePlayUI::ClearPanels() {
  m_orbPanelTime = 0;
  m_counterPanelTime = 0;
  m_rewardPanelTime = 0;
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
  if (m_fadeElapsed >= m_fadeDuration) {
    m_fadeElapsed = m_fadeDuration;
    if (m_fadeMode == kFadeOut) m_fadeMode = kFadeNone;
  }
}

int32_t GamePlayUI::GetFadeAlpha() const {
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

void GamePlayUI::SetWaveLabel(int32_t wave) {
  static constexpr int32_t kWaveText = 61;
  const TextTable* texts = TextTable::GetInstance();
  const char* text = texts ? texts->GetText(kWaveText) : nullptr;
  m_waveLabel = text ? text : "%d";
  // The text is data, never a format: only its first "%d" takes the number.
  const size_t at = m_waveLabel.find("%d");
  if (at != std::string::npos) m_waveLabel.replace(at, 2, std::to_string(wave));
}
