// The touch slider.
#include "game/interface/menus/Slider.h"

#include <cstdlib>

#include "game/interface/input/TouchManager.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/sprites/Sprite.h"

// Turns a finger's position on a bar into a value from 0 to 100. Init measures the bar and builds
// the touch zone, Update decides whether touch 0 is being followed, and Follow computes the value
// that Draw places the knob by.
Slider::~Slider() { delete m_zone; }

void Slider::Init(TouchManager* touches, Sprite* sprite, int32_t barFrame, int32_t knobFrame, int32_t x, int32_t y) {
  m_touches = touches;
  m_sprite = sprite;
  m_barFrame = barFrame;
  m_knobFrame = knobFrame;
  m_x = x;
  m_y = y;
  int32_t* r = m_barRect;
  // Without a sprite the width stays 0, which Follow checks before dividing.
  r[0] = r[1] = r[2] = r[3] = 0;
  if (sprite) sprite->GetFrameRect(barFrame, 0, &r[0], &r[1], &r[2], &r[3]);
  delete m_zone;
  m_zone = new TouchRect(x + r[0] - m_margin, y + r[1] - kZoneGrowY, r[2] + 2 * m_margin, r[3] + 2 * kZoneGrowY);
  m_zoneCentreX = m_zone->GetCenterX();
  m_zoneCentreY = m_zone->GetCenterY();
  m_tracking = -1;
}

void Slider::Update() {
  m_released = 0;
  int32_t px = 0, py = 0;
  const bool began = m_touches && m_touches->GetBeganTouch(0, &px, &py);
  if (m_tracking == 0) {
    // Once followed, the finger may leave the zone without ending the drag.
    if (began || (m_touches && m_touches->GetDownTouch(0, &px, &py))) {
      Follow(px);
      return;
    }
    m_tracking = -1;
  }
  if (!began || !m_zone || !m_zone->Contains(px, py)) {
    m_changed = 0;
    if (m_dragging) {
      m_dragging = 0;
      // Lasts for one update, as the next call clears it.
      m_released = 1;
      m_reportedValue = m_value;
    }
    return;
  }
  m_tracking = 0;
  Follow(px);
}

void Slider::Follow(int32_t x) {
  m_changed = 0;
  const int32_t left = m_zone ? m_zone->GetLeft() : 0;
  if (x < left + m_margin) {
    m_value = 0;
    return;
  }
  if (x > left + m_barRect[2] + m_margin) {
    m_value = 100;
    return;
  }
  const int32_t width = m_barRect[2];
  const int32_t distance = x - m_x - m_barRect[0];
  if (width <= 0) return;  // a bar without a rectangle has no scale
  // With the bar starting at 100 and 200 wide, x = 150 gives 50 * 100 / 200 = 25.
  m_value = distance < 0 ? 0 : distance >= width ? 100 : distance * 100 / width;
  m_dragging = 1;
  // From a report at 20, 25 is not yet a change but 26 is.
  if (std::abs(m_value - m_reportedValue) > kReportStep) {
    m_reportedValue = m_value;
    m_changed = 1;
  }
}

void Slider::Draw(int32_t dx, int32_t dy) {
  if (!m_sprite) return;
  Sprite::SetBlendMode(Sprite::kBlendAdditive);
  m_sprite->DrawFrame(m_barFrame, m_x + dx, m_y + dy, 0);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
  // Multiplying before dividing keeps the integer result useful: 200 * 25 / 100 = 50.
  m_sprite->DrawFrame(m_knobFrame, m_x + dx + m_barRect[2] * m_value / 100, m_y + dy, 0);
}
