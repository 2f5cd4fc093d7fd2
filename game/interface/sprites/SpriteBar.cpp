// The sprite gauge: value clamping, the following display and the clipped fill.
#include "game/interface/sprites/SpriteBar.h"

#include <algorithm>

#include "game/application/GameApp.h"
#include "game/interface/sprites/Sprite.h"

void SpriteBar::Init(int32_t spriteBank, int32_t backgroundFrame, int32_t fillFrame, int32_t alignment,
                     uint32_t drawFlags) {
  m_spriteBank = spriteBank;
  m_backgroundFrame = backgroundFrame;
  m_fillFrame = fillFrame;
  m_alignment = alignment;
  m_drawFlags = drawFlags;
}

void SpriteBar::SetPosition(int32_t x, int32_t y, int32_t z) {
  m_x = x;
  m_y = y;
  m_z = z;
}

void SpriteBar::SetRange(int32_t maximum, int32_t value) {
  m_maximum = std::max(1, maximum);
  SetValue(value);
  m_displayed = static_cast<float>(m_value);
}

void SpriteBar::SetValue(int32_t value) { m_value = std::clamp(value, 0, m_maximum); }

void SpriteBar::Update(int32_t dtMs, int32_t snap) {
  float target = static_cast<float>(m_value);
  if (snap) {
    m_displayed = target;
    return;
  }
  float step = kFollowPerSecond * static_cast<float>(std::max(0, dtMs)) * 0.001f * static_cast<float>(m_maximum) / 100.0f;
  if (m_displayed < target) m_displayed = std::min(target, m_displayed + step);
  else if (m_displayed > target) m_displayed = std::max(target, m_displayed - step);
}

Sprite* SpriteBar::ResolveSprite() const {
  if (m_sprite) return m_sprite;
  GameApp* app = GameApp::GetInstance();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  if (!banks || m_spriteBank < 0 || m_spriteBank >= GameApp::kSpriteBankCount) return nullptr;
  return banks[m_spriteBank];
}

void SpriteBar::Draw(int32_t x, int32_t y) {
  Sprite* sprite = ResolveSprite();
  if (!sprite) return;
  const int32_t px = m_x + x;
  const int32_t py = m_y + y;
  sprite->DrawFrame(m_backgroundFrame, px, py, m_drawFlags);
  SpriteBounds fill;
  if (!sprite->GetFrameBounds(m_fillFrame, &fill) || m_displayed <= 0.0f) return;
  const float share = std::min(1.0f, m_displayed / static_cast<float>(m_maximum));
  const float width = static_cast<float>(fill.right - fill.left) * share;
  // Keep a clip an outer caller set: draw through the overlap of both.
  const bool outer = Sprite::IsClipOn();
  float l = 0, t = 0, r = 0, b = 0;
  if (outer) Sprite::GetClipRect(&l, &t, &r, &b);
  float left = static_cast<float>(px + fill.left);
  float top = static_cast<float>(py + fill.top);
  float right = left + width;
  float bottom = static_cast<float>(py + fill.bottom);
  if (outer) {
    left = std::max(left, l);
    top = std::max(top, t);
    right = std::min(right, r);
    bottom = std::min(bottom, b);
  }
  if (right > left && bottom > top) {
    Sprite::SetClipRect(left, top, right - left, bottom - top);
    sprite->DrawFrame(m_fillFrame, px, py, m_drawFlags);
  }
  if (outer) Sprite::SetClipRect(l, t, r - l, b - t);
  else Sprite::ClearClipRect();
}

void SpriteBar::Release() { m_sprite = nullptr; }
