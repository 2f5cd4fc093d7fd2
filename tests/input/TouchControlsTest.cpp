// The on-screen controls over real touch slots: the zone's tests, the button's press, tap, hold
// and release bits, the stick's sectors, magnitude and double tap, and the swipe area's swipes,
// fast swipes caught by the trails included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TouchFixture.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/input/VirtualStick.h"
#include "game/interface/sprites/Sprite.h"

namespace {
using input_test::TouchRig;

TEST(TouchRect, EdgesAndSegments) {
  TouchRect r(100, 50, 40, 20);  // x 100..139, y 50..69
  EXPECT_TRUE(r.Contains(100, 50));
  EXPECT_TRUE(r.Contains(139, 69));
  EXPECT_FALSE(r.Contains(140, 60)) << "right is outside";
  EXPECT_FALSE(r.Contains(120, 70)) << "bottom is outside";
  EXPECT_EQ(r.GetCenterX(), 120);
  EXPECT_EQ(r.GetCenterY(), 60);
  // The flag asks about the outline, not the inside: a segment wholly within the zone gives false.
  // The diagonal from 90,40 to 150,80 goes in through the top edge at x 105 and out through the
  // bottom at x 135.
  struct Case {
    int x1, y1, x2, y2;
    bool crosses;
  } cases[] = {
      {50, 60, 200, 60, true},    // across, horizontal
      {120, 0, 120, 100, true},   // across, vertical
      {110, 55, 130, 65, false},  // wholly inside
      {120, 60, 120, 60, false},  // no length
      {50, 0, 90, 100, false},    // beside it
      {90, 40, 150, 80, true},    // diagonal through
      {120, 60, 300, 60, true},   // from inside out through the right edge
      {0, 10, 300, 10, false},    // above it
      {200, 0, 200, 300, false},  // vertical, right of it
      {120, 10, 121, 45, false},  // short of the top edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.IntersectsSegment(c.x1, c.y1, c.x2, c.y2), c.crosses) << c.x1 << "," << c.y1 << " -> " << c.x2 << ","
                                                                       << c.y2;
  r.SetRect(0, 0, 10, 10);
  int32_t x, y, w, h;
  r.GetRect(&x, &y, &w, &h);
  EXPECT_EQ(w + h, 20);
}

class ButtonTest : public TouchRig {
 protected:
  void SetUp() override {
    button.Init(&m_touches, new TouchRect(100, 100, 50, 50));
  }
  // The button has to run inside the step, after the touches have landed and before they are
  // cleared. Each call moves the clock by 40 ms.
  uint32_t StepButton() {
    Step([&] { button.Update(40); });
    return button.GetEvents();
  }
  TouchButton button;
};

// Event bits here: 0x1 pressed, 0x2 tap, 0x4 released, 0x8 held.
TEST_F(ButtonTest, TapHoldAndRelease) {
  EXPECT_EQ(button.GetHoldTime(), 250);
  Began(1, 120, 120);
  EXPECT_EQ(StepButton(), 0x1u);
  EXPECT_EQ(StepButton(), 0u) << "pressed, not yet held";
  Ended(1, 120, 120);
  EXPECT_EQ(StepButton(), 0x6u) << "a tap comes with the release";

  Began(2, 110, 110);
  std::vector<uint32_t> events;
  // The press lands in step 0. Step 6 is at 240 ms, still short of the 250 ms hold time, and step
  // 7 at 280 ms is the first past it.
  for (int i = 0; i < 8; ++i) events.push_back(StepButton());
  EXPECT_EQ(events[0], 0x1u);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(events[i], 0u) << "step " << i << " is at " << 40 * i << " ms";
  EXPECT_EQ(events[7], 0x8u) << "held from the first update past 250 ms";
  EXPECT_EQ(StepButton(), 0x8u) << "and every update after";
  Ended(2, 110, 110);
  EXPECT_EQ(StepButton(), 0x4u) << "released without a tap";
}

TEST_F(ButtonTest, AFingerSlidingOntoItPressesItAndDisabledTouchesAreIgnored) {
  Began(1, 10, 10);
  EXPECT_EQ(StepButton(), 0u);
  Moved(1, 120, 120);
  EXPECT_EQ(StepButton(), 0x1u) << "the down list counts";
  // Sliding off the zone ends the press like a lift, and after 40 ms it still counts as a tap.
  Moved(1, 300, 120);
  EXPECT_EQ(StepButton(), 0x6u);
  m_touches.m_enabled = 0;
  Moved(1, 120, 120);
  EXPECT_EQ(StepButton(), 0u);
}

TEST_F(ButtonTest, AWallClockSetBackDoesNotHoldThePress) {
  Began(1, 120, 120);
  StepButton();
  m_clock.Advance(-3600000);  // the system clock is set back an hour
  EXPECT_EQ(StepButton(), 0u);
  // This is 15 below the largest signed 32-bit value, so the 40 ms of the next step carry the
  // clock past it.
  m_clock.Set(0x7FFFFFF0);  // and then wraps its signed 32-bit field
  EXPECT_EQ(StepButton(), 0u);
  // With 40 ms counted per update the press is 80 ms old here and passes 250 ms five steps later,
  // which leaves steps at 5.
  int steps = 1;
  while (!(StepButton() & 0x8u) && steps < 50) ++steps;
  EXPECT_LE(steps, 8) << "the hold still comes after 250 ms of steps, not never";
}

TEST_F(ButtonTest, GlowFollowsThePressAndFadesIn500Ms) {
  Sprite glow;
  button.SetGlow(&glow, 20);
  Began(1, 120, 120);
  StepButton();
  EXPECT_EQ(button.GetGlowState(), TouchButton::kGlowStateOn);
  EXPECT_FLOAT_EQ(button.GetGlowLevel(), 1.0f);
  Ended(1, 120, 120);
  StepButton();
  EXPECT_EQ(button.GetGlowState(), TouchButton::kGlowFading);
  int steps = 0;
  while (button.GetGlowState() != TouchButton::kGlowStateOff && steps < 100) {
    StepButton();
    ++steps;
  }
  // 40 ms of a 500 ms fade is 0.08. Twelve steps take off 0.96 and the thirteenth the rest.
  EXPECT_EQ(steps, 13) << "0.08 a step from 1 down to 0";
  button.UpdateGlow(40, TouchButton::kGlowOn);
  EXPECT_EQ(button.GetGlowState(), TouchButton::kGlowStateOn) << "forced on";
  button.UpdateGlow(40, TouchButton::kGlowOff);
  EXPECT_EQ(button.GetGlowState(), TouchButton::kGlowFading);
  button.UpdateGlow(40, TouchButton::kGlowOn);
  EXPECT_EQ(button.GetGlowState(), TouchButton::kGlowRestarting);
}

class StickTest : public TouchRig {
 protected:
  void SetUp() override {
    stick.Init(&m_touches, new TouchRect(0, 120, 200, 200));  // centre (100, 220)
  }
  uint32_t StepStick() {
    Step([&] { stick.Update(40); });
    return stick.GetEvents();
  }
  VirtualStick stick;
};

TEST_F(StickTest, EightSectorsTheirBitsAndTheMagnitude) {
  // The stick measures from where the finger landed, 100,200, not from the centre of its zone at
  // 100,220. Landing gives no event bit of its own.
  Began(1, 100, 200);
  EXPECT_EQ(StepStick(), 0u);
  EXPECT_EQ(stick.GetTouchSlot(), 0);
  Moved(1, 103, 200);  // 9: inside the dead zone
  EXPECT_EQ(StepStick(), 0x8u);
  EXPECT_EQ(stick.GetMagnitude(), 0);
  EXPECT_EQ(stick.GetDirection(), -1);
  // Sectors run counter-clockwise from the right. 0x40 is right, 0x20 up, 0x80 left and 0x10 down;
  // a diagonal joins its two neighbours, so up and right is 0x60.
  const uint32_t bits[8] = {0x40, 0x60, 0x20, 0xA0, 0x80, 0x90, 0x10, 0x50};
  for (int sector = 0; sector < 8; ++sector) {
    const float a = sector * 45.0f * 3.14159265f / 180.0f;
    Moved(1, 100 + static_cast<int>(std::lround(std::cos(a) * 20)), 200 - static_cast<int>(std::lround(std::sin(a) * 20)));
    EXPECT_EQ(StepStick(), 0x8u | bits[sector]) << "sector " << sector;
    EXPECT_EQ(stick.GetDirection(), sector);
    // Magnitude is the squared distance as a percentage of the squared 35-pixel radius: 400 of
    // 1225 gives 32. On the diagonals 14.14 rounds to 14, which makes 392 and again 32.
    EXPECT_NEAR(stick.GetMagnitude(), 400 * 100 / 1225, 2);
  }
  Moved(1, 103, 200);
  StepStick();
  EXPECT_EQ(stick.GetMagnitude(), 0);
  EXPECT_EQ(stick.GetDirection(), 7) << "the dead zone keeps the last direction";
  Moved(1, 200, 200);  // 100 pixels right
  StepStick();
  EXPECT_EQ(stick.GetMagnitude(), 100);
  EXPECT_EQ(stick.GetKnobX(), 135) << "the knob stays on the 35-pixel circle";
  EXPECT_EQ(stick.GetMagnitudeLevel(), 2);
  float vx = 0, vy = 0;
  stick.GetDirectionVector(&vx, &vy);
  EXPECT_FLOAT_EQ(vx, 1.0f);
  Ended(1, 200, 200);
  EXPECT_EQ(StepStick(), 0x4u);
  EXPECT_EQ(stick.GetDirection(), -1);
  StepStick();
  EXPECT_LT(stick.GetKnobX(), 135) << "the knob glides back";
}

TEST_F(StickTest, SectorBordersGoToTheLowerSector) {
  Began(1, 100, 200);
  StepStick();
  // 20 degrees, then 22.5: inside both sector 0 (up to 23) and sector 1 (from 22).
  for (int rise : {364, 414}) {
    // With 1000 pixels across, the rise is a thousand times the tangent: 414 is just under 22.5
    // degrees, where both sectors match and the lower one wins.
    stick.UpdateKnob(100 + 1000, 200 - rise);
    EXPECT_EQ(stick.GetDirection(), 0) << rise;
  }
  stick.UpdateKnob(100 + 1000, 200 - 430);  // 23.3 degrees
  EXPECT_EQ(stick.GetDirection(), 1);
  stick.UpdateKnob(100 - 1000, 200);  // pi
  EXPECT_EQ(stick.GetDirection(), 4);
  // About half a degree below the axis is 359.4 degrees, which has to wrap into sector 0 and not
  // fall to sector 7.
  stick.UpdateKnob(100 + 1000, 200 + 10);  // just below the right axis
  EXPECT_EQ(stick.GetDirection(), 0);
}

TEST_F(StickTest, DoubleTapWithin250Ms) {
  // Both events are queued together, but the end takes effect one step after the landing, hence
  // the second StepStick. A tap therefore takes 80 ms, and the bit for a double tap comes with its
  // landing.
  auto tap = [&](int id) {
    Began(id, 100, 200);
    Ended(id, 100, 200);
    uint32_t e = StepStick();
    StepStick();
    return e;
  };
  EXPECT_EQ(tap(1), 0u);
  for (int i = 0; i < 3; ++i) StepStick();  // 200 ms after the first landing
  EXPECT_EQ(tap(2), 0x100u);
  for (int i = 0; i < 3; ++i) StepStick();
  EXPECT_EQ(tap(3), 0u) << "the window closed with the double tap and opens again";
  for (int i = 0; i < 3; ++i) StepStick();
  EXPECT_EQ(tap(4), 0x100u);
  for (int i = 0; i < 8; ++i) StepStick();
  EXPECT_EQ(tap(5), 0u) << "more than 250 ms later";
}

class SwipeTest : public TouchRig {
 protected:
  void SetUp() override {
    area.Init(&m_touches, new TouchRect(200, 0, 280, 320));
    area.SetDragThreshold(28);
  }
  uint32_t StepArea() {
    Step([&] { area.Update(40); });
    return area.GetEvents();
  }
  SwipeArea area;
};

TEST_F(SwipeTest, DirectionsOfSegments) {
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, 0, -10), 0x20u);
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, 0, 10), 0x10u);
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, 10, 0), 0x40u);
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, -10, 0), 0x80u);
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, 10, -9), 0x40u) << "just right of 45 degrees";
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, 9, -10), 0x20u);
  EXPECT_EQ(SwipeArea::SwipeDirection(0, 0, -9, -10), 0x20u);
  EXPECT_EQ(SwipeArea::SwipeDirection(5, 5, 5, 5), 0u);
  // The threshold is returned squared: 28 * 28.
  EXPECT_EQ(area.GetDragThreshold(), 784);
}

