// SpriteBar: a gauge drawn from two frames of a sprite bank, a background and a fill that is
// clipped to the displayed share of its range. The displayed value follows the set value at a
// fixed rate per step, so a jump in progress shows as a short slide. The loading bar is one.
#pragma once
#include <cstdint>

class Sprite;

class SpriteBar {
 public:
  // Units of range the displayed value moves per second while it follows.
  static constexpr float kFollowPerSecond = 200.0f;

  // The bank is looked up in the application's sprite bank table when drawn, so a bank loaded
  // after Init is used.
  void Init(int32_t spriteBank, int32_t backgroundFrame, int32_t fillFrame, int32_t alignment, uint32_t drawFlags);
  void SetPosition(int32_t x, int32_t y, int32_t z);
  // Maximum (at least 1) and the value, clamped to 0..maximum; the display jumps to it.
  void SetRange(int32_t maximum, int32_t value);
  // Clamps to 0..maximum.
  void SetValue(int32_t value);
  // The displayed value follows the value; with snap set it jumps there.
  void Update(int32_t dtMs, int32_t snap);
  // Background, then the fill clipped to displayed / maximum of its width, at the bar's position
  // plus (x, y). Nothing without a bank.
  void Draw(int32_t x, int32_t y);
  void Release();

  int32_t GetValue() const { return m_value; }
  int32_t GetMaximum() const { return m_maximum; }
  float GetDisplayed() const { return m_displayed; }
  int32_t GetSpriteBank() const { return m_spriteBank; }
  // The sprite the bar draws with (a test may give one directly); null uses the bank table.
  void SetSprite(Sprite* sprite) { m_sprite = sprite; }

 private:
  Sprite* ResolveSprite() const;

  Sprite* m_sprite = nullptr;  // not owned
  int32_t m_spriteBank = -1;
  int32_t m_backgroundFrame = 0;
  int32_t m_fillFrame = 0;
  int32_t m_alignment = 0;
  uint32_t m_drawFlags = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_z = 0;
  int32_t m_maximum = 100;
  int32_t m_value = 0;
  float m_displayed = 0.0f;
};
