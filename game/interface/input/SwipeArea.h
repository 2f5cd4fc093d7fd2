// SwipeArea: a zone that reports presses, taps, holds and swipes in four directions. A finger
// that moves more than 5 pixels after landing starts a swipe whose direction is reported once
// 150 ms have passed or when the finger lifts; the same direction twice in one press is
// reported once. Trails of fingers that began elsewhere catch fast swipes whose samples all
// lie outside the zone.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchButton.h"

class SwipeArea : public TouchButton {
 public:
  enum SwipeState : int32_t { kSwiping = 3, kSwiped = 5 };
  static constexpr int32_t kTrailCount = 10;
  static constexpr int32_t kTrailCheckMs = 150;
  static constexpr int32_t kSwipeWaitMs = 150;
  // Squared distance a finger moves after landing before a swipe starts.
  static constexpr int32_t kStartDistanceSquared = 25;

  struct SwipeTrail {
    int32_t checkX = 0;
    int32_t checkY = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;
    int32_t slot = -1;
    int32_t time = 0;  // ms to the next checkpoint
    uint8_t active = 0;
  };

  void Init(TouchManager* touches, TouchRect* zone) override;
  void Update(int32_t dtMs, int32_t glowMode = kGlowFollow) override;
  // Follows the fingers that began outside the zone; run in state 0 with no finger in it.
  void UpdateTrails(int32_t dtMs);
  // The drag threshold is stored squared.
  void SetDragThreshold(int32_t distance) { m_dragThreshold = distance * distance; }
  int32_t GetDragThreshold() const { return m_dragThreshold; }

  // 0x10 down, 0x20 up, 0x40 right, 0x80 left; 0 for a segment of no length.
  static uint32_t SwipeDirection(int32_t xs, int32_t ys, int32_t xe, int32_t ye);

  int32_t GetActiveTrailCount() const { return m_activeTrails; }
  const SwipeTrail& GetTrail(int32_t i) const { return m_trails[i]; }
  uint32_t GetLastDirection() const { return m_lastDirection; }
  int32_t GetTouchSlot() const { return m_touchSlot; }

 private:
  void StartSwipe(int32_t x, int32_t y, int32_t slot, int64_t now);
  void ClearTrails();

  int32_t m_prevX = 0;
  int32_t m_prevY = 0;
  int32_t m_curX = 0;
  int32_t m_curY = 0;
  int32_t m_startX = 0;
  int32_t m_startY = 0;
  int32_t m_touchSlot = -1;
  int32_t m_dragThreshold = 0;
  uint32_t m_lastDirection = 0;
  SwipeTrail m_trails[kTrailCount];
  int32_t m_nextTrail = 0;
  int32_t m_activeTrails = 0;
};
