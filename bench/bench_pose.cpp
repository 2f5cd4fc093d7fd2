// Posing a crowd of the demo's grunts as the game does each step for its NPCs: the root moved,
// the animation advanced 40 ms and applied (joints written, the node tree brought up to date,
// the bounds from the bones, the dummy offsets). Between two steps the game touches far more
// memory than the crowd's models (collision, AI, the other NPCs), so each step starts with the
// caches swept by an 8 MB walk, which is not timed. Counter "us_per_npc": CPU time of one
// model's pose, the measuring thread's; "us_per_npc_warm" the same without the sweep.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GruntCrowd.h"
#include "ThreadClock.h"

namespace {

struct Crowd {
  bench::GruntKit kit;
  std::vector<std::unique_ptr<StaticModel>> models;
  bench::CacheSweep sweep;
  std::string error;

  explicit Crowd(int count) : error(kit.error) {
    if (!error.empty()) return;
    for (int i = 0; i < count; ++i) models.emplace_back(kit.Clone(i));
  }

  // One step of every model; returns its CPU seconds.
  double Step(int frame, bool cold) {
    if (cold) sweep.Run();
    const double start = bench::ThreadSeconds();
    for (size_t i = 0; i < models.size(); ++i) {
      auto *model = static_cast<AnimatedModel *>(models[i].get());
      const float t = 0.04f * static_cast<float>(frame) + static_cast<float>(i);
      model->GetNode(0)->SetPosition(t, 0.5f * static_cast<float>(i), 0.0f);
      model->Advance(40);
      model->ApplyAnimation(false);
    }
    return bench::ThreadSeconds() - start;
  }
};

void BM_PoseCrowd(benchmark::State &state) { bench::RunCrowd<Crowd>(state); }
BENCHMARK(BM_PoseCrowd)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
