// Benchmark helper: the calling thread's CPU time. Ratios of two pieces of work timed side by
// side stay meaningful on a busy machine, where wall time also counts the time others ran.
#pragma once
#include <time.h>

namespace bench {

// Seconds of CPU time this thread has used.
inline double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace bench
