// The cross-promotion screen and the freemium window on the recording view tree: the start
// page shown, the second load starting the update, the "Updating" overlay, the link policy with
// its alert, quitting; the freemium window's page, its load watchdog, links and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PromoServer.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
namespace ui = host::ui;
using ss_test::PromoReply;

namespace {

class PromotionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_loop.AttachToCurrentThread();
    const std::string bundle = m_dir.Path() + "/bundle";
    fs::create_directories(bundle + "/html/core");
    fs::create_directories(bundle + "/FREEMIUMXPR_RES");
    ss_test::WriteFile(bundle + "/html/core/redir.htm", "<p>LANG FROM</p>");
    ss_test::WriteFile(bundle + "/html/response_EN.txt",
                       ";;games.htm;;\n##AB1##\n??FR1??\nx<SEPARATOR>games<SEPARATOR>\nversion=1.0\n");
    host::SetBundleDir(bundle);
    host::SetDocumentsDir(m_dir.Path() + "/docs");
    PromoSettings settings;
    settings.adServer = m_server.Address();
    settings.storeAddresses = {"https://store.example/app/"};
    SetPromoSettings(settings);
    SetPromoLinkOpener([this](const std::string& a) { m_opened.push_back(a); });
    xprhtmlViewController::ResetNetworkState();
  }
  void TearDown() override {
    while (!ui::OpenAlerts().empty()) ui::OpenAlerts().front()->Answer(0);
    SetPromoLinkOpener(nullptr);
    ResetPromoSettings();
    FreemiumXPRViewController::SetPromotionScreenStarted(false);
    xprhtmlViewController::ResetNetworkState();
  }
  // Moves the loop's clock and runs what is due, with the view tree's events.
  void Advance(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      m_now += 100;
      m_loop.RunOnce(0);
      ui::Pump();
    }
  }
  template <typename F>
  bool Until(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Advance(100);
      std::this_thread::yield();
    }
    return true;
  }
  ui::RecordingWebEngine* Engine(ui::WebView* view) { return ui::RecordingWebEngine::Of(view); }

  ss_test::ScopedTempDir m_dir{"promo_view"};
  ss_test::PromoServer m_server;
  int64_t m_now = 0;
  host::RunLoop m_loop{[this] { return m_now; }};
  std::vector<std::string> m_opened;
};

TEST_F(PromotionViewTest, ScreenShowsTheStartPageUpdatesAndQuits) {
  m_server.Route("/redir/iphone150.php", PromoReply{200, "2.0\n^^new.css^^\n;;games.htm;;\n####\n????\nx<SEPARATOR>"
                                                         "new games<SEPARATOR>"});
  m_server.Route("/redir/xprhtml_res/new.css", PromoReply{200, "css"});
  bool closed = false;
  auto screen = std::make_unique<xprhtmlViewController>(&m_loop);
  screen->SetCloseRequestHandler([&] { closed = true; });
  screen->loadView();
  screen->startXprHtmlWithLanguage(0);
  ASSERT_TRUE(screen->GetWindow() && screen->GetWindow()->IsShown());
  // The copy thread ends; the 0.2-s check then shows the start page.
  ASSERT_TRUE(Until([&] { return xprhtmlViewController::SharedWebView() != nullptr; }));
  ui::WebView* web = xprhtmlViewController::SharedWebView();
  Advance(100);
  ASSERT_NE(Engine(web), nullptr);
  EXPECT_EQ(Engine(web)->Html(), "<p>EN STS2</p>");
  EXPECT_EQ(web->LoadedUrl(), "file://" + m_dir.Path() + "/docs/html/core/redir.htm");
  EXPECT_EQ(std::string(fs::exists(m_dir.Path() + "/docs/html/core/games.htm") ? "saved" : "missing"), "saved");

  // One finished load starts nothing; the second (a redirect) starts the update.
  ASSERT_TRUE(Engine(web)->FinishLoad());
  EXPECT_EQ(screen->WebViewLoadTimes(), 1);
  Engine(web)->ScriptNavigate("file://" + m_dir.Path() + "/docs/html/core/games.htm");
  Advance(100);
  ASSERT_TRUE(Engine(web)->FinishLoad());
  // The update asks for the overlay; the check shows it and the new design is installed.
  ASSERT_TRUE(Until([&] { return screen->OverlayShown(); }));
  EXPECT_EQ(screen->OverlayLabel()->Text(), "Updating, please wait...");
  ASSERT_TRUE(Until([&] { return !screen->OverlayShown(); }));
  screen->JoinWorkers();
  EXPECT_TRUE(fs::exists(m_dir.Path() + "/docs/html/core/new.css"));

  // Without network a tap on an ad server link shows the alert and loads nothing.
  xprhtmlViewController::NetworkWatchdog();
  xprhtmlViewController::ResetNetworkState();
  xprhtmlViewController::NetworkWatchdog();
  const size_t loads = Engine(web)->Loads().size();
  Engine(web)->TapLink(m_server.Address() + "/ads/more.php");
  Advance(100);
  ASSERT_EQ(ui::OpenAlerts().size(), 1u);
  EXPECT_EQ(ui::OpenAlerts()[0]->Message(), "Cannot connect to server. No network found. Please try again later.");
  EXPECT_EQ(Engine(web)->Loads().size(), loads);

  // The maker's redirect address closes the screen.
  Engine(web)->TapLink(m_server.Address() + "/redir");
  Advance(200);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(screen->IsActive());
  EXPECT_EQ(screen->GetWindow(), nullptr);
  EXPECT_EQ(xprhtmlViewController::SharedWebView(), nullptr);
}

