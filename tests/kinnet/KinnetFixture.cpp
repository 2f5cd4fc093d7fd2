// The social client tests' shared set-up.
#include "KinnetFixture.h"

#include <sys/stat.h>

#include "host/Keychain.h"
#include "online/arcnet/ArcnetSettings.h"
#include "support/TempDir.h"

namespace ss_test {

// Gives the client tests a manager whose settings point at loopback, and steps it together with a
// scripted server on one thread. SetUp writes the settings file before a test can call NewManager,
// which builds a manager from the settings in force at that moment. Alerts and page reloads
// collect in m_alerts and m_reloads; a new manager does not clear them, so a test that compares
// them repeatedly empties them itself.
std::string KinnetFixture::KinnetOconf() {
  return "QID: 77\nArcPlayURL: http://127.0.0.1/kinnet/arcplay.php\nRXPHPVerNo: 3\nGameVer: 1.0.2\n";
}

std::string KinnetFixture::TrophyRecord(int32_t account, std::initializer_list<int> flags) {
  std::string bytes = "_Trophy_Header_";
  uint32_t a = static_cast<uint32_t>(account);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((a >> (8 * i)) & 0xFF);
  bytes += std::string(1005, '\0');
  // The 15-character header and four account bytes come first, so flag f is byte 19 + f; flag 1004
  // is byte 1023, the last.
  for (int f : flags) bytes[19 + f] = 1;
  return bytes;
}

void KinnetFixture::SetUp() {
  OnlineFixture::SetUp();
  // The tests look at the keychain's files and must never reach the keyring of whoever runs them.
  host::KeychainUseFiles();
  mkdir((m_bundle + "/KINNET_RES").c_str(), 0755);
  WriteKinnetOconf(KinnetOconf());
}

void KinnetFixture::TearDown() {
  m_manager.reset();
  OnlineFixture::TearDown();
}

void KinnetFixture::WriteKinnetOconf(const std::string& text) {
  ASSERT_TRUE(WriteFile(m_bundle + "/KINNET_RES/oconf.bar", text));
}

KinnetManager& KinnetFixture::NewManager() {
  // Without this reset the new manager would be constructed while the old one still lives.
  m_manager.reset();
  m_manager.reset(new KinnetManager());
  m_manager->SetAlertHandler([this](const std::string& text) { m_alerts.push_back(text); });
  m_manager->SetReloadPageHandler([this]() { ++m_reloads; });
  return *m_manager;
}

bool KinnetFixture::RunUntil(LoopbackServer* server, const std::function<bool()>& done, int maxSteps) {
  return Pump(server,
              [&]() {
                m_manager->RunPass();
                return done();
              },
              maxSteps);
}

std::string KinnetFixture::RequestText(const RecordedRequest& request) {
  // A POST carries its fields in the body, other requests in the query.
  const std::string& form = request.method == "POST" ? request.body : request.query;
  return DecodeBlob(FormValue(form, "b"), ArcnetSettings::Current().alphabet);
}

void KinnetFixture::WriteDocument(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteFile(m_documents + "/" + name, bytes));
}

}  // namespace ss_test
