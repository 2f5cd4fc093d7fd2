// Benchmark helper: the real program on a copy of the baked bundle whose level 1 also holds a
// horde of grunts (definition 88, the first the level's spawners name, so the pool is made of
// them) around a hero with health enough to outlast the run. Runs are timed by the CPU time of
// the whole process (game thread, main thread, the software rasteriser's threads), and the
// game's own log says how many NPCs were out of the pool at each step.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"

extern char** environ;

namespace bench {

struct Run {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::string error;
  std::string documents;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end; its CPU time (user and system, all its threads) from wait4.
inline Run RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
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

// Horde spawn areas over the field that the hero stands in from the start, each releasing
// grunts one a step until its 50 are out, and again as they fall; the first sets the pool to
// hold them all. Zero NPCs: the level with an empty pool (the same level, nobody spawned).
inline std::string HordeAreas(int npcs) {
  std::string out;
  const int areas = npcs > 0 ? (npcs + 49) / 50 : 1;
  for (int a = 0; a < areas; ++a) {
    const int quantity = npcs > 0 ? std::min(50, npcs - a * 50) : 0;
    out += "\nobject " + std::to_string(899 + a) + " SpawnAreaDef \"BenchHorde" + std::to_string(a) + "\"\n" +
           "  Enabled " + (npcs > 0 ? "true" : "false") + "\n  OnTouch true\n  Position { id 0\n    Position 0 0 0\n  }\n"
           "  CollisionData { id 0\n    Size 30 30 8\n    \"Collision Type\" 0\n  }\n"
           "  SpawnList [\n    { id 1\n      NPC 88\n      BatchOrder 1\n      Quantity " +
           std::to_string(std::max(quantity, 1)) +
           "\n      SpawnMethod 0\n    }\n  ]\n"
           "  RandomBatch false\n  DelayInstance 40\n  DelayBatch 0\n  LoopSpawn true\n  InitialLoopBatch 0\n"
           "  MinNpcs " + std::to_string(std::max(quantity, 1)) + "\n  ArenaMode false\n";
    if (a == 0) out += "  NpcPool " + std::to_string(std::max(npcs, 1)) + "\n";
    out += "end\n";
  }
  return out;
}

// The bundle copy with the horde level, made once per horde size.
struct HordeBundle {
  std::string folder, bundle, touches, log, error;
  // `taps`: the seconds at which the screen is tapped (the first one into the level, once it
  // has loaded; a larger pool takes longer to fill).
  HordeBundle(const std::string& name, int npcs, const std::vector<int>& taps = {9}) {
    const std::string baked = SS_BUNDLE_DIR;
    struct stat st {};
    if (stat((baked + "/tess").c_str(), &st) != 0) {
      error = "no demo bundle at " + baked + ": run `make bundle` first";
      return;
    }
    folder = ScratchDir(name.c_str());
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
    const size_t hero = level.find("object 87 MCDef \"Hero\"");
    const size_t hp = hero == std::string::npos ? hero : level.find("\n  HP ", hero);
    // The checkpoint on the hero's way stops every spawner, which would empty the pool.
    const std::string halfway = "object 225 Checkpoint \"Halfway\"\n  Enabled true";
    const size_t checkpoint = level.find(halfway);
    // The pool size is a key of the spawn areas' class.
    const std::string areaClass = "class 174 SpawnAreaDef\n";
    const size_t classAt = level.find(areaClass);
    const size_t classEnd = classAt == std::string::npos ? classAt : level.find("\nend\n", classAt);
    if (hp == std::string::npos || checkpoint == std::string::npos || classEnd == std::string::npos) {
      error = "level 1's source has no hero HP, no checkpoint \"Halfway\" or no spawn area class";
      return;
    }
    level.replace(checkpoint, halfway.size(), "object 225 Checkpoint \"Halfway\"\n  Enabled false");
    level.insert(classEnd, "\n  int NpcPool");
    // The hero outlasts the horde's blows and, as heavy as can be, is never pushed off the field
    // by the crowd.
    const size_t heroAgain = level.find("object 87 MCDef \"Hero\"");
    const size_t weight = level.find("\n  Weight ", heroAgain);
    const size_t hpAgain = level.find("\n  HP ", heroAgain);
    if (weight == std::string::npos) {
      error = "level 1's hero has no weight";
      return;
    }
    level.replace(hpAgain, level.find('\n', hpAgain + 1) - hpAgain, "\n  HP 1000000");
    const size_t weightAgain = level.find("\n  Weight ", heroAgain);
    level.replace(weightAgain, level.find('\n', weightAgain + 1) - weightAgain, "\n  Weight 100");
    level += HordeAreas(npcs);
    log = folder + "/runs.log";
    const std::string source = folder + "/level1.txt", entry = folder + "/level1.btessa";
    std::ofstream(source) << level;
    std::string script = "# tap to continue\n";
    for (int at : taps)
      script += std::to_string(at * 1000) + " 1 began 240 160\n" + std::to_string(at * 1000 + 100) + " 1 ended 240 160\n";
    std::ofstream(touches = folder + "/touches.txt") << script;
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

  Run Play(int frames, bool drawing, int gles) const {
    const std::string documents = folder + "/documents_" + std::to_string(frames);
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
                                     bundle,
                                     "--documents",
                                     documents,
                                     "--touches",
                                     touches};
    if (!drawing) argv.push_back("--no-drawing");
    Run run = RunProgram(argv, log);
    run.documents = documents;
    return run;
  }
};

// NPCs out of the pool over the last `window` steps of a run, and the level's steps in the run,
// from the game's log (the spawn manager says when the count changes and how many steps the
// level ran).
struct LiveNpcs {
  bool ok = false;
  int min = 0, max = 0;
  double mean = 0;
  int steps = 0;  // the level's steps in the whole run
};

inline LiveNpcs ReadLiveNpcs(const std::string& documents, int window) {
  LiveNpcs out;
  std::istringstream log(ReadFile(documents + "/stormspear.log"));
  std::vector<std::pair<int, int>> changes;  // (step, count from that step on)
  int lastStep = 0;
  for (std::string line; std::getline(log, line);) {
    int count = 0, step = 0;
    const size_t at = line.find("spawns: ");
    if (at == std::string::npos) continue;
    if (std::sscanf(line.c_str() + at, "spawns: %d NPCs out of the pool at step %d", &count, &step) == 2) {
      changes.emplace_back(step, count);
      lastStep = std::max(lastStep, step);
    } else if (std::sscanf(line.c_str() + at, "spawns: the level ends after %d steps", &step) == 1) {
      lastStep = std::max(lastStep, step);
    }
  }
  if (lastStep <= 0) return out;
  const int first = std::max(1, lastStep - window + 1);
  int current = 0;
  size_t next = 0;
  double sum = 0;
  out.min = 1 << 30;
  for (int step = 1; step <= lastStep; ++step) {
    while (next < changes.size() && changes[next].first <= step) current = changes[next++].second;
    if (step < first) continue;
    sum += current;
    out.min = std::min(out.min, current);
    out.max = std::max(out.max, current);
  }
  out.mean = sum / (lastStep - first + 1);
  out.steps = lastStep;
  out.ok = true;
  return out;
}

}  // namespace bench
