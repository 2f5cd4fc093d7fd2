// Posing a crowd of the demo's grunts as the game does each step for its NPCs: the root moved,
// the animation advanced 40 ms and applied (joints written, the node tree brought up to date,
// the bounds from the bones, the dummy offsets). Between two steps the game touches far more
// memory than the crowd's models (collision, AI, the other NPCs), so each step starts with the
// caches swept by an 8 MB walk, which is not timed. Counter "us_per_npc": CPU time of one
// model's pose, the measuring thread's; "us_per_npc_warm" the same without the sweep.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace {

void Quiet(const char*, bool) {}

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Crowd {
  std::unique_ptr<AnimatedModel> prototype;
  std::vector<std::unique_ptr<Animation>> anims;
  std::vector<std::unique_ptr<StaticModel>> models;
  std::vector<char> sweep = std::vector<char>(8 << 20, 1);
  std::string error;

  explicit Crowd(int count) {
    SetPrintSink(Quiet);
    AnimatedModel::RegisterMakers();
    bake::CharacterShape shape;
    shape.girth = 1.3f;
    std::string bytes = bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(shape));
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
    prototype = std::make_unique<AnimatedModel>();
    if (prototype->Load(stream, InternedString("grunt_skinned")) != 0) {
      error = "the grunt did not load";
      return;
    }
    for (const char* name : {"x_npc_walk", "x_npc_run", "char_idle", "char_attack1"}) {
      bake::AnimRecord record;
      std::string message;
      if (!bake::ParseAnimSource(ReadSource(std::string("assets/demo/anims/") + name + ".anim"), &record, &message)) {
        error = std::string(name) + ": " + message;
        return;
      }
      std::string built = bake::BuildAnimation(record);
      MemoryStream in;
      in.Open(MemoryStream::kModeRead, static_cast<int32_t>(built.size()), built.data());
      auto anim = std::make_unique<Animation>();
      if (anim->Load(in, InternedString(name)) != 1) {
        error = std::string(name) + " did not load";
        return;
      }
      anims.push_back(std::move(anim));
    }
    for (int i = 0; i < count; ++i) {
      auto* model = static_cast<AnimatedModel*>(prototype->Clone());
      model->m_updateMode = AnimatedModel::kUpdateByOwner;
      model->SetAnimation(anims[static_cast<size_t>(i) % anims.size()].get(), 0, true);
      model->SetTime(i * 13 % 700);
      models.emplace_back(model);
    }
  }

  // One step of every model; returns its CPU seconds.
  double Step(int frame, bool cold) {
    if (cold) {
      volatile char sink = 0;
      for (size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<char>(sweep[i] + 1);
        sink = static_cast<char>(sink + sweep[i]);
      }
    }
    const double start = bench::ThreadSeconds();
    for (size_t i = 0; i < models.size(); ++i) {
      auto* model = static_cast<AnimatedModel*>(models[i].get());
      const float t = 0.04f * static_cast<float>(frame) + static_cast<float>(i);
      model->GetNode(0)->SetPosition(t, 0.5f * static_cast<float>(i), 0.0f);
      model->Advance(40);
      model->ApplyAnimation(false);
    }
    return bench::ThreadSeconds() - start;
  }
};

void BM_PoseCrowd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Crowd crowd(count);
  if (!crowd.error.empty()) {
    state.SkipWithError(crowd.error.c_str());
    return;
  }
  double cold = 0, warm = 0;
  int frame = 0, steps = 0;
  for (auto _ : state) {
    cold += crowd.Step(frame++, true);
    warm += crowd.Step(frame++, false);
    ++steps;
  }
  state.counters["us_per_npc"] = cold * 1e6 / (steps * count);
  state.counters["us_per_npc_warm"] = warm * 1e6 / (steps * count);
}
BENCHMARK(BM_PoseCrowd)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
