// SlideTransition: moves a screen horizontally into or out of view at 0.96 pixels per ms and
// tells the screen when the move is over (480 pixels take 13 steps of 40 ms).
#pragma once
#include <cstdint>

class SlideTransition {
 public:
  enum Mode : int32_t { kOutLeft = 0, kOutRight = 1, kInFromLeft = 2, kInFromRight = 3 };
  static constexpr float kDistance = 480.0f;
  static constexpr float kPixelsPerMs = 0.96f;

  // Out slides start at 0, in slides at -480 or +480; other modes keep the offset.
  void Start(int32_t mode);
  // 1 once the slide has reached its end, else 0; a mode outside 0..3 never finishes.
  int32_t Step(int32_t dtMs);

  int32_t GetMode() const { return m_mode; }
  float GetOffset() const { return m_offset; }

 private:
  int32_t m_mode = kOutLeft;
  float m_offset = 0.0f;
};
