// TouchButton: an on-screen control over one TouchRect zone that reports event bits once per
// step. This holds the zone, the touch manager and the event word the menu buttons build on;
// the press, hold and glow machinery and the drawing arrive with the touch controls.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchRect.h"

class TouchManager;

class TouchButton {
 public:
  // Event bits of the last update.
  enum Events : uint32_t { kPressBegan = 1, kTap = 2, kReleased = 4, kHeld = 8 };

  TouchButton() = default;
  virtual ~TouchButton() { delete m_zone; }
  TouchButton(const TouchButton&) = delete;
  TouchButton& operator=(const TouchButton&) = delete;

  // Takes the zone (the previous one is deleted) and the touch manager to read.
  virtual void Init(TouchManager* touches, TouchRect* zone);
  virtual void Update(int32_t dtMs) { (void)dtMs; }
  virtual void Draw(int32_t dx, int32_t dy) {
    (void)dx;
    (void)dy;
  }

  uint32_t GetEvents() const { return m_events; }
  void ClearEvents() { m_events = 0; }
  const TouchRect* GetZone() const { return m_zone; }
  TouchManager* GetTouchManager() const { return m_touches; }

 protected:
  uint8_t m_pressedNow = 0;
  TouchRect* m_zone = nullptr;
  uint32_t m_events = 0;
  TouchManager* m_touches = nullptr;
};
