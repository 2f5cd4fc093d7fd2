// Shared set-up of the social client's tests: the online tests' folders, clock and log, plus the
// client's own "KINNET_RES/oconf.bar" pointing at loopback, and helpers that step a loopback
// server together with the client's network passes and read requests as the service does.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/kinnet/KinnetManager.h"

namespace ss_test {

class KinnetFixture : public OnlineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::string KinnetOconf();
  // A "trophy.sav" byte by byte: header, account (little-endian int32), 1005 flag bytes.
  static std::string TrophyRecord(int32_t account, std::initializer_list<int> flags);
  void WriteKinnetOconf(const std::string& text);
  // A new client state (the previous one is destroyed first) reading the current settings.
  KinnetManager& NewManager();
  // Steps the server and one network pass until done() holds; false after maxSteps.
  bool RunUntil(LoopbackServer* server, const std::function<bool()>& done, int maxSteps = 20000);
  // The request text the service decodes from a recorded request ("b" of the query or form).
  static std::string RequestText(const RecordedRequest& request);
  // Writes bytes to a Documents file / reads one whole ("<missing>" when absent).
  void WriteDocument(const std::string& name, const std::string& bytes);

  std::unique_ptr<KinnetManager> m_manager;
  std::vector<std::string> m_alerts;
  int m_reloads = 0;
};

}  // namespace ss_test
