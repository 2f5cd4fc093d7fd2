// Test helper: the demo bundle as `bake demo` makes it from assets/demo (models, animations,
// state machines, levels...); empty when the baker failed. ctest runs every test in a program of
// its own, so the bundle is baked once into the build folder and shared: it is baked again only
// when the baker or a file under assets/demo has changed. Tests read it and never write into it
// (those that need a changed bundle copy or link it first).
// Header only: programs that use it define SS_SOURCE_DIR and SS_BINARY_DIR.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "support/TempDir.h"

namespace ss_test {

// Names, sizes and times of the baker and of every file it reads, hashed (FNV-1a).
inline std::string DemoSourcesPrint() {
  namespace fs = std::filesystem;
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const std::string& text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  auto add = [&mix](const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    const auto time = fs::last_write_time(path, error).time_since_epoch().count();
    mix(path.string() + '|' + std::to_string(size) + '|' + std::to_string(time) + '\n');
  };
  add(fs::path(SS_BINARY_DIR) / "bake");
  std::error_code error;
  for (fs::recursive_directory_iterator it(fs::path(SS_SOURCE_DIR) / "assets/demo", error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) add(it->path());
  }
  std::ostringstream out;
  out << std::hex << hash;
  return out.str();
}

inline const std::string& DemoBundle() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(SS_BINARY_DIR) / "test-demo-bundle";
    std::error_code error;
    fs::create_directories(root, error);
    const int lock = open((root / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
      if (lock >= 0) close(lock);
      return std::string();
    }
    const std::string print = DemoSourcesPrint();
    const fs::path out = root / "bundle";
    std::string stamp;
    std::getline(std::ifstream(root / "stamp"), stamp);
    bool ok = stamp == print && fs::is_directory(out, error);
    if (!ok) {
      const fs::path fresh = root / "bundle.new";
      fs::remove_all(fresh, error);
      fs::remove(root / "stamp", error);
      const std::string cmd = std::string(SS_BINARY_DIR) + "/bake demo '" + SS_SOURCE_DIR + "/assets/demo' '" +
                              fresh.string() + "' >/dev/null 2>&1";
      const int status = std::system(cmd.c_str());
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        fs::remove_all(out, error);
        fs::rename(fresh, out, error);
        ok = !error;
        if (ok) std::ofstream(root / "stamp") << print << '\n';
      }
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok ? out.string() : std::string();
  }();
  return dir;
}

}  // namespace ss_test
