// The touch button's zone and event word.
#include "game/interface/input/TouchButton.h"

void TouchButton::Init(TouchManager* touches, TouchRect* zone) {
  if (zone != m_zone) delete m_zone;
  m_zone = zone;
  m_touches = touches;
  m_events = 0;
}
