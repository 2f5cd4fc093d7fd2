// The tab badge.
#include "online/kinnet/BadgeNumber.h"

#include <string>

#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

// Draws a count as a picture with the number over it and passes presses on to a tab button.
// Setting the count, colour or right edge stores the value and calls Redraw, which places
// everything afresh, so these calls may come in any order.
BadgeNumber::BadgeNumber(const Rect& frame) : Button(frame) {
  SetName("badge");
  m_text.SetFont(Font{14, true});
  m_text.SetTextColor(Color::White());
  m_text.SetAlignment(TextAlign::kCenter);
  m_text.SetNumberOfLines(1);
  // The picture and number take no presses: the badge does, for its tab.
  m_picture.SetUserInteractionEnabled(false);
  m_text.SetUserInteractionEnabled(false);
  AddSubview(&m_picture);
  AddSubview(&m_text);
  SetAction([](Button* self) { static_cast<BadgeNumber*>(self)->touchesBegan(); });
  Redraw();
}

void BadgeNumber::setTopRightX(int x) {
  m_topRightX = x;
  Redraw();
}

void BadgeNumber::setBRed(bool red) {
  m_red = red;
  Redraw();
}

void BadgeNumber::drawWithCount(int count) {
  m_count = count;
  Redraw();
}

void BadgeNumber::touchesBegan() {
  // Without a tab button set, a press does nothing.
  if (m_onButton) m_onButton->SendAction();
}

const char* BadgeNumber::PictureName(int count, bool red) {
  if (count >= 100) return red ? "badge3.png" : "badge3_blue.png";
  if (count >= 10) return red ? "badge2.png" : "badge2_blue.png";
  return red ? "badge1.png" : "badge1_blue.png";
}

void BadgeNumber::Redraw() {
  // A zero count returns before any picture is loaded; the next other count shows both views
  // again.
  if (m_count == 0) {
    m_picture.SetHidden(true);
    m_text.SetHidden(true);
    return;
  }
  ImageRef picture = kinnetViewController::loadImageFromRes(PictureName(m_count, m_red));
  const float w = picture ? static_cast<float>(picture->width) : 0.0f;
  const float h = picture ? static_cast<float>(picture->height) : 0.0f;
  // The right edge stays fixed: with it at 100, a picture 30 wide starts at 70.
  const float x = static_cast<float>(m_topRightX) - w;
  m_picture.SetImage(picture);
  m_picture.SetFrame(Rect{x, 0, w, h});
  m_text.SetText(std::to_string(m_count));
  m_text.SetFrame(Rect{x, 1, w, h});
  m_picture.SetHidden(false);
  m_text.SetHidden(false);
}
