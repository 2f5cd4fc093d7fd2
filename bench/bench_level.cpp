// What a player waits for: from the tap that starts a demo level to its first drawn frame, on an
// OpenGL ES 2.0 context (headless, 320 x 480 as the device draws), after the boot's own loading
// work (sprite banks, screens, engine packs, techniques); the level's textures read, decoded and
// uploaded, and the loading screen drawn each step meanwhile, as the game does. The steps run
// back to back: the game's clock paces them at 40 ms each, a wait no speed-up shortens, so what
// is measured is the work in them. Against it: reading every byte that load reads, warm (the
// page cache and the heap as a repeated read finds them): a first load, untimed, records each
// fread of the program (file, offset, size: the level, its models, textures, animations, state
// machines, sounds, sprites...), and the read reads those spans, joined, file by file. Each
// level of the baked demo bundle (`make bundle`); every figure the median of seven loads and of
// seven reads.
// The headline "ratio" is wall time over wall time, on an otherwise idle machine what the player
// waits for: the software rasteriser draws the loading frames on threads of its own beside the
// game's. "cpu_ratio" is the process's CPU time over the read's: it counts every thread's work
// (the rasteriser's threads, one a core, share out each loading frame and wake for each) and holds
// when other programs share the machine, where wall times grow. Counters: "load_ms" and "read_ms" wall
// time, "load_cpu_ms" the whole process's CPU time, "game_thread_ms" the game thread's alone,
// "steps" the steps (each with its frame) from the tap to the first frame, "bytes" what the read
// reads, "read_by_load" what the load's own read calls brought in (/proc/self/io, beside it as a
// check of the list). Stepping: one 40 ms level step of the loaded level 1 without drawing
// ("ratio" = the step's time over the 40 ms it simulates).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "ScratchDir.h"
#include "ThreadClock.h"
#include "core/Kernel.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/BootState.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/MathHelpers.h"
#include "game/application/StateManager.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "host/Heap.h"
#include "host/Paths.h"
#include "host/Surface.h"
#include "render/RenderDriver.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"

namespace {

constexpr int kRepetitions = 7;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Bytes this process has brought in through read calls so far.
long long ReadCallBytes() {
  long long rchar = -1;
  if (std::FILE* f = std::fopen("/proc/self/io", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "rchar: %lld", &rchar) == 1) break;
    std::fclose(f);
  }
  return rchar;
}

// The game as the shell starts it, on a headless GL context: the bundle's engine packs, the
// sprite banks the loading screen and the HUD draw, the GUI layouts, the texts and fonts, the
// scene and its camera.
struct DrawnGame {
  std::string bundle = SS_BUNDLE_DIR, error;
  std::unique_ptr<host::Surface> surface;
  RenderDriver* driver = nullptr;
  GameApp* app = nullptr;
  int64_t time = 0;

  DrawnGame() {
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
    host::SetBundleDir(bundle);
    host::SetDocumentsDir(documents);
    host::SurfaceOptions options;
    surface = host::CreateHeadlessSurface(options);
    if (!surface) {
      error = "no OpenGL ES 2.0 context";
      return;
    }
    g_platform = new Platform;
    g_contextIsGLES2 = 1;
    g_platform->CreateRenderDriver();
    driver = g_platform->m_renderDriver;
    if (!driver) {
      error = "no render driver";
      return;
    }
    // As the kernel starts the engine: animated models load through their maker.
    AnimatedModel::RegisterMakers();
    app = new GameApp;
    StateManager::DestroyAll();
    StateManager::Reset();
    if (!Sprite::InitBatch()) {
      error = "the sprite batch does not start";
      return;
    }
    app->Init();
    StateManager::DestroyAll();
    StateManager::Reset();
    app->CreateTextResources();
    app->SetLanguage(0);
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(app->GetSpriteBanks(), GameApp::kSpriteBankCount);
    if (gui->LoadLayouts() <= 0) {
      error = "the bundle's GUI layouts do not load";
      return;
    }
    // The boot's loading work, without its splash: sprite banks, screens, engine packs,
    // techniques, the scene and its camera.
    BootState boot;
    for (int32_t step = 0; step < BootState::kHandOverStep; ++step) boot.RunLoadingStep(step);
  }
  bool Ok() const { return error.empty(); }