TEST_F(SwipeTest, AnUpwardSwipeLiftedSoonIsReportedWithTheRelease) {
  Began(1, 300, 200);
  EXPECT_EQ(StepArea(), 0x1u);
  Moved(1, 300, 190);
  EXPECT_EQ(StepArea(), 0u) << "the swipe starts without an event";
  Moved(1, 300, 150);
  EXPECT_EQ(StepArea(), 0u) << "waits 150 ms";
  Ended(1, 300, 120);
  // 0x24 is up, 0x20, with the release, 0x4. The lift comes 80 ms after the swipe started, before
  // its 150 ms are over, so the release reports it.
  EXPECT_EQ(StepArea(), 0x24u);
  EXPECT_EQ(area.GetState(), 0);
}

TEST_F(SwipeTest, TapHoldAndALiftWhereTheSwipeStarted) {
  Began(1, 300, 200);
  Ended(1, 300, 200);
  EXPECT_EQ(StepArea(), 0x1u);
  EXPECT_EQ(StepArea(), 0x6u) << "tap";
  Began(2, 300, 200);
  StepArea();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StepArea(), 0u);
  EXPECT_EQ(StepArea(), 0x8u) << "held after 250 ms";
  Moved(2, 300, 180);
  EXPECT_EQ(StepArea(), 0u) << "20 pixels is within the drag threshold";
  // 40 pixels from the landing is 1600 squared, past the 784 of the threshold, so the swipe starts
  // here. The lift at the same point gives it no length and therefore no direction.
  Moved(2, 300, 160);
  StepArea();
  EXPECT_EQ(area.GetState(), SwipeArea::kSwiping);
  Ended(2, 300, 160);
  EXPECT_EQ(StepArea(), 0x4u) << "lifted where the swipe started";
}

