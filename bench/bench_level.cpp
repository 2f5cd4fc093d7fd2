// The demo level 1 of the baked demo bundle (`make bundle`) through the gameplay state, with its
// real model, animation and state-machine packs. Loading: every stage up to the tap wait, against
// reading the bytes that load reads from the bundle into memory: the level's entry of the level
// pack, the model pack's entries of the models it made, and the animation and state-machine
// files whole ("ratio" = load time over read time). Both are timed in this thread's CPU time
// (wall medians are printed too), and the ratio is of the medians over 31 repetitions: a read
// takes well under a millisecond, so single runs swing with the machine. Stepping: one 40 ms level step of the loaded level ("ratio" = the step's time over
// the 40 ms it simulates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ScratchDir.h"
#include "ThreadClock.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/StateManager.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/sprites/ResourcePack.h"
#include "host/Heap.h"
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
    host::KeepFreedHeapForReuse();  // as the game sets its heap at start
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

// What a load of the level reads from the bundle: entries of packs, and files read whole.
struct ReadList {
  std::vector<std::pair<std::string, std::vector<int32_t>>> entries;
  std::vector<std::string> files;
  size_t bytes = 0;
};

size_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Taken while the level is loaded: its level entry and the models it made. The animation pack
// and the state machines are read whole by the load (the latter more than once; counted once).
ReadList WhatTheLoadReads(int32_t level) {
  ReadList list;
  const std::string& b = Game().bundle;
  ResourcePack tess;
  char name[32];
  std::snprintf(name, sizeof name, "level%d.btessa", level);
  if (tess.Open("tess")) {
    const int32_t entry = tess.FindEntry(name);
    if (entry > 0) {
      list.entries.push_back({"tess", {entry}});
      list.bytes += static_cast<size_t>(tess.GetEntrySize(entry));
    }
  }
  PackArchive& models = Game().models;
  std::vector<int32_t> made;
  for (int32_t i = 1; i < models.GetCount() - 1; ++i) {
    const InternedString entry = models.GetEntryName(i);
    if (!entry.IsNull() && ModelCache::FindPrototype(entry)) {
      made.push_back(i);
      list.bytes += static_cast<size_t>(models.GetEntrySize(i));
    }
  }
  list.entries.push_back({"models", made});
  for (const char* file : {"anims", "states_game"}) {
    list.files.push_back(b + "/" + file);
    list.bytes += FileSize(list.files.back());
  }
  return list;
}

// Reads the list into memory the plain way: each entry through the pack reader into a block of
// its own, each file with one read into a block of its size.
void ReadAll(const ReadList& list) {
  for (const auto& [pack, entries] : list.entries) {
    ResourcePack reader;
    if (!reader.Open(pack.c_str())) continue;
    for (int32_t entry : entries) {
      std::unique_ptr<uint8_t[]> data(reader.ReadEntry(entry, true));
      benchmark::DoNotOptimize(data.get());
    }
  }
  for (const std::string& path : list.files) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    const size_t size = FileSize(path);
    std::unique_ptr<char[]> data(new char[size + 1]);
    benchmark::DoNotOptimize(std::fread(data.get(), 1, size, f));
    std::fclose(f);
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  return values[mid];
}

void BM_LoadDemoLevelVsReadingItsBytes(benchmark::State& state) {
  if (!Game().Ok()) {
    state.SkipWithError(Game().error.c_str());
    return;
  }
  // A first load outside the timing: it shows what the load reads.
  GameplayState* first = LoadLevel(kDemoLevel);
  const ReadList list = WhatTheLoadReads(kDemoLevel);
  TearDownLevel(first);
  // Each repetition reads and then loads, both right after the previous level's teardown, so
  // that both start from the same state of the heap (a read into memory the teardown just gave
  // back costs page faults that a repeated read into the same blocks does not). The reads
  // repeated at once are reported as well: the floor of reading.
  constexpr int kWarmReads = 4;
  std::vector<double> loads, reads, warmReads, loadsWall, readsWall;
  for (auto _ : state) {
    double t0 = bench::ThreadSeconds();
    auto w0 = std::chrono::steady_clock::now();
    ReadAll(list);
    reads.push_back(bench::ThreadSeconds() - t0);
    readsWall.push_back(Seconds(w0));
    for (int i = 0; i < kWarmReads; ++i) {
      t0 = bench::ThreadSeconds();
      ReadAll(list);
      warmReads.push_back(bench::ThreadSeconds() - t0);
    }
    t0 = bench::ThreadSeconds();
    w0 = std::chrono::steady_clock::now();
    GameplayState* level = LoadLevel(kDemoLevel);
    loads.push_back(bench::ThreadSeconds() - t0);
    loadsWall.push_back(Seconds(w0));
    TearDownLevel(level);
  }
  const double load = Median(loads), read = Median(reads), warm = Median(warmReads);
  state.counters["bytes"] = static_cast<double>(list.bytes);
  state.counters["load_ms"] = load * 1e3;
  state.counters["read_ms"] = read * 1e3;
  state.counters["load_wall_ms"] = Median(loadsWall) * 1e3;
  state.counters["read_wall_ms"] = Median(readsWall) * 1e3;
  state.counters["warm_read_ms"] = warm * 1e3;
  state.counters["ratio"] = read > 0 ? load / read : 0;
  state.counters["ratio_to_warm_read"] = warm > 0 ? load / warm : 0;
}
BENCHMARK(BM_LoadDemoLevelVsReadingItsBytes)->Unit(benchmark::kMillisecond)->Iterations(31);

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