TEST_F(PromotionViewTest, FreemiumWindowWatchdogLinksAndClosing) {
  int closedTimes = 0;
  std::vector<bool> shown;
  FreemiumXPRViewController freemium(&m_loop);
  freemium.SetClosedHandler([&] { ++closedTimes; });
  freemium.SetShownHandler([&](bool s) { shown.push_back(s); });
  freemium.LoadView();
  ASSERT_TRUE(Until([] { return xprhtmlViewController::NetworkStatus() != -1; }));
  ASSERT_EQ(xprhtmlViewController::NetworkStatus(), 1);

  // With a network the watchdog looks after 13 s; a page that loads keeps the window open.
  freemium.ButtonPressed(4);
  ASSERT_TRUE(freemium.IsShown());
  EXPECT_EQ(freemium.TimerInterval(), 13000);
  ASSERT_NE(freemium.WebView(), nullptr);
  EXPECT_EQ(freemium.WebView()->LoadedUrl().rfind(m_server.Address() + "/redir/freemium/ifreemium.php?from=STS2&"
                                                  "country=", 0), 0u);
  EXPECT_NE(freemium.WebView()->LoadedUrl().find("&lg=SP&udid="), std::string::npos);
  Advance(100);
  ASSERT_TRUE(Engine(freemium.WebView())->FinishLoad());
  Advance(14000);
  EXPECT_TRUE(freemium.IsShown());
  EXPECT_TRUE(ui::OpenAlerts().empty());

  // Links: a tap loads in the view; a "play:" address goes outside without its prefix.
  Engine(freemium.WebView())->TapLink("https://store.example/app/id5");
  Advance(200);
  EXPECT_EQ(m_opened, std::vector<std::string>{"https://store.example/app/id5"});
  Engine(freemium.WebView())->ScriptNavigate("play:https://games.example/start");
  Advance(100);
  EXPECT_EQ(m_opened.back(), "https://games.example/start");

  // The close button closes it and gives the game back.
  ASSERT_TRUE(freemium.CloseButton()->Press());
  Advance(100);
  EXPECT_FALSE(freemium.IsShown());
  EXPECT_EQ(closedTimes, 1);
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));

  // Without network the watchdog fires after 2.5 s: the time-out alert, and the window closes.
  xprhtmlViewController::ResetNetworkState();
  xprhtmlViewController::NetworkWatchdog();
  freemium.ButtonPressed(0);
  EXPECT_EQ(freemium.TimerInterval(), 2500);
  // A second press while open only changes the language of the coming alert.
  freemium.ButtonPressed(4);
  Advance(2600);
  EXPECT_FALSE(freemium.IsShown());
  EXPECT_EQ(closedTimes, 2);
  ASSERT_EQ(ui::OpenAlerts().size(), 1u);
  EXPECT_EQ(ui::OpenAlerts()[0]->Message(),
            "El tiempo de petición ha expirado. Por favor, comprueba tu conexión o inténtalo de nuevo más tarde.");
  EXPECT_EQ(ui::OpenAlerts()[0]->Buttons(), std::vector<std::string>{"Acep."});
  // Once the cross-promotion screen has started, English time-outs speak its no-network text.
  FreemiumXPRViewController::SetPromotionScreenStarted(true);
  EXPECT_EQ(FreemiumXPRViewController::TimeOutMessage(0),
            "Cannot connect to server. No network found. Please try again later.");
}

// A headless run: nobody answers the time-out alert, so the view layer does, and a second time-out
// while the first alert is up adds no second alert. Nothing stays allocated (LeakSanitizer).
TEST_F(PromotionViewTest, HeadlessTimeOutAlertsAreAnsweredAndDoNotPileUp) {
  FreemiumXPRViewController freemium(&m_loop);
  freemium.LoadView();
  auto timeOut = [&] {
    freemium.ButtonPressed(0);
    ASSERT_TRUE(freemium.IsShown());
    Advance(freemium.TimerInterval() + 100);
    ASSERT_FALSE(freemium.IsShown());
  };
  // Waiting for an answer (a test's view layer): two time-outs, one alert.
  timeOut();
  timeOut();
  ASSERT_EQ(ui::OpenAlerts().size(), 1u);
  EXPECT_EQ(ui::OpenAlerts()[0]->Message(), FreemiumXPRViewController::TimeOutMessage(0));
  ui::OpenAlerts()[0]->Answer(0);
  EXPECT_TRUE(ui::OpenAlerts().empty());

  // As a headless game sets it up: each alert is answered at the next pump.
  ui::SetBackend(std::make_unique<ui::RecordingBackend>());
  static_cast<ui::RecordingBackend&>(ui::CurrentBackend()).SetAnswersAlerts(true);
  for (int i = 0; i < 3; ++i) {
    timeOut();
    Advance(100);
    EXPECT_TRUE(ui::OpenAlerts().empty()) << i;
  }
  ui::SetBackend(nullptr);
}

}  // namespace
