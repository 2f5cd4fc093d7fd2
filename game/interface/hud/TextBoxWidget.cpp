// The framed text box: its box and tap zone from the frame sprite's bounds.
#include "game/interface/hud/TextBoxWidget.h"

#include "game/interface/sprites/Sprite.h"

// Limits updating and drawing to a visible widget and fits the box to a frame sprite.
// TextWidget::Show calls AdjustBox before it stores the box and SetTouchZone after, so the zone is
// built from the adjusted values.
void TextBoxWidget::Update(int32_t dtMs) {
  if (m_visible) TextWidget::Update(dtMs);
}

void TextBoxWidget::Draw() {
  if (m_visible) TextWidget::Draw();
}

void TextBoxWidget::AdjustBox(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  if (!m_frameSprite) return;
  SpriteBounds b;
  m_frameSprite->GetFrameBounds(m_boxFrame, &b);
  if (y + height > 317) y += b.top - b.bottom;
  // Shifting x by the left bound and widening by twice that keeps the box's horizontal centre.
  x -= b.left;
  width += 2 * b.left;
}

void TextBoxWidget::SetTouchZone() {
  if (!m_frameSprite) {
    TextWidget::SetTouchZone();
    return;
  }
  SpriteBounds b;
  m_frameSprite->GetFrameBounds(m_zoneFrame, &b);
  m_zone->SetRect(m_boxX + b.left + m_boxWidth / 2, m_boxY + m_boxHeight + b.top, b.right - b.left, b.bottom - b.top);
}
