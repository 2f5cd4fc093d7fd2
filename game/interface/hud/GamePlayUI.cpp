// The HUD singleton: building it from the layout, its step and its drawing.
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

namespace {
GamePlayUI* s_hud = nullptr;

// Layout rows.
enum Row : int32_t {
  kHealthBackRow = 0,
  kHealthRow = 1,
  kMagicBackRow = 2,
  kMagicRow = 3,
  kPortraitRow = 4,
  kCornerRow = 5,
  kTargetIconRow = 7,
  kTargetRow = 8,
  kStickRow = 10,
  kKnobRow = 11,
  kSwipeRow = 12,
  kActionRow = 14,
  kButtonRow = 15,
  kOrbPanelRow = 20,
  kCounterPanelRow = 21,
  kSkipRow = 28,
};
// Frames of the HUD sprite.
constexpr int32_t kSwipeZoneFrame = 1;
constexpr int32_t kActionFrames[3][2] = {{4, 5}, {7, 8}, {9, 10}};  // rest, highlighted, stick leaning
constexpr int32_t kButtonIconFrame = 6;
constexpr int32_t kCornerPressedFrame = 14;
constexpr int32_t kOrbBoxFrame = 14;
constexpr int32_t kOrbFrame = 15;
constexpr int32_t kHeldGlowFrame = 19;
constexpr int32_t kGlowFrame = 20;
constexpr int32_t kHighlightFrame = 34;
constexpr int32_t kHealthLossFrame = 36;
constexpr int32_t kHealthGainFrame = 37;
constexpr int32_t kTargetLossFrame = 42;
constexpr int32_t kTargetBackFrame = 54;
constexpr int32_t kTargetIconBase = 141;
constexpr int32_t kTargetPortraitFrame = 166;
constexpr int32_t kHealthShineFrame = 167;
constexpr int32_t kMagicShineFrame = 168;
constexpr int32_t kShineAnim = 39;
constexpr int32_t kFlightMarkerFrame = 61;  // bank 50
// Animations of the HUD sprite.
constexpr int32_t kFlightAnim = 22;
constexpr int32_t kRidingAnim = 36;
constexpr int32_t kPathAnim = 37;
constexpr int32_t kDirectionAnim = 35;
constexpr int32_t kChargeAnim = 4;
constexpr int32_t kWeaponIconAnim = 5;
constexpr int32_t kCheckpointAnim = 10;  // bank 50
constexpr int32_t kHoldMs = 250;
constexpr int32_t kChargeFullMs = 1000;
// Texts.
constexpr int32_t kSkipText = 9;
constexpr int32_t kCounterLabelText = 36;
constexpr int32_t kRewardAmountText = 39;
constexpr int32_t kBonusLabelText = 59;
constexpr int32_t kWaveText = 61;
constexpr int32_t kCurrentWaveText = 62;
constexpr int32_t kBestWaveText = 63;
constexpr int32_t kBonusText = 69;
constexpr int32_t kPanelFont = 4;
constexpr int32_t kRewardPlateFrame = 6;
constexpr int32_t kRewardAmountY = 141;
constexpr int32_t kRewardIconGap = 15;
constexpr int32_t kValueFont = 2;
constexpr int32_t kCentreBoth = 3;   // horizontal and vertical centre
constexpr int32_t kRightMiddle = 10; // right edge, vertical centre
constexpr int32_t kLeftMiddle = 2;

GuiManager* Gui() { return GuiManager::GetInstance(); }

const char* Text(int32_t id) {
  const TextTable* texts = TextTable::GetInstance();
  const char* text = texts ? texts->GetText(id) : nullptr;
  return text ? text : "";
}

// A text of the table with numbers in place of its "%d"s, in order; "%%" is a percent sign and
// anything else is kept as it stands. Texts are data: they are never handed to printf.
std::string WithNumbers(const char* text, std::initializer_list<int32_t> numbers) {
  std::string out;
  auto next = numbers.begin();
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd' && next != numbers.end()) {
      out += std::to_string(*next++);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Rectangle 0 of the frame, moved by (dx, dy); null without the sprite or the rectangle.
TouchRect* FrameZone(Sprite* sprite, int32_t frame, int32_t dx, int32_t dy) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!sprite || !sprite->GetFrameRect(frame, 0, &x, &y, &w, &h)) return nullptr;
  return new TouchRect(dx + x, dy + y, w, h);
}

