// The whole game with a crowd that acts as in a level: the real program (`stormspear --headless
// --level 1 --npc-pool N`) on demo level 1 with 50, 200 and 500 grunts out, spread over spawn
// areas (see GameRun.h) in two series: level 1's own field, growing denser with the count, and
// the demo arena's density on a field that grows with the count. The hero, tapped into the
// level, runs a round through them on the stick and swings between the legs; the grunts chase,
// path and fight him, fall, and the areas send new ones. A case with no crowd (the pool of one,
// no area started) is the bare game of each series.
// Each case runs the program once: the boot, the load, the taps into the level, the crowd out
// and the hero on his way take the first 1400 frames; the steps measured follow, 1500 drawing
// off (`--no-drawing`, the simulation alone) or 400 drawn (each frame drawn and presented,
// OpenGL ES 2.0, or 1.1 for "drawn:1"). The game's log gives, per 100 steps, the NPCs alive and
// acting and the process's CPU time (every thread: the game's, the main thread, the software
// rasteriser's), so the time is that of the measured steps alone. A first short run warms the
// page cache. SS_BENCH_SHORT=1 in the environment: 500 undrawn steps, 200 drawn, for a quick
// look; one case alone: e.g. `build/bench/bench_crowd --benchmark_filter='dense:1/npcs:500/'`.
// Counters: "ratio" is simulated time over the CPU time it took, a multiple of real time;
// "us_per_step" the CPU time of one step; "us_per_npc_step" the step's time above the bare
// game's, per NPC; "alive" (not dead, not waiting for release) and "acting" (moved or in an
// attack) NPCs per step over the measured steps (min, mean, max), from the game's log; "drawn"
// (0 off, 1 or 2 the OpenGL ES version); "per_100_sq" the crowd's density. The growth cases'
// "ratio" is the cost per NPC step at 500 over that at 50 (1: flat).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GameRun.h"

namespace {

constexpr double kStepSeconds = 0.040;
// The run's frames before the measured steps: the boot, the load (a pool of 600 fills in 24 s),
// the taps into the level, the crowd out and the hero on his way.
constexpr int kLeadFrames = 1400;

bool Short() {
  const char* s = std::getenv("SS_BENCH_SHORT");
  return s && *s && *s != '0';
}

// Measured blocks of 100 steps.
int Blocks(bool drawn) { return drawn ? (Short() ? 2 : 4) : (Short() ? 5 : 15); }

// The CPU seconds per step of each undrawn case, by (layout, crowd).
std::map<std::pair<int, int>, double>& StepSeconds() {
  static std::map<std::pair<int, int>, double> seconds;
  return seconds;
}

bench::HordeBundle& Bundle(bench::Layout layout, int npcs) {
  static std::map<std::pair<int, int>, std::unique_ptr<bench::HordeBundle>> bundles;
  auto& bundle = bundles[{static_cast<int>(layout), npcs}];
  if (!bundle) {
    const std::string name = std::string("bench_crowd_") + (layout == bench::Layout::kLevel ? "level" : "dense");
    // Taps until one lands after the load; the hero's round starts at 48 s.
    bundle = std::make_unique<bench::HordeBundle>(name, npcs, layout, std::vector<int>{9, 15, 20, 25, 30, 35, 40, 45},
                                                  48, layout == bench::Layout::kLevel ? 3 : 6);
  }
  return *bundle;
}

// range(0): the layout; range(1): the crowd; range(2): 0 drawing off, else the GL ES version.
void BM_Crowd(benchmark::State& state) {
  const auto layout = static_cast<bench::Layout>(state.range(0));
  const int npcs = static_cast<int>(state.range(1));
  const int gles = static_cast<int>(state.range(2));
  const bool drawn = gles > 0;
  bench::HordeBundle& bundle = Bundle(layout, npcs);
  if (!bundle.error.empty()) {
    state.SkipWithError(bundle.error.c_str());
    return;
  }
  const int blocks = Blocks(drawn);
  bench::CrowdFigures crowd;
  for (auto _ : state) {
    // A first short run warms the page cache.
    if (!bundle.Play(200, false, 2).ok) {
      state.SkipWithError("the warm-up run failed (see the game's log)");
      return;
    }
    const bench::Run run = bundle.Play(kLeadFrames + blocks * 100, drawn, drawn ? gles : 2);
    if (!run.ok) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    crowd = bench::ReadCrowd(run.documents, blocks);
    if (!crowd.ok) {
      state.SkipWithError("the level did not run its steps (see the game's log)");
      return;
    }
    if (crowd.aliveMin * 10 < npcs * 9) {
      state.SkipWithError("fewer than 90 % of the crowd were alive over the measured steps");
      return;
    }
  }
  const double perStep = crowd.cpuSeconds / crowd.steps;
  const std::pair<int, int> bare{static_cast<int>(layout), 0};
  if (!drawn) StepSeconds()[{static_cast<int>(layout), npcs}] = perStep;
  state.counters["us_per_step"] = perStep * 1e6;
  state.counters["ratio"] = crowd.cpuSeconds > 0 ? crowd.steps * kStepSeconds / crowd.cpuSeconds : 0;
  if (!drawn && npcs > 0 && StepSeconds().count(bare))
    state.counters["us_per_npc_step"] = (perStep - StepSeconds()[bare]) * 1e6 / npcs;
  state.counters["alive_min"] = crowd.aliveMin;
  state.counters["alive_mean"] = crowd.aliveMean;
  state.counters["alive_max"] = crowd.aliveMax;
  state.counters["acting_min"] = crowd.actingMin;
  state.counters["acting_mean"] = crowd.actingMean;
  state.counters["acting_max"] = crowd.actingMax;
  state.counters["drawn"] = gles;
  state.counters["per_100_sq"] = bench::Density(layout, npcs);
  state.counters["steps"] = crowd.steps;
}

void CrowdCases(benchmark::internal::Benchmark* b) {
  for (int layout : {static_cast<int>(bench::Layout::kLevel), static_cast<int>(bench::Layout::kConstantDensity)})
    for (int npcs : {0, 50, 200, 500}) b->Args({layout, npcs, 0});
  for (int npcs : {50, 200, 500}) b->Args({static_cast<int>(bench::Layout::kLevel), npcs, 2});
  b->Args({static_cast<int>(bench::Layout::kLevel), 50, 1});
  b->ArgNames({"dense", "npcs", "drawn"});
}
BENCHMARK(BM_Crowd)->Apply(CrowdCases)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The cost per NPC step at 500 over that at 50, drawing off (range(0): the layout).
void BM_CrowdCostPerNpcGrowth(benchmark::State& state) {
  for (auto _ : state) {
  }
  const int layout = static_cast<int>(state.range(0));
  std::map<std::pair<int, int>, double>& s = StepSeconds();
  if (!s.count({layout, 0}) || !s.count({layout, 50}) || !s.count({layout, 500})) {
    state.SkipWithError("the crowd cases of this series did not all run");
    return;
  }
  const double bare = s[{layout, 0}];
  const double at50 = (s[{layout, 50}] - bare) / 50, at500 = (s[{layout, 500}] - bare) / 500;
  state.counters["us_per_npc_step_50"] = at50 * 1e6;
  state.counters["us_per_npc_step_500"] = at500 * 1e6;
  state.counters["ratio"] = at50 > 0 ? at500 / at50 : 0;
}
BENCHMARK(BM_CrowdCostPerNpcGrowth)->ArgName("dense")->Arg(0)->Arg(1)->Iterations(1);

}  // namespace
