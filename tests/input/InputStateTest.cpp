// The touch event ring, the touch slots, the touch manager's lists and the key events.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchManager.h"

namespace {
class InputTest : public ::testing::Test {
 protected:
  // One simulation step as the application runs it.
  void Step() {
    m_input.Update(m_time, 40);
    m_touches.Update();
  }
  void EndStep() {
    m_input.ClearStepTouches();
    m_time += 40;
  }
  int Count(const TouchManager::TouchPoint* (TouchManager::*list)(int*) const) const {
    int n = 0;
    (m_touches.*list)(&n);
    return n;
  }
  int Began() const { return Count(&TouchManager::GetBeganTouches); }
  int Ended() const { return Count(&TouchManager::GetEndedTouches); }
  int Down() const { return Count(&TouchManager::GetDownTouches); }

  InputState m_input;
  TouchManager m_touches{&m_input};
  int32_t m_time = 1000;
};

TEST_F(InputTest, ATapWithinOneStepIsDownThenEnded) {
  Step();
  EXPECT_EQ(Began() + Ended() + Down(), 0);
  EndStep();
  m_input.PushTouchBegan(7, 100, 50);
  m_input.PushTouchEnded(7, 102, 52);
  Step();
  EXPECT_EQ(Began(), 1);
  EXPECT_EQ(Down(), 1);
  EXPECT_EQ(Ended(), 0);
  EndStep();
  Step();
  EXPECT_EQ(Began(), 0);
  EXPECT_EQ(Ended(), 1);
  EXPECT_EQ(Down(), 0);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(m_touches.GetDownTouch(0, &x, &y));  // still down in the step it ended
  EXPECT_TRUE(m_touches.GetEndedTouch(0, &x, &y));
  EXPECT_EQ(x, 102);
  EndStep();
  const InputState::Slot& s = m_input.GetSlot(0);
  EXPECT_FALSE(s.began.IsSet() || s.ended.IsSet() || s.down.IsSet());
  EXPECT_EQ(s.id, -1);
}

TEST_F(InputTest, FingersTakeTheLowestFreeSlotsAndListInSlotOrder) {
  m_input.PushTouchBegan(10, 1, 1);
  m_input.PushTouchBegan(11, 2, 2);
  m_input.PushTouchBegan(12, 3, 3);
  Step();
  EndStep();
  m_input.PushTouchEnded(10, 1, 1);
  m_input.PushTouchBegan(13, 4, 4);  // takes slot 0 at once; its began waits a step
  Step();
  EXPECT_EQ(m_input.GetSlot(0).id, 13);
  EXPECT_EQ(Began(), 0);
  EndStep();
  Step();
  int n = 0;
  const TouchManager::TouchPoint* began = m_touches.GetBeganTouches(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(began[0].slot, 0);
  EXPECT_EQ(began[0].x, 4);
  const TouchManager::TouchPoint* down = m_touches.GetDownTouches(&n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(down[0].slot, 0);
  EXPECT_EQ(down[1].slot, 1);
  EXPECT_EQ(down[2].slot, 2);
}

TEST_F(InputTest, TheLargestTouchIdIsARealFingerNotAFreeSlot) {
  // The platform's ids are unsigned 32-bit: the largest must not read as the free-slot marker.
  constexpr uint32_t kLargest = 4294967295u;
  m_input.PushTouchBegan(kLargest, 10, 10);
  m_input.PushTouchBegan(5, 20, 20);
  Step();
  EXPECT_EQ(Began(), 2);
  EXPECT_EQ(m_input.GetSlot(0).id, static_cast<int64_t>(kLargest));
  EXPECT_EQ(m_input.GetSlot(1).id, 5);
  EndStep();
  m_input.PushTouchMoved(kLargest, 30, 30);
  m_input.PushTouchBegan(6, 40, 40);  // a new finger must not take the held slot
  Step();
  EXPECT_EQ(Down(), 3);
  EXPECT_EQ(m_input.GetSlot(2).id, 6);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(m_touches.GetDownTouch(0, &x, &y));
  EXPECT_EQ(x, 30);
  EndStep();
  m_input.PushTouchEnded(kLargest, 31, 31);
  Step();
  EXPECT_EQ(Ended(), 1);
  ASSERT_TRUE(m_touches.GetEndedTouch(0, &x, &y));
  EXPECT_EQ(x, 31);
  EndStep();
  EXPECT_EQ(m_input.GetSlot(0).id, InputState::kFreeSlot);
}

TEST_F(InputTest, LockingForgetsTouchesWithoutAnEnd) {
  m_input.PushTouchBegan(5, 10, 10);
  Step();
  EndStep();
  m_input.SetEnabled(false);
  m_input.PushTouchMoved(5, 20, 20);
  Step();
  EXPECT_EQ(Down() + Ended(), 0);
  EXPECT_EQ(m_input.GetSlot(0).id, -1);
  EndStep();
  m_input.SetEnabled(true);
  m_input.ReleaseTouch(99);  // no slot holds it: nothing changes
  m_input.PushTouchEnded(5, 20, 20);
  Step();
  EXPECT_EQ(Ended(), 1);
  EXPECT_EQ(Began(), 0);
}

TEST_F(InputTest, MoreThanSixtyThreePendingEventsWrapTheRing) {
  // 70 events between two drains: the write index has gone round once, so the drain sees
  // only the 6 newest (70 mod 64), which overwrote the first entries.
  for (int i = 0; i < 70; ++i) m_input.PushTouchMoved(i, i, i);
  EXPECT_EQ(m_input.PendingEvents(), 6);
  Step();
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(m_input.GetSlot(slot).id, 64 + slot);
  EXPECT_EQ(m_input.GetSlot(6).id, -1);
  EXPECT_EQ(m_input.PendingEvents(), 0);
}

TEST_F(InputTest, AnEleventhFingerIsDropped) {
  for (int i = 0; i < 11; ++i) m_input.PushTouchBegan(100 + i, i, i);
  Step();
  EXPECT_EQ(Began(), 10);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(m_input.GetSlot(s).id, 100 + s);
}

TEST_F(InputTest, SeventyEventsFromAnotherThreadWhileDraining) {
  // 35 taps (70 events) from another thread, a few taps between two steps as a main thread
  // delivers them; the producer waits for steps, never for time.
  std::atomic<int> steps{0};
  std::atomic<bool> done{false};
  std::thread producer([&] {
    int seen = steps.load();
    for (int i = 0; i < 35; ++i) {
      if (i % 3 == 0) {
        while (steps.load() == seen) std::this_thread::yield();
        seen = steps.load();
      }
      m_input.PushTouchBegan(i, i, 2 * i);
      m_input.PushTouchEnded(i, i, 2 * i);
    }
    done = true;
  });
  std::set<int> beganIds, endedIds;
  int beganTotal = 0, endedTotal = 0;
  for (int guard = 0; guard < 1000000 && endedTotal < 35; ++guard) {
    Step();
    int n = 0;
    const TouchManager::TouchPoint* b = m_touches.GetBeganTouches(&n);
    ASSERT_LE(n, 10);
    for (int i = 0; i < n; ++i) {
      // A slot's began position is the event's own: x and y belong together.
      EXPECT_EQ(b[i].y, 2 * b[i].x);
      beganIds.insert(b[i].x);
      ++beganTotal;
    }
    const TouchManager::TouchPoint* e = m_touches.GetEndedTouches(&n);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(beganIds.count(e[i].x)) << "ended before it began";
      // The ended touch's slot is no longer in the down list.
      int downCount = 0;
      const TouchManager::TouchPoint* d = m_touches.GetDownTouches(&downCount);
      for (int j = 0; j < downCount; ++j) EXPECT_NE(d[j].slot, e[i].slot);
      endedIds.insert(e[i].x);
      ++endedTotal;
    }
    EndStep();
    ++steps;
  }
  producer.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(beganTotal, 35);
  EXPECT_EQ(endedTotal, 35);
  EXPECT_EQ(beganIds.size(), 35u);
  EXPECT_EQ(endedIds.size(), 35u);
  EXPECT_EQ(m_input.PendingEvents(), 0);
}

TEST_F(InputTest, KeyPressesDoublePressesAndLongPresses) {
  struct Case {
    int32_t gapAfterRelease;
    bool doublePressed;
  };
  for (Case c : {Case{149, true}, Case{150, false}}) {
    InputState input;
    input.QueueKeyDown(1);
    input.Update(1000, 40);
    input.QueueKeyUp(1);
    input.Update(1040, 40);
    EXPECT_EQ(input.m_released, 1u);
    input.QueueKeyDown(1);
    input.Update(1040 + c.gapAfterRelease, 40);
    EXPECT_EQ(input.m_pressed, 1u);
    EXPECT_EQ((input.m_doublePressed & 1u) != 0, c.doublePressed) << c.gapAfterRelease;
  }
  InputState input;
  input.QueueKeyDown(2);
  input.Update(1000, 40);
  input.Update(1399, 40);
  EXPECT_EQ(input.m_longPressed, 0u);
  input.Update(1400, 40);
  EXPECT_EQ(input.m_longPressed, 2u);
  input.QueueKeyUp(2);
  input.Update(1440, 40);
  EXPECT_EQ(input.m_released, 2u);
  input.Update(1480, 40);
  EXPECT_EQ(input.m_released, 0u);
}
}  // namespace
