// The demo level 1 of the baked demo bundle (`make bundle`) through the gameplay state, with its
// real model, animation and state-machine packs. Loading: every stage up to the tap wait, against
// reading the bytes that load reads (the level entry, the state machines, the model and animation
// packs) from disk ("ratio" = load time over read time). Stepping: one 40 ms level step of the
// loaded level ("ratio" = the step's time over the 40 ms it simulates).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ScratchDir.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/StateManager.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "host/Paths.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"

namespace {

constexpr int32_t kDemoLevel = 1;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The baked bundle as the game reads it, a scratch Documents folder and the application object.
struct DemoGame {
  std::string bundle = SS_BUNDLE_DIR, error;
  GameApp* app = nullptr;
  PackArchive models, anims;
  DemoGame() {
    if (!Exists(bundle + "/tess")) {
      error = "no demo bundle at " + bundle + ": run `make bundle` first";
      return;
    }
    const std::string documents = bench::ScratchDir("bench_level");
    if (documents.empty()) {
      error = "no scratch folder";
      return;
    }
    SetPrintSink([](const char*, bool) {});
    Random::Seed(20261216);
    host::SetBundleDir(bundle);
    host::SetDocumentsDir(documents);
    app = new GameApp;
    StateManager::DestroyAll();
    StateManager::Reset();
    // No GL context here: textures are not uploaded, as in the level tests.
    TextureLibrary::SetNoLoad(true);
    if (!models.Open(InternedString("models")) || !anims.Open(InternedString("anims"))) {
      error = "the bundle's model or animation pack does not open";
      return;
    }
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&models);
    AnimationCache::SetPack(&anims);
  }
  bool Ok() const { return error.empty(); }
};

DemoGame& Game() {
  static DemoGame game;
  return game;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A gameplay state of the level, loaded up to its tap wait.
GameplayState* LoadLevel(int32_t level) {
  auto* state = new GameplayState(level, false, false);
  state->Enter();
  for (int i = 0; i < 1000 && state->GetLoadingStage() < GameplayState::kStageCount - 1; ++i) state->Update(40);
  return state;
}

void TearDownLevel(GameplayState* state) {
  delete state;
  GamePlayUI::DestroyInstance();
  CameraMgr::DestroyInstance();
  AnimationCache::Clear();
  ModelCache::Clear();
  MeshRegistry::Clear();
  UnregisterLevelKinds();
}

// Reads whole files into memory, as a loader that did nothing but read would.
double ReadFiles(const std::vector<std::string>& paths, size_t& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  bytes = 0;
  std::vector<char> data;
  for (const std::string& path : paths) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    char buffer[65536];
    size_t n = 0;
    data.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    bytes += data.size();
    benchmark::DoNotOptimize(data.data());
  }
  return Seconds(t0);
}

void BM_LoadDemoLevelVsReadingItsBytes(benchmark::State& state) {
  if (!Game().Ok()) {
    state.SkipWithError(Game().error.c_str());
    return;
  }
  const std::string& b = Game().bundle;
  const std::vector<std::string> files = {b + "/tess", b + "/states_game", b + "/models", b + "/anims"};
  double load = 0, read = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    GameplayState* level = LoadLevel(kDemoLevel);
    load += Seconds(t0);
    state.PauseTiming();
    TearDownLevel(level);
    state.ResumeTiming();
    read += ReadFiles(files, bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = n > 0 ? load * 1e3 / n : 0;
  state.counters["read_ms"] = n > 0 ? read * 1e3 / n : 0;
  state.counters["ratio"] = read > 0 ? load / read : 0;
}
BENCHMARK(BM_LoadDemoLevelVsReadingItsBytes)->Unit(benchmark::kMillisecond);

void BM_LevelStep(benchmark::State& state) {
  if (!Game().Ok()) {
    state.SkipWithError(Game().error.c_str());
    return;
  }
  GameplayState* level = LoadLevel(kDemoLevel);
  level->SetSubState(GameplayState::kSubPlaying);
  int64_t steps = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    level->UpdatePlaying(40);
    ++steps;
  }
  const double seconds = Seconds(t0);
  TearDownLevel(level);
  state.counters["ratio"] = steps > 0 ? seconds / (0.040 * static_cast<double>(steps)) : 0;
}
BENCHMARK(BM_LevelStep)->Unit(benchmark::kMicrosecond);

}  // namespace
