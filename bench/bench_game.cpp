// The whole game, headless, on demo level 1 with 50 NPCs alive: the real program (`stormspear
// --headless --level 1 --npc-pool 50`) on a copy of the baked bundle whose level 1 also holds
// spawn areas over its field that keep 50 grunts out (see GameRun.h) around a hero who stands,
// has health enough to outlast the run and weighs enough not to be pushed away; the checkpoint
// on his way, which stops every spawner, is switched off, so the 50 stay out for the whole run.
// bench_crowd has the hero walk through crowds of several sizes. Each case runs the program twice, to frame 400 (loaded, the
// level tapped into at 9 s, the horde out) and to frame 900, and takes the difference of the
// two runs' CPU time (the whole process: game thread, main thread, the software rasteriser's
// threads), so loading is left out (without drawing the second run goes on to frame 5400).
// "Drawing off" steps the game without drawing (--no-drawing); "drawing on" draws and presents
// every frame (OpenGL ES 2.0, or 1.1 for the gles1 case).
// Counters: "ratio" is simulated time over the CPU time it took, a multiple of real time
// (25 steps a second; above 1 the game keeps up), "steps_per_cpu_s" the same as a rate,
// "frames_per_s" the rate on the wall clock (it depends on what else the machine runs), and
// the NPCs out of the pool over the measured steps (min, mean, max) from the game's log.
#include <benchmark/benchmark.h>

#include <string>

#include "GameRun.h"

namespace {

constexpr int kFirstFrames = 400;
constexpr int kLastFramesDrawn = 900;
// Undrawn steps are cheap: more of them, so the difference stands clear of the start's noise.
constexpr int kLastFramesUndrawn = 5400;
constexpr double kStepSeconds = 0.040;
constexpr int kHorde = 50;

const bench::HordeBundle& Horde() {
  static bench::HordeBundle horde("bench_game", kHorde);
  return horde;
}

void WholeGame(benchmark::State& state, bool drawing, int gles) {
  if (!Horde().error.empty()) {
    state.SkipWithError(Horde().error.c_str());
    return;
  }
  double cpu = 0, wall = 0;
  const int lastFrames = drawing ? kLastFramesDrawn : kLastFramesUndrawn;
  bench::LiveNpcs live;
  for (auto _ : state) {
    const bench::Run first = Horde().Play(kFirstFrames, drawing, gles);
    const bench::Run last = Horde().Play(lastFrames, drawing, gles);
    if (!first.ok || !last.ok) {
      state.SkipWithError((first.ok ? last.error : first.error).c_str());
      return;
    }
    cpu += last.cpuSeconds - first.cpuSeconds;
    wall += last.wallSeconds - first.wallSeconds;
    live = bench::ReadLiveNpcs(last.documents, lastFrames - kFirstFrames);
  }
  if (!live.ok) {
    state.SkipWithError("the game's log says nothing of its NPCs");
    return;
  }
  state.counters["npcs_min"] = live.min;
  state.counters["npcs_mean"] = live.mean;
  state.counters["npcs_max"] = live.max;
  const double frames = static_cast<double>(lastFrames - kFirstFrames) * static_cast<double>(state.iterations());
  state.counters["steps_per_cpu_s"] = cpu > 0 ? frames / cpu : 0;
  state.counters["frames_per_s"] = wall > 0 ? frames / wall : 0;
  state.counters["ratio"] = cpu > 0 ? frames * kStepSeconds / cpu : 0;
}

void BM_WholeGameDrawingOff(benchmark::State& state) { WholeGame(state, false, 2); }
void BM_WholeGameDrawingOnGles2(benchmark::State& state) { WholeGame(state, true, 2); }
void BM_WholeGameDrawingOnGles1(benchmark::State& state) { WholeGame(state, true, 1); }
BENCHMARK(BM_WholeGameDrawingOff)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeGameDrawingOnGles2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeGameDrawingOnGles1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
