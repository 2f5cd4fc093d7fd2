// Benchmark helper: scratch folders under /tmp that are removed when the program ends, also
// when it is interrupted (SIGINT, SIGTERM, SIGHUP), so that no run leaves files behind; with
// SS_BENCH_KEEP=1 in the environment they stay (their paths on stderr), to read the game's logs.
#pragma once
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string>& ScratchDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

inline void RemoveScratchDirs() {
  const char* keep = getenv("SS_BENCH_KEEP");
  if (keep && *keep && *keep != '0') {
    for (const std::string& dir : ScratchDirs()) std::fprintf(stderr, "bench: kept %s\n", dir.c_str());
    ScratchDirs().clear();
    return;
  }
  for (const std::string& dir : ScratchDirs())
    nftw(
        dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  ScratchDirs().clear();
}

inline void RemoveScratchDirsAndDie(int signal) {
  RemoveScratchDirs();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A new empty folder /tmp/<name>_XXXXXX, or "" (with a line on stderr) when none could be made.
inline std::string ScratchDir(const char* name) {
  std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("bench: no scratch folder");
    return std::string();
  }
  if (ScratchDirs().empty()) {
    std::atexit(RemoveScratchDirs);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, RemoveScratchDirsAndDie);
  }
  ScratchDirs().push_back(pattern);
  return pattern;
}

}  // namespace bench
