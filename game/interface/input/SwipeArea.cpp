// The swipe area: its press states, swipe directions and the trails of fast swipes.
#include "game/interface/input/SwipeArea.h"

#include <cmath>

#include "game/interface/input/ControlClock.h"
#include "game/interface/input/TouchManager.h"

namespace {
// Runs a press through idle, pressed, held, swiping and swiped, and reports what happened as event
// bits that are rebuilt on each Update. A touch that begins in the zone starts as a press, while a
// finger sliding in from outside starts a swipe at once. From then on the state follows that
// finger's slot instead of the hit test, and the direction is measured from the point where the
// swipe started. Trails are stepped in the idle state while nothing touches the zone, and are
// dropped as soon as a press begins there.
int32_t DistanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

// Down in the list sense: the slot's finger is down and did not lift in this step.
bool FingerDown(const TouchManager* touches, int32_t slot, int32_t* x, int32_t* y) {
  return touches && !touches->GetEndedTouch(slot, nullptr, nullptr) && touches->GetDownTouch(slot, x, y);
}
}  // namespace

void SwipeArea::Init(TouchManager* touches, TouchRect* zone) {
  TouchButton::Init(touches, zone);
  m_touchSlot = -1;
  m_lastDirection = 0;
  m_nextTrail = 0;
  ClearTrails();
}

void SwipeArea::ClearTrails() {
  for (SwipeTrail& t : m_trails) t.active = 0;
  m_activeTrails = 0;
}

uint32_t SwipeArea::SwipeDirection(int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
  const float dx = static_cast<float>(xe - xs), dy = static_cast<float>(ye - ys);
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0.0f) return 0;
  // The cosine of the angle from straight up, with y growing downwards. A segment 10 pixels to the
  // right gives 0, so 90 degrees and kRight.
  float c = -dy / length;
  // Rounding can push the quotient just past 1, where acos would return NaN.
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  float angle = std::acos(c) * 57.2957795f;
  // acos covers 0 to 180 degrees, so leftward segments are mirrored: 90 becomes 270, which is
  // kLeft.
  if (dx < 0.0f) angle = 360.0f - angle;
  if (angle >= 135.0f && angle < 225.0f) return kDown;
  if (angle >= 225.0f && angle < 315.0f) return kLeft;
  if (angle >= 45.0f && angle < 135.0f) return kRight;
  return kUp;
}

void SwipeArea::StartSwipe(int32_t x, int32_t y, int32_t slot, int64_t now) {
  m_prevX = m_curX = m_startX = x;
  m_prevY = m_curY = m_startY = y;
  m_touchSlot = slot;
  // The press time restarts, so the 150 ms wait counts from the start of the swipe and not from
  // the landing.
  m_pressTime = now;
  m_state = kSwiping;
  m_lastDirection = 0;
}