struct RowSprite {
  Sprite* sprite = nullptr;
  int32_t x = 0, y = 0, frame = -1;
  bool found = false;
};
RowSprite ReadRow(int32_t row) {
  RowSprite r;
  int32_t bank = -1;
  r.found = Gui()->GetRowSpriteFrame(GamePlayUI::kHudLayout, row, &bank, &r.x, &r.y, &r.frame);
  if (r.found) r.sprite = Gui()->GetSpriteBank(bank);
  return r;
}

void DrawAdditive(Sprite* sprite, int32_t frame, int32_t x, int32_t y) {
  if (!sprite || frame < 0) return;
  Sprite::SetBlendMode(Sprite::kBlendAdditive);
  sprite->DrawFrame(frame, x, y, 0);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
}

// Deflected past the stick's dead zone.
bool StickLeans(const VirtualStick& stick) { return stick.GetDirection() >= 0; }
}  // namespace

GamePlayUI* GamePlayUI::GetInstance() {
  if (!s_hud) s_hud = new GamePlayUI();
  return s_hud;
}

GamePlayUI* GamePlayUI::PeekInstance() { return s_hud; }

void GamePlayUI::DestroyInstance() {
  delete s_hud;
  s_hud = nullptr;
}

GamePlayUI::GamePlayUI() = default;

GamePlayUI::~GamePlayUI() { FreePlayers(); }

void GamePlayUI::FreePlayers() {
  for (SpriteAnimPlayer** p : {&m_flightEffect, &m_ridingEffect, &m_pathEffect, &m_directionEffect, &m_chargeEffect,
                               &m_checkpointEffect}) {
    delete *p;
    *p = nullptr;
  }
}

TouchButton* GamePlayUI::GetControl(int32_t id) const {
  switch (id) {
    case kStick: return m_stick.get();
    case kSwipeArea: return m_swipe.get();
    case kButton: return m_button.get();
    case kWeaponSetButton: return const_cast<WeaponSetSelector&>(m_selector).GetSideButton();
    case kWeaponSetSwipe: return const_cast<WeaponSetSelector&>(m_selector).GetSwipeArea();
    case kPromptButton: {
      MiniGame* prompt = MiniGame::Peek();
      return prompt ? prompt->GetPromptButton() : nullptr;
    }
    case kPauseButton: return m_cornerButton.get();
    case kActionButton: return m_actionButton.get();
    default: return nullptr;
  }
}

