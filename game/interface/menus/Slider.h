// Slider: a horizontal touch slider with a value 0..100, following touch slot 0 from a touch
// that began on its zone (the bar grown by 25 pixels left and right and 7 above and below).
// Screens read value, changed (moved more than 5 since the last report) and released.
#pragma once
#include <cstdint>

class Sprite;
class TouchManager;
class TouchRect;

class Slider {
 public:
  static constexpr int32_t kMargin = 25;
  static constexpr int32_t kZoneGrowY = 7;
  static constexpr int32_t kReportStep = 5;

  Slider() = default;
  ~Slider();
  Slider(const Slider&) = delete;
  Slider& operator=(const Slider&) = delete;

  void Init(TouchManager* touches, Sprite* sprite, int32_t barFrame, int32_t knobFrame, int32_t x, int32_t y);
  void Update();
  // The bar additively, then the knob at its share of the bar width.
  void Draw(int32_t dx, int32_t dy);

  int32_t m_value = 0;
  int32_t m_reportedValue = 0;
  uint8_t m_changed = 0;
  uint8_t m_dragging = 0;
  uint8_t m_released = 0;

  const TouchRect* GetZone() const { return m_zone; }
  int32_t GetTracking() const { return m_tracking; }

 private:
  // Steps 6 and 7 of a step for a finger at x.
  void Follow(int32_t x);

  TouchRect* m_zone = nullptr;  // owned
  TouchManager* m_touches = nullptr;
  int32_t m_tracking = -1;
  Sprite* m_sprite = nullptr;  // not owned
  int32_t m_zoneCentreX = 0;
  int32_t m_zoneCentreY = 0;
  int32_t m_barFrame = 0;
  int32_t m_knobFrame = 0;
  int32_t m_barRect[4] = {0, 0, 0, 0};
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_margin = kMargin;
};
