// SpriteBar: a gauge drawn from sprite frames. The fill frame is cut by the sprite clip to the
// current share of rectangle n of the fill frame (the area the fill covers at 100 percent); a
// loss frame keeps showing the part just lost and a gain frame the part just won until the
// value has stayed put for more than a second; and the fill area can grow from one rectangle
// of the fill frame to the next over a second while an overlay animation plays.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchRect.h"

class Sprite;
class SpriteAnimPlayer;

class SpriteBar {
 public:
  enum Alignment : int32_t { kAlignCentre = 1, kAlignRight = 8 };
  // Draw flag bit 0: the background goes under the fill (else over it).
  static constexpr uint32_t kBackgroundFirst = 1;
  static constexpr int32_t kCatchUpMs = 1000;

  SpriteBar() = default;
  ~SpriteBar() { Release(); }
  SpriteBar(const SpriteBar&) = delete;
  SpriteBar& operator=(const SpriteBar&) = delete;

  void Init(Sprite* sprite, int32_t backgroundFrame, int32_t fillFrame, int32_t alignment, uint32_t drawFlags);
  void SetPosition(int32_t x, int32_t y, int32_t z);
  // Clamped to 0..maximum.
  void SetValue(int32_t value);
  // The value is not clamped.
  void SetMaximum(int32_t maximum) { m_maximum = maximum; }
  void SetRange(int32_t maximum, int32_t value);
  void SetLossFrame(int32_t frame);
  void SetGainFrame(int32_t frame);
  // A looped overlay animation played while the fill area grows.
  void SetOverlay(int32_t frame, int32_t animation);
  void Update(int32_t dtMs, int32_t rectIndex);
  void Draw(int32_t x, int32_t y);
  // Ends a growth at once on the smaller rectangle index.
  void FinishRectTransition();
  // The current fill rectangle; during a growth interpolated towards the target.
  void GetFillRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
  // Deletes the overlay player and clears the rectangles.
  void Release();

  int32_t GetValue() const { return m_value; }
  int32_t GetMaximum() const { return m_maximum; }
  int32_t GetDisplayedValue() const { return m_displayed; }
  int32_t GetCurrentRectIndex() const { return m_currentIndex; }
  int32_t GetTargetRectIndex() const { return m_targetIndex; }
  float GetProgress() const { return m_progress; }
  Sprite* GetSprite() const { return m_sprite; }

 private:
  void ReadRect(int32_t index, TouchRect* rect) const;
  void ClipTo(int32_t left, int32_t top, int32_t width, int32_t height) const;

  Sprite* m_sprite = nullptr;  // not owned
  int32_t m_maximum = 0;
  int32_t m_value = 0;
  int32_t m_backgroundFrame = -1;
  int32_t m_fillFrame = -1;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_z = 0;
  TouchRect m_currentRect;
  TouchRect m_targetRect;
  int32_t m_alignment = 0;
  uint32_t m_drawFlags = 0;
  int32_t m_lossFrame = -1;
  int32_t m_gainFrame = -1;
  int32_t m_displayed = 0;
  int32_t m_lastValue = 0;
  int32_t m_unchangedTime = 0;
  int32_t m_currentIndex = -1;
  int32_t m_targetIndex = -1;
  float m_progress = 1.0f;
  int32_t m_overlayFrame = -1;
  SpriteAnimPlayer* m_overlay = nullptr;
};
