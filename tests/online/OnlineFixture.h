// Shared set-up of the online tests: a bundle folder with an "oconf.bar" pointing at loopback,
// an empty Documents folder, a hand-driven clock, an empty host cache and no configuration
// loaded; the library's log lines are collected so tests can read them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Clock.h"

namespace ss_test {

class OnlineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Rewrites the bundle's "oconf.bar" and reloads the settings.
  void WriteOconf(const std::string& text);
  std::string ReadDocument(const std::string& name) const;
  // Every RX_DEBUG_OUT text since SetUp, joined.
  static std::string LogText();
  static std::string DefaultOconf();

  host::ManualClock m_clock{1000};
  std::string m_bundle;
  std::string m_documents;
};

}  // namespace ss_test
