// System and replaceable millisecond clocks.
#include "host/Clock.h"

#include <sys/time.h>

namespace host {
namespace {
std::function<int32_t()>& Override() {
  static std::function<int32_t()> clock;
  return clock;
}
}  // namespace

int32_t SystemNowMs() {
  timeval tv{};
  if (gettimeofday(&tv, nullptr) != 0) return 0;
  // Unsigned arithmetic wraps modulo 2^32 instead of overflowing: 4294968 s gives 704 ms.
  uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
  return static_cast<int32_t>(ms);
}

int32_t NowMs() {
  auto& clock = Override();
  return clock ? clock() : SystemNowMs();
}

void SetClock(std::function<int32_t()> clock) { Override() = std::move(clock); }

void ManualClock::Install() {
  // The lambda keeps a bare pointer to this object, so restore the system clock before destroying
  // it.
  SetClock([this] { return m_now; });
}
}  // namespace host
