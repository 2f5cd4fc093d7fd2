// Touch script parsing and playback.
#include "host/headless/TouchScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace {
// Turns script text into touch events ordered by time and hands them out as playback reaches them.
// Load reads a file, passes its text to Parse and condenses the reported errors into one message.
// Parse replaces m_events and rewinds m_next; TakeDue then moves m_next forward, so each event is
// delivered once per parse. The word parsers write their output only on success.
bool ParsePhase(const std::string& word, TouchPhase* phase) {
  static const struct {
    const char* name;
    TouchPhase phase;
  } kNames[] = {{"began", TouchPhase::kBegan},  {"b", TouchPhase::kBegan},
                {"moved", TouchPhase::kMoved},  {"m", TouchPhase::kMoved},
                {"ended", TouchPhase::kEnded},  {"e", TouchPhase::kEnded},
                {"cancelled", TouchPhase::kCancelled}, {"c", TouchPhase::kCancelled}};
  for (const auto& n : kNames) {
    if (word == n.name) {
      *phase = n.phase;
      return true;
    }
  }
  return false;
}

bool ParseInt(const std::string& word, long long min, long long max, long long* out) {
  if (word.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number. The end check refuses trailing text such as "12ms".
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseCoord(const std::string& word, float limit, float* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  float v = std::strtof(word.c_str(), &end);
  // strtof accepts "nan" and "inf"; NaN would pass both range comparisons, hence the finite test.
  // Both 0 and the limit itself are allowed.
  if (*end != '\0' || !std::isfinite(v) || v < 0.0f || v > limit) return false;
  *out = v;
  return true;
}
}  // namespace

bool TouchScript::Parse(const std::string& text, std::vector<std::string>* errors) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  bool ok = true;
  std::vector<ScriptedTouch> parsed;
  while (std::getline(in, line)) {
    ++lineNumber;
    size_t hash = line.find('#');
    // A line holding only a comment becomes empty and is skipped, yet still counts towards the
    // reported line numbers.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    // Collects at most six words, one more than a valid line has, which is enough for the size
    // test to reject longer lines.
    std::vector<std::string> w;
    std::string word;
    while (words >> word && w.size() < 6) w.push_back(word);
    if (w.empty()) continue;
    ScriptedTouch t;
    long long time = 0, id = 0;
    // The size test comes first so that w[0] to w[4] exist when they are read. The id's upper
    // bound makes the later cast to uint32_t lossless.
    bool good = w.size() == 5 && ParseInt(w[0], 0, INT32_MAX, &time) && ParseInt(w[1], 0, UINT32_MAX, &id) &&
                ParsePhase(w[2], &t.phase) && ParseCoord(w[3], 480.0f, &t.x) && ParseCoord(w[4], 320.0f, &t.y);
    if (!good || parsed.size() >= kMaxEvents) {
      ok = false;
      if (errors)
        errors->push_back("line " + std::to_string(lineNumber) +
                          (parsed.size() >= kMaxEvents ? ": too many events" : ": expected TIME ID PHASE X Y"));
      // Parsing goes on after a bad line, so errors lists every one of them.
      continue;
    }
    t.timeMs = time;
    t.id = static_cast<uint32_t>(id);
    parsed.push_back(t);
  }
  // Stability keeps file order for equal times: a began and an ended both at 100 ms stay in that
  // sequence.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const ScriptedTouch& a, const ScriptedTouch& b) { return a.timeMs < b.timeMs; });
  // The good lines are installed even when the result is false.
  m_events = std::move(parsed);
  m_next = 0;
  return ok;
}

bool TouchScript::Load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "touch script " + path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::stringstream buffer;
  buffer << file.rdbuf();
  std::vector<std::string> errors;
  if (Parse(buffer.str(), &errors)) return true;
  *error = "touch script " + path + ": " + (errors.empty() ? std::string("unreadable") : errors.front());
  // Only the first error is quoted; three errors end with "(and 2 more bad lines)".
  if (errors.size() == 2) *error += " (and 1 more bad line)";
  if (errors.size() > 2) *error += " (and " + std::to_string(errors.size() - 1) + " more bad lines)";
  return false;
}

std::vector<ScriptedTouch> TouchScript::TakeDue(int64_t nowMs) {
  // Relies on the sorted order. With events at 10, 50 and 80, a call at 50 returns the first two
  // and the next call starts at 80.
  std::vector<ScriptedTouch> due;
  while (m_next < m_events.size() && m_events[m_next].timeMs <= nowMs) due.push_back(m_events[m_next++]);
  return due;
}

}  // namespace host