void GamePlayUI::Init(TouchManager* touchManager, float maxHealth, float maxMana, ScriptHost* host) {
  m_touchManager = touchManager;
  m_maxHealth = maxHealth;
  m_maxMana = maxMana;
  m_host = host;
  FreePlayers();
  GuiManager* gui = Gui();
  // The swipe area on the HUD sprite.
  const RowSprite swipe = ReadRow(kSwipeRow);
  m_hudSprite = swipe.sprite;
  if (!m_hudSprite) Log("hud: layout %d row %d names no loaded sprite bank; the HUD has no controls", kHudLayout, kSwipeRow);
  m_swipeRowX = swipe.x;
  m_swipeRowY = swipe.y;
  TouchRect* zone = FrameZone(m_hudSprite, kSwipeZoneFrame, swipe.x, swipe.y);
  const int32_t swipeWidth = zone ? zone->GetWidth() : 0;
  m_swipe->Init(touchManager, zone);
  m_swipe->SetSprite(m_hudSprite, swipe.frame);
  m_swipe->SetHoldTime(kHoldMs);
  m_swipe->SetDragThreshold(swipeWidth / 2 / 5);
  const int32_t cx = m_swipe->GetCenterX(), cy = m_swipe->GetCenterY();
  const auto player = [&](int32_t anim, bool loop) {
    auto* p = new SpriteAnimPlayer(m_hudSprite);
    p->SetAnimation(anim, loop);
    p->SetPosition(cx, cy);
    return p;
  };
  m_flightEffect = player(kFlightAnim, false);
  m_ridingEffect = player(kRidingAnim, false);
  m_pathEffect = player(kPathAnim, false);
  m_directionEffect = player(kDirectionAnim, false);
  m_chargeEffect = player(kChargeAnim, true);
  m_flightMarkerSet = -1;
  m_flightProgress = 0.0f;
  m_chargeTime = 0;
  // Buttons and the stick over rectangle 0 of their row's frame.
  const auto button = [&](TouchButton& b, int32_t row) {
    const RowSprite r = ReadRow(row);
    b.Init(touchManager, FrameZone(r.sprite, r.frame, r.x, r.y));
    b.SetSprite(r.sprite, r.frame);
    b.SetHoldTime(kHoldMs);
    b.SetGlow(m_hudSprite, kGlowFrame);
  };
  button(*m_actionButton, kActionRow);
  const RowSprite stick = ReadRow(kStickRow);
  m_stick->Init(touchManager, FrameZone(stick.sprite, stick.frame, stick.x, stick.y));
  m_stick->SetSprites(stick.sprite, stick.frame, ReadRow(kKnobRow).frame);
  m_stick->SetHoldTime(kHoldMs);
  button(*m_button, kButtonRow);
  // Gauges.
  const RowSprite healthBack = ReadRow(kHealthBackRow), health = ReadRow(kHealthRow);
  m_healthGauge.Init(health.sprite, healthBack.frame, health.frame, 0, SpriteBar::kBackgroundFirst);
  m_healthGauge.SetPosition(health.x, health.y, 0);
  m_healthGauge.SetLossFrame(kHealthLossFrame);
  m_healthGauge.SetGainFrame(kHealthGainFrame);
  m_healthGauge.SetOverlay(kHealthShineFrame, kShineAnim);
  m_healthGauge.SetRange(static_cast<int32_t>(maxHealth), static_cast<int32_t>(maxHealth));
  const RowSprite magicBack = ReadRow(kMagicBackRow), magic = ReadRow(kMagicRow);
  m_magicGauge.Init(m_hudSprite, magicBack.frame, magic.frame, 0, SpriteBar::kBackgroundFirst);
  m_magicGauge.SetPosition(magic.x, magic.y, 0);
  m_magicGauge.SetOverlay(kMagicShineFrame, kShineAnim);
  m_magicGauge.SetRange(static_cast<int32_t>(maxMana), static_cast<int32_t>(maxMana));
  const RowSprite target = ReadRow(kTargetRow);
  m_targetGauge.Init(target.sprite, kTargetBackFrame, target.frame, SpriteBar::kAlignRight, SpriteBar::kBackgroundFirst);
  m_targetGauge.SetPosition(target.x, target.y, 0);
  m_targetGauge.SetLossFrame(kTargetLossFrame);
  m_targetGauge.SetRange(0, 0);
  // The corner button, the selector, the checkpoint effect and the skip button.
  m_cornerButton->Init(touchManager, new TouchRect(0, 0, 50, 50));
  m_cornerButton->SetGlow(m_hudSprite, kGlowFrame);
  m_cornerHoldOff = 0;
  m_selector.Init(touchManager, kWeaponIconAnim);
  m_checkpointEffect = new SpriteAnimPlayer(gui->GetSpriteBank(kEffectsBank));
  m_checkpointEffect->SetAnimation(kCheckpointAnim, false);
  m_checkpointPlaying = false;
  const RowSprite skip = ReadRow(kSkipRow);
  m_skipButton->Init(touchManager, FrameZone(skip.sprite, skip.frame, skip.x, skip.y));
  m_cinematicState = kCinematicOff;
  m_cinematicTime = 0;
  m_hidden = false;
  m_highlightTime = 0;
  m_interactHighlight = false;
  m_extraSlideTime = 0;
  m_gaugeMode = 0;
  m_swipeOnly = false;
  m_controlsFrozen = false;
  m_rewardPanelTime = 0;
  m_chargeStart = -1;
  m_swipeChargePercent = 0.0f;
}

