// The whole game, headless, on demo level 1 with 50 NPCs alive: the real program (`stormspear
// --headless --level 1`) on a copy of the baked bundle whose level 1 also holds a horde area
// that fills the NPC pool (50) with grunts around the hero, who has health enough to outlast
// the run. Each case runs the program twice, to frame 400 (loaded, the level tapped into at
// 9 s, the horde out) and to frame 900, and takes the difference of the two runs' CPU time
// (the whole process: game thread, main thread, the software rasteriser's threads), so loading
// is left out (without drawing the second run goes on to frame 5400). "Drawing off" steps the
// game without drawing (--no-drawing); "drawing on" draws and presents every frame (OpenGL ES
// 2.0, or 1.1 for the gles1 case).
// Counters: "ratio" is simulated time over the CPU time it took, a multiple of real time
// (25 steps a second; above 1 the game keeps up), "steps_per_cpu_s" the same as a rate,
// "frames_per_s" the rate on the wall clock (it depends on what else the machine runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"

extern char** environ;

namespace {

constexpr int kFirstFrames = 400;
constexpr int kLastFramesDrawn = 900;
// Undrawn steps are cheap: more of them, so the difference stands clear of the start's noise.
constexpr int kLastFramesUndrawn = 5400;
constexpr double kStepSeconds = 0.040;

// Appended to level 1's source: a spawn area over the whole field that the hero stands in from
// the start, releasing grunts (definition 88, the first the level's spawners name, so the
// pool is made of them) one a step until the pool's 50 are out, and again as they fall.
const char* kHorde = R"(
object 899 SpawnAreaDef "BenchHorde"
  Enabled true
  OnTouch true
  Position { id 0
    Position 0 0 0
  }
  CollisionData { id 0
    Size 30 30 8
    "Collision Type" 0
  }
  SpawnList [
    { id 1
      NPC 88
      BatchOrder 1
      Quantity 50
      SpawnMethod 0
    }
  ]
  RandomBatch false
  DelayInstance 40
  DelayBatch 0
  LoopSpawn true
  InitialLoopBatch 0
  MinNpcs 50
  ArenaMode false
end
)";

struct Run {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::string error;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end; its CPU time (user and system, all its threads) from wait4.
Run RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  Run run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.error = "cannot start " + argv[0];
    return run;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    run.error = "lost the child " + argv[0];
    return run;
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok) run.error = argv[0] + " failed (see " + logPath + ")";
  return run;
}

// The bundle copy with the horde level, made once.
struct HordeBundle {
  std::string folder, bundle, touches, log, error;
  HordeBundle() {
    const std::string baked = SS_BUNDLE_DIR;
    struct stat st {};
    if (stat((baked + "/tess").c_str(), &st) != 0) {
      error = "no demo bundle at " + baked + ": run `make bundle` first";
      return;
    }
    folder = bench::ScratchDir("bench_game");
    if (folder.empty()) {
      error = "no scratch folder";
      return;
    }
    bundle = folder + "/bundle";
    std::error_code ec;
    std::filesystem::copy(baked, bundle, std::filesystem::copy_options::recursive, ec);
    if (ec) {
      error = "cannot copy the bundle: " + ec.message();
      return;
    }
    std::string level = ReadFile(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
    // The hero outlasts the horde's blows for the whole run.
    const size_t hero = level.find("object 87 MCDef \"Hero\"");
    const size_t hp = hero == std::string::npos ? hero : level.find("\n  HP ", hero);
    if (hp == std::string::npos) {
      error = "level 1's source has no hero definition with its HP";
      return;
    }
    level.replace(hp, level.find('\n', hp + 1) - hp, "\n  HP 1000000");
    level += kHorde;
    log = folder + "/runs.log";
    const std::string source = folder + "/level1.txt", entry = folder + "/level1.btessa";
    std::ofstream(source) << level;
    std::ofstream(touches = folder + "/touches.txt") << "# tap to continue\n9000 1 began 240 160\n9100 1 ended 240 160\n";
    const std::string bake = std::string(SS_BINARY_DIR) + "/bake";
    if (!RunProgram({bake, "level", source, entry}, log).ok ||
        !RunProgram({bake, "pack", bundle + "/tess", "level1.btessa=" + entry}, log).ok) {
      error = "cannot bake the horde level (see " + log + ")";
      return;
    }
    std::filesystem::copy_file(bundle + "/tess", bundle + "/tess@2x", std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) error = "cannot copy the level pack: " + ec.message();
  }
};

HordeBundle& Horde() {
  static HordeBundle horde;
  return horde;
}

Run PlayFrames(int frames, bool drawing, int gles) {
  HordeBundle& h = Horde();
  const std::string documents = h.folder + "/documents_" + std::to_string(frames);
  std::filesystem::remove_all(documents);
  std::filesystem::create_directories(documents);
  std::vector<std::string> argv = {std::string(SS_BINARY_DIR) + "/stormspear",
                                   "--headless",
                                   "--level",
                                   "1",
                                   "--frames",
                                   std::to_string(frames),
                                   "--gles",
                                   std::to_string(gles),
                                   "--bundle",
                                   h.bundle,
                                   "--documents",
                                   documents,
                                   "--touches",
                                   h.touches};
  if (!drawing) argv.push_back("--no-drawing");
  return RunProgram(argv, h.log);
}

void WholeGame(benchmark::State& state, bool drawing, int gles) {
  if (!Horde().error.empty()) {
    state.SkipWithError(Horde().error.c_str());
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const Run first = PlayFrames(kFirstFrames, drawing, gles);
    const Run last = PlayFrames(drawing ? kLastFramesDrawn : kLastFramesUndrawn, drawing, gles);
    if (!first.ok || !last.ok) {
      state.SkipWithError((first.ok ? last.error : first.error).c_str());
      return;
    }
    cpu += last.cpuSeconds - first.cpuSeconds;
    wall += last.wallSeconds - first.wallSeconds;
  }
  const int lastFrames = drawing ? kLastFramesDrawn : kLastFramesUndrawn;
  const double frames = static_cast<double>(lastFrames - kFirstFrames) * static_cast<double>(state.iterations());
  state.counters["steps_per_cpu_s"] = cpu > 0 ? frames / cpu : 0;
  state.counters["frames_per_s"] = wall > 0 ? frames / wall : 0;
  state.counters["ratio"] = cpu > 0 ? frames * kStepSeconds / cpu : 0;
}

void BM_WholeGameDrawingOff(benchmark::State& state) { WholeGame(state, false, 2); }
void BM_WholeGameDrawingOnGles2(benchmark::State& state) { WholeGame(state, true, 2); }
void BM_WholeGameDrawingOnGles1(benchmark::State& state) { WholeGame(state, true, 1); }
BENCHMARK(BM_WholeGameDrawingOff)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeGameDrawingOnGles2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeGameDrawingOnGles1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
