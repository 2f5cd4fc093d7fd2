// The touch button: hit test, press/hold/release, the glow and drawing.
#include "game/interface/input/TouchButton.h"

#include <cmath>

#include "game/interface/input/ControlClock.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/Sprite.h"

// Tests a zone for fingers, steps a press state from the result and lets a glow follow it. Init
// takes over the zone, deletes the one it replaces and resets the hold time, frame and glow state,
// so a caller sets its own values afterwards. Update rebuilds the event bits on each call, then
// steps the glow with the fresh pressed flag. DrawGlow turns the glow's level and time into colour
// and spin.
void TouchButton::Init(TouchManager* touches, TouchRect* zone) {
  if (zone != m_zone) delete m_zone;
  m_zone = zone;
  m_touches = touches;
  m_events = 0;
  m_state = kIdle;
  m_holdTime = kDefaultHoldMs;
  m_frame = -1;
  m_glowState = kGlowStateOff;
  RefreshCenter();
}

void TouchButton::RefreshCenter() {
  m_centerX = GetCenterX();
  m_centerY = GetCenterY();
}

// Returns 1 for a touch that began in the zone this step, 2 for a finger that is down in it, and 0
// for none or when touches are disabled. New touches are searched first, so they win over a
// resting finger. The outputs are left alone when nothing is hit.
int32_t TouchButton::HitTest(int32_t* x, int32_t* y, int32_t* slot) const {
  if (!m_touches || !m_zone || !m_touches->m_enabled) return 0;
  int count = 0;
  const TouchManager::TouchPoint* began = m_touches->GetBeganTouches(&count);
  for (int i = 0; i < count; ++i) {
    if (!m_zone->Contains(began[i].x, began[i].y)) continue;
    if (x) *x = began[i].x;
    if (y) *y = began[i].y;
    if (slot) *slot = began[i].slot;
    return 1;
  }
  const TouchManager::TouchPoint* down = m_touches->GetDownTouches(&count);
  for (int i = 0; i < count; ++i) {
    if (!m_zone->Contains(down[i].x, down[i].y)) continue;
    if (x) *x = down[i].x;
    if (y) *y = down[i].y;
    if (slot) *slot = down[i].slot;
    return 2;
  }
  return 0;
}

void TouchButton::Update(int32_t dtMs, int32_t glowMode) {
  m_events = 0;
  // The finger's slot is not kept, so a press lasts while some finger is in the zone, even if
  // another one started it.
  const bool hit = HitTest(nullptr, nullptr, nullptr) != 0;
  m_pressedNow = hit ? 1 : 0;
  const int64_t now = ControlClock::NowMs();
  switch (m_state) {
    case kIdle:
      if (hit) {
        m_state = kPressed;
        m_pressTime = now;
        m_events |= kPressBegan;
      }
      break;
    case kPressed:
      if (!hit) {
        m_state = kIdle;
        m_events |= kTap | kReleased;
      } else if (now - m_pressTime > m_holdTime) {
        // With a hold time of 250, a press at 1000 is still a tap at 1250 and held from 1251.
        m_state = kHeldState;
        m_events |= kHeld;
      }
      break;
    default:
      if (hit) {
        m_events |= kHeld;
      } else {
        m_state = kIdle;
        m_events |= kReleased;
      }
      break;
  }
  UpdateGlow(dtMs, glowMode);
}

void TouchButton::UpdateGlow(int32_t dtMs, int32_t glowMode) {
  if (!m_glowSprite) return;
  const bool on = glowMode == kGlowOn ? true : glowMode == kGlowOff ? false : m_pressedNow != 0;
  // Two units a second: 40 ms add 0.08, so a fade from 1 to 0 takes half a second.
  const float step = 2.0f * static_cast<float>(dtMs) / 1000.0f;
  switch (m_glowState) {
    case kGlowStateOff:
      if (on) {
        m_glowState = kGlowStateOn;
        m_glowLevel = 1.0f;
        m_glowSpin = 0.0f;
        m_glowTime = 0.0f;
      }
      break;
    case kGlowRestarting:
      m_glowTime = 0.0f;
      m_glowState = kGlowStateOn;
      m_glowLevel = 1.0f;
      break;
    case kGlowStateOn:
      m_glowTime += step;
      if (!on) {
        m_glowState = kGlowFading;
        m_glowLevel = 1.0f;
      }
      break;
    case kGlowFading:
      if (on) {
        m_glowState = kGlowRestarting;
      } else {
        m_glowLevel -= step;
        if (m_glowLevel <= 0.0f) {
          m_glowState = kGlowStateOff;
          m_glowLevel = 0.0f;
        }
      }
      break;
    default:
      break;
  }
}

void TouchButton::DrawGlow(int32_t x, int32_t y, bool force) {
  if (!m_glowSprite || (!force && m_glowState == kGlowStateOff)) return;
  float alpha = m_glowLevel;
  // At full level the glow pulses once a second, from 1.0 at time 0 down to 0.5 at time 1.
  if (m_glowLevel >= 1.0f) alpha = 0.75f + 0.25f * std::cos(m_glowTime * 3.14159265f);
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) & 0xFFu;
  m_glowSprite->SetColor((a << 24) | 0xFFFFFFu);
  // The spin advances per draw and not by elapsed time.
  m_glowSpin += 0.01f + 0.04f * m_glowLevel;
  m_glowSprite->SetRotation(0.0f, 0.0f, m_glowSpin);
  Sprite::SetBlendMode(Sprite::kBlendAdditive);
  m_glowSprite->DrawFrame(m_glowFrame, m_centerX + x, m_centerY + y, kGlowDrawFlags);
  // Other controls can share this sprite, so rotation, blend mode, colour and scale go back to
  // their defaults.
  m_glowSprite->SetRotation(0.0f, 0.0f, 0.0f);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
  m_glowSprite->SetColor(Sprite::kWhite);
  m_glowSprite->SetScale(1.0f, 1.0f, 1.0f);
}

void TouchButton::Draw(int32_t x, int32_t y, bool atCentre, int32_t frame) {
  const int32_t f = frame >= 0 ? frame : m_frame;
  if (!m_sprite || f < 0) return;
  if (atCentre) m_sprite->DrawFrame(f, x + m_centerX, y + m_centerY, 0);
  else if (m_zone) m_sprite->DrawFrame(f, x + m_zone->GetLeft(), y + m_zone->GetTop(), 0);
}
