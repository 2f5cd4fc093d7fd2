// The social client in a real GTK window with WebKit pages served from 127.0.0.1: the login link
// as the service decrypts it, page values (title, header button, badges), a link that pushes a
// page, the back button, a credentials signal from another origin refused, and screenshots of
// the first page (with its badges), of a pushed page and of the push and back slides halfway.
#include <gtest/gtest.h>

#include <cmath>

#include "GtkFixture.h"
#include "host/Paths.h"
#include "host/ui/Backend.h"
#include "host/ui/gtk/GtkBackend.h"
#include "host/View.h"
#include "online/kinnet/BadgeNumber.h"
#include "online/kinnet/KinnetLogin.h"
#include "online/kinnet/KinnetSettings.h"
#include "online/kinnet/KinnetViewController.h"
#include "support/DemoBundle.h"
#include "support/Base64.h"
#include "support/TempDir.h"

using namespace host::ui;
using ss_test::LoopbackServer;
using ss_test::RecordedRequest;

namespace {

// The client's background (red 0.43, green 0.58, blue 0.65).
constexpr long kClientBackground = 0x6E94A6;
// Compares two 0xRRGGBB colours channel by channel and lets each differ by at most 3, so small
// rounding in drawing does not matter. Against 0x6E94A6, the value 0x7194A6 passes (0x71 - 0x6E is
// 3) and 0x7294A6 fails.
bool Near(long rgb, long want) {
  // A negative value is no colour. Without this test -1 would read as 255 in all three channels
  // and match white.
  if (rgb < 0) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(((rgb >> shift) & 255) - ((want >> shift) & 255)) > 3) return false;
  return true;
}

// The script sits in the head, so its variables exist before the body is parsed. The test waits on
// the title to know which page has arrived, so the titles must differ.
std::string Page(const std::string& title, const std::string& script, const std::string& body) {
  return "<html><head><meta name='viewport' content='width=320'><title>" + title + "</title><script>" + script +
         "</script></head><body style='margin:0;font-family:sans-serif;background:#f4f1e8'>" + body + "</body></html>";
}

