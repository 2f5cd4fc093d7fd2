// Benchmark helper: crowds of the demo's grunt (the baker's skinned character,
// made wider) playing the demo's NPC animations, as bench_pose and bench_walk
// step them, and the cache sweep that stands for the rest of a game step
// between two steps of the crowd.
#pragma once
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace bench {

inline void Quiet(const char *, bool) {}

inline std::string ReadSource(const std::string &path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename Model>
std::unique_ptr<Model> LoadModel(const std::string &bytes, const char *name) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char *>(bytes.data()));
  auto model = std::make_unique<Model>();
  if (model->Load(stream, InternedString(name)) != 0) return nullptr;
  return model;
}

// The grunt's prototype and the animations its clones play; `error` says what
// did not load.
struct GruntKit {
  std::unique_ptr<AnimatedModel> grunt;
  std::vector<std::unique_ptr<Animation>> anims;
  std::string error;

  GruntKit() {
    SetPrintSink(Quiet);
    AnimatedModel::RegisterMakers();
    bake::CharacterShape shape;
    shape.girth = 1.3f;
    grunt = LoadModel<AnimatedModel>(bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(shape)), "grunt_skinned");
    if (!grunt) {
      error = "the grunt did not load";
      return;
    }
    for (const char *name : {"x_npc_walk", "x_npc_run", "char_idle", "char_attack1"}) {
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
  }

  // The i-th grunt of a crowd: updated by its owner, its animation and time
  // spread over the crowd.
  AnimatedModel *Clone(int i) const {
    auto *model = static_cast<AnimatedModel *>(grunt->Clone());
    model->m_updateMode = AnimatedModel::kUpdateByOwner;
    model->SetAnimation(anims[static_cast<size_t>(i) % anims.size()].get(), 0, true);
    model->SetTime(i * 13 % 700);
    return model;
  }
};

// Between two steps the game touches far more memory than the crowd's models
// (collision, AI, the other NPCs): an 8 MB walk, not timed, stands for it.
class CacheSweep {
 public:
  void Run() {
    volatile char sink = 0;
    for (size_t i = 0; i < m_bytes.size(); i += 64) {
      m_bytes[i] = static_cast<char>(m_bytes[i] + 1);
      sink = static_cast<char>(sink + m_bytes[i]);
    }
  }

 private:
  std::vector<char> m_bytes = std::vector<char>(8 << 20, 1);
};

// Steps a crowd (a type made from the crowd's size, with `error` and
// `Step(frame, cold)` giving the timed CPU seconds) with the caches swept and
// not, and reports both per grunt.
template <typename Crowd>
void RunCrowd(benchmark::State &state) {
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

}  // namespace bench