void GamePlayUI::Update(int32_t dtMs, MainCharacter* hero) {
  m_hero = hero;
  UpdateFade(dtMs);
  if (MiniGame::IsPromptShown()) {
    // The prompt's buttons own the screen; afterwards the corner button waits and the HUD
    // slides back.
    m_cornerHoldOff = kCornerHoldOffMs;
    m_extraSlideTime = kCinematicStepMs;
  } else {
    m_extraSlideTime = std::max(0, m_extraSlideTime - dtMs);
    if (!m_controlsFrozen) {
      m_stick->Update(dtMs);
      UpdateSwipe(dtMs);
      m_button->Update(dtMs);
      if (m_cornerHoldOff <= 0) m_cornerButton->Update(dtMs);
      else m_cornerHoldOff -= dtMs;
      m_actionButton->Update(dtMs);
      if (m_interactHighlight) m_highlightSpin -= 3.0f * static_cast<float>(dtMs);
    }
    if (m_cinematicState == kCinematicOff) UpdateGauges(dtMs, hero);
    // Swipe charge, timed by the controls' clock.
    const uint32_t swipeEvents = m_swipe->GetEvents();
    if (swipeEvents & TouchButton::kHeld) {
      m_chargeStart = ControlClock::NowMs();
      m_swipeChargePercent = 0.0f;
    } else if (swipeEvents & TouchButton::kReleased) {
      m_chargeStart = -1;
      m_swipeChargePercent = 0.0f;
    } else if (m_chargeStart >= 0) {
      const int64_t held = ControlClock::NowMs() - m_chargeStart;
      m_swipeChargePercent = held > kChargeFullMs ? 100.0f : static_cast<float>(held) * 100.0f / kChargeFullMs;
    }
    if (m_interactHighlight) {
      m_highlightTime += dtMs;
      if (m_highlightTime > kHighlightMs) {
        m_interactHighlight = false;
        m_highlightTime = 0;
      }
    }
    UpdateCinematic(dtMs);
    for (int32_t* time : {&m_orbPanelTime, &m_counterPanelTime, &m_rewardPanelTime})
      if (*time > 0) *time -= dtMs;
    m_achievementPopup.Update(dtMs);
    m_slidingPanel.Update(dtMs);
  }
  if (m_checkpointPlaying && m_checkpointEffect) {
    m_checkpointEffect->Update(dtMs);
    if (m_checkpointEffect->IsFinished()) m_checkpointPlaying = false;
  }
}

void GamePlayUI::UpdateGauges(int32_t dtMs, MainCharacter* hero) {
  if (!hero) return;
  if (m_gaugeMode == 1) {
    const Character* target = hero->GetCombatTarget();
    if (target) {
      m_targetGauge.SetValue(static_cast<int32_t>(target->m_health));
      m_targetGauge.SetMaximum(static_cast<int32_t>(target->GetMaxHealth()));
    }
    m_targetGauge.Update(dtMs, 0);
  } else {
    const OrbMgr* orbs = OrbMgr::Peek();
    const int32_t healthLevel = orbs ? orbs->GetCounter(OrbMgr::kHealthGems) / 5 : 0;
    const int32_t manaLevel = orbs ? orbs->GetCounter(OrbMgr::kManaGems) / 5 : 0;
    m_healthGauge.SetValue(static_cast<int32_t>(hero->m_health));
    m_healthGauge.SetMaximum(static_cast<int32_t>(hero->GetMaxHealth()));
    m_healthGauge.Update(dtMs, healthLevel);
    m_magicGauge.SetValue(static_cast<int32_t>(hero->m_mana));
    m_magicGauge.SetMaximum(static_cast<int32_t>(hero->GetMaxMana()));
    m_magicGauge.Update(dtMs, manaLevel);
  }
  if (!m_controlsFrozen) m_selector.Update(dtMs, hero);
}

void GamePlayUI::UpdateSwipe(int32_t dtMs) {
  m_swipe->Update(dtMs);
  for (SpriteAnimPlayer* p : {m_flightEffect, m_ridingEffect, m_pathEffect, m_directionEffect, m_chargeEffect})
    if (p) p->Update(dtMs);
  m_flightProgress += static_cast<float>(dtMs) * 0.005f;
  if (m_flightProgress > 1.0f) m_flightMarkerSet = -1;
  const uint32_t events = m_swipe->GetEvents();
  int32_t set = -1, anim = -1;
  bool loop = false;
  if (events & TouchButton::kLeft) set = 2, anim = 1, loop = true;
  else if (events & TouchButton::kRight) set = 3, anim = 1, loop = true;
  else if (events & TouchButton::kUp) set = 0, anim = 0;
  else if (events & TouchButton::kDown) set = 1, anim = 2;
  if (set >= 0) {
    m_flightMarkerSet = set;
    m_flightProgress = 0.0f;
    if (m_flightEffect) m_flightEffect->SetAnimation(kFlightAnim, false);
    if (m_directionEffect) m_directionEffect->SetAnimation(anim, loop);
  }
  const int32_t state = m_swipe->GetState();
  m_chargeTime = state == TouchButton::kPressed || state == TouchButton::kHeldState ? m_chargeTime + dtMs : 0;
}

