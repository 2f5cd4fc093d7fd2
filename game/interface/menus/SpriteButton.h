// SpriteButton: a menu button drawn with a sprite animation (normal look; the pressed look is
// the next animation) that reuses the touch button's glow. It reports a click (event bit 4)
// when touch slot 0 rested on it for more than 49 ms and is lifted, unless the shared click
// lock is running; a finger that slides off first clicks nothing.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchButton.h"

class Sprite;
class SpriteAnimPlayer;

class SpriteButton : public TouchButton {
 public:
  static constexpr uint32_t kClicked = 4;
  static constexpr int32_t kClickHoldMs = 49;
  // The glow every menu button shows: frame 20 of sprite bank 50.
  static constexpr int32_t kGlowBank = 50;
  static constexpr int32_t kGlowFrame = 20;
  enum Look : int32_t { kLookNormal = 0, kLookPressed = 1, kLookFixed = 2 };
  // Draw modes: alpha blend, additive, alpha blend with the glow.
  enum DrawMode : int32_t { kDrawAlpha = 0, kDrawAdditive = 1, kDrawGlow = 2 };

  SpriteButton() = default;
  ~SpriteButton() override;
  using TouchButton::Init;
  using TouchButton::Update;
  using TouchButton::Draw;

  // The zone is rectangle 0 of the animation's first frame, placed at (x, y); the normal
  // animation starts looped.
  void Init(TouchManager* touches, Sprite* sprite, int32_t animation, int32_t x, int32_t y,
            int32_t drawModeNormal, int32_t drawModePressed, int32_t drawModeFixed);
  // forcedGlow non-zero overrides the glow; forcedTouch 0 or 1 overrides the touch for the look.
  void Update(int32_t dtMs, int32_t forcedGlow, int32_t forcedTouch);
  void Draw(int32_t dx, int32_t dy);
  // The box the button's text is placed in.
  void GetTextBox(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
  // Lowers the shared click lock by one while the application is not paused.
  static void TickClickLock();

  int32_t GetLook() const { return m_look; }
  bool IsTouching() const { return m_touching != 0; }
  int32_t GetHoldTime() const { return m_holdTime; }
  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }
  SpriteAnimPlayer* GetAnimation() const { return m_animation; }
  // The draw mode of the current look.
  int32_t GetDrawMode() const;

 private:
  void UpdateTouch(int32_t dtMs);

  SpriteAnimPlayer* m_animation = nullptr;
  int32_t m_frameRect[4] = {0, 0, 0, 0};
  int32_t m_baseAnimation = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_look = kLookNormal;
  uint8_t m_touching = 0;
  int32_t m_drawModeNormal = 0;
  int32_t m_drawModePressed = 0;
  int32_t m_drawModeFixed = 0;
  int32_t m_holdTime = 0;
};
