// Fresh temporary folders for tests, removed when the test program ends (or, scoped, sooner).
#pragma once
#include <string>

namespace ss_test {
// A new empty folder whose name contains `tag`.
std::string TempDir(const std::string& tag);

// A new empty folder (as TempDir) removed with everything in it when this goes out of scope, so a
// test leaves nothing behind even when its program goes on to other tests.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& tag) : m_path(TempDir(tag)) {}
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};
// Writes bytes to a file, creating or truncating it. False on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
}  // namespace ss_test
