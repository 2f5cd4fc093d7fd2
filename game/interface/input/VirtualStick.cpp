// The virtual stick: anchoring, the knob and its sector, the glide back and the double tap.
#include "game/interface/input/VirtualStick.h"

#include <cmath>

#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"

// Steps the stick between idle and held and turns a finger's offset into knob position, angle,
// magnitude and sector. Update binds the stick to one touch slot on landing, feeds that slot to
// UpdateKnob until it ends, then lets the knob glide home. The knob position is shared state:
// UpdateKnob and the glide write it, Draw and GetDirectionVector read it.
constexpr uint32_t VirtualStick::kSectorBits[8];

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegree = kPi / 180.0f;

// A step of a 25000/65536 share towards b, at least one pixel while a differs from b.
int32_t Approach(int32_t a, int32_t b) {
  if (a == b) return a;
  // From 0 towards 100 the step is 38, since 2500000 >> 16 is 38. A gap of +1 or +2 shifts down to
  // 0, which is why the one-pixel step below is needed to arrive at all.
  int32_t next = a + static_cast<int32_t>((static_cast<int64_t>(b - a) * 25000) >> 16);
  if (next == a) next += b > a ? 1 : -1;
  return next;
}
}  // namespace

void VirtualStick::Init(TouchManager* touches, TouchRect* zone) {
  TouchButton::Init(touches, zone);
  m_touchSlot = -1;
  m_direction = -1;
  m_magnitude = 0;
  m_anchorX = m_knobX = m_centerX;
  m_anchorY = m_knobY = m_centerY;
  // Init drops the sprite and the knob frame, so SetSprites has to be called after it.
  m_sprite = nullptr;
  m_knobFrame = -1;
  m_angle = 0.0f;
  m_doubleTapWindow = 0;
}

void VirtualStick::SetSprites(Sprite* sprite, int32_t baseFrame, int32_t knobFrame) {
  m_sprite = sprite;
  m_frame = baseFrame;
  m_knobFrame = knobFrame;
}

void VirtualStick::Update(int32_t dtMs, int32_t glowMode) {
  (void)glowMode;
  m_events = 0;
  m_doubleTapWindow = m_doubleTapWindow > dtMs ? m_doubleTapWindow - dtMs : 0;
  if (m_state == kHeldState) {
    m_events = kHeld;
    int32_t x = 0, y = 0;
    // Ended is asked first because a slot can carry an ended and a down position in the same step.
    // The release leaves the knob where it is; the glide starts on a later step without a touch.
    const bool ended = m_touches && m_touches->GetEndedTouch(m_touchSlot, nullptr, nullptr);
    if (!ended && m_touches && m_touches->GetDownTouch(m_touchSlot, &x, &y)) {
      UpdateKnob(x, y);
      if (m_direction >= 0) m_events |= kSectorBits[m_direction];
    } else {
      m_events = kReleased;
      m_state = kIdle;
      m_touchSlot = -1;
      m_direction = -1;
      m_magnitude = 0;
    }
    return;
  }
  int32_t x = 0, y = 0, slot = -1;
  // HitTest also reports fingers that are already down, so one sliding into the zone anchors the
  // stick too. This step sets no kHeld bit; that starts with the next update.
  if (HitTest(&x, &y, &slot) != 0) {
    m_state = kHeldState;
    m_touchSlot = slot;
    m_anchorX = x;
    m_anchorY = y;
    if (m_doubleTapWindow > 0) {
      m_events = kDoubleTap;
      // Closing the window makes a third quick landing open a new pair instead of counting as
      // another double tap.
      m_doubleTapWindow = 0;
    } else {
      m_doubleTapWindow = kDoubleTapMs;
    }
    return;
  }
  m_knobX = Approach(m_knobX, m_centerX);
  m_knobY = Approach(m_knobY, m_centerY);
}

void VirtualStick::UpdateKnob(int32_t x, int32_t y) {
  const int32_t dx = x - m_anchorX, dy = y - m_anchorY;
  int32_t d2 = dx * dx + dy * dy;
  m_magnitude = 0;
  // An offset of (3, 0) gives 9 and is ignored, (3, 1) gives 10 and counts. Only the magnitude
  // drops to 0 here: knob, angle and direction keep their last values, so Update goes on reporting
  // the last sector.
  if (d2 < kDeadZoneSquared) return;
  m_knobX = m_centerX + dx;
  m_knobY = m_centerY + dy;
  m_angle = std::atan2(static_cast<float>(m_anchorY - y), static_cast<float>(x - m_anchorX));
  if (d2 > kRadius * kRadius) {
    m_knobX = m_centerX + static_cast<int32_t>(std::cos(m_angle) * kRadius);
    m_knobY = m_centerY - static_cast<int32_t>(std::sin(m_angle) * kRadius);
    d2 = kRadius * kRadius;
  }
  // The magnitude grows with the square of the offset: 17 pixels give 28900 / 1225 = 23, and 35 or
  // more give 100.
  m_magnitude = d2 * 100 / (kRadius * kRadius);
  m_direction = -1;
  float a = m_angle;
  // Moves atan2's negative angles into the sectors' range: -45 degrees becomes 315, sector 7.
  // Angles down to -22 stay negative and fall in sector 0. Neighbouring sectors overlap by a
  // degree, where the lower index wins.
  if (a < -22.0f * kDegree) a += 2.0f * kPi;
  for (int32_t i = 0; i < 8; ++i) {
    if (a >= (45.0f * i - 23.0f) * kDegree && a <= (45.0f * i + 23.0f) * kDegree) {
      m_direction = i;
      break;
    }
  }
}

void VirtualStick::GetDirectionVector(float* x, float* y) const {
  // Works from the knob rather than the finger, so after a release the vector keeps pointing
  // outwards until the glide reaches the centre.
  const float dx = static_cast<float>(m_knobX - m_centerX);
  const float dy = static_cast<float>(m_centerY - m_knobY);
  const float length = std::sqrt(dx * dx + dy * dy);
  *x = length > 0.0f ? dx / length : 0.0f;
  *y = length > 0.0f ? dy / length : 0.0f;
}

void VirtualStick::Draw(int32_t x, int32_t y, bool atCentre, int32_t frame) {
  TouchButton::Draw(x, y, atCentre, frame);
  if (frame >= 0) return;
  if (m_sprite) {
    if (m_knobFrame >= 0) m_sprite->DrawFrame(m_knobFrame, m_knobX + x, m_knobY + y, 0);
    return;
  }
  if (RenderDriver* driver = GetRenderDriver()) {
    const float kx = static_cast<float>(m_knobX + x), ky = static_cast<float>(m_knobY + y);
    const float h0[2] = {kx - 10.0f, ky}, h1[2] = {kx + 10.0f, ky};
    const float v0[2] = {kx, ky - 10.0f}, v1[2] = {kx, ky + 10.0f};
    driver->DrawLine2D(h0, h1, 0xFFFF0000u);
    driver->DrawLine2D(v0, v1, 0xFFFF0000u);
  }
}