  void Step() {
    app->GetInputState()->Update(time, 40);
    app->m_stepLength = 40;
    app->UpdateStep();
    app->GetInputState()->ClearStepTouches();
    time += 40;
  }
  void Frame() {
    driver->SetClearColor(0xFF000000u);
    if (!driver->BeginFrame()) return;
    StateManager::Render();
    driver->EndFrame();
  }

  // The tap: the level's state is made and installed; then the game steps and draws until the
  // level has loaded and its first frame is drawn. Answers the steps taken, 0 when it does not
  // load.
  int TapToFirstFrame(int32_t level) {
    Random::Seed(1);
    auto* state = new GameplayState(level, false, false);
    StateManager::SetNextState(state);
    for (int i = 1; i <= 2000; ++i) {
      Step();
      Frame();
      if (state->GetLoadingStage() >= GameplayState::kStageCount - 1) {
        glFinish();
        return i;
      }
    }
    return 0;
  }

  void TearDownLevel() {
    StateManager::DestroyAll();
    StateManager::Reset();
    GamePlayUI::DestroyInstance();
    CameraMgr::DestroyInstance();
    AnimationCache::Clear();
    ModelCache::Clear();
    MeshRegistry::Clear();
    UnregisterLevelKinds();
    TextureLibrary::PurgeUnused();
    GuiManager::GetInstance()->SetSpriteBanks(app->GetSpriteBanks(), GameApp::kSpriteBankCount);
  }
};

DrawnGame& Game() {
  static DrawnGame game;
  return game;
}

// Seconds of CPU time the whole process has used: the game's thread and the software
// rasteriser's threads that draw its frames and take its uploads.
double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One timed piece of work: wall time, the process's CPU time and the calling thread's.
struct Timing {
  double wall = 0, process = 0, thread = 0;
};

template <typename Work>
Timing Time(Work&& work) {
  const double p0 = ProcessSeconds(), t0 = bench::ThreadSeconds();
  const auto w0 = std::chrono::steady_clock::now();
  work();
  Timing t;
  t.wall = Seconds(w0);
  t.process = ProcessSeconds() - p0;
  t.thread = bench::ThreadSeconds() - t0;
  return t;
}

// What a load read through the C library's fread, recorded by the fread below while set: the
// file, where the read started and how many bytes it brought.
struct ReadSpan {
  std::string path;
  long offset = 0;
  size_t size = 0;
};
std::vector<ReadSpan>* g_recording = nullptr;

}  // namespace

// Every fread of the program (the game's file streams, the decoders') passes here: with a
// recording set, it notes what it read.
extern "C" size_t fread(void* buffer, size_t size, size_t count, FILE* file) {
  using Fread = size_t (*)(void*, size_t, size_t, FILE*);
  static const Fread real = reinterpret_cast<Fread>(dlsym(RTLD_NEXT, "fread"));
  if (!g_recording) return real(buffer, size, count, file);
  const long at = std::ftell(file);
  const size_t got = real(buffer, size, count, file);
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n > 0 && at >= 0 && got > 0) g_recording->push_back({std::string(path, static_cast<size_t>(n)), at, got * size});
  return got;
}

namespace {

// The bytes to read: per file, the spans the load read, in file order, overlaps and neighbours
// joined.
struct ReadList {
  std::map<std::string, std::vector<std::pair<long, size_t>>> spans;
  size_t bytes = 0;
};

ReadList Joined(const std::vector<ReadSpan>& reads) {
  ReadList list;
  std::map<std::string, std::vector<std::pair<long, size_t>>> raw;
  for (const ReadSpan& r : reads) raw[r.path].emplace_back(r.offset, r.size);
  for (auto& [path, spans] : raw) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<long, size_t>>& out = list.spans[path];
    for (const auto& [offset, size] : spans) {
      const long end = offset + static_cast<long>(size);
      if (!out.empty() && offset <= out.back().first + static_cast<long>(out.back().second)) {
        const long last = out.back().first + static_cast<long>(out.back().second);
        if (end > last) out.back().second = static_cast<size_t>(end - out.back().first);
      } else {
        out.emplace_back(offset, size);
      }
    }
    for (const auto& span : out) list.bytes += span.second;
  }
  return list;
}

