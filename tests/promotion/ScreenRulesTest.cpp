// The cross-promotion screen's rules: the start page's placeholders, the link policy, the
// network check and its watchdog, the texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PromoServer.h"
#include "host/DeviceId.h"
#include "host/DeviceInfo.h"
#include "host/Paths.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/TempDir.h"

namespace {

// Each test starts from the same process-wide state: bundle and documents folders inside a fresh
// temporary directory, a fixed machine name, an ad server that really listens on this machine, and
// no network answer yet. That state is static and outlives a test, so TearDown resets the name,
// the settings and the network state again.
class ScreenRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetBundleDir(m_dir.Path() + "/bundle");
    host::SetDocumentsDir(m_dir.Path() + "/docs");
    host::ResetInstallIdCache();
    host::SetMachineNameOverride("iPhone3,1");
    std::filesystem::create_directories(m_dir.Path() + "/docs/html/core");
    PromoSettings settings;
    settings.adServer = m_server.Address();
    // Two prefixes, so the policy cases can show that entries after the first one count too.
    settings.storeAddresses = {"https://store.example/app/", "https://store.example/alt/"};
    SetPromoSettings(settings);
    xprhtmlViewController::ResetNetworkState();
  }
  void TearDown() override {
    host::SetMachineNameOverride("");
    ResetPromoSettings();
    xprhtmlViewController::ResetNetworkState();
  }
  ss_test::ScopedTempDir m_dir{"promo_screen"};
  ss_test::PromoServer m_server;
};

TEST_F(ScreenRulesTest, StartPagePlaceholdersAreFilled) {
  ss_test::WriteFile(m_dir.Path() + "/docs/html/core/redir.htm",
                     "<p>VERSION FROM LANG COUNTRY DEVICE FIRMWARE UDIDPHONE</p>");
  xprhtmlViewController c;
  c.SetLanguage(4);
  c.getDefaultDocumentsPath();
  const std::string page = c.StartPageHtml();
  // Only the start is compared exactly: language 4 turns VERSION FROM LANG into "1.5.0 STS2 SP".
  // The values for COUNTRY and FIRMWARE are not pinned down.
  const std::string expected = "<p>1.5.0 STS2 SP ";
  ASSERT_EQ(page.compare(0, expected.size(), expected), 0) << page;
  // The comma of "iPhone3,1" must arrive percent-encoded as %2C.
  EXPECT_NE(page.find(" iPhone3%2C1 "), std::string::npos) << page;
  // The closing tag right after the id proves that UDIDPHONE is replaced as one word, with no
  // "PHONE" left behind.
  EXPECT_NE(page.find(" " + host::InstallId() + "</p>"), std::string::npos) << page;
  EXPECT_EQ(c.StartPageAddress(), "file://" + m_dir.Path() + "/docs/html/core/redir.htm");
  // A missing start page is an empty page.
  std::filesystem::remove(m_dir.Path() + "/docs/html/core/redir.htm");
  EXPECT_EQ(c.StartPageHtml(), "");
  EXPECT_STREQ(xprhtmlViewController::AlertButton(4), "Acep.");
  EXPECT_STREQ(xprhtmlViewController::OverlayText(4), "Actualizando, por favor espera...");
  // Language 9 has no text of its own and gets that of language 0.
  EXPECT_STREQ(xprhtmlViewController::NoNetworkMessage(9), xprhtmlViewController::NoNetworkMessage(0));
}

TEST_F(ScreenRulesTest, LinkPolicy) {
  xprhtmlViewController c;
  c.getDefaultDocumentsPath();
  using L = xprhtmlViewController;
  const std::string server = m_server.Address();
  const std::string page = "file://" + m_dir.Path() + "/docs/html/core/games.htm";
  struct Case {
    std::string address;
    bool tap, network;
    L::LinkAction action;
  };
  // The rows pin down precedence. The /redir link quits even with no network, while other ad
  // server pages then raise the alert. A store address opens the store only when it was not
  // tapped. Local pages need no network, but "html/../secret" is refused although its text begins
  // with the permitted folder.
  const Case cases[] = {
      {server + "/redir", true, true, L::kQuitScreen},
      {server + "/redir?close=1", false, false, L::kQuitScreen},
      {"https://store.example/app/id9", false, true, L::kOpenStore},
      {"https://store.example/alt/id9", false, false, L::kNoNetworkAlert},
      {"https://store.example/app/id9", true, true, L::kLoadItself},
      {server + "/redir/../more.php", true, false, L::kQuitScreen},
      {server + "/ads/page.php", true, false, L::kNoNetworkAlert},
      {server + "/ads/page.php", true, true, L::kLoadItself},
      {"http://elsewhere.example/", false, true, L::kAllowLoad},
      {page, false, true, L::kAllowLoad},
      {page, true, false, L::kLoadItself},
      {"file:///etc/passwd", false, true, L::kRefused},
      {"file://" + m_dir.Path() + "/docs/html/../secret", false, true, L::kRefused},
      {"javascript:alert(1)", true, true, L::kRefused},
  };
  for (const Case& k : cases) EXPECT_EQ(c.LinkPolicy(k.address, k.tap, k.network), k.action) << k.address;
}

TEST_F(ScreenRulesTest, NetworkCheckAndWatchdog) {
  using L = xprhtmlViewController;
  // The ad server (the reachability host by default) answers connections.
  L::StartNetworkCheck();
  // -1 means no answer yet. The deadline makes a check that never answers fail the next
  // expectation instead of hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (L::NetworkStatus() == -1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(L::NetworkStatus(), 1);
  // A watchdog after an answer changes nothing.
  L::NetworkWatchdog();
  EXPECT_EQ(L::NetworkStatus(), 1);
  // A check that has not answered when the watchdog fires counts as no network from then on.
  L::ResetNetworkState();
  L::NetworkWatchdog();
  EXPECT_EQ(L::NetworkStatus(), 0);
  // The server still listens, yet a new check does not lift the watchdog's 0.
  L::StartNetworkCheck();
  EXPECT_EQ(L::NetworkStatus(), 0);
}

}  // namespace