TEST_F(SwipeTest, OneDirectionIsReportedOncePerPressAndANewOneAgain) {
  Began(1, 300, 300);
  StepArea();
  Moved(1, 300, 290);
  StepArea();
  uint32_t seen = 0;
  // Four steps are 160 ms from the start of the swipe, enough for the 150 ms wait. The bits are
  // collected, so the test does not depend on which step reports.
  for (int i = 0; i < 4; ++i) {
    Moved(1, 300, 280 - 10 * i);
    seen |= StepArea();
  }
  EXPECT_EQ(seen, 0x20u);
  EXPECT_EQ(area.GetState(), SwipeArea::kSwiped);
  seen = 0;
  for (int i = 0; i < 5; ++i) {
    Moved(1, 300, 220 - 10 * i);
    seen |= StepArea();
  }
  EXPECT_EQ(seen, 0u) << "a second upward swipe in the same press";
  for (int i = 0; i < 5; ++i) {
    Moved(1, 320 + 10 * i, 180);
    seen |= StepArea();
  }
  EXPECT_EQ(seen, 0x40u) << "then right";
  Ended(1, 370, 180);
  EXPECT_EQ(StepArea(), 0x4u);
}

TEST_F(SwipeTest, AFastSwipeAcrossTheAreaIsCaughtByItsTrail) {
  // Two areas side by side: a finger rushes from left of one to right of it in one sample.
  SwipeArea narrow;
  narrow.Init(&m_touches, new TouchRect(100, 0, 50, 320));
  auto both = [&] {
    narrow.Update(40);
    area.Update(40);
  };
  Began(1, 20, 100);
  Step(both);
  EXPECT_EQ(narrow.GetActiveTrailCount(), 1);
  // From x 20 to 190 in one sample, so no sample lies within 100 to 149; and 190 is short of the
  // other area, which starts at 200.
  Moved(1, 190, 110);
  Step(both);
  EXPECT_EQ(narrow.GetEvents(), 0u) << "no sample in the area, no checkpoint yet";
  Step(both);
  Step(both);
  EXPECT_EQ(narrow.GetEvents(), 0u);
  Step(both);
  // The fourth step after the landing is at 160 ms, the first past 150. 0x41 is a press, 0x1, with
  // right, 0x40.
  EXPECT_EQ(narrow.GetEvents(), 0x41u) << "the 150 ms checkpoint crosses the area";
  EXPECT_EQ(area.GetEvents(), 0u);
  Ended(1, 190, 110);
  Step(both);
  Step(both);
  EXPECT_EQ(narrow.GetActiveTrailCount(), 0);

  // A finger lifted before its first checkpoint is tested on its end position.
  Began(2, 20, 300);
  Step(both);
  Moved(2, 90, 200);
  // The end is 160 right and 280 above the landing, steeper than 45 degrees, so the swipe counts
  // as up: 0x20 with the press bit 0x1.
  Ended(2, 180, 20);
  Step(both);
  EXPECT_EQ(narrow.GetEvents(), 0x21u);
}
}  // namespace
