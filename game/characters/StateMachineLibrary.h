// StateMachineLibrary: the characters' state machines of the game, read from the library file
// of the bundle ("states_game", "states_game@2x"). This holds the file's bytes and the keep
// flag; the state machines themselves, their marking and building arrive with the character
// state-machine subsystem. A missing file is said once in the log and leaves the library empty.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class StateMachineLibrary {
 public:
  // Reads the named bundle file; false when it is missing or unreadable (logged once per name
  // for the run), and the library is then empty.
  bool Read(const char* fileName, int32_t keep);
  // Reads the file again, keeping only the state machines marked used (all of them until the
  // marks exist); false as Read.
  bool Reload(const char* fileName);
  bool IsLoaded() const { return m_loaded; }
  int32_t GetByteCount() const { return static_cast<int32_t>(m_bytes.size()); }
  int32_t GetKeep() const { return m_keep; }
  // Forgets which missing files were already reported (tests).
  static void ResetMissingReports();

 private:
  std::vector<uint8_t> m_bytes;
  int32_t m_keep = 0;
  bool m_loaded = false;
};
