// The zone's segment test, on the segment's line y = m x + b.
#include "game/interface/input/TouchRect.h"

#include <algorithm>

bool TouchRect::IntersectsSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (x1 == x2 && y1 == y2) return false;
  const int32_t minX = std::min(x1, x2), maxX = std::max(x1, x2);
  const int32_t minY = std::min(y1, y2), maxY = std::max(y1, y2);
  const bool vertical = x1 == x2;
  float m = 0.0f, b = 0.0f;
  if (!vertical) {
    m = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
    b = static_cast<float>(y1) - m * static_cast<float>(x1);
    for (int32_t edge : {m_left, m_right}) {
      if (minX <= edge && edge < maxX) {
        const float y = m * static_cast<float>(edge) + b;
        if (static_cast<float>(m_top) <= y && y < static_cast<float>(m_bottom)) return true;
      }
    }
  } else if (m_left > minX || m_right < minX) {
    return false;
  }
  for (int32_t edge : {m_top, m_bottom}) {
    if (minY <= edge && edge < maxY) {
      if (vertical) return true;
      // A horizontal segment never reaches here: minY == maxY leaves the edge range empty.
      const float x = (static_cast<float>(edge) - b) / m;
      if (static_cast<float>(m_left) <= x && x < static_cast<float>(m_right)) return true;
    }
  }
  return false;
}
