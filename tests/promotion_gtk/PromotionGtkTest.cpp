// The cross-promotion screen and the freemium window in real GTK windows with WebKit pages: the
// demo bundle's start page from the page cache, the freemium page served from 127.0.0.1, and a
// screenshot of each.
#include <gtest/gtest.h>

#include "GtkFixture.h"
#include "host/Paths.h"
#include "online/arcnet/ArcnetSettings.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

#include <cstdint>

using ss_test::LoopbackServer;

namespace {

TEST(PromotionGtk, StartPageAndFreemiumWindowOnScreen) {
  const std::string bundle = ss_test::DemoBundle();
  ASSERT_FALSE(bundle.empty());
  ss_test::ScopedTempDir docs("promo_gtk");
  host::SetBundleDir(bundle);
  host::SetDocumentsDir(docs.Path());
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  server.Route("/redir/freemium/ifreemium.php", LoopbackServer::Handler([](const ss_test::RecordedRequest&) {
    return ss_test::Page("<html><body style='background:#2050d0;margin:0;color:white'><h2>Free games</h2>"
                         "</body></html>");
  }));
  PromoSettings settings;
  settings.adServer = base;
  SetPromoSettings(settings);
  // The timers' clock moves only where the test moves it: no watchdog fires while WebKit loads.
  int64_t now = 0;
  host::RunLoop loop([&] { return now; });
  loop.AttachToCurrentThread();
  auto step = [&](const std::function<bool()>& done) {
    return ss_test::RunUntil([&] {
      loop.RunOnce(0);
      return done();
    }, &server);
  };

  // Both windows stay open until the end: no web view goes away while the loop runs.
  FreemiumXPRViewController freemium(&loop);
  freemium.LoadView();
  ASSERT_TRUE(step([] { return xprhtmlViewController::NetworkStatus() != -1; }));
  freemium.ButtonPressed(0);
  ASSERT_TRUE(step([&] { return freemium.ConnectionWasOk(); }));
  const std::string shot2 = ss_test::ShotPath("freemium-window.png");
  ASSERT_TRUE(host::ui::CurrentBackend().Snapshot(freemium.GetWindow(), shot2));
  // The served page inside the window's frame.
  EXPECT_EQ(ss_test::PixelAt(shot2, 240, 250), 0x2050D0);

  auto screen = std::make_unique<xprhtmlViewController>(&loop);
  screen->loadView();
  screen->startXprHtmlWithLanguage(0);
  // The 0.2-s check sees the first-run copy done and shows the start page.
  ASSERT_TRUE(step([&] {
    now += 200;
    return xprhtmlViewController::SharedWebView() != nullptr;
  }));
  ASSERT_TRUE(step([&] { return screen->WebViewLoadTimes() >= 1; }));
  ASSERT_NE(screen->GetWindow(), nullptr);
  // Let the page draw before the picture is taken.
  for (int i = 0; i < 50; ++i) step([] { return true; });
  const std::string shot = ss_test::ShotPath("promotion-view.png");
  ASSERT_TRUE(host::ui::CurrentBackend().Snapshot(screen->GetWindow(), shot));
  // The demo start page's orange background.
  EXPECT_EQ(ss_test::PixelAt(shot, 160, 400), 0xF08020);
  screen->SetDontParse();
  screen->quitXprHtml();
  freemium.QuitXPRTD();
  ResetPromoSettings();
}

// The bundled pages' close link is the redirect server of the bundle's own settings (port
// included), so the screen closes on it wherever the settings point.
TEST(PromotionGtk, BundledPagesCloseThroughTheBundlesRedirectServer) {
  const std::string bundle = ss_test::DemoBundle();
  ASSERT_FALSE(bundle.empty());
  std::string oconf, redir;
  ASSERT_TRUE(ArcnetReadSmallFile(bundle + "/oconf.bar", &oconf));
  ArcnetForEachConfigLine(oconf, [&](const char* key, const char* value) {
    if (std::string(key) == "RedirURL") redir = value;
  });
  ASSERT_FALSE(redir.empty());
  PromoSettings settings;
  settings.adServer = redir;
  SetPromoSettings(settings);
  xprhtmlViewController screen;
  for (const char* lang : {"EN", "FR", "DE", "IT", "SP", "JP"}) {
    std::string text;
    ASSERT_TRUE(ArcnetReadSmallFile(bundle + "/html/response_" + lang + ".txt", &text)) << lang;
    int links = 0;
    for (size_t at = text.find("<a href=\""); at != std::string::npos; at = text.find("<a href=\"", at + 1)) {
      const size_t start = at + 9, end = text.find('"', start);
      const std::string link = text.substr(start, end - start);
      if (link.find("/redir") == std::string::npos) continue;
      ++links;
      EXPECT_EQ(link, redir + "/redir") << lang;
      EXPECT_EQ(screen.LinkPolicy(link, true, true), xprhtmlViewController::kQuitScreen) << lang;
    }
    EXPECT_EQ(links, 2) << lang;
  }
  ResetPromoSettings();
}

// The freemium page never comes: the time-out alert opens over the window, the window closes, and
// the alert stays on screen until it is answered.
TEST(PromotionGtk, TheTimeOutAlertOutlivesTheFreemiumWindow) {
  ss_test::ScopedTempDir docs("promo_gtk_timeout");
  host::SetDocumentsDir(docs.Path());
  // A server that takes the connection and never answers.
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  server.Route("/redir/freemium/ifreemium.php", LoopbackServer::Handler([](const ss_test::RecordedRequest&) {
    ss_test::ScriptedReply silent;
    silent.silent = true;
    silent.closeAfter = false;
    return silent;
  }));
  PromoSettings settings;
  settings.adServer = "http://127.0.0.1:" + std::to_string(server.Port());
  SetPromoSettings(settings);
  int64_t now = 0;
  host::RunLoop loop([&] { return now; });
  loop.AttachToCurrentThread();
  auto step = [&](const std::function<bool()>& done) {
    return ss_test::RunUntil([&] {
      loop.RunOnce(0);
      return done();
    }, &server);
  };
  FreemiumXPRViewController freemium(&loop);
  freemium.LoadView();
  ASSERT_TRUE(step([] { return xprhtmlViewController::NetworkStatus() != -1; }));
  freemium.ButtonPressed(0);
  ASSERT_TRUE(freemium.IsShown());
  now += freemium.TimerInterval() + 100;
  ASSERT_TRUE(step([&] { return !freemium.IsShown(); }));
  ASSERT_EQ(host::ui::OpenAlerts().size(), 1u);
  const std::string message = FreemiumXPRViewController::TimeOutMessage(0);

  // The alert's dialog, found among the desktop's windows: on screen after the window is gone.
  auto dialogOnScreen = [&] {
    bool found = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_mapped(w)) continue;
      gchar* text = nullptr;
      g_object_get(w, "text", &text, nullptr);
      found = found || (text && message == text);
      g_free(text);
    }
    g_list_free(all);
    return found;
  };
  EXPECT_TRUE(step(dialogOnScreen)) << "the time-out alert is not on screen";
  // Still there a while later: nothing takes it down but an answer.
  ss_test::RunUntil([] { return false; }, &server, 300);
  EXPECT_TRUE(dialogOnScreen());
  EXPECT_TRUE(ss_test::PressDialogButton(message, FreemiumXPRViewController::AlertButton(0)));
  EXPECT_TRUE(step([&] { return !dialogOnScreen(); }));
  EXPECT_TRUE(host::ui::OpenAlerts().empty());
  ResetPromoSettings();
}

}  // namespace
