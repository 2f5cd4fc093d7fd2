// TouchRect: a control's rectangular zone on the 480 x 320 landscape screen (right = left +
// width, bottom = top + height; the right and bottom edges are outside).
#pragma once
#include <cstdint>

class TouchRect {
 public:
  TouchRect() = default;
  TouchRect(int32_t left, int32_t top, int32_t width, int32_t height)
      : m_left(left), m_top(top), m_right(left + width), m_bottom(top + height) {}
  virtual ~TouchRect() = default;

  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;
  }
  void GetRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
    *x = m_left;
    *y = m_top;
    *width = m_right - m_left;
    *height = m_bottom - m_top;
  }

  virtual bool Contains(int32_t x, int32_t y) const {
    return x >= m_left && x < m_right && y >= m_top && y < m_bottom;
  }
  // Whether the segment crosses an edge of the rectangle; a segment wholly inside or of zero
  // length does not.
  virtual bool IntersectsSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  virtual int32_t GetCenterX() const { return (m_left + m_right) >> 1; }
  virtual int32_t GetCenterY() const { return (m_top + m_bottom) >> 1; }
  virtual int32_t GetLeft() const { return m_left; }
  virtual int32_t GetTop() const { return m_top; }
  virtual int32_t GetWidth() const { return m_right - m_left; }
  virtual int32_t GetHeight() const { return m_bottom - m_top; }

 private:
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
};
