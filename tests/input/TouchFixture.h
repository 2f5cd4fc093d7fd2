// A touch rig for the control tests: the real input state and touch manager stepped as the
// application steps them, with the game's clock moved by hand 40 ms per step.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchManager.h"
#include "host/Clock.h"

namespace input_test {

class TouchSim {
 public:
  // Makes the manual clock the game's clock until the sim is destroyed.
  TouchSim() { m_clock.Install(); }
  ~TouchSim() { host::SetClock({}); }
  TouchSim(const TouchSim&) = delete;
  TouchSim& operator=(const TouchSim&) = delete;

  // One 40 ms step: the queued touches land, `controls` runs, the step's touches are cleared.
  void Step(const std::function<void()>& controls) {
    m_clock.Advance(40);
    m_input.Update(m_clock.Now(), 40);
    m_touches.Update();
    controls();
    m_input.ClearStepTouches();
  }
  void Began(int id, int x, int y) { m_input.PushTouchBegan(id, x, y); }
  void Moved(int id, int x, int y) { m_input.PushTouchMoved(id, x, y); }
  void Ended(int id, int x, int y) { m_input.PushTouchEnded(id, x, y); }

  host::ManualClock m_clock{100000};
  InputState m_input;
  TouchManager m_touches{&m_input};
};

class TouchRig : public ::testing::Test, public TouchSim {};

}  // namespace input_test
