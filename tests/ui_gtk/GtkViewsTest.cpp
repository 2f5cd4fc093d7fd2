// The GTK back end: a real window of views and a WebKit page served from 127.0.0.1, its
// JavaScript globals read as page values, a link refused by the navigation policy, a button
// clicked through GTK, and a screenshot.
#include <gtest/gtest.h>

#include "GtkFixture.h"
#include "host/ui/Backend.h"
#include "host/ui/gtk/GtkBackend.h"
#include "host/ui/Views.h"

using namespace host::ui;
using ss_test::LoopbackServer;

namespace {

struct PageLog : WebViewDelegate {
  std::vector<std::string> asked;
  int finished = 0;
  int failed = 0;
  std::string error;
  bool ShouldStartLoad(WebView*, const WebRequest& r) override {
    asked.push_back(std::string(r.type == NavigationType::kLinkClicked ? "link " : "other ") + r.url);
    return r.url.find("/signal") == std::string::npos;
  }
  void DidFinishLoad(WebView*) override { ++finished; }
  void DidFailLoad(WebView*, const std::string& why) override {
    ++failed;
    error = why;
  }
};

TEST(GtkViews, WindowWithAServedPageValuesPolicyAndClicks) {
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  server.Route("/page", ss_test::LoopbackServer::Handler([](const ss_test::RecordedRequest&) {
    return ss_test::Page(
        "<html><head><title>Served page</title><script>var sButton='close-window'; var iCount=7;"
        "var aIds=['a','b'];</script></head><body style='background:#00ff00;margin:0'>"
        "<a id='l' href='/signal-x'>signal</a></body></html>");
  }));

  Window window;
  window.SetTitle("views");
  View header(Rect{0, 0, 320, 44});
  header.SetBackgroundColor(Color::Rgb(1, 0, 0));
  Label title(Rect{70, 7, 180, 30}, "Header");
  title.SetFont(Font{18, true});
  title.SetTextColor(Color::White());
  title.SetAlignment(TextAlign::kCenter);
  Button button(Rect{0, 418, 160, 62});
  button.SetBackgroundColor(Color::Rgb(0, 0, 1));
  button.SetTitle("Press");
  int presses = 0;
  button.SetAction([&](Button*) { ++presses; });
  // A view on top of the button that takes no presses itself (a badge) passes them on.
  View badge(Rect{100, 0, 60, 30});
  badge.SetBackgroundColor(Color::Rgb(1, 1, 0));
  button.AddSubview(&badge);
  WebView web(Rect{0, 44, 320, 374});
  PageLog log;
  web.SetDelegate(&log);
  window.AddSubview(&header);
  header.AddSubview(&title);
  window.AddSubview(&web);
  window.AddSubview(&button);
  window.Show();

  web.LoadUrl(base + "/page");
  ASSERT_TRUE(ss_test::RunUntil([&] { return log.finished > 0; }, &server));
  EXPECT_EQ(web.PageUrl(), base + "/page");
  EXPECT_EQ(web.Evaluate("document.title"), "Served page");
  EXPECT_EQ(web.Evaluate("sButton"), "close-window");
  EXPECT_EQ(web.Evaluate("iCount"), "7");
  EXPECT_EQ(web.Evaluate("aIds[1]"), "b");
  EXPECT_EQ(web.Evaluate("notDefinedAnywhere"), "");

  // A link tap the delegate refuses: the page stays and the server never hears of it.
  web.Evaluate("document.getElementById('l').click(), 1");
  ASSERT_TRUE(ss_test::RunUntil([&] { return log.asked.size() >= 2; }, &server));
  EXPECT_EQ(log.asked[0], "other " + base + "/page");
  EXPECT_EQ(log.asked[1], "link " + base + "/signal-x");
  for (int i = 0; i < 20; ++i) ss_test::RunUntil([] { return true; }, &server);
  EXPECT_EQ(web.PageUrl(), base + "/page");
  for (const auto& r : server.Requests()) EXPECT_EQ(r.path.find("signal"), std::string::npos);

  // Clicks on the badge and on the button itself both reach the button.
  ss_test::Click(&badge);
  ss_test::Click(&button, 20, 20);
  ASSERT_TRUE(ss_test::RunUntil([&] { return presses == 2; }));

  const std::string shot = ss_test::ShotPath("ui_gtk_views.png");
  ASSERT_TRUE(CurrentBackend().Snapshot(&window, shot));
  EXPECT_EQ(ss_test::PixelAt(shot, 5, 5), 0xff0000);
  EXPECT_EQ(ss_test::PixelAt(shot, 5, 470), 0x0000ff);
  EXPECT_EQ(ss_test::PixelAt(shot, 300, 300), 0x00ff00) << "the page's own colour";
  window.Close();
}

// A page that declares a gigabyte is refused when its headers come, not read on and on.
TEST(GtkViews, APageDeclaringFarMoreThanAnyPageIsRefused) {
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  ss_test::ScriptedReply huge;
  huge.pieces.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1073741824\r\n\r\n<html><body>" +
                        std::string(4096, 'x'));
  huge.closeAfter = false;
  server.Route("/huge", huge);
  Window window;
  WebView web(Rect{0, 0, 320, 480});
  PageLog log;
  web.SetDelegate(&log);
  window.AddSubview(&web);
  window.Show();
  web.LoadUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/huge");
  ASSERT_TRUE(ss_test::RunUntil([&] { return log.failed > 0; }, &server));
  EXPECT_NE(log.error.find("refused: the page declares 1073741824 bytes"), std::string::npos) << log.error;
  for (int i = 0; i < 20; ++i) ss_test::RunUntil([] { return true; }, &server);
  EXPECT_EQ(log.failed, 1);
  EXPECT_EQ(log.finished, 0);
  window.Close();
}

// Work GTK never runs out of (a web view whose drawing waits on its page; here a source that
// takes 2 ms of the clock each time it runs): a pump still hands the main thread back within a
// few milliseconds, to the game's window and the timers.
TEST(GtkViews, APumpGivesGtkOnlyAFewMilliseconds) {
  struct Busy {
    int64_t now = 0;
    int runs = 0;
  } busy;
  host::ui::SetGtkUpdateClock([&] { return busy.now; });
  const guint source = g_idle_add(+[](gpointer data) -> gboolean {
    auto* b = static_cast<Busy*>(data);
    ++b->runs;
    b->now += 2000;
    return G_SOURCE_CONTINUE;
  }, &busy);
  Pump();
  g_source_remove(source);
  host::ui::SetGtkUpdateClock(nullptr);
  // Two updates a pump, each ending once 8 ms have gone.
  EXPECT_GT(busy.runs, 0);
  EXPECT_LE(busy.runs, 10);
}

TEST(GtkViews, AlertsOpenAsDialogsAndAnswer) {
  Window window;
  window.Show();
  int answer = -2;
  Alert::Show("", "Message", {"OK", "Cancel"}, [&](int i) { answer = i; });
  ASSERT_EQ(OpenAlerts().size(), 1u);
  // The dialog's own "Cancel" button, clicked.
  ASSERT_TRUE(ss_test::RunUntil([] { return ss_test::PressDialogButton("Message", "Cancel"); }));
  ASSERT_TRUE(ss_test::RunUntil([&] { return answer != -2; }));
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(OpenAlerts().empty());
}

}  // namespace
