// Every line the engine logs while a LogCapture lives.
#pragma once
#include <string>
#include <vector>

#include "core/Platform.h"

namespace ss_test {

class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  }
  ~LogCapture() { SetPrintSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Lines containing the text.
  static int Count(const std::string& text) {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  static std::string All() {
    std::string s;
    for (const std::string& l : Lines()) s += l + "\n";
    return s;
  }
};

}  // namespace ss_test
