// Every line the engine logs while a LogCapture lives.
#pragma once
#include <initializer_list>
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
  static int Count(const std::string& text) { return Count({text.c_str()}); }
  // Lines that contain every one of the texts.
  static int Count(std::initializer_list<const char*> texts) {
    int n = 0;
    for (const std::string& line : Lines()) {
      bool all = true;
      for (const char* t : texts) all = all && line.find(t) != std::string::npos;
      n += all ? 1 : 0;
    }
    return n;
  }
  static std::string All() {
    std::string s;
    for (const std::string& l : Lines()) s += l + "\n";
    return s;
  }
};

}  // namespace ss_test
