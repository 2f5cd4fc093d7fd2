// Forked children for tests: output caught through a pipe, optionally as another user.
#include "support/ChildRun.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ss_test {
namespace {
ChildResult Run(const std::function<int()>& body, uid_t uid, gid_t gid, bool switchUser) {
  ChildResult result;
  // A pipe, not a file: a file-size limit the body sets must not cut what it says.
  int ends[2];
  if (pipe(ends) != 0) return result;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return result;
  }
  if (child == 0) {
    close(ends[0]);
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    close(ends[1]);
    if (switchUser && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(121);
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  close(ends[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.said.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  return result;
}
}  // namespace

ChildResult RunInChild(const std::function<int()>& body) { return Run(body, 0, 0, false); }

bool RunAsReaderOfNothing(const std::string& dir, const std::function<int()>& body, ChildResult* result,
                          std::string* why) {
  if (geteuid() != 0) {
    *result = Run(body, 0, 0, false);
    return true;
  }
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) {
    *why = "running as root and there is no user \"nobody\" to read as";
    return false;
  }
  // The child must reach and write the folder: every folder above it opened for passing.
  chmod(dir.c_str(), 0777);
  for (std::string up = dir; up.size() > 1;) {
    up = up.substr(0, up.rfind('/'));
    if (up.empty()) break;
    struct stat info {};
    if (stat(up.c_str(), &info) == 0) chmod(up.c_str(), (info.st_mode & 07777) | 0111);
  }
  *result = Run(body, nobody->pw_uid, nobody->pw_gid, true);
  if (result->code == 121) {
    *why = "running as root and the child could not become \"nobody\"";
    return false;
  }
  return true;
}

}  // namespace ss_test
