// The millisecond clock every part of the game reads: seconds x 1000 + microseconds / 1000 of
// the system time, in wrapping signed 32-bit arithmetic (0 when the clock cannot be read).
// Tests and headless runs replace it.
#pragma once
#include <cstdint>
#include <functional>

namespace host {
int32_t NowMs();
// Replaces the clock; an empty function restores the system clock.
void SetClock(std::function<int32_t()> clock);
// The system clock, whatever is installed.
int32_t SystemNowMs();

// A clock a test or a headless run advances by hand; Install makes it the game's clock.
class ManualClock {
 public:
  explicit ManualClock(int32_t start = 0) : m_now(start) {}
  void Install();
  void Advance(int32_t ms) { m_now = static_cast<int32_t>(static_cast<uint32_t>(m_now) + static_cast<uint32_t>(ms)); }
  void Set(int32_t ms) { m_now = ms; }
  int32_t Now() const { return m_now; }

 private:
  int32_t m_now = 0;
};
}  // namespace host
