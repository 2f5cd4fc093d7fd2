// SpriteAnimPlayer: plays one animation of a Sprite. Time is counted in animation ticks, a
// thirtieth of a second of step time; each animation frame lasts its duration in ticks. A
// looping animation starts over after its last frame; a non-looping one rests on its last
// frame and reports finished. The player draws the current animation frame at its own
// position or at a given point, with its own blend mode.
#pragma once
#include <cstdint>

class Sprite;

class SpriteAnimPlayer {
 public:
  explicit SpriteAnimPlayer(Sprite* sprite);
  ~SpriteAnimPlayer();
  SpriteAnimPlayer(const SpriteAnimPlayer&) = delete;
  SpriteAnimPlayer& operator=(const SpriteAnimPlayer&) = delete;

  // Starts the animation from its first frame; an index outside the sprite's animations
  // leaves the player without an animation (-1).
  void SetAnimation(int32_t index, bool loop);
  void SetPosition(int32_t x, int32_t y);
  // 0 alpha blending, 1 additive.
  void SetBlendMode(int32_t mode) { m_blendMode = mode; }

  // Advances by dt milliseconds; does nothing without an animation.
  void Update(int32_t dt);
  // True when elapsed time did not grow in the last update: a non-looping animation at its
  // end, or an update of dt 0.
  bool IsFinished() const { return m_elapsed <= m_previousElapsed; }

  // The current animation frame at (x, y); nothing without an animation.
  void DrawAt(int32_t x, int32_t y);
  void Draw() { DrawAt(m_x, m_y); }
  void DrawOffset(int32_t x, int32_t y) { DrawAt(m_x + x, m_y + y); }

  Sprite* GetSprite() const { return m_sprite; }
  int32_t GetAnimation() const { return m_animation; }
  int32_t GetCurrentFrame() const { return m_currentFrame; }
  bool IsLooping() const { return m_loop != 0; }
  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }
  int32_t GetBlendMode() const { return m_blendMode; }
  float GetElapsed() const { return m_elapsed; }
  int32_t GetTickCounter() const { return m_tickCounter; }

  // Animations drawn at half size (their frames carry high-resolution art).
  static constexpr int32_t kHalfSizeAnimA = 154;
  static constexpr int32_t kHalfSizeAnimB = 155;

 private:
  Sprite* m_sprite = nullptr;
  int32_t m_animation = -1;
  float m_elapsed = 0.0f;
  float m_previousElapsed = -1.0f;
  int32_t m_tickCounter = 0;
  int32_t m_currentFrame = 0;
  uint8_t m_loop = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_blendMode = 0;
};
