// TouchButton: an on-screen control over one TouchRect zone that turns the touch manager's
// lists into event bits once per step (press, tap, hold, release), with an optional glow
// highlight. The stick, the swipe area and the menu buttons build on it.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchRect.h"

class Sprite;
class TouchManager;

class TouchButton {
 public:
  // Event bits of the last update.
  enum Events : uint32_t {
    kPressBegan = 0x1,
    kTap = 0x2,
    kReleased = 0x4,
    kHeld = 0x8,
    kDown = 0x10,
    kUp = 0x20,
    kRight = 0x40,
    kLeft = 0x80,
    kDoubleTap = 0x100,
  };
  enum State : int32_t { kIdle = 0, kPressed = 1, kHeldState = 2 };
  // Glow modes of Update and UpdateGlow: anything but these lets the press drive the glow.
  enum GlowMode : int32_t { kGlowFollow = 0, kGlowOn = 1, kGlowOff = 2 };
  enum GlowState : int32_t { kGlowStateOff = 0, kGlowRestarting = 1, kGlowStateOn = 2, kGlowFading = 3 };
  static constexpr int32_t kDefaultHoldMs = 250;
  // Centred, no module offsets.
  static constexpr uint32_t kGlowDrawFlags = 0x180;

  TouchButton() = default;
  virtual ~TouchButton() { delete m_zone; }
  TouchButton(const TouchButton&) = delete;
  TouchButton& operator=(const TouchButton&) = delete;

  // Takes ownership of the zone (the previous one is deleted) and resets the button.
  virtual void Init(TouchManager* touches, TouchRect* zone);
  virtual void Update(int32_t dtMs, int32_t glowMode = kGlowFollow);
  // The frame (frame >= 0) or the button's own frame at (x, y) plus the stored centre or the
  // zone's top-left corner. Nothing without a sprite or with a negative frame.
  virtual void Draw(int32_t x, int32_t y, bool atCentre, int32_t frame);

  void SetSprite(Sprite* sprite, int32_t frame) {
    m_sprite = sprite;
    m_frame = frame;
  }
  void SetGlow(Sprite* sprite, int32_t frame) {
    m_glowSprite = sprite;
    m_glowFrame = frame;
  }
  void SetHoldTime(int32_t ms) { m_holdTime = ms; }
  int32_t GetHoldTime() const { return m_holdTime; }
  // The glow part of Update alone.
  void UpdateGlow(int32_t dtMs, int32_t glowMode);
  // The glow frame at the centre plus (x, y), when forced or while the glow runs.
  void DrawGlow(int32_t x, int32_t y, bool force);
  // 0 no touch; 1 a touch that began this step lies in the zone; 2 a touch that is down does.
  // The first hit in list order; nothing while the touch manager is disabled.
  int32_t HitTest(int32_t* x, int32_t* y, int32_t* slot) const;

  bool Contains(int32_t x, int32_t y) const { return m_zone && m_zone->Contains(x, y); }
  int32_t GetCenterX() const { return m_zone ? m_zone->GetCenterX() : 0; }
  int32_t GetCenterY() const { return m_zone ? m_zone->GetCenterY() : 0; }
  // Stores the zone's centre again after the zone was moved.
  void RefreshCenter();

  uint32_t GetEvents() const { return m_events; }
  void ClearEvents() { m_events = 0; }
  int32_t GetState() const { return m_state; }
  void ResetState() { m_state = kIdle; }
  bool IsPressedNow() const { return m_pressedNow != 0; }
  TouchRect* GetZone() const { return m_zone; }
  TouchManager* GetTouchManager() const { return m_touches; }
  int32_t GetGlowState() const { return m_glowState; }
  float GetGlowLevel() const { return m_glowLevel; }
  float GetGlowTime() const { return m_glowTime; }
  float GetGlowSpin() const { return m_glowSpin; }

 protected:
  uint8_t m_pressedNow = 0;
  TouchRect* m_zone = nullptr;
  uint32_t m_events = 0;
  int32_t m_state = kIdle;
  int32_t m_holdTime = kDefaultHoldMs;
  int64_t m_pressTime = 0;  // ControlClock milliseconds
  TouchManager* m_touches = nullptr;
  Sprite* m_sprite = nullptr;  // not owned
  int32_t m_frame = -1;
  int32_t m_centerX = 0;
  int32_t m_centerY = 0;
  Sprite* m_glowSprite = nullptr;  // not owned
  int32_t m_glowFrame = 0;
  int32_t m_glowState = kGlowStateOff;
  float m_glowLevel = 0.0f;
  float m_glowSpin = 0.0f;
  float m_glowTime = 0.0f;
};
