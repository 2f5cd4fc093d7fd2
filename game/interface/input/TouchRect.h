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

  virtual bool Contains(int32_t x, int32_t y) const {
    return x >= m_left && x < m_right && y >= m_top && y < m_bottom;
  }
  virtual int32_t GetCenterX() const { return (m_left + m_right) / 2; }
  virtual int32_t GetCenterY() const { return (m_top + m_bottom) / 2; }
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