void SwipeArea::Update(int32_t dtMs, int32_t glowMode) {
  (void)glowMode;
  m_events = 0;
  int32_t x = 0, y = 0, slot = -1;
  const int32_t hit = HitTest(&x, &y, &slot);
  m_pressedNow = hit ? 1 : 0;
  const int64_t now = ControlClock::NowMs();
  switch (m_state) {
    case kIdle:
      if (hit == 2) {
        m_events |= kPressBegan;
        StartSwipe(x, y, slot, now);
        ClearTrails();
      } else if (hit == 1) {
        m_state = kPressed;
        m_pressTime = now;
        // The landing point is kept here for the distance tests of the pressed and held states.
        m_prevX = x;
        m_prevY = y;
        m_events |= kPressBegan;
        ClearTrails();
      } else {
        UpdateTrails(dtMs);
      }
      break;
    case kPressed:
      if (!hit) {
        m_state = kIdle;
        m_events |= kTap | kReleased;
      } else if (DistanceSquared(x, y, m_prevX, m_prevY) > kStartDistanceSquared) {
        // A move of (3, 4) from the landing point gives 25 and still counts as resting; (4, 4)
        // gives 32 and starts the swipe.
        StartSwipe(x, y, slot, now);
      } else if (now - m_pressTime > m_holdTime) {
        m_state = kHeldState;
        // Reported once on entering the state; unlike the base button, the held state does not
        // repeat it.
        m_events |= kHeld;
      }
      break;
    case kHeldState:
      if (!hit) {
        m_state = kIdle;
        m_events |= kReleased;
      } else if (hit == 2 && DistanceSquared(x, y, m_prevX, m_prevY) > m_dragThreshold) {
        StartSwipe(x, y, slot, now);
      }
      break;
    case kSwiping: {
      bool lifted = false;
      int32_t fx = 0, fy = 0;
      if (FingerDown(m_touches, m_touchSlot, &fx, &fy)) {
        // Leaving the zone ends the swipe just as lifting the finger does.
        lifted = !Contains(fx, fy);
      } else if (m_touches && m_touches->GetEndedTouch(m_touchSlot, &fx, &fy)) {
        lifted = true;
      } else {
        // The slot is neither down nor ended, so there is no end point to measure and no release
        // is reported.
        m_state = kIdle;
        break;
      }
      m_prevX = m_curX;
      m_prevY = m_curY;
      m_curX = fx;
      m_curY = fy;
      if (!lifted) {
        if (now - m_pressTime < kSwipeWaitMs) break;
        if (m_curX == m_startX && m_curY == m_startY) {
          m_state = kSwiped;
          break;
        }
      }
      const uint32_t direction = SwipeDirection(m_startX, m_startY, m_curX, m_curY);
      m_events |= direction;
      if (direction == m_lastDirection) m_events &= ~direction;
      if (lifted) {
        m_events |= kReleased;
        m_state = kIdle;
      } else {
        m_state = kSwiped;
        m_lastDirection = direction;
      }
      break;
    }
    case kSwiped: {
      if (m_touches && m_touches->GetEndedTouch(m_touchSlot, nullptr, nullptr) && m_touches->m_enabled) {
        m_state = kIdle;
        m_events |= kReleased;
        break;
      }
      int32_t fx = 0, fy = 0;
      if (!m_touches || !m_touches->GetDownTouch(m_touchSlot, &fx, &fy)) {
        // The finger vanished without an end (input was reset): nothing is left to follow.
        m_state = kIdle;
        break;
      }
      if (fx != m_curX || fy != m_curY) {
        // StartSwipe clears the last direction, so it is put back. A finger that goes on to the
        // right then reports nothing new, while a turn upwards reports kUp.
        const uint32_t last = m_lastDirection;
        StartSwipe(fx, fy, m_touchSlot, now);
        m_lastDirection = last;
      }
      break;
    }
    default:
      m_state = kIdle;
      break;
  }
}

void SwipeArea::UpdateTrails(int32_t dtMs) {
  bool found = false;
  for (int32_t i = 0; i < kTrailCount && !found; ++i) {
    SwipeTrail& t = m_trails[i];
    if (!t.active) continue;
    t.time -= dtMs;
    bool tested = false;
    int32_t x1 = t.checkX, y1 = t.checkY, x2 = 0, y2 = 0;
    int32_t fx = 0, fy = 0;
    if (FingerDown(m_touches, t.slot, &fx, &fy)) {
      // The path since the last checkpoint is tested as one segment, which finds a crossing even
      // when no sample fell inside the zone.
      if (t.time <= 0) {
        tested = true;
        x2 = fx;
        y2 = fy;
        t.time = kTrailCheckMs;
        t.checkX = fx;
        t.checkY = fy;
      }
      t.lastX = fx;
      t.lastY = fy;
    } else {
      tested = true;
      if (!m_touches || !m_touches->GetEndedTouch(t.slot, &x2, &y2)) {
        x2 = t.lastX;
        y2 = t.lastY;
      }
      t.active = 0;
      --m_activeTrails;
    }
    if (tested && m_zone && m_zone->IntersectsSegment(x1, y1, x2, y2)) {
      // Press and direction are reported together while the state stays idle, so no release event
      // follows from here.
      m_events |= kPressBegan | SwipeDirection(x1, y1, x2, y2);
      found = true;
    }
  }
  if (!m_touches || !m_touches->m_enabled) return;
  int count = 0;
  const TouchManager::TouchPoint* began = m_touches->GetBeganTouches(&count);
  // The test on the active count also guarantees that the search below finds a free trail and
  // ends.
  for (int n = 0; n < count && m_activeTrails < kTrailCount; ++n) {
    int32_t index = m_nextTrail;
    while (m_trails[index].active) index = (index + 1) % kTrailCount;
    SwipeTrail& t = m_trails[index];
    t.checkX = t.lastX = began[n].x;
    t.checkY = t.lastY = began[n].y;
    t.slot = began[n].slot;
    t.time = kTrailCheckMs;
    t.active = 1;
    ++m_activeTrails;
    m_nextTrail = (index + 1) % kTrailCount;
  }
}
