// Entry of the online tests: moves the process into a network namespace of its own with the
// loopback interface up, so the library's port 80 is ours and nothing but loopback exists.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "LoopbackServer.h"

namespace {
bool WriteText(const char* path, const std::string& text) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  bool ok = std::fputs(text.c_str(), file) >= 0;
  return (std::fclose(file) == 0) && ok;
}

bool BringLoopbackUp() {
  int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  }
  close(probe);
  return ok;
}

bool EnterPrivateNetwork() {
  if (unshare(CLONE_NEWNET) == 0) return BringLoopbackUp();
  // Not privileged: a user namespace makes us root over a network namespace of our own.
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  WriteText("/proc/self/setgroups", "deny");
  WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
  WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  return BringLoopbackUp();
}
}  // namespace

int main(int argc, char** argv) {
  ss_test::g_privateNetwork = EnterPrivateNetwork();
  if (!ss_test::g_privateNetwork) {
    std::fprintf(stderr, "online tests: no private network namespace; sharing 127.0.0.1:80\n");
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// OpenSSL keeps the per-thread state of the report's thread, which ends before the library's own
// clean-up at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }
