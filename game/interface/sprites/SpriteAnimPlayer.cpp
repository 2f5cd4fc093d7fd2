// SpriteAnimPlayer: stepping through animation frames by their tick durations, looping or
// resting on the last frame, and drawing the current one.
#include "game/interface/sprites/SpriteAnimPlayer.h"

#include "game/interface/sprites/Sprite.h"

namespace {
// Milliseconds to animation ticks (thirtieths of a second), as a float.
constexpr float kTicksPerMs = 0.033333335f;
}  // namespace

SpriteAnimPlayer::SpriteAnimPlayer(Sprite* sprite) : m_sprite(sprite) {}

SpriteAnimPlayer::~SpriteAnimPlayer() { m_sprite = nullptr; }

void SpriteAnimPlayer::SetAnimation(int32_t index, bool loop) {
  if (!m_sprite || index < 0 || index >= m_sprite->GetAnimCount()) {
    m_animation = -1;
    return;
  }
  m_animation = index;
  m_elapsed = 0.0f;
  m_previousElapsed = -1.0f;
  m_loop = loop ? 1 : 0;
  m_currentFrame = 0;
  m_tickCounter = 0;
}

void SpriteAnimPlayer::SetPosition(int32_t x, int32_t y) {
  m_x = x;
  m_y = y;
}

void SpriteAnimPlayer::Update(int32_t dt) {
  if (m_animation < 0 || !m_sprite) return;
  const float step = static_cast<float>(dt) * kTicksPerMs;
  m_previousElapsed = m_elapsed;
  m_elapsed += step;
  m_tickCounter += static_cast<int32_t>(step);
  const int32_t frames = m_sprite->GetAnimFrameCount(m_animation);
  if (frames <= 0) return;
  // Frames of duration 0 are passed over; a looping animation made only of them would never
  // leave the loop below, so it stays where it is.
  if (m_loop) {
    int32_t total = 0;
    for (int32_t i = 0; i < frames; ++i) total += m_sprite->GetAnimFrameDuration(m_animation, i);
    if (total == 0) return;
  }
  for (;;) {
    const int32_t d = m_sprite->GetAnimFrameDuration(m_animation, m_currentFrame);
    if (m_tickCounter < d) break;
    if (!m_loop && m_tickCounter == d) break;  // rests here; leaves after d + 1 ticks
    m_tickCounter -= d;
    ++m_currentFrame;
    if (m_currentFrame < frames) continue;
    if (m_loop) {
      m_currentFrame = 0;
      m_elapsed = static_cast<float>(m_tickCounter);
      continue;
    }
    m_currentFrame = frames - 1;
    m_elapsed -= static_cast<float>(m_tickCounter);
    m_previousElapsed = m_elapsed;
    m_tickCounter = d;
    break;
  }
}

void SpriteAnimPlayer::DrawAt(int32_t x, int32_t y) {
  if (m_animation < 0 || !m_sprite) return;
  const bool halfSize = m_animation == kHalfSizeAnimA || m_animation == kHalfSizeAnimB;
  Sprite::SetBlendMode(m_blendMode);
  if (halfSize) m_sprite->SetScale(0.5f, 0.5f, 1.0f);
  m_sprite->DrawAnimFrame(m_animation, m_currentFrame, x, y, 0, 0, 0);
  if (halfSize) m_sprite->SetScale(1.0f, 1.0f, 1.0f);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
}
