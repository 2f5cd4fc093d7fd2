// The undrawn frame's scene walk over a crowd of the demo's grunts, as the game leaves it each
// step: every grunt posed just before (root moved, animation applied, its tree and bounds
// brought up to date), a club hung on its hand dummy and a blob shadow moved under it. Only
// Scene::CullAll is timed: its prepare of every model (the tree walk, the attached clubs'
// chains, the bounds) and the cull test. As in bench_pose, each step starts with the caches swept
// by an 8 MB walk before the pose, neither of them timed; the game-order case sweeps after the
// pose and a move of some grunts, as the game's walk finds them. Counter "us_per_npc": CPU time
// of the walk per grunt (with its club and shadow), the measuring thread's; "us_per_npc_warm"
// the same without the sweep.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GruntCrowd.h"
#include "ThreadClock.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tools/bake/writers/ModelWriter.h"

namespace {

struct Crowd {
  bench::GruntKit kit;
  std::unique_ptr<StaticModel> club;
  std::unique_ptr<StaticModel> shadow;
  std::vector<std::unique_ptr<StaticModel>> grunts, clubs, shadows;
  Scene scene;
  Camera camera;
  bench::CacheSweep sweep;
  std::string error;

  explicit Crowd(int count) : error(kit.error) {
    if (!error.empty()) return;
    bake::ModelRecord clubRecord;
    clubRecord.nodes.push_back(bake::MakeNode("Club", -1, 0, 0, 0));
    clubRecord.nodes.push_back(bake::MakeNode("Shaft", 0, 0, 0, 0.3f));
    clubRecord.nodes.push_back(bake::MakeNode("Club_Dummy01", 1, 0, 0, 0.5f, true));
    bake::AddMesh(&clubRecord, 1, bake::MakeBox(0, 0, 0, 0.1f, 0.1f, 0.5f, 1, "club", {}));
    club = bench::LoadModel<StaticModel>(bake::BuildModel(clubRecord), "Club");
    shadow = bench::LoadModel<StaticModel>(
        bake::BuildModel(bake::SingleMesh({bake::MakeFloor(0, 0.6f, 0.6f, 1, "blob", {})})), "BlobShadow");
    if (!club || !shadow) {
      error = "a model did not load";
      return;
    }
    camera.SetFieldOfView(1.0f);
    camera.SetAspectRatio(1.5f);
    camera.SetFarPlane(200.0f);
    camera.SetPosition(0.0f, -20.0f, 0.0f);
    scene.SetCamera(&camera);
    // Allocated one after another per grunt, as the spawn manager makes them.
    for (int i = 0; i < count; ++i) {
      AnimatedModel *model = kit.Clone(i);
      grunts.emplace_back(model);
      clubs.emplace_back(club->Clone());
      shadows.emplace_back(shadow->Clone());
      SceneNode *hand = model->FindNode(InternedString("Dummy_Hand_R"));
      if (!hand) {
        error = "the grunt has no hand dummy";
        return;
      }
      clubs.back()->GetNode(0)->AttachTo(hand);
      clubs.back()->GetNode(0)->SetPosition(0.0f, 0.0f, 0.0f);
      for (StaticModel *m : {grunts.back().get(), clubs.back().get(), shadows.back().get()}) m->SetScene(&scene);
    }
  }

  // One step: the untimed pose of every grunt and its shadow, then the timed
  // walk; returns the walk's CPU seconds.
  double Step(int frame, bool cold) {
    if (cold) sweep.Run();
    for (size_t i = 0; i < grunts.size(); ++i) {
      auto *model = static_cast<AnimatedModel *>(grunts[i].get());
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

// The game's own order: the frame's pose comes after its walk, so the walk finds each model as
// the last pose and the steps after it left it. Every grunt is posed, then a quarter of them
// (those walking) and their shadows are moved, the rest of the step is stood for by the sweep,
// and only then is the walk timed.
struct GameOrderCrowd : Crowd {
  using Crowd::Crowd;
  double Step(int frame, bool cold) {
    for (size_t i = 0; i < grunts.size(); ++i) {
      auto *model = static_cast<AnimatedModel *>(grunts[i].get());
      model->Advance(40);
      model->ApplyAnimation(false);
    }
    for (size_t i = 0; i < grunts.size(); i += 4) {
      const float x = static_cast<float>(i % 25) * 3.0f - 36.0f + 0.04f * static_cast<float>(frame % 50);
      const float y = static_cast<float>(i / 25) * 3.0f;
      grunts[i]->GetNode(0)->SetPosition(x, y, 0.0f);
      shadows[i]->GetNode(0)->SetPosition(x, y, 0.05f);
    }
    if (cold) sweep.Run();
    const double start = bench::ThreadSeconds();
    scene.CullAll();
    return bench::ThreadSeconds() - start;
  }
};

void BM_WalkCrowd(benchmark::State &state) { bench::RunCrowd<Crowd>(state); }
BENCHMARK(BM_WalkCrowd)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_WalkCrowdGameOrder(benchmark::State &state) { bench::RunCrowd<GameOrderCrowd>(state); }
BENCHMARK(BM_WalkCrowdGameOrder)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
