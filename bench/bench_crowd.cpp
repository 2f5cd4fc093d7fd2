// The whole game at scale: demo level 1 run headless without drawing with 50, 200 and 500 NPCs
// alive (horde spawn areas of 50 each, the first setting the pool to hold them all; see
// GameRun.h) and with none (the same level with a pool of one and no horde: the bare game).
// Each case runs the program to frame 1400 (the pool filled while the level loads, the level
// tapped into, the horde out) and to frame 3400 and takes the difference of the two runs' CPU
// time over the difference of the level steps they ran (the game's log counts them). A first
// run warms the page cache and is not counted; then three such pairs run and the median pair
// counts, as a pair's figure swings with what the machine does meanwhile. The hero is heavy:
// the crowd never pushes him off the field.
// Counters: "ratio" is simulated time over the CPU time it took, a multiple of real time;
// "us_per_step" the CPU time of one step; "us_per_npc_step" the step's time above the bare
// game's, per NPC; the NPCs out of the pool over the measured steps (min, mean, max). The last
// case's "ratio" is the cost per NPC step at 500 over that at 50 (1: flat).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"

namespace {

constexpr int kFirstFrames = 1400;
constexpr int kLastFrames = 3400;
constexpr double kStepSeconds = 0.040;
constexpr int kPairs = 3;

std::map<int, double>& StepSeconds() {
  static std::map<int, double> seconds;
  return seconds;
}

void BM_Crowd(benchmark::State& state) {
  const int npcs = static_cast<int>(state.range(0));
  static std::map<int, std::unique_ptr<bench::HordeBundle>> bundles;
  auto& bundle = bundles[npcs];
  if (!bundle) bundle = std::make_unique<bench::HordeBundle>("bench_crowd", npcs, std::vector<int>{9, 20, 30});
  if (!bundle->error.empty()) {
    state.SkipWithError(bundle->error.c_str());
    return;
  }
  // (CPU seconds, steps) of each pair, ordered by CPU time per step.
  std::vector<std::pair<double, double>> pairs;
  bench::LiveNpcs live;
  for (auto _ : state) {
    if (!bundle->Play(kFirstFrames, false, 2).ok) {
      state.SkipWithError("the warm-up run failed (see the game's log)");
      return;
    }
    for (int pair = 0; pair < kPairs; ++pair) {
      const bench::Run first = bundle->Play(kFirstFrames, false, 2);
      const bench::Run last = bundle->Play(kLastFrames, false, 2);
      if (!first.ok || !last.ok) {
        state.SkipWithError((first.ok ? last.error : first.error).c_str());
        return;
      }
      // Steps counted by the game: loading a larger pool takes more frames.
      const bench::LiveNpcs before = bench::ReadLiveNpcs(first.documents, 1);
      live = bench::ReadLiveNpcs(last.documents, kLastFrames - kFirstFrames);
      if (!before.ok || !live.ok || live.steps - before.steps < (kLastFrames - kFirstFrames) / 2) {
        state.SkipWithError("the level did not run its steps (see the game's log)");
        return;
      }
      if (live.min * 10 < npcs * 9) {
        state.SkipWithError("fewer than 90 % of the horde were out over the measured steps");
        return;
      }
      pairs.emplace_back(last.cpuSeconds - first.cpuSeconds, live.steps - before.steps);
    }
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a.first * b.second < b.first * a.second; });
  const double cpu = pairs[pairs.size() / 2].first, steps = pairs[pairs.size() / 2].second;
  const double perStep = cpu / steps;
  StepSeconds()[npcs] = perStep;
  state.counters["us_per_step"] = perStep * 1e6;
  state.counters["ratio"] = cpu > 0 ? steps * kStepSeconds / cpu : 0;
  if (npcs > 0 && StepSeconds().count(0))
    state.counters["us_per_npc_step"] = (perStep - StepSeconds()[0]) * 1e6 / npcs;
  state.counters["npcs_min"] = live.min;
  state.counters["npcs_mean"] = live.mean;
  state.counters["npcs_max"] = live.max;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_Crowd)->Arg(0)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_CrowdCostPerNpcGrowth(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::map<int, double>& s = StepSeconds();
  if (!s.count(0) || !s.count(50) || !s.count(500)) {
    state.SkipWithError("the crowd cases did not all run");
    return;
  }
  const double at50 = (s[50] - s[0]) / 50, at500 = (s[500] - s[0]) / 500;
  state.counters["us_per_npc_step_50"] = at50 * 1e6;
  state.counters["us_per_npc_step_500"] = at500 * 1e6;
  state.counters["ratio"] = at50 > 0 ? at500 / at50 : 0;
}
BENCHMARK(BM_CrowdCostPerNpcGrowth)->Iterations(1);

}  // namespace
