// The sprite gauge: values, the loss and gain catch-up, the growing fill area and drawing.
#include "game/interface/sprites/SpriteBar.h"

#include <algorithm>

#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"

// Draws a gauge by cutting a fill frame, through the global clip rectangle, to the share the value
// has of the maximum. Setters store values, Update advances what depends on time (the displayed
// value catching up, the growth between two fill rectangles), and Draw turns both into clipped
// frames. Init has to come before SetOverlay and Update, which use the sprite it stores; its index
// of -1 makes the next Update adopt its rectangle at once, without a growth.
void SpriteBar::Init(Sprite* sprite, int32_t backgroundFrame, int32_t fillFrame, int32_t alignment,
                     uint32_t drawFlags) {
  m_sprite = sprite;
  m_backgroundFrame = backgroundFrame;
  m_fillFrame = fillFrame;
  m_alignment = alignment;
  m_drawFlags = drawFlags;
  m_currentIndex = -1;
  m_targetIndex = -1;
  m_progress = 1.0f;
}

void SpriteBar::SetPosition(int32_t x, int32_t y, int32_t z) {
  m_x = x;
  m_y = y;
  m_z = z;
}

// The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow. The
// limit is the maximum held now, so SetRange stores the maximum first.
void SpriteBar::SetValue(int32_t value) { m_value = std::clamp(value, 0, std::max(0, m_maximum)); }

void SpriteBar::SetRange(int32_t maximum, int32_t value) {
  m_maximum = maximum;
  SetValue(value);
}

void SpriteBar::SetLossFrame(int32_t frame) {
  m_lossFrame = frame;
  m_displayed = m_lastValue = m_value;
  m_unchangedTime = 0;
}

void SpriteBar::SetGainFrame(int32_t frame) {
  m_gainFrame = frame;
  m_displayed = m_lastValue = m_value;
  m_unchangedTime = 0;
}

void SpriteBar::SetOverlay(int32_t frame, int32_t animation) {
  m_overlayFrame = frame;
  delete m_overlay;
  m_overlay = new SpriteAnimPlayer(m_sprite);
  m_overlay->SetAnimation(animation, true);
  m_overlay->SetPosition(0, 0);
}

void SpriteBar::ReadRect(int32_t index, TouchRect* rect) const {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (m_sprite) m_sprite->GetFrameRect(m_fillFrame, index, &x, &y, &w, &h);
  rect->SetRect(x, y, w, h);
}

void SpriteBar::Update(int32_t dtMs, int32_t rectIndex) {
  if (m_lossFrame >= 0 || m_gainFrame >= 0) {
    if (m_value != m_displayed) {
      m_unchangedTime += dtMs;
      // Each change of value restarts the wait. With updates of 16 ms, the one that sees the
      // change leaves 0, and the 63rd after it reaches 1008 and lets the displayed value catch up.
      if (m_value != m_lastValue) m_unchangedTime = 0;
      if (m_unchangedTime > kCatchUpMs) {
        m_displayed = m_value;
        m_unchangedTime = 0;
      }
    } else {
      m_displayed = m_value;
    }
    m_lastValue = m_value;
  }
  if (m_currentIndex == -1) {
    m_currentIndex = m_targetIndex = rectIndex;
    ReadRect(rectIndex, &m_currentRect);
    // Nothing has been shown yet, so nothing was just lost or won: the gauge starts at the value
    // it is first given (the HUD's health starts wherever the hero's does, in the fill's colour).
    m_displayed = m_lastValue = m_value;
    m_unchangedTime = 0;
    return;
  }
  if (rectIndex != m_targetIndex) {
    m_targetIndex = rectIndex;
    m_progress = 0.0f;
    ReadRect(rectIndex, &m_targetRect);
    m_displayed = m_lastValue = m_value;
  }
  if (m_currentIndex != m_targetIndex) {
    if (m_overlay) m_overlay->Update(dtMs);
    // The update that sets a new target already counts: with steps of 250 ms the growth ends on
    // the fourth update, that one included.
    m_progress += static_cast<float>(dtMs) / 1000.0f;
    if (m_progress >= 1.0f) {
      m_progress = 1.0f;
      m_currentIndex = m_targetIndex;
      m_currentRect = m_targetRect;
    }
  }
}

