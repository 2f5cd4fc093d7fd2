// Fresh temporary folders for tests, removed when the test program ends.
#pragma once
#include <string>

namespace ss_test {
// A new empty folder whose name contains `tag`.
std::string TempDir(const std::string& tag);
// Writes bytes to a file, creating or truncating it. False on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
}  // namespace ss_test
