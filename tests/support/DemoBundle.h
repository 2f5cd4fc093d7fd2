// Test helper: the demo bundle as `bake demo` makes it from assets/demo, baked once per test
// program into a temporary folder. Header only: it needs the program's SS_SOURCE_DIR and
// SS_BINARY_DIR.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace ss_test {

// The bundle's folder; empty when the baker failed.
inline const std::string& BakedDemoBundle() {
  static const std::string dir = [] {
    const std::string out = TempDir("demo_bundle") + "/bundle";
    const std::string cmd =
        std::string(SS_BINARY_DIR) + "/bake demo '" + SS_SOURCE_DIR + "/assets/demo' '" + out + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
  }();
  return dir;
}

}  // namespace ss_test
