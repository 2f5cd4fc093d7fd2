// SpriteButton: a menu button drawn with a sprite animation (normal look, pressed look = the
// next animation). It reports a click (event bit 4) when a finger that rested on it for more
// than 49 ms is lifted, unless the shared click lock is running. The glow highlight arrives
// with the touch controls.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchButton.h"

class Sprite;
class SpriteAnimPlayer;

class SpriteButton : public TouchButton {
 public:
  static constexpr uint32_t kClicked = 4;
  static constexpr int32_t kClickHoldMs = 49;

  SpriteButton() = default;
  ~SpriteButton() override;
  using TouchButton::Init;
  using TouchButton::Update;

  // The zone is rectangle 0 of the animation's first frame, placed at (x, y); the normal
  // animation starts looped.
  void Init(TouchManager* touches, Sprite* sprite, int32_t animation, int32_t x, int32_t y,
            int32_t drawModeNormal, int32_t drawModePressed, int32_t drawModeFixed);
  // forcedTouch 0 or 1 overrides the touch for the look; -1 leaves it.
  void Update(int32_t dtMs, int32_t forcedGlow, int32_t forcedTouch);
  void Draw(int32_t dx, int32_t dy) override;
  // Lowers the shared click lock by one while the application is active.
  static void TickClickLock();

  int32_t GetLook() const { return m_look; }
  bool IsTouching() const { return m_touching != 0; }
  SpriteAnimPlayer* GetAnimation() const { return m_animation; }

 private:
  void UpdateTouch(int32_t dtMs);

  SpriteAnimPlayer* m_animation = nullptr;
  int32_t m_frameRect[4] = {0, 0, 0, 0};
  int32_t m_baseAnimation = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_look = 0;
  uint8_t m_touching = 0;
  int32_t m_drawModeNormal = 0;
  int32_t m_drawModePressed = 0;
  int32_t m_drawModeFixed = 0;
  int32_t m_holdTime = 0;
};
