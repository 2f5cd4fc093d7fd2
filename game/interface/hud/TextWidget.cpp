// The text widget: placement, wrapping, dismissal and drawing.
#include "game/interface/hud/TextWidget.h"

#include <algorithm>

#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/TextTable.h"

// Places and wraps a text, then draws it until it is dismissed by time or tap, or replaced. Show
// fixes the box, anchor, dismissal mode and line layout; Update and Draw rely on those and do
// nothing without a visible text. The rectangle created here is shared with the button, so
// SetTouchZone can move the tap area later by changing it in place.
TextWidget::TextWidget(TouchManager* touches) {
  m_zone = new TouchRect();
  m_button.Init(touches, m_zone);
}

void TextWidget::Show(int32_t textId, int32_t fontSlot, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t flags, int32_t anchor, int32_t time) {
  // Must come first: it may change the box through its references, and the anchor, wrapping and
  // zone all use the result.
  AdjustBox(x, y, width, height);
  // Centring wins over right alignment: x 48 with width 384 anchors at 240 when centred, at 432
  // when right-aligned, else at 48.
  m_anchorX = (anchor & FontSet::kHCenter) ? x + width / 2 : (anchor & FontSet::kRight) ? x + width : x;
  m_anchorY = (anchor & FontSet::kVCenter) ? y + height / 2 : (anchor & FontSet::kBottom) ? y + height : y;
  m_textId = textId;
  m_fontSlot = fontSlot;
  m_boxX = x;
  m_boxY = y;
  m_boxWidth = width;
  m_boxHeight = height;
  m_drawFlags = flags;
  m_anchor = anchor;
  m_timeLeft = time;
  if (time < 0) {
    m_dismissMode = kDismissNever;
  } else if (time == 0) {
    m_dismissMode = kDismissOnTap;
    // Reads the stored box, so it has to follow the assignments above.
    SetTouchZone();
  } else {
    m_dismissMode = kDismissAfterTime;
  }
  TextTable* texts = TextTable::GetInstance();
  // A negative id gives no text; the widget is then marked visible, yet Update and Draw skip it.
  m_text = textId >= 0 && texts ? texts->GetText(textId) : nullptr;
  m_layout = TextLayout();
  if (m_text) {
    if (FontSet* fonts = FontSet::GetInstance()) fonts->WrapText(m_text, width, &m_layout, fontSlot, true, kLinesPerPage);
  }
  m_visible = 1;
}

void TextWidget::ShowAligned(int32_t textId, int32_t fontSlot, int32_t width, int32_t height, int32_t hAlign,
                             int32_t vAlign, int32_t time) {
  // Works on a fixed 480 by 320 area with a border of 2: a width of 200 starts at 278, 140 or 2,
  // and a height of 50 at 268, 135 or 2.
  const int32_t x = hAlign == 2 ? 478 - width : hAlign == 1 ? (476 - width) / 2 + 2 : 2;
  const int32_t y = vAlign == 2 ? 318 - height : vAlign == 1 ? (316 - height) / 2 + 2 : 2;
  Show(textId, fontSlot, x, y, width, height, 0, FontSet::kHCenter | FontSet::kVCenter, time);
}

void TextWidget::Clear() {
  m_visible = 0;
  m_text = nullptr;
  m_textId = 0;
  m_boxX = m_boxY = m_boxWidth = m_boxHeight = 0;
  m_drawFlags = 0;
  m_anchor = 0;
  m_fontSlot = 0;
  m_timeLeft = 0;
}

void TextWidget::Update(int32_t dtMs) {
  if (!m_visible || !m_text) return;
  if (m_dismissMode == kDismissAfterTime) {
    m_timeLeft -= dtMs;
    if (m_timeLeft <= 0) Clear();
  } else if (m_dismissMode == kDismissOnTap) {
    m_button.Update(dtMs, TouchButton::kGlowFollow);
    // The start of a press is already enough, so the text goes without waiting for the finger to
    // lift. The events and button state are reset so that this tap does not dismiss the next text.
    if (m_button.GetEvents() & (TouchButton::kPressBegan | TouchButton::kTap | TouchButton::kHeld)) {
      m_button.ClearEvents();
      m_button.ResetState();
      Clear();
    }
  }
}

void TextWidget::Draw() {
  if (!m_visible || !m_text) return;
  if (FontSet* fonts = FontSet::GetInstance()) {
    // The height passed on is that of the wrapped text, limited to the box.
    fonts->DrawWrappedText(m_text, m_anchorX, m_anchorY, std::min(m_boxHeight, m_layout.totalHeight), m_anchor,
                           &m_layout, m_fontSlot, m_drawFlags, m_layout.lineCount);
  }
}

void TextWidget::AdjustBox(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  (void)x, (void)y, (void)width, (void)height;
}

void TextWidget::SetTouchZone() { m_zone->SetRect(m_boxX, m_boxY, m_boxWidth, m_boxHeight); }