void SpriteBar::FinishRectTransition() {
  if (m_currentIndex == m_targetIndex) return;
  const int32_t smaller = std::min(m_currentIndex, m_targetIndex);
  // Going from 2 to 3 falls back to 2, so a later Update that still passes 3 starts the growth
  // again from zero.
  if (m_targetIndex == smaller) m_currentRect = m_targetRect;
  else m_targetRect = m_currentRect;
  m_currentIndex = m_targetIndex = smaller;
  m_progress = 1.0f;
}

void SpriteBar::GetFillRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
  int32_t c[4], t[4];
  m_currentRect.GetRect(&c[0], &c[1], &c[2], &c[3]);
  m_targetRect.GetRect(&t[0], &t[1], &t[2], &t[3]);
  const bool growing = m_currentIndex != m_targetIndex;
  int32_t* out[4] = {x, y, width, height};
  // The cast truncates towards zero: a width growing from 40 to 61 is 40 + 10 = 50 at progress
  // 0.5.
  for (int i = 0; i < 4; ++i)
    *out[i] = growing ? c[i] + static_cast<int32_t>(static_cast<float>(t[i] - c[i]) * m_progress) : c[i];
}

void SpriteBar::ClipTo(int32_t left, int32_t top, int32_t width, int32_t height) const {
  Sprite::SetClipRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                      static_cast<float>(height));
}

void SpriteBar::Draw(int32_t x, int32_t y) {
  if (!m_sprite) return;
  int32_t rx = 0, ry = 0, rw = 0, rh = 0;
  GetFillRect(&rx, &ry, &rw, &rh);
  const int32_t px = m_x + x, py = m_y + y;
  // Moves the frame's origin so that the rectangle's corner, not the frame's, lands on the gauge
  // position: with px 100 and rx 12 the frame is drawn at 88.
  const int32_t fx = px - rx, fy = py - ry;
  const int32_t maximum = std::max(1, m_maximum);
  // Works in whole percents: 37 of 150 is 24 percent, which gives 19 of 80 pixels. The value times
  // 100 must fit in 32 bits.
  auto share = [&](int32_t value) { return (value * 100 / maximum) * rw / 100; };
  auto shift = [&](int32_t w) {
    return m_alignment == kAlignRight ? rw - w : m_alignment == kAlignCentre ? (rw - w) / 2 : 0;
  };
  if ((m_drawFlags & kBackgroundFirst) && m_backgroundFrame >= 0) m_sprite->DrawFrame(m_backgroundFrame, fx, fy, 0);
  // Goes before the fill, which then covers the part still held. With 80 displayed, a value of 50
  // of 100 and 200 pixels, 160 are drawn and 60 stay visible.
  if (m_lossFrame >= 0 && m_value < m_displayed) {
    const int32_t w = share(m_displayed);
    ClipTo(px + shift(w), py, w, rh);
    m_sprite->DrawFrame(m_lossFrame, fx, fy, 0);
    Sprite::ClearClipRect();
  }
  if (m_fillFrame >= 0) {
    const int32_t w = share(m_value);
    ClipTo(px + shift(w), py, w, rh);
    m_sprite->DrawFrame(m_fillFrame, fx, fy, 0);
    Sprite::ClearClipRect();
  }
  if (m_gainFrame >= 0 && m_displayed < m_value) {
    // In a gauge that fills from the left, 30 displayed and a value of 50 of 100 over 200 pixels
    // put the gain strip at 60 to 100.
    const int32_t d = share(m_displayed);
    const int32_t g = share(m_value) - d;
    ClipTo(px + d + shift(g), py, g, rh);
    m_sprite->DrawFrame(m_gainFrame, fx, fy, 0);
    Sprite::ClearClipRect();
  }
  if (!(m_drawFlags & kBackgroundFirst) && m_backgroundFrame >= 0) m_sprite->DrawFrame(m_backgroundFrame, fx, fy, 0);
  if (m_currentIndex != m_targetIndex) {
    if (m_overlayFrame >= 0) {
      Sprite::SetBlendMode(Sprite::kBlendAdditive);
      m_sprite->DrawFrame(m_overlayFrame, px, py, 0);
      Sprite::SetBlendMode(Sprite::kBlendAlpha);
    }
    if (m_overlay) m_overlay->DrawAt(px, py);
  }
}

// The indices stay as they are, so an Update with the same index leaves the rectangles empty; Init
// makes the next Update read them again.
void SpriteBar::Release() {
  delete m_overlay;
  m_overlay = nullptr;
  m_currentRect.SetRect(0, 0, 0, 0);
  m_targetRect.SetRect(0, 0, 0, 0);
}
