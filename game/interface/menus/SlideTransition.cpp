// The screen slide.
#include "game/interface/menus/SlideTransition.h"

// Moves an offset between 0 and one screen distance; Start picks the end to begin from and Step
// advances it by elapsed time.
void SlideTransition::Start(int32_t mode) {
  m_mode = mode;
  if (mode == kOutLeft || mode == kOutRight) m_offset = 0.0f;
  else if (mode == kInFromLeft) m_offset = -kDistance;
  else if (mode == kInFromRight) m_offset = kDistance;
}

int32_t SlideTransition::Step(int32_t dtMs) {
  const float move = kPixelsPerMs * static_cast<float>(dtMs);
  switch (m_mode) {
    case kOutLeft:
      m_offset -= move;
      // The overshoot is clamped, and later steps return 1 again. Steps of 100 ms move 96 pixels,
      // so the fifth one finishes.
      if (m_offset > -kDistance) return 0;
      m_offset = -kDistance;
      return 1;
    case kOutRight:
      m_offset += move;
      if (m_offset < kDistance) return 0;
      m_offset = kDistance;
      return 1;
    case kInFromLeft:
      m_offset += move;
      if (m_offset < 0.0f) return 0;
      m_offset = 0.0f;
      return 1;
    case kInFromRight:
      m_offset -= move;
      if (m_offset > 0.0f) return 0;
      m_offset = 0.0f;
      return 1;
    default:
      return 0;
  }
}