void GamePlayUI::SetGaugeMode(int32_t mode) {
  m_gaugeMode = mode;
  if (mode != 1) return;
  MainCharacter* hero = m_hero ? m_hero : g_hero;
  const Character* target = hero ? hero->GetCombatTarget() : nullptr;
  if (target) {
    const CharacterDef* def = target->GetDefinition();
    m_targetIcon = def && def->IsNpcDef() ? static_cast<const NPCDef*>(def)->m_icon : 0;
    m_targetGauge.SetRange(static_cast<int32_t>(target->GetMaxHealth()), static_cast<int32_t>(target->m_health));
  }
  m_interactHighlight = false;
}

int32_t GamePlayUI::SetCinematicEnabled(bool on, bool instant, bool unskippable) {
  GameApp* app = GameApp::GetInstance();
  MainCharacter* hero = m_hero ? m_hero : g_hero;
  if (on) {
    if (hero) hero->SetActive(false);
    if (InputState* input = app ? app->GetInputState() : nullptr) {
      input->ResetTouches();
      input->ClearKeys();
    }
    if (hero) hero->GetStateMachine()->ResetEvents();
    m_unskippable = unskippable;
    if (hero) hero->StopControl();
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
    case kCinematicSlideIn: {
      m_cinematicState = kCinematicOff;
      m_cinematicTime = 0;
      if (MainCharacter* hero = m_hero ? m_hero : g_hero) hero->RestoreControl();
      break;
    }
    default:
      break;
  }
  m_skipButton->Update(dtMs);
  if (m_cinematicState != kCinematicOn || m_unskippable || !(m_skipButton->GetEvents() & TouchButton::kReleased)) return;
  GameplayState* state = GetCurrentGameplayState();
  if (state && state->IsPickupCinematic()) state->SkipShowcase();
  else SkipCinematic();
}

void GamePlayUI::SkipCinematic() {
  if (m_cinematicState != kCinematicOn) return;
  const int32_t skipped = m_host ? m_host->FastForwardAll() : 0;
  if (g_scriptTextBox) g_scriptTextBox->Clear();
  if (skipped > 0) {
    FastForwardLevelObjects(skipped);
    if (CameraMgr* cameras = CameraMgr::PeekInstance()) cameras->UpdateUnsmoothed(skipped);
  }
  GameplayState* state = GetCurrentGameplayState();
  const bool ending = state && state->GetSubState() == GameplayState::kSubLevelEnd;
  if (!ending) {
    if (m_fadeMode != kFadeNone) StartFade(kFadeFromOpaque, m_fadeDuration, m_fadeMaxAlpha);
    else StartFade(kFadeOut, 1500, 1.0f);
  }
  ClearCinematicLoop();
}

void GamePlayUI::SlideOutInstant() {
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
    case kCinematicSlideOut: f = 1.0f - static_cast<float>(m_cinematicTime) / kCinematicStepMs; break;
    case kCinematicSlideIn: f = static_cast<float>(m_cinematicTime) / kCinematicStepMs; break;
    case kCinematicOff: break;
    default: f = 1.0f; break;
  }
  f = std::max(f, static_cast<float>(m_extraSlideTime) / kCinematicStepMs);
  return std::clamp(f, 0.0f, 1.0f);
}

