// The touches of the current step as every control, menu and prompt reads them: the lists of
// touches that began, ended and are down, rebuilt from InputState's 10 slots once per step,
// and per-slot questions. Also the touch-enabled switch that the controls obey.
#pragma once
#include <cstdint>

class InputState;

class TouchManager {
 public:
  struct TouchPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t slot = 0;  // stays the same for the whole life of the touch
  };
  static constexpr int kMaxTouches = 10;

  explicit TouchManager(InputState* input) : m_input(input) {}
  virtual ~TouchManager() = default;

  virtual void Clear();
  // Rebuilds the three lists from the slots, in slot order.
  virtual void Update();

  // Each writes the list's count and returns its first point.
  const TouchPoint* GetBeganTouches(int* count) const;
  const TouchPoint* GetEndedTouches(int* count) const;
  const TouchPoint* GetDownTouches(int* count) const;
  // Read the slot directly: true and the position when its flag is set; false and nothing
  // written otherwise (also for a slot outside 0..9).
  bool GetBeganTouch(int slot, int32_t* x, int32_t* y) const;
  bool GetEndedTouch(int slot, int32_t* x, int32_t* y) const;
  bool GetDownTouch(int slot, int32_t* x, int32_t* y) const;

  uint8_t m_enabled = 1;

 private:
  struct List {
    int32_t count = 0;
    TouchPoint points[kMaxTouches];
  };
  InputState* m_input = nullptr;
  List m_began;
  List m_ended;
  List m_down;
};
