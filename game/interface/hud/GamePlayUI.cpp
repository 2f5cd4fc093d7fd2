// The HUD singleton: building it from the layout, its controls and its step.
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

namespace {
// Builds the in-game controls, gauges and effects from layout rows and advances them step by step.
// GetInstance creates the object, but the controls and gauges are set up by Init, which must come
// before Update. Update lets the controls take their input first, then reads the swipe area's
// events for the charge, and feeds the gauges from the hero passed in. While a prompt is shown
// nearly all of this stands still. Other code reaches the controls by id through GetControl.
GamePlayUI* s_hud = nullptr;
}  // namespace

// Creates the HUD on first use, and again after DestroyInstance; such a new object still needs
// Init. PeekInstance is for callers that must not create one and can take null.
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

// These six players are owned through plain pointers. Setting them to null lets both Init and the
// destructor call this whatever was built before, since deleting null does nothing.
void GamePlayUI::FreePlayers() {
  for (SpriteAnimPlayer** p : {&m_flightEffect, &m_ridingEffect, &m_pathEffect, &m_directionEffect, &m_chargeEffect,
                               &m_checkpointEffect}) {
    delete *p;
    *p = nullptr;
  }
}

// The caller does not own the result and must expect null, for an unknown id or for the prompt
// button while there is no MiniGame. The casts are there because this method is const while the
// selector's getters are called on a non-const object.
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

// Can be called again, as the old effect players are freed before new ones are made. The swipe row
// must be read first: its sprite becomes m_hudSprite, which the effects, the glows and the magic
// gauge use.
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
  // A tenth of the zone's width, rounded down at each division: 200 gives 20, and 129 gives 64 and
  // then 12. Without a zone the threshold is 0.
  m_swipe->SetDragThreshold(swipeWidth / 2 / 5);
  // The effects are placed on the centre of the swipe area, so it has to have its zone before this
  // is read.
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
  // Maximum and current value are the same, so the gauge starts full; UpdateGauges brings in the
  // hero's real values later.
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

// The hero is stored first because SetGaugeMode uses it between steps. The fade and the checkpoint
// effect run on during a prompt; the rest waits for it to close.
void GamePlayUI::Update(int32_t dtMs, MainCharacter* hero) {
  m_hero = hero;
  UpdateFade(dtMs);
  if (MiniGame::IsPromptShown()) {
    // The prompt's buttons own the screen; afterwards the corner button waits and the HUD
    // slides back.
    m_cornerHoldOff = kCornerHoldOffMs;
    // Both times are set afresh on every step of the prompt, so their countdowns begin once it has
    // gone.
    m_extraSlideTime = kCinematicStepMs;
  } else {
    m_extraSlideTime = std::max(0, m_extraSlideTime - dtMs);
    if (!m_controlsFrozen) {
      m_stick->Update(dtMs);
      UpdateSwipe(dtMs);
      m_button->Update(dtMs);
      // The wait runs down only while the controls are not frozen, and the button takes input
      // again on the step after it reaches 0.
      if (m_cornerHoldOff <= 0) m_cornerButton->Update(dtMs);
      else m_cornerHoldOff -= dtMs;
      m_actionButton->Update(dtMs);
      if (m_interactHighlight) m_highlightSpin -= 3.0f * static_cast<float>(dtMs);
    }
    if (m_cinematicState == kCinematicOff) UpdateGauges(dtMs, hero);
    // Swipe charge, timed by the controls' clock.
    const uint32_t swipeEvents = m_swipe->GetEvents();
    // A start of -1 means that no charge is running. The percentage is worked out from the clock
    // instead of summed from dtMs, so half of kChargeFullMs gives 50 and anything longer stays at
    // 100.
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
    // A timer can end a little below 0, as 10 less a step of 16 gives -6, and then rests there.
    // Readers should test for > 0, not for a value other than 0.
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

// Without a hero neither the gauges nor the weapon selector move. Mode 1 feeds the target's gauge
// and any other mode the hero's two, so the pair not in use keeps its last values.
void GamePlayUI::UpdateGauges(int32_t dtMs, MainCharacter* hero) {
  if (!hero) return;
  if (m_gaugeMode == 1) {
    const Character* target = hero->GetCombatTarget();
    // When the target is lost the gauge keeps its last value and still animates.
    if (target) {
      m_targetGauge.SetValue(static_cast<int32_t>(target->m_health));
      m_targetGauge.SetMaximum(static_cast<int32_t>(target->GetMaxHealth()));
    }
    m_targetGauge.Update(dtMs, 0);
  } else {
    const OrbMgr* orbs = OrbMgr::Peek();
    // Five gems make one level, rounded down, so 12 gems give level 2. Without orb progress the
    // level is 0.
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

// The swipe area is updated first so that the events read below belong to this step.
void GamePlayUI::UpdateSwipe(int32_t dtMs) {
  m_swipe->Update(dtMs);
  for (SpriteAnimPlayer* p : {m_flightEffect, m_ridingEffect, m_pathEffect, m_directionEffect, m_chargeEffect})
    if (p) p->Update(dtMs);
  // At 0.005 per millisecond a marker lasts 200 ms. This comes before the new swipe is looked at,
  // so a fresh marker starts from exactly 0.
  m_flightProgress += static_cast<float>(dtMs) * 0.005f;
  if (m_flightProgress > 1.0f) m_flightMarkerSet = -1;
  const uint32_t events = m_swipe->GetEvents();
  int32_t set = -1, anim = -1;
  bool loop = false;
  // The first matching direction wins, with left and right ahead of up and down. Left and right
  // share animation 1, which loops, and differ in the marker set; up and down have an animation
  // each and play once.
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
  // Adds up the time of an unbroken press or hold; any other state sets it back to 0.
  m_chargeTime = state == TouchButton::kPressed || state == TouchButton::kHeldState ? m_chargeTime + dtMs : 0;
}

void GamePlayUI::SetGaugeMode(int32_t mode) {
  m_gaugeMode = mode;
  if (mode != 1) return;
  // m_hero is null until the first Update, so the global hero stands in.
  MainCharacter* hero = m_hero ? m_hero : g_hero;
  const Character* target = hero ? hero->GetCombatTarget() : nullptr;
  if (target) {
    const CharacterDef* def = target->GetDefinition();
    // The cast is valid only after IsNpcDef has confirmed the type; other targets get icon 0. With
    // no target at all the previous icon and range stay.
    m_targetIcon = def && def->IsNpcDef() ? static_cast<const NPCDef*>(def)->m_icon : 0;
    m_targetGauge.SetRange(static_cast<int32_t>(target->GetMaxHealth()), static_cast<int32_t>(target->m_health));
  }
  m_interactHighlight = false;
}

// Covers the four controls listed here. A touch on the pause, action or prompt button, or on the
// weapon set's swipe area, does not count as a hit through them.
bool GamePlayUI::HitTestControls(int32_t x, int32_t y) const {
  for (int32_t id : {int32_t{kSwipeArea}, int32_t{kStick}, int32_t{kButton}, int32_t{kWeaponSetButton}}) {
    const TouchButton* control = GetControl(id);
    if (control && control->Contains(x, y)) return true;
  }
  return false;
}

// Called when an upgrade has been given. It finishes the rectangle transitions of the hero's two
// gauges and leaves the target's alone.
void GamePlayUI::SnapGauges() {
  m_healthGauge.FinishRectTransition();
  m_magicGauge.FinishRectTransition();
}
