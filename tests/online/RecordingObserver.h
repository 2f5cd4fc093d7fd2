// An ArcnetObserver that records every report, for the online tests.
#pragma once
#include <string>
#include <vector>

#include "online/arcnet/ArcnetComponent.h"

namespace ss_test {

struct Report {
  std::string kind;  // "network", "timeout", "success", "failure"
  int id = 0;        // function or id
  int code = 0;
  bool dataNull = false;
  std::string data;
};

class RecordingObserver : public ArcnetObserver {
 public:
  void OnNetworkError() override { reports.push_back({"network", 0, 0, true, ""}); }
  void OnRequestTimeout(int function) override { reports.push_back({"timeout", function, 0, true, ""}); }
  void OnRequestSuccess(int id, char* data, int length) override {
    reports.push_back({"success", id, 0, data == nullptr, data ? std::string(data, static_cast<size_t>(length)) : ""});
  }
  void OnRequestFailure(int id, int code) override { reports.push_back({"failure", id, code, true, ""}); }

  std::vector<Report> reports;
};

}  // namespace ss_test
