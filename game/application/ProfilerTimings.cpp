// The profiler's timing table and its measuring clock.
#include "game/application/ProfilerTimings.h"

#include <sys/time.h>

#include "game/application/GameApp.h"
#include "game/application/StateManager.h"

namespace {
// Keeps the run's one timing table and chains measured sections through a shared stamp: the end of
// one section is the start of the next, until ProfilerBreak drops the stamp.
ProfilerTimings s_timings;

int64_t SystemMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int64_t (*s_clock)() = SystemMs;
}  // namespace

ProfilerTimings& GetProfilerTimings() { return s_timings; }

void SetProfilerClock(int64_t (*nowMs)()) { s_clock = nowMs ? nowMs : SystemMs; }

bool IsProfilerMeasuring() { return g_firstStep != 0 && StateManager::IsGameplayProfiling(); }

void ProfilerBegin() {
  if (!s_timings.stampValid) {
    s_timings.stamp = s_clock();
    s_timings.stampValid = true;
  }
}

void ProfilerEnd(ProfilerSlot slot) {
  if (slot < 0 || slot >= kProfSlotCount) return;
  int64_t now = s_clock();
  ProfilerSlotTimes& t = s_timings.slots[slot];
  // With a stamp of 1000 and a clock of 1012, last becomes 12, and max changes only if it was
  // below 12.
  t.last = static_cast<int32_t>(now - s_timings.stamp);
  if (t.last > t.max) t.max = t.last;
  s_timings.stamp = now;
  s_timings.stampValid = true;
}

void ProfilerBreak() { s_timings.stampValid = false; }
