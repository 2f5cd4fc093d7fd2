// The movement controller in the demo's first level (its collision model from the demo sources:
// the floor, four walls and the step): 50 characters walking for 1000 steps of 40 ms, each at
// its own heading, so they cross the floor, climb the step, slide along the walls and press
// into the corners. Counters: time per step (all 50 characters) and per character step, and
// "ratio": the movement's time over that of the same count of bare ground rays (one straight
// down from above each character per step), i.e. how many ray casts one character step costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/characters/Character.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/LevelCollision.h"
#include "host/Paths.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

constexpr int kCharacters = 50;
constexpr int kSteps = 1000;
constexpr int32_t kStepMs = 40;

// The demo level's collision and 50 characters with a small body model.
class Level {
 public:
  bool Open() {
    SetPrintSink([](const char*, bool) {});
    TextureLibrary::SetNoLoad(true);
    std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/models/models.txt");
    std::stringstream text;
    text << in.rdbuf();
    bake::ModelSource source;
    std::string error;
    if (!bake::ParseModelSource(text.str(), &source, &error)) return false;
    for (const auto& model : source.models)
      if (model.first == "Level1Collision") m_levelBytes = bake::BuildModel(model.second);
    if (m_levelBytes.empty()) return false;
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(m_levelBytes.size()), m_levelBytes.data());
    m_levelModel = std::make_unique<StaticModel>();
    if (m_levelModel->Load(stream, InternedString("level")) != 0) return false;
    CollisionWorld::DestroyInstance();
    m_world = CollisionWorld::GetInstance();
    if (!m_collision.AddModel(m_levelModel.get(), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1))) return false;
    m_collision.Build();

    m_folder = bench::ScratchDir("bench_movement");
    if (m_folder.empty()) return false;
    host::SetBundleDir(m_folder);
    bake::ModelRecord body;
    bake::NodeRecord root;
    root.name = "Root";
    bake::NodeRecord feet;
    feet.name = "Position_Dummy";
    feet.dummy = true;
    feet.parentIndex = 0;
    body.nodes = {root, feet};
    bake::PackWriter pack;
    pack.Add("Body", bake::BuildModel(body));
    if (!pack.WriteTo(m_folder + "/models") || !m_models.Open(InternedString("models"))) return false;
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    for (int i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<Character>();
      if (!c->GetModelInstance().LoadModel(1)) return false;
      c->SetGravityDirection(nullptr);
      c->SetGravityStrength(1.0f);
      c->SetProbeHeight(1.0f);
      c->m_collisionSize = Vector3(0.8f, 0.8f, 2.0f);
      // A 10 x 5 grid over the floor, each heading its own way.
      c->GetModelInstance().SetPosition(Vector3(-8.0f + 1.7f * (i % 10), -7.0f + 3.2f * (i / 10), 0.0f));
      const float half = 0.37f * static_cast<float>(i);
      c->Start();
      c->SetRotation(Quaternion(0, 0, std::sin(half), std::cos(half)));
      c->GetMovementController().DropToGround();
      c->GetMotionState().m_forwardSpeed = 3.0f + 0.05f * static_cast<float>(i);
      m_characters.push_back(std::move(c));
    }
    return true;
  }
  ~Level() {
    m_characters.clear();
    m_collision.Clear();
    CollisionWorld::DestroyInstance();
    m_levelModel.reset();
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
  }

  void Step() {
    for (auto& c : m_characters) {
      c->GetMovementController().Update(kStepMs);
      c->GetMotionState().m_speedFactor = 1.0f;
    }
  }
  int Rays() {
    int hits = 0;
    CollisionResult result;
    for (auto& c : m_characters) {
      Vector3 p;
      c->GetCharacterPosition(p);
      CollisionQuery q;
      q.m_centre = p + Vector3(0, 0, 1);
      q.m_direction = Vector3(0, 0, -1);
      q.m_length = 99999.0f;
      hits += m_world->RayCast(q, result) ? 1 : 0;
    }
    return hits;
  }
  // Characters that stand on the step's top at the moment.
  int OnStep() const {
    int n = 0;
    for (const auto& c : m_characters) {
      Vector3 p;
      c->GetCharacterPosition(p);
      n += std::fabs(p.z - 1.0f) < 0.01f ? 1 : 0;
    }
    return n;
  }

 private:
  std::string m_levelBytes;
  std::unique_ptr<StaticModel> m_levelModel;
  LevelCollision m_collision;
  CollisionWorld* m_world = nullptr;
  std::string m_folder;
  PackArchive m_models;
  std::vector<std::unique_ptr<Character>> m_characters;
};

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FiftyCharactersInTheDemoLevel(benchmark::State& state) {
  double moveTime = 0, rayTime = 0;
  int rayHits = 0, onStep = 0;
  Level level;
  if (!level.Open()) {
    state.SkipWithError("the demo level's collision model could not be built");
    return;
  }
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      auto t0 = std::chrono::steady_clock::now();
      level.Step();
      moveTime += Seconds(t0);
      t0 = std::chrono::steady_clock::now();
      rayHits += level.Rays();
      rayTime += Seconds(t0);
      if (s % 100 == 0) onStep = std::max(onStep, level.OnStep());
    }
  }
  const double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_step"] = moveTime * 1e6 / steps;
  state.counters["us_per_character_step"] = moveTime * 1e6 / (steps * kCharacters);
  state.counters["ray_us"] = rayTime * 1e6 / (steps * kCharacters);
  state.counters["ratio"] = rayTime > 0 ? moveTime / rayTime : 0;
  state.counters["ray_hits_per_step"] = rayHits / steps;
  state.counters["most_on_step"] = onStep;
}
BENCHMARK(BM_FiftyCharactersInTheDemoLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
