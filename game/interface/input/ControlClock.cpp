// The controls' monotonic clock over the game's replaceable one.
#include "game/interface/input/ControlClock.h"

#include "host/Clock.h"

namespace ControlClock {
namespace {
bool s_started = false;
int32_t s_last = 0;
int64_t s_total = 0;
}  // namespace

int64_t NowMs() {
  const int32_t now = host::NowMs();
  if (!s_started) {
    s_started = true;
    s_last = now;
    return s_total;
  }
  const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s_last));
  s_last = now;
  if (step > 0) s_total += step;
  return s_total;
}
}  // namespace ControlClock