bool GamePlayUI::HitTestControls(int32_t x, int32_t y) const {
  for (int32_t id : {int32_t{kSwipeArea}, int32_t{kStick}, int32_t{kButton}, int32_t{kWeaponSetButton}}) {
    const TouchButton* control = GetControl(id);
    if (control && control->Contains(x, y)) return true;
  }
  return false;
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
  if (m_cinematicState != kCinematicOn || m_unskippable) return;
  const RowSprite skip = ReadRow(kSkipRow);
  if (skip.sprite && skip.frame >= 0) skip.sprite->DrawFrame(skip.frame, skip.x, skip.y, 0);
  if (FontSet* fonts = FontSet::GetInstance())
    fonts->DrawString(Text(kSkipText), m_skipButton->GetCenterX(), m_skipButton->GetCenterY(), kCentreBoth, kValueFont, 0,
                      false, false);
}

void GamePlayUI::DrawRowFrame(int32_t row, int32_t frame, int32_t dx, int32_t dy, bool additive) {
  const RowSprite r = ReadRow(row);
  const int32_t f = frame >= 0 ? frame : r.frame;
  if (!r.sprite || f < 0) return;
  if (additive) DrawAdditive(r.sprite, f, r.x + dx, r.y + dy);
  else r.sprite->DrawFrame(f, r.x + dx, r.y + dy, 0);
}

void GamePlayUI::Draw() {
  DrawCinematicBars();
  GameplayState* state = GetCurrentGameplayState();
  const bool ending = state && state->GetSubState() == GameplayState::kSubLevelEnd;
  if (!m_hidden && !ending) {
    if (MiniGame::IsPromptShown()) {
      MiniGame::Peek()->Draw();
    } else if (RenderDriver* driver = GetRenderDriver()) {
      const ScreenRect view = driver->GetViewport();
      const int32_t e = static_cast<int32_t>(static_cast<float>((view.right - view.left) / 2) * GetSlideFraction());
      DrawControls(e, m_hero ? m_hero : g_hero);
    }
  }
  DrawFade();
  m_achievementPopup.Draw(0, 0);
  m_slidingPanel.Draw(0, 0);
  if (m_checkpointPlaying && m_checkpointEffect) {
    const RowSprite corner = ReadRow(kCornerRow);
    m_checkpointEffect->DrawAt(corner.x, corner.y);
  }
  // The icons drawn before the HUD set the sign for this frame only.
  m_fatalitySign = false;
}

void GamePlayUI::DrawControls(int32_t e, MainCharacter* hero) {
  const bool menuLevel = IsMenuLevel();
  // Right-hand controls.
  if (m_swipeOnly) {
    DrawSwipeGroup(e);
  } else if (hero && (hero->IsRidingMount() || hero->IsOnPath())) {
    m_swipe->DrawGlow(e, 0, false);
    if (hero->IsRidingMount()) {
      if (m_ridingEffect) m_ridingEffect->DrawOffset(e, 0);
      for (int32_t f : {kActionFrames[2][0], kActionFrames[2][1]}) m_actionButton->Draw(e, 0, true, f);
      m_actionButton->DrawGlow(e, 0, false);
    } else if (m_pathEffect) {
      m_pathEffect->DrawOffset(e, 0);
    }
  } else {
    DrawSwipeGroup(e);
    DrawButtonsGroup(e, hero);
  }
  // The stick on the left.
  if (m_stick->GetState() != TouchButton::kIdle)
    DrawAdditive(m_hudSprite, kHeldGlowFrame, m_stick->GetCenterX() - e, m_stick->GetCenterY());
  m_stick->Draw(-e, 0, true, -1);
  // Gauges and the selector.
  if (menuLevel) {
    if (hero && hero->IsInNormalControl()) m_selector.Draw(-e, 0, m_fatalitySign);
  } else if (m_gaugeMode == 1) {
    m_targetGauge.Draw(e - 60, e);
    const RowSprite icon = ReadRow(kTargetIconRow);
    if (icon.sprite) icon.sprite->DrawFrame(m_targetIcon + kTargetIconBase, icon.x + e - 60, icon.y + e, 0);
  } else {
    m_healthGauge.Draw(-e, 0);
    m_magicGauge.Draw(-e, 0);
    m_selector.Draw(-e, 0, m_fatalitySign);
  }
  if (!menuLevel) {
    DrawRowFrame(kPortraitRow, m_gaugeMode == 1 ? kTargetPortraitFrame : -1, -e, 0, false);
    const bool pressed = m_cornerButton->GetState() != TouchButton::kIdle;
    DrawRowFrame(kCornerRow, pressed ? kCornerPressedFrame : -1, -e, 0, false);
    m_cornerButton->DrawGlow(-e, 0, m_checkpointPlaying);
  }
  DrawPanels(e, hero);
}

