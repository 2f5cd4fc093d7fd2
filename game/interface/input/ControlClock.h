// The clock the touch controls time their presses with: milliseconds that only go forward, in
// 64 bits. It sums the advances of the game's replaceable clock (host::NowMs), so the headless
// run's and the tests' manual clocks drive it, while a wall clock that is set back or wraps its
// 32-bit field never makes a press time lie in the future.
#pragma once
#include <cstdint>

namespace ControlClock {
int64_t NowMs();
}  // namespace ControlClock
