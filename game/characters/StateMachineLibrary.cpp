// Reading the state-machine library file from the bundle.
#include "game/characters/StateMachineLibrary.h"

#include <cstdio>
#include <set>

#include "core/Platform.h"
#include "host/Paths.h"

namespace {
std::set<std::string>& MissingReported() {
  static std::set<std::string> names;
  return names;
}
}  // namespace

void StateMachineLibrary::ResetMissingReports() { MissingReported().clear(); }

bool StateMachineLibrary::Read(const char* fileName, int32_t keep) {
  m_keep = keep;
  m_loaded = false;
  m_bytes.clear();
  if (!fileName) return false;
  const std::string path = host::BundleDir() + "/" + fileName;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (MissingReported().insert(fileName).second) {
      Log("state machines: no \"%s\" in the bundle; characters get no state machines", fileName);
    }
    return false;
  }
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) m_bytes.insert(m_bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    Log("state machines: \"%s\" could not be read", fileName);
    m_bytes.clear();
    return false;
  }
  m_loaded = true;
  return true;
}

bool StateMachineLibrary::Reload(const char* fileName) { return Read(fileName, m_keep); }
