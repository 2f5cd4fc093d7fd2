// Temporary folders live under one per-process root, removed at exit.
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ss_test {
namespace {
// Keeps the temporary folders under one root, made on the first request and removed when the
// static is destroyed at exit. TempDir adds a running number, so the same tag twice gives two
// folders; ScopedTempDir deletes its own folder sooner.
struct Root {
  std::string path;
  Root() {
    char tmpl[] = "/tmp/ss_test_XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = made ? made : "/tmp";
  }
  ~Root() {
    std::error_code ec;
    // The fallback root is the shared /tmp itself, which must not be deleted.
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
  }
};
Root& TheRoot() {
  static Root root;
  return root;
}
}  // namespace

std::string TempDir(const std::string& tag) {
  static int counter = 0;
  std::string dir = TheRoot().path + "/" + tag + "_" + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
}  // namespace ss_test