// Reads the list the plain way: each file opened once, each span with one read into a block of
// its own from malloc (not zero-filled: the program's operator new clears what it gives), a
// seek only where a span does not follow the last.
void ReadAll(const ReadList& list) {
  for (const auto& [path, spans] : list.spans) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    long at = 0;
    for (const auto& [offset, size] : spans) {
      if (offset != at) std::fseek(f, offset, SEEK_SET);
      char* data = static_cast<char*>(std::malloc(size));
      benchmark::DoNotOptimize(std::fread(data, 1, size, f));
      benchmark::DoNotOptimize(data);
      std::free(data);
      at = offset + static_cast<long>(size);
    }
    std::fclose(f);
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  return values[mid];
}

void BM_TapToFirstFrameVsReadingItsBytes(benchmark::State& state) {
  const int32_t level = static_cast<int32_t>(state.range(0));
  if (!Game().Ok()) {
    state.SkipWithError(Game().error.c_str());
    return;
  }
  // A first load outside the timing: it shows what the load reads, and warms the files.
  std::vector<ReadSpan> recorded;
  g_recording = &recorded;
  const long long read0 = ReadCallBytes();
  const int steps = Game().TapToFirstFrame(level);
  const double readByLoad = static_cast<double>(ReadCallBytes() - read0);
  g_recording = nullptr;
  Game().TearDownLevel();
  if (steps == 0) {
    state.SkipWithError("the level does not load");
    return;
  }
  const ReadList list = Joined(recorded);
  ReadAll(list);
  std::vector<double> loadWall, loadCpu, loadThread, readWall, readCpu;
  for (auto _ : state) {
    for (int i = 0; i < kRepetitions; ++i) {
      const Timing t = Time([&] { ReadAll(list); });
      readWall.push_back(t.wall);
      readCpu.push_back(t.process);
    }
    for (int i = 0; i < kRepetitions; ++i) {
      int got = 0;
      const Timing t = Time([&] { got = Game().TapToFirstFrame(level); });
      loadWall.push_back(t.wall);
      loadCpu.push_back(t.process);
      loadThread.push_back(t.thread);
      Game().TearDownLevel();
      if (got != steps) {
        state.SkipWithError(got == 0 ? "the level does not load" : "the level loads in a different number of steps");
        return;
      }
    }
  }
  const double load = Median(loadWall), read = Median(readWall);
  const double cpu = Median(loadCpu), readCpuMedian = Median(readCpu);
  state.counters["bytes"] = static_cast<double>(list.bytes);
  state.counters["files"] = static_cast<double>(list.spans.size());
  state.counters["read_by_load"] = readByLoad;
  state.counters["steps"] = steps;
  state.counters["load_ms"] = load * 1e3;
  state.counters["read_ms"] = read * 1e3;
  state.counters["load_cpu_ms"] = cpu * 1e3;
  state.counters["game_thread_ms"] = Median(loadThread) * 1e3;
  state.counters["ratio"] = read > 0 ? load / read : 0;
  state.counters["cpu_ratio"] = readCpuMedian > 0 ? cpu / readCpuMedian : 0;
}
BENCHMARK(BM_TapToFirstFrameVsReadingItsBytes)
    ->ArgName("level")
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LevelStep(benchmark::State& state) {
  if (!Game().Ok()) {
    state.SkipWithError(Game().error.c_str());
    return;
  }
  Random::Seed(1);
  auto* level = new GameplayState(1, false, false);
  StateManager::SetNextState(level);
  for (int i = 0; i < 2000 && level->GetLoadingStage() < GameplayState::kStageCount - 1; ++i) Game().Step();
  level->SetSubState(GameplayState::kSubPlaying);
  int64_t steps = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    level->UpdatePlaying(40);
    ++steps;
  }
  const double seconds = Seconds(t0);
  Game().TearDownLevel();
  state.counters["ratio"] = steps > 0 ? seconds / (0.040 * static_cast<double>(steps)) : 0;
}
BENCHMARK(BM_LevelStep)->Unit(benchmark::kMicrosecond);

}  // namespace
