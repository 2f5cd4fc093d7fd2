// A touch script: the scripted fingers of a headless run. One event a line:
//   TIME_MS ID PHASE X Y
// PHASE is began, moved, ended or cancelled (or b, m, e, c); X and Y are on the 480 x 320
// landscape screen. '#' starts a comment; blank lines are skipped. Events are handed out in
// time order (ties keep file order) once the game's clock reaches their time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/Touch.h"

namespace host {

struct ScriptedTouch {
  int64_t timeMs = 0;
  uint32_t id = 0;
  TouchPhase phase = TouchPhase::kBegan;
  float x = 0.0f;
  float y = 0.0f;
};

class TouchScript {
 public:
  static constexpr size_t kMaxEvents = 1000000;

  // Parses script text. A bad line is skipped with its line number in *errors (when given);
  // false when any line was bad.
  bool Parse(const std::string& text, std::vector<std::string>* errors = nullptr);
  // Reads and parses a file; false when it cannot be read or has bad lines (the good lines are
  // kept), with one line in *error naming the first bad line and how many more there are.
  bool Load(const std::string& path, std::string* error);

  // The events due at or before nowMs that were not taken yet, in order.
  std::vector<ScriptedTouch> TakeDue(int64_t nowMs);
  bool Finished() const { return m_next >= m_events.size(); }
  const std::vector<ScriptedTouch>& Events() const { return m_events; }

 private:
  std::vector<ScriptedTouch> m_events;
  size_t m_next = 0;
};

}  // namespace host
