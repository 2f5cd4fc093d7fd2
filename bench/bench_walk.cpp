// The undrawn frame's scene walk over a crowd of the demo's grunts, as the game leaves it each
// step: every grunt posed just before (root moved, animation applied, its tree and bounds
// brought up to date), a club hung on its hand dummy and a blob shadow moved under it. Only
// Scene::CullAll is timed: its prepare of every model (the tree walk, the attached clubs'
// chains, the bounds) and the cull test. As in bench_pose, each step starts with the caches swept
// by an 8 MB walk before the pose, neither of them timed. Counter "us_per_npc": CPU time of the walk per grunt (with
// its club and shadow), the measuring thread's; "us_per_npc_warm" the same without the sweep.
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
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/ModelWriter.h"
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

template <typename Model>
std::unique_ptr<Model> Load(const std::string& bytes, const char* name) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
  auto model = std::make_unique<Model>();
  if (model->Load(stream, InternedString(name)) != 0) return nullptr;
  return model;
}

struct Crowd {
  std::unique_ptr<AnimatedModel> grunt;
  std::unique_ptr<StaticModel> club;
  std::unique_ptr<StaticModel> shadow;
  std::vector<std::unique_ptr<Animation>> anims;
  std::vector<std::unique_ptr<StaticModel>> grunts, clubs, shadows;
  Scene scene;
  Camera camera;
  std::vector<char> sweep = std::vector<char>(8 << 20, 1);
  std::string error;

  explicit Crowd(int count) {
    SetPrintSink(Quiet);
    AnimatedModel::RegisterMakers();
    bake::CharacterShape shape;
    shape.girth = 1.3f;
    grunt = Load<AnimatedModel>(bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(shape)), "grunt_skinned");
    bake::ModelRecord clubRecord;
    clubRecord.nodes.push_back(bake::MakeNode("Club", -1, 0, 0, 0));
    clubRecord.nodes.push_back(bake::MakeNode("Shaft", 0, 0, 0, 0.3f));
    clubRecord.nodes.push_back(bake::MakeNode("Club_Dummy01", 1, 0, 0, 0.5f, true));
    bake::AddMesh(&clubRecord, 1, bake::MakeBox(0, 0, 0, 0.1f, 0.1f, 0.5f, 1, "club", {}));
    club = Load<StaticModel>(bake::BuildModel(clubRecord), "Club");
    shadow = Load<StaticModel>(bake::BuildModel(bake::SingleMesh({bake::MakeFloor(0, 0.6f, 0.6f, 1, "blob", {})})),
                               "BlobShadow");
    if (!grunt || !club || !shadow) {
      error = "a model did not load";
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
    camera.SetFieldOfView(1.0f);
    camera.SetAspectRatio(1.5f);
    camera.SetFarPlane(200.0f);
    camera.SetPosition(0.0f, -20.0f, 0.0f);
    scene.SetCamera(&camera);
    // Allocated one after another per grunt, as the spawn manager makes them.
    for (int i = 0; i < count; ++i) {
      auto* model = static_cast<AnimatedModel*>(grunt->Clone());
      model->m_updateMode = AnimatedModel::kUpdateByOwner;
      model->SetAnimation(anims[static_cast<size_t>(i) % anims.size()].get(), 0, true);
      model->SetTime(i * 13 % 700);
      grunts.emplace_back(model);
      clubs.emplace_back(club->Clone());
      shadows.emplace_back(shadow->Clone());
      SceneNode* hand = model->FindNode(InternedString("Dummy_Hand_R"));
      if (!hand) {
        error = "the grunt has no hand dummy";
        return;
      }
      clubs.back()->GetNode(0)->AttachTo(hand);
      clubs.back()->GetNode(0)->SetPosition(0.0f, 0.0f, 0.0f);
      for (StaticModel* m : {grunts.back().get(), clubs.back().get(), shadows.back().get()}) m->SetScene(&scene);
    }
  }

  // One step: the untimed pose of every grunt and its shadow, then the timed walk; returns the
  // walk's CPU seconds.
  double Step(int frame, bool cold) {
    if (cold) {
      volatile char sink = 0;
      for (size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<char>(sweep[i] + 1);
        sink = static_cast<char>(sink + sweep[i]);
      }
    }
    for (size_t i = 0; i < grunts.size(); ++i) {
      auto* model = static_cast<AnimatedModel*>(grunts[i].get());
      const float x = static_cast<float>(i % 25) * 3.0f - 36.0f + 0.04f * static_cast<float>(frame % 50);
      const float y = static_cast<float>(i / 25) * 3.0f;
      model->GetNode(0)->SetPosition(x, y, 0.0f);
      model->Advance(40);
      model->ApplyAnimation(false);
      shadows[i]->GetNode(0)->SetPosition(x, y, 0.05f);
    }
    const double start = bench::ThreadSeconds();
    scene.CullAll();
    return bench::ThreadSeconds() - start;
  }
};

void BM_WalkCrowd(benchmark::State& state) {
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
BENCHMARK(BM_WalkCrowd)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
