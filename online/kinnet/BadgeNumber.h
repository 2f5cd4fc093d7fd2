// `BadgeNumber`: the count badge on a footer tab. It shows a picture with the count in white
// (nothing for 0), growing to the left from its right edge as the number gets wider; a press on
// it is a press on the tab button it covers.
#pragma once
#include "host/ui/Views.h"

class BadgeNumber : public host::ui::Button {
 public:
  explicit BadgeNumber(const host::ui::Rect& frame);

  int count() const { return m_count; }
  int topRightX() const { return m_topRightX; }
  void setTopRightX(int x);
  host::ui::Button* onButton() const { return m_onButton; }
  void setOnButton(host::ui::Button* button) { m_onButton = button; }
  bool bRed() const { return m_red; }
  void setBRed(bool red);

  // The only way the client changes the count.
  void drawWithCount(int count);
  // The tab's action, at once (a touch going down on the badge).
  void touchesBegan();

  // The picture for a count: one, two or three digits wide, red or blue.
  static const char* PictureName(int count, bool red);
  const host::ui::ImageView& Picture() const { return m_picture; }
  const host::ui::Label& Text() const { return m_text; }

 private:
  void Redraw();
  int m_count = 0;
  int m_topRightX = 0;
  host::ui::Button* m_onButton = nullptr;
  bool m_red = false;
  host::ui::ImageView m_picture;
  host::ui::Label m_text;
};