TEST(KinnetClientGtk, RealPagesStackBadgesAndTheLoginLink) {
  const std::string& demo = ss_test::DemoBundle();
  ASSERT_FALSE(demo.empty()) << "the demo bundle did not bake";
  // Port 0 lets the system pick a free port. Two servers give two ports, hence two origins, which
  // the refusal at the end of the test depends on.
  LoopbackServer server("127.0.0.1", 0);
  LoopbackServer other("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening() && other.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.Port());
  // The configuration can be written only now, because KinnetURL needs the port the server was
  // given.
  const std::string bundle = ss_test::BundleWithSocialConfig(
      demo, "QID: 5\nArcPlayURL: http://127.0.0.1/kinnet/arcplay.php\nRXPHPVerNo: 1\nGameVer: 1.0.0\nKinnetURL: " + base + "\n");
  ASSERT_FALSE(bundle.empty());
  host::SetBundleDir(bundle);
  host::SetDocumentsDir(ss_test::TempDir("kinnet-gtk-documents"));
  std::string loginQuery;
  // This route is a function rather than a fixed reply because it must read the query: it decrypts
  // the login data into loginQuery for the checks further down.
  server.Route("/kinnet/", LoopbackServer::Handler([&](const RecordedRequest& r) {
    // The cut starts five characters after the match, the length of "data=". With
    // "data=QUJD&enc=2" the matches are at 0 and 9, so four characters, "QUJD", are decoded. If
    // either marker is missing, loginQuery stays empty and the checks on it fail.
    const size_t at = r.query.find("data="), end = r.query.find("&enc=2");
    if (at != std::string::npos && end != std::string::npos)
      kinnet::DecryptDes(kinnet::LoginDataKey(), ss_test::Base64Decode(r.query.substr(at + 5, end - at - 5)), &loginQuery);
    return ss_test::Page(Page("Welcome",
                              "var sButton='login'; var iInboxMessages=3; var iGamesMessages=12; "
                              "var iFriendsMessages=120;",
                              "<h2 style='margin:8px'>Welcome</h2><p style='margin:8px'><a id='next' "
                              "href='/kinnet/second'>Your friends' news</a></p><p style='margin:8px'><a id='logout' "
                              "href='/kinnet/logout/'>Sign out</a></p>"));
  }));
  server.Route("/kinnet/second", ss_test::Page(Page("Second page", "var sButton='add-friend'; var iInboxMessages=1;",
                                                    "<h3 style='margin:8px'>Friends' news</h3><p style='margin:8px'>"
                                                    "Nothing new today.</p>")));
  server.Route("/kinnet/logout/", ss_test::Page(Page("Signed out", "", "<p style='margin:8px'>See you soon.</p>")));
  // The link leads to the first server's login path but sits on a page of the second, so the
  // page's origin and the target's origin differ.
  other.Route("/trap", ss_test::Page(Page("Elsewhere", "", "<a id='sig' href='" + base +
                                                                "/kinnet/account/facebook-login'>x</a>")));

  host::AppObject app;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->StartKINNET(0, nullptr, &app);
  ASSERT_TRUE(c->IsInKinnet());
  // The title comes from the served page, so once it shows, the request has been answered and
  // loginQuery can be checked.
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Welcome"; }, &server));
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_EQ(server.Requests()[0].path, "/kinnet/");
  // A match of rfind limited to position 0 means "starts with". The value after "country=" depends
  // on the machine and is left open, and the next check picks up at "&QID=".
  EXPECT_EQ(loginQuery.rfind("from=TEST&ver=1.0.0&lg=EN&country=", 0), 0u) << loginQuery;
  EXPECT_NE(loginQuery.find("&QID=5&device_token=&username=&pass=&remember_me=0&mac_addr="), std::string::npos)
      << loginQuery;
  // The badge numbers do not follow the order of the page's variables: inbox is 1, games is 3 and
  // friends is 2. The counts 3, 12 and 120 cover one, two and three digits.
  EXPECT_EQ(c->Badge(1)->count(), 3);
  EXPECT_EQ(c->Badge(3)->count(), 12);
  EXPECT_EQ(c->Badge(2)->count(), 120);
  EXPECT_TRUE(c->HeaderPart("close")->IsVisible());
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("kinnet_first_page.png")));

  // A badge that shrinks to one digit, goes away and comes back with three is drawn whole.
  BadgeNumber* games = c->Badge(3);
  // The order matters: the last 105 follows a narrow badge and an empty one, so the picture has to
  // grow again instead of keeping an earlier width.
  for (int count : {105, 7, 0, 105}) {
    games->drawWithCount(count);
    // A predicate that never holds turns RunUntil into a fixed pause, in which the window can lay
    // out and draw the new count.
    ss_test::RunUntil([] { return false; }, &server, 100);
  }
  const ImageRef wide = games->Picture().GetImage();
  ASSERT_TRUE(wide);
  GtkWidget* picture = NativeWidget(&games->Picture());
  ASSERT_NE(picture, nullptr);
  const float scale = std::max(1.0f, host::MainScreen().scale);
  // The widget's allocation must follow the new image. One left at the one-digit width would cut
  // off the right part of the number.
  EXPECT_EQ(gtk_widget_get_allocated_width(picture), static_cast<int>(std::lround(wide->width * scale)));
  const std::string badgeShot = ss_test::ShotPath("kinnet_badge_105.png");
  ASSERT_TRUE(CurrentBackend().Snapshot(c->window(), badgeShot));
  // The picture's right part (past the one-digit width), above the number, is the badge's, not
  // the tab's.
  const host::ui::Rect at = games->Picture().FrameInWindow();
  const int column = wide->width - 8;
  // Walks down from row 1 to the first fully opaque pixel, stopping at row 4 at the latest. A
  // partly transparent edge pixel would be blended with the tab behind it and could not be
  // compared.
  int row = 1;
  while (row < 4 && wide->rgba[(static_cast<size_t>(row) * wide->width + column) * 4 + 3] < 255) ++row;
  const long shown = ss_test::PixelAt(badgeShot, static_cast<int>(at.x) + column, static_cast<int>(at.y) + row);
  // The image has four bytes a pixel, row by row. For a width of 30, column 22 of row 2 starts at
  // byte (2 * 30 + 22) * 4 = 328.
  const uint8_t* px = &wide->rgba[(static_cast<size_t>(row) * wide->width + column) * 4];
  const long drawn = (static_cast<long>(px[0]) << 16) | (px[1] << 8) | px[2];
  EXPECT_TRUE(Near(shown, drawn)) << std::hex << shown << " " << drawn;

  // A link tap pushes a page: the pages and header slide in from the right (shot halfway, the
  // client's background still showing at the left); the back label shows the page below.
  View* content = c->subView()->Find("content");
  // The trailing ", 1" makes the script's result a plain number instead of the undefined that
  // click() returns.
  c->TopWebView()->Evaluate("document.getElementById('next').click(), 1");
  // The offset shrinks as the page comes in from the right. IsSliding is tested too, because an
  // offset below 200 does not by itself show that a slide is under way.
  ASSERT_TRUE(ss_test::RunUntil([&] { return IsSliding(content) && content->SlideX() < 200; }, &server));
  const std::string pushShot = ss_test::ShotPath("kinnet_push_slide.png");
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), pushShot));
  EXPECT_TRUE(Near(ss_test::PixelAt(pushShot, 4, 240), kClientBackground)) << std::hex << ss_test::PixelAt(pushShot, 4, 240);
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Second page" && !IsSliding(content); }, &server));
  EXPECT_EQ(c->WebViews().size(), 2u);
  EXPECT_TRUE(c->HeaderPart("back")->IsVisible());
  EXPECT_EQ(static_cast<Label*>(c->HeaderPart("back-label"))->Text(), "Welcome");
  EXPECT_TRUE(c->HeaderPart("add-friends")->IsVisible());
  EXPECT_EQ(c->Badge(1)->count(), 1);
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("kinnet_pushed_page.png")));

  ss_test::Click(c->HeaderPart("back"));
  // Going back, the content comes from the left, so its offset is negative and rises. The
  // uncovered strip is then at the right edge, hence the sample at x = 316 rather than 4.
  ASSERT_TRUE(ss_test::RunUntil([&] { return IsSliding(content) && content->SlideX() > -200; }, &server));
  const std::string backShot = ss_test::ShotPath("kinnet_back_slide.png");
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), backShot));
  EXPECT_TRUE(Near(ss_test::PixelAt(backShot, 316, 240), kClientBackground)) << std::hex << ss_test::PixelAt(backShot, 316, 240);
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->WebViews().size() == 1 && !IsSliding(content); }, &server));
  EXPECT_EQ(c->TitleLabel()->Text(), "Welcome");

  // The sign-out link: the page comes from the service, and the spinner stops.
  c->TopWebView()->Evaluate("document.getElementById('logout').click(), 1");
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Signed out"; }, &server))
      << "the sign-out page did not load";
  bool asked = false;
  for (const auto& r : server.Requests()) asked = asked || (r.method == "GET" && r.path == "/kinnet/logout/");
  EXPECT_TRUE(asked);
  EXPECT_FALSE(c->Indicator()->IsAnimating());
  EXPECT_EQ(c->WebViews().size(), 2u);

  // A page of another origin that sends a credentials signal: refused, logged, not loaded.
  testing::internal::CaptureStderr();
  c->TopWebView()->LoadUrl(elsewhere + "/trap");
  // RunUntil is handed the first server, so the predicate steps the second one itself. Without
  // that the trap page would never be answered.
  auto step = [&] {
    other.Step();
    return c->TopWebView() && c->TopWebView()->PageUrl() == elsewhere + "/trap" && !c->TopWebView()->IsLoading();
  };
  ASSERT_TRUE(ss_test::RunUntil(step, &server));
  // Counted before the click, so that a single request let through to the first server would
  // change the number.
  const size_t before = server.Requests().size();
  c->TopWebView()->Evaluate("document.getElementById('sig').click(), 1");
  // There is no event to wait for when nothing should happen, so a long pause gives a wrongly sent
  // request time to arrive. The capture ends after it, or a late log line would be missed.
  ss_test::RunUntil([] { return false; }, &server, 1500);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("refused the signal " + base + "/kinnet/account/facebook-login from a page of " + elsewhere),
            std::string::npos)
      << log;
  EXPECT_EQ(server.Requests().size(), before);
  EXPECT_EQ(c->faceBookViewController(), nullptr);

  // The controller is a shared singleton that outlives this test, so the client must be closed
  // here.
  c->quitKINNET();
  ss_test::RunUntil([] { return true; });
  EXPECT_FALSE(c->IsInKinnet());
}

}  // namespace
