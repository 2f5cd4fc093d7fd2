// Runs the built `bake` program and captures what it prints, for tests of its commands.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace ss_test {
struct BakeResult {
  int exitCode = -1;
  std::string out;
};
// Arguments are passed through the shell, each single-quoted (tests pass plain paths).
inline BakeResult RunBake(const std::string& args) {
  BakeResult result;
  std::string cmd = std::string(SS_BINARY_DIR) + "/bake " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
}  // namespace ss_test
