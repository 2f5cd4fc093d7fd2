// The script text box: showing, dismissing and drawing its text.
#include "game/interface/hud/TextBoxWidget.h"

#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/FontSet.h"

void TextBoxWidget::Show(const char* text) {
  m_text = text ? text : "";
  m_shown = true;
  m_shownTime = 0;
}

void TextBoxWidget::Update(int32_t dtMs) {
  if (!m_shown) return;
  m_shownTime += dtMs;
  int ended = 0;
  if (m_touchManager && m_touchManager->GetEndedTouches(&ended) && ended > 0) m_shown = false;
}

void TextBoxWidget::Draw() {
  if (!m_shown || m_text.empty()) return;
  if (FontSet* fonts = FontSet::GetInstance()) {
    fonts->DrawString(m_text.c_str(), kTextX, kTextY, FontSet::kHCenter | FontSet::kBottom, kTextFont, 0, false, true);
  }
}
