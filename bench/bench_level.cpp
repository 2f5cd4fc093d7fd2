// The demo level 1 through the gameplay state. Loading: every stage up to the tap wait, against
// reading the same level file bytes from disk ("ratio" = load time over read time). Stepping:
// one level step of the loaded level against the same step over a level of settings alone, whose
// managers run with nothing to do ("ratio" = loaded step over empty step).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "host/Paths.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

constexpr int32_t kDemoLevel = 1;
constexpr int32_t kEmptyLevel = 3;

std::string DemoLevelSource() {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/../assets/demo/levels/level1.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* kEmptyLevelSource = R"(
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
end
)";

struct LevelBundle {
  std::string dir, levelPath, documents;
  bool ok = false;
  LevelBundle() {
    char tmpl[] = "/tmp/bench_level_XXXXXX";
    dir = mkdtemp(tmpl);
    documents = dir + "/documents";
    std::string demo, empty, error;
    if (!bake::BuildLevelFromSource(DemoLevelSource(), demo, error) ||
        !bake::BuildLevelFromSource(kEmptyLevelSource, empty, error)) {
      std::fprintf(stderr, "bench_level: %s\n", error.c_str());
      return;
    }
    bake::PackWriter pack;
    pack.Add("level1.btessa", demo);
    pack.Add("level3.btessa", empty);
    ok = pack.WriteTo(dir + "/tess");
    levelPath = dir + "/level1.btessa";
    std::ofstream(levelPath, std::ios::binary) << demo;
    host::SetBundleDir(dir);
    host::SetDocumentsDir(documents);
  }
  ~LevelBundle() {
    std::remove((dir + "/tess").c_str());
    std::remove(levelPath.c_str());
    for (const char* name : {"savegame", "saveachievements", "statistics0"}) {
      std::remove((documents + "/" + name).c_str());
    }
    rmdir(documents.c_str());
    rmdir(dir.c_str());
  }
};

LevelBundle& Bundle() {
  static LevelBundle bundle;
  return bundle;
}

// A gameplay state of the level, loaded up to its tap wait.
GameplayState* LoadLevel(int32_t level) {
  auto* state = new GameplayState(level, false, false);
  state->Enter();
  for (int i = 0; i < 1000 && state->GetLoadingStage() < GameplayState::kStageCount - 1; ++i) state->Update(40);
  return state;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ReadLevelBytes() {
  auto t0 = std::chrono::steady_clock::now();
  FILE* f = std::fopen(Bundle().levelPath.c_str(), "rb");
  std::vector<char> bytes;
  char buffer[4096];
  size_t n = 0;
  while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (f) std::fclose(f);
  benchmark::DoNotOptimize(bytes.data());
  return Seconds(t0);
}

void TearDownLevel(GameplayState* state) {
  delete state;
  GamePlayUI::DestroyInstance();
  CameraMgr::DestroyInstance();
}

void BM_LoadDemoLevelVsReadingItsBytes(benchmark::State& state) {
  if (!Bundle().ok) {
    state.SkipWithError("the demo level did not build");
    return;
  }
  double load = 0, read = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    GameplayState* level = LoadLevel(kDemoLevel);
    load += Seconds(t0);
    state.PauseTiming();
    TearDownLevel(level);
    state.ResumeTiming();
    read += ReadLevelBytes();
  }
  state.counters["ratio"] = read > 0 ? load / read : 0;
}
BENCHMARK(BM_LoadDemoLevelVsReadingItsBytes)->Unit(benchmark::kMillisecond);

double TimeSteps(GameplayState* level, int steps) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) level->UpdatePlaying(40);
  return Seconds(t0);
}

void BM_LevelStepVsEmptyManagers(benchmark::State& state) {
  if (!Bundle().ok) {
    state.SkipWithError("the demo level did not build");
    return;
  }
  // One level at a time (the level lists are global): the loaded level's steps are the timed
  // loop, then the empty level runs as many steps for the comparison.
  GameplayState* level = LoadLevel(kDemoLevel);
  level->SetSubState(GameplayState::kSubPlaying);
  int64_t steps = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    level->UpdatePlaying(40);
    ++steps;
  }
  const double loaded = Seconds(t0);
  TearDownLevel(level);
  GameplayState* bare = LoadLevel(kEmptyLevel);
  bare->SetSubState(GameplayState::kSubPlaying);
  const double empty = TimeSteps(bare, static_cast<int>(steps));
  TearDownLevel(bare);
  state.counters["ratio"] = empty > 0 ? loaded / empty : 0;
}
BENCHMARK(BM_LevelStepVsEmptyManagers)->Unit(benchmark::kMicrosecond);

}  // namespace
