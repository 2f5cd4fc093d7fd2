// VirtualStick: a floating analog stick. The finger that lands in the zone anchors it; the
// knob follows the finger's offset from that point (at most 35 pixels), giving an angle, a
// magnitude 0..100 and one of eight direction sectors with their event bits. Two landings
// within 250 ms are a double tap.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchButton.h"

class VirtualStick : public TouchButton {
 public:
  static constexpr int32_t kRadius = 35;
  static constexpr int32_t kDeadZoneSquared = 10;
  static constexpr int32_t kDoubleTapMs = 250;
  // Event bits of sectors 0 (right) to 7, counter-clockwise.
  static constexpr uint32_t kSectorBits[8] = {0x40, 0x60, 0x20, 0xA0, 0x80, 0x90, 0x10, 0x50};

  void Init(TouchManager* touches, TouchRect* zone) override;
  void Update(int32_t dtMs, int32_t glowMode = kGlowFollow) override;
  // The base frame; with a negative frame argument also the knob (or a red cross without a
  // sprite) at the knob position.
  void Draw(int32_t x, int32_t y, bool atCentre, int32_t frame) override;

  void SetSprites(Sprite* sprite, int32_t baseFrame, int32_t knobFrame);
  // Moves the knob for a finger at (x, y) (ignored within the dead zone).
  void UpdateKnob(int32_t x, int32_t y);

  int32_t GetDirection() const { return m_direction; }
  int32_t GetMagnitude() const { return m_magnitude; }
  // 0 below 30, 1 below 80, else 2.
  int32_t GetMagnitudeLevel() const { return m_magnitude < 30 ? 0 : m_magnitude < 80 ? 1 : 2; }
  // Unit vector from the centre to the knob, screen y up; (0, 0) at the centre.
  void GetDirectionVector(float* x, float* y) const;
  float GetAngle() const { return m_angle; }
  int32_t GetTouchSlot() const { return m_touchSlot; }
  int32_t GetKnobX() const { return m_knobX; }
  int32_t GetKnobY() const { return m_knobY; }
  int32_t GetDoubleTapWindow() const { return m_doubleTapWindow; }

 private:
  int32_t m_touchSlot = -1;
  int32_t m_anchorX = 0;
  int32_t m_anchorY = 0;
  int32_t m_knobX = 0;
  int32_t m_knobY = 0;
  int32_t m_direction = -1;
  int32_t m_magnitude = 0;
  int32_t m_knobFrame = -1;
  float m_angle = 0.0f;
  int32_t m_doubleTapWindow = 0;
};