void GamePlayUI::DrawSwipeGroup(int32_t e) {
  m_swipe->Draw(e, 0, true, -1);
  if (m_swipe->GetState() != TouchButton::kIdle)
    DrawAdditive(m_hudSprite, kHeldGlowFrame, m_swipe->GetCenterX() + e, m_swipe->GetCenterY());
  Sprite* effects = Gui()->GetSpriteBank(kEffectsBank);
  int32_t mx = 0, my = 0;
  if (m_flightMarkerSet >= 0 && m_flightEffect && effects &&
      effects->GetMarkerPosition(kFlightMarkerFrame, m_flightMarkerSet, &mx, &my)) {
    const float p = std::min(m_flightProgress, 1.0f);
    m_flightEffect->DrawAt(m_swipe->GetCenterX() + e + static_cast<int32_t>(static_cast<float>(mx) * p),
                           m_swipe->GetCenterY() + static_cast<int32_t>(static_cast<float>(my) * p));
  }
  if (m_directionEffect && !m_directionEffect->IsFinished()) {
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    m_directionEffect->DrawOffset(e, 0);
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }
  if (m_chargeTime >= 1 && m_chargeEffect && m_hudSprite) {
    const float alpha = std::min(static_cast<float>(m_chargeTime) * 0.1275f, 255.0f);
    m_hudSprite->SetColor(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    m_chargeEffect->DrawOffset(e, 0);
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
    m_hudSprite->SetColor(Sprite::kWhite);
  }
}

void GamePlayUI::DrawButtonsGroup(int32_t e, MainCharacter* hero) {
  (void)hero;
  m_button->Draw(e, 0, true, -1);
  m_button->Draw(e, 0, true, kButtonIconFrame);
  m_button->DrawGlow(e, 0, false);
  if (m_interactHighlight) {
    for (int32_t f : kActionFrames[1]) m_actionButton->Draw(e, 0, true, f);
    if (m_hudSprite) {
      m_hudSprite->SetRotation(0.0f, 0.0f, m_highlightSpin / 1000.0f);
      DrawAdditive(m_hudSprite, kHighlightFrame, m_actionButton->GetCenterX() + e, m_actionButton->GetCenterY());
      m_hudSprite->SetRotation(0.0f, 0.0f, 0.0f);
    }
  } else {
    const int32_t look = StickLeans(*m_stick) ? 2 : 0;
    for (int32_t f : kActionFrames[look]) m_actionButton->Draw(e, 0, true, f);
  }
  m_actionButton->DrawGlow(e, 0, false);
}

void GamePlayUI::DrawPanels(int32_t e, MainCharacter* hero) {
  FontSet* fonts = FontSet::GetInstance();
  if (m_orbPanelTime > 0) {
    const RowSprite orb = ReadRow(kOrbPanelRow);
    if (orb.sprite) {
      DrawAdditive(orb.sprite, kOrbBoxFrame, orb.x - e, orb.y);
      orb.sprite->DrawFrame(kOrbFrame, orb.x - e, orb.y, 0);
      int32_t mx = 0, my = 0;
      if (fonts && hero && orb.sprite->GetMarkerPosition(kOrbBoxFrame, 0, &mx, &my)) {
        const GameApp* app = GameApp::GetInstance();
        fonts->DrawString(fonts->FormatNumber(hero->GetOrbs(), app ? app->GetLanguage() : 0), orb.x - e + mx, orb.y + my,
                          kLeftMiddle, kPanelFont, 0, false, false);
      }
    }
  }
  if (m_counterPanelTime > 0) {
    const RowSprite counter = ReadRow(kCounterPanelRow);
    if (counter.sprite && counter.frame >= 0) {
      DrawAdditive(counter.sprite, counter.frame, counter.x + e, counter.y);
      int32_t mx = 0, my = 0;
      if (fonts && counter.sprite->GetMarkerPosition(counter.frame, 0, &mx, &my)) {
        const int32_t x = counter.x + e + mx, y = counter.y + my;
        fonts->DrawString(Text(kCounterLabelText), x, y, kRightMiddle, kPanelFont, 0, false, false);
        char value[16];
        std::snprintf(value, sizeof value, "%d", m_counterValue);
        fonts->DrawString(value, x, y, kLeftMiddle, kValueFont, 0, false, false);
      }
    }
  }
  if (m_rewardPanelTime > 0) DrawRewardPanel(e);
}

void GamePlayUI::DrawRewardPanel(int32_t e) {
  Sprite* bank = Gui()->GetSpriteBank(kRewardBank);
  FontSet* fonts = FontSet::GetInstance();
  if (!bank || !fonts) return;
  // The panel slides with the right-hand side of the HUD; everything centres on x = 400 + e.
  const int32_t cx = 400 + e;
  bank->SetScale(0.9f, 0.9f, 1.0f);
  bank->SetColor(0x77FFFFFFu);
  bank->DrawFrame(kRewardPlateFrame, 420 + e, 145, kSpriteCentred | kSpriteNoOffsets);
  bank->SetScale(1.0f, 1.0f, 1.0f);
  fonts->DrawString(Text(m_reward.textId), cx, 118, kCentreBoth, kPanelFont, 0, false, false);
  // Each present amount, then its icon 15 pixels on; the row is centred as a whole.
  static constexpr int32_t kIcons[3] = {38, 36, 37};
  std::string texts[3];
  int32_t widths[3] = {0, 0, 0};
  int32_t rowWidth = 0;
  int32_t present = 0;
  for (int32_t k = 0; k < 3; ++k) {
    if (m_reward.amounts[k] <= 0) continue;
    texts[k] = WithNumbers(Text(kRewardAmountText + k), {m_reward.amounts[k]});
    widths[k] = fonts->GetLineWidth(texts[k].c_str(), -1, kPanelFont);
    rowWidth += (present ? kRewardIconGap : 0) + widths[k] + 2 * kRewardIconGap;
    ++present;
  }
  int32_t x = cx - rowWidth / 2;
  for (int32_t k = 0; k < 3; ++k) {
    if (m_reward.amounts[k] <= 0) continue;
    fonts->DrawString(texts[k].c_str(), x, kRewardAmountY, kLeftMiddle, kPanelFont, 0, false, false);
    x += widths[k] + kRewardIconGap;
    bank->SetScale(0.5f, 0.5f, 1.0f);
    bank->DrawFrame(kIcons[k], x, kRewardAmountY, kSpriteCentred | kSpriteNoOffsets);
    bank->SetScale(1.0f, 1.0f, 1.0f);
    x += 2 * kRewardIconGap;
  }
  if (m_reward.bonus > 0) {
    const std::string bonus = WithNumbers(Text(kBonusText), {m_reward.bonus}) + " " + Text(kBonusLabelText);
    fonts->DrawString(bonus.c_str(), cx, present ? 164 : kRewardAmountY, kCentreBoth, kPanelFont, 0, false, false);
  }
}

void GamePlayUI::ClearPanels() {
  m_orbPanelTime = 0;
  m_counterPanelTime = 0;
  m_rewardPanelTime = 0;
}

void GamePlayUI::ShowCounterMessage(int32_t n) {
  const char* text = Text(kWaveText);
  m_panelText1 = WithNumbers(*text ? text : "%d", {n});
  m_panelText2.clear();
  m_slidingPanel.Show(m_panelText1.c_str(), nullptr);
}

void GamePlayUI::ShowWaveCounter() {
  if (g_arenaWaveCurrent < 1 && g_arenaWaveBest < 1) return;
  // A text table without the lines still shows the numbers.
  const char* current = Text(kCurrentWaveText);
  const char* best = Text(kBestWaveText);
  m_panelText1 = WithNumbers(*current ? current : "%d", {g_arenaWaveCurrent});
  m_panelText2 = WithNumbers(*best ? best : "%d", {g_arenaWaveBest});
  m_slidingPanel.Show(m_panelText1.c_str(), m_panelText2.c_str());
}

void GamePlayUI::StartCheckpointEffect() {
  if (!m_checkpointEffect) return;
  m_checkpointEffect->SetAnimation(kCheckpointAnim, false);
  m_checkpointPlaying = true;
}

void GamePlayUI::SnapGauges() {
  m_healthGauge.FinishRectTransition();
  m_magicGauge.FinishRectTransition();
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
