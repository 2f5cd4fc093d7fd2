// The online tests' shared set-up.
#include "OnlineFixture.h"

#include <cstdio>

#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/ArcnetSocket.h"
#include "online/arcnet/RxApi.h"
#include "host/DeviceId.h"
#include "host/Paths.h"
#include "support/TempDir.h"

namespace ss_test {
namespace {
// Each test gets fresh folders, a manual clock and a log that starts empty, and the process-wide
// settings are put back afterwards. The log sink is a plain function with no object to write to,
// so the lines collect in this file-level string, which LogText() returns.
std::string s_log;
void CollectLog(const char* line) { s_log += line; }
}  // namespace

std::string OnlineFixture::DefaultOconf() {
  return "QID: 4242\nConfigHost: 127.0.0.1\nArcplayHosts: 127.0.0.1\nRedirURL: http://127.0.0.1\n"
         "Alphabet: ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_\n";
}

void OnlineFixture::SetUp() {
  s_log.clear();
  RX_SetDebugSink(CollectLog);
  m_bundle = TempDir("online-bundle");
  m_documents = TempDir("online-documents");
  // The folders must be set before WriteOconf(), whose reload reads the settings again.
  host::SetBundleDir(m_bundle);
  host::SetDocumentsDir(m_documents);
  host::ResetInstallIdCache();
  WriteOconf(DefaultOconf());
  ArcnetSereverConfig::ResetLoaded();
  ArcnetHostCacheClear();
  m_clock.Install();
}

void OnlineFixture::TearDown() {
  host::SetClock({});
  RX_SetDebugSink(nullptr);
  ArcnetSereverConfig::ResetLoaded();
  ArcnetHostCacheClear();
}

// If the write fails, ASSERT leaves this function before the reload, so the earlier settings stay
// in force.
void OnlineFixture::WriteOconf(const std::string& text) {
  ASSERT_TRUE(WriteFile(m_bundle + "/oconf.bar", text));
  ArcnetSettings::Reload();
}

std::string OnlineFixture::ReadDocument(const std::string& name) const {
  std::string text;
  FILE* file = std::fopen((m_documents + "/" + name).c_str(), "rb");
  // The marker lets a test tell an absent file from an empty one, which gives "".
  if (!file) return "<missing>";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

std::string OnlineFixture::LogText() { return s_log; }

}  // namespace ss_test
