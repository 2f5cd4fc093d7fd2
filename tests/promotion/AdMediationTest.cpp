// The ad mediator against a server on 127.0.0.1 that answers the order script and our own ad
// clients: the order walk, reward offers, the refusals while loading, and the banner transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "PromoServer.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "promotion/AdViewController.h"
#include "promotion/PromoServices.h"
#include "support/TempDir.h"

using ss_test::PromoReply;

namespace {

// A small PNG picture as a banner answer.
std::string BannerPng(uint8_t red) {
  ss_test::ScopedTempDir dir("promo_png");
  // Every byte starts at 255 and only the first of each four is replaced, so red 200 gives opaque
  // pixels of (200, 255, 255).
  std::vector<uint8_t> rgba(32 * 5 * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
  const std::string path = dir.Path() + "/b.png";
  host::WritePng(path, 32, 5, rgba);
  std::ifstream in(path, std::ios::binary);
  // The bytes are read whole before the temporary directory object goes out of scope.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AdMediationTest : public ::testing::Test {
 protected:
  // The settings, the link opener and the alert presenter are set through free functions and
  // outlive a single test, so TearDown must undo them. Both callbacks capture this fixture and
  // must not remain once it is gone. They only record, which lets the tests compare opened pages
  // and alerts as text.
  void SetUp() override {
    m_loop.AttachToCurrentThread();
    PromoSettings settings;
    settings.adServer = m_server.Address();
    settings.adClientServer = m_server.Address();
    settings.storeAddresses = {"https://store.example/app/", "https://store.example/alt/"};
    settings.network1SiteId = "0123456789abcdef0123456789abcdef";
    settings.offerWallAppId = "12345678-1234-1234-1234-123456789abc";
    settings.offerWallSecret = "SeTfFj7zQxpXbof13oq";
    settings.analyticsApiKey = "ANALYTICSKEY12345678";
    SetPromoSettings(settings);
    SetPromoLinkOpener([this](const std::string& a) { m_opened.push_back(a); });
    SetPromoAlertPresenter([this](const std::string& m, const std::string& b) { m_alerts.push_back(m + " [" + b + "]"); });
    m_ads.init();
    m_ads.SetSystemVersion("4.3");
    m_ads.loadView();
    m_ads.viewDidLoad();
  }
  void TearDown() override {
    SetPromoLinkOpener(nullptr);
    SetPromoAlertPresenter(nullptr);
    ResetPromoSettings();
  }
  // Runs the loop until the mediator has no request in flight and `done` holds.
  bool Settle(const std::function<bool()>& done = [] { return true; }) {
    // Both conditions must hold in the same turn: a finished request alone is not enough when the
    // caller waits for a visible effect. The turn limit makes a walk that never ends a failed
    // assertion, not a hang.
    for (int i = 0; i < 2000; ++i) {
      if (!m_ads.RequestInFlight() && done()) return true;
      m_loop.RunOnce(50);
    }
    return false;
  }
  void Order(const std::string& reply) { m_server.Route("/redir/appleads.php", PromoReply{200, reply}); }
  void Banner(const char* network, bool ok) {
    // A 404 plays a network that has no banner to give, which sends the walk on to the next
    // keyword.
    m_server.Route(std::string("/adclient/") + network + "/banner", ok ? PromoReply{200, m_png} : PromoReply{404, ""});
  }
  // Only client addresses are kept, in the order they were asked. The maker's banner comes from
  // /redir/ads/ and so does not show up in this list.
  std::vector<std::string> BannerRequests() {
    std::vector<std::string> out;
    for (const std::string& p : m_server.Paths())
      if (p.rfind("/adclient/", 0) == 0) out.push_back(p);
    return out;
  }

  ss_test::PromoServer m_server;
  host::RunLoop m_loop;
  // Takes the loop's address, so it must stay declared after m_loop: members are destroyed in
  // reverse order, and the controller then goes before the loop and the server.
  AdViewController m_ads{&m_loop};
  std::string m_png = BannerPng(200);
  std::vector<std::string> m_opened, m_alerts;
};

TEST_F(AdMediationTest, OrderWalkFallsThroughFailingNetworks) {
  // TAPJOY and INMOBI both answer 404, so the walk reaches VANTOR. That keyword is served from
  // appleads_view.php, not from its client route, hence the kind kMakerBanner and just two client
  // requests.
  Order("TAPJOY|INMOBI|VANTOR");
  Banner("TAPJOY", false);
  Banner("INMOBI", false);
  Banner("VANTOR", true);
  m_server.Route("/redir/ads/appleads_view.php", PromoReply{200, m_png});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m_ads.showBanner(12, "STS2", 0, 0, 1, 3));
  ASSERT_TRUE(Settle([&] { return m_ads.bannerIsVisible(); }));
  // Ends the capture, so it must follow the wait: what the mediator prints while the loop runs has
  // to be in the text searched below.
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(m_ads.AdType(), AdViewController::kMakerBanner);
  EXPECT_FALSE(m_ads.bannerLoading());
  ASSERT_NE(m_ads.VisiblePicture(), nullptr);
  // 32 is the width BannerPng gives its picture, which shows that the served bytes were decoded.
  EXPECT_EQ(m_ads.VisiblePicture()->width, 32);
  EXPECT_EQ(BannerRequests(), (std::vector<std::string>{"/adclient/TAPJOY/banner", "/adclient/INMOBI/banner"}));
  // The order request: language 12 counts as English; the keys travel but are never logged.
  const auto requests = m_server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, "/redir/appleads.php");
  EXPECT_NE(requests[0].target.find("game_code=STS2&udid="), std::string::npos);
  // The value after INMOBI_ is the network1SiteId from SetUp.
  EXPECT_NE(requests[0].target.find("&lg=EN&qainf=ADMOB__INMOBI_0123456789abcdef0123456789abcdef_TAPJOYAPPID_"),
            std::string::npos);
  EXPECT_NE(requests[0].target.find("SeTfFj7zQxpXbof13oq&game_ver=1.0.3"), std::string::npos);
  EXPECT_EQ(log.find("SeTfFj7zQxpXbof13oq"), std::string::npos) << log;
  EXPECT_EQ(requests.back().path, "/redir/ads/appleads_view.php");

  // A refresh failure while a banner is up hides it and tries nothing else.
  m_ads.bannerDidFailToLoadAD();
  EXPECT_FALSE(m_ads.bannerIsVisible());
  EXPECT_EQ(m_ads.VisiblePicture(), nullptr);
}

TEST_F(AdMediationTest, SystemBannerNeedsSystemFour) {
  m_ads.SetSystemVersion("3.1");
  // The check is run again because SetUp had already reported version 4.3.
  m_ads.checkSDK40Available();
  ASSERT_FALSE(m_ads.IsSDK40Available());
  Order("APPLE|ADMOB");
  Banner("ADMOB", true);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m_ads.showBanner(0, "STS2", 0, 0, 1, 3));
  ASSERT_TRUE(Settle([&] { return m_ads.bannerIsVisible(); }));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("AD script: Warning! iAd is not available because SDK 4.0 is not found!"), std::string::npos);
  EXPECT_EQ(m_ads.AdType(), AdViewController::kNetwork3);
  // APPLE is passed over with a warning and no client request, so ADMOB is the only one asked.
  EXPECT_EQ(BannerRequests(), std::vector<std::string>{"/adclient/ADMOB/banner"});
}

TEST_F(AdMediationTest, AWalkThatShowsNothingLetsBannersLoadAgain) {
  // A reply ending in a line break: its last keyword is unknown, so nothing is shown.
  Order("ADMOB\n");
  // The network itself would answer, so the empty request list below can only come from the
  // keyword not being recognised.
  Banner("ADMOB", true);
  ASSERT_TRUE(m_ads.showBanner2(0, "STS2"));
  EXPECT_TRUE(m_ads.bannerLoading());
  // While loading, a second ask is refused and sends nothing.
  const size_t asked = m_server.Requests().size();
  EXPECT_FALSE(m_ads.showBanner2(0, "STS2"));
  ASSERT_TRUE(Settle());
  // The loop has not run when the count is taken, so the first order request may or may not be in
  // it yet. One more is therefore allowed; two would mean the refused call sent something.
  EXPECT_LE(m_server.Requests().size(), asked + 1);
  EXPECT_FALSE(m_ads.bannerIsVisible());
  EXPECT_TRUE(BannerRequests().empty());
  EXPECT_FALSE(m_ads.bannerLoading());
  // The next refresh asks again and shows the banner.
  Order("ADMOB");
  // This is accepted only because the walk that showed nothing cleared the loading flag; left set,
  // the flag would have every later ask refused.
  ASSERT_TRUE(m_ads.showBanner2(0, "STS2"));
  ASSERT_TRUE(Settle([&] { return m_ads.bannerIsVisible(); }));
  EXPECT_EQ(m_ads.AdType(), AdViewController::kNetwork3);
}

TEST_F(AdMediationTest, FailedOrderRequestHidesTheBanner) {
  Order("INMOBI");
  Banner("INMOBI", true);
  ASSERT_TRUE(m_ads.showBanner(0, "STS2", 0, 0, 1, 3));
  ASSERT_TRUE(Settle([&] { return m_ads.bannerIsVisible(); }));
  // The route is replaced while the INMOBI banner is up, so the next order request fails with a
  // banner on screen.
  m_server.Route("/redir/appleads.php", PromoReply{500, ""});
  ASSERT_TRUE(m_ads.showBanner2(0, "STS2"));
  // Waits only for the request to end, since the expected result is a banner that has gone.
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(m_ads.bannerIsVisible());
  EXPECT_FALSE(m_ads.bannerLoading());
}

TEST_F(AdMediationTest, RewardOffers) {
  struct Case {
    const char* reply;
    bool videoReady;
    const char* opened;  // the page opened, "" for none
    bool alert;
  };
  // In the second row the video probe for FLURRY gets a 404, so the walk falls through to
  // TAPOFFERS; in the third it answers and the video page is opened instead. An empty list after
  // "FREE:" opens no page and raises the alert. The currency in the first row is the
  // offerWallAppId from SetUp.
  const Case cases[] = {
      {"FREE:TAPOFFERS", false, "/adclient/TAPOFFERS/offers?currency=12345678-1234-1234-1234-123456789abc&selector=1",
       false},
      {"FREE:FLURRY|TAPOFFERS", false, "/adclient/TAPOFFERS/offers?", false},
      {"FREE:FLURRY|TAPOFFERS", true, "/adclient/FLURRY/video/UNIQUE_HOOK_1?", false},
      {"FREE:", false, "", true},
  };
  for (const Case& c : cases) {
    m_opened.clear();
    m_alerts.clear();
    Order(c.reply);
    m_server.Route("/adclient/FLURRY/video_UNIQUE_HOOK_1", c.videoReady ? PromoReply{200, "ready"} : PromoReply{404, ""});
    ASSERT_TRUE(m_ads.showFreeCash(5, "STS2")) << c.reply;
    EXPECT_FALSE(m_ads.showFreeCash(5, "STS2")) << "refused while a request is in flight";
    ASSERT_TRUE(Settle([&] { return !m_opened.empty() || !m_alerts.empty(); })) << c.reply;
    // Tests the first character, so the empty string means that no page is expected.
    if (*c.opened) {
      ASSERT_EQ(m_opened.size(), 1u) << c.reply;
      // Searching at position 0 only makes this a prefix test; whatever follows in the query is
      // not compared.
      EXPECT_EQ(m_opened[0].rfind(m_server.Address() + c.opened, 0), 0u) << m_opened[0];
    } else {
      EXPECT_TRUE(m_opened.empty()) << c.reply;
    }
    EXPECT_EQ(m_alerts.size(), c.alert ? 1u : 0u) << c.reply;
  }
  // The alerts are cleared for each case, so this reads the one left by the last row. That row
  // must stay the one with the alert, or the index would reach into an empty list. The text
  // follows language 5, and " [OK]" is the button added by the presenter in SetUp.
  EXPECT_EQ(m_alerts[0], "現在、無料キャッシュはありません。のちほどもう一度お試しください [OK]");
  // A page opened by an earlier case may still be fetching, so the order requests are picked out.
  int orders = 0;
  for (const auto& r : m_server.Requests())
    if (r.path == "/redir/appleads.php") {
      ++orders;
      EXPECT_NE(r.target.find("&lg=JP&freecash=1&qainf=FLURRYAPIKEY_ANALYTICSKEY"), std::string::npos) << r.target;
    }
  // One for each case: had the refused second calls sent anything, there would be eight.
  EXPECT_EQ(orders, 4);
}

TEST_F(AdMediationTest, MakerBannerNavigation) {
  const std::string server = m_server.Address();
  EXPECT_EQ(m_ads.makerBannerNavigation(server + "/redir/ads/ads_server_click?x=1"), 0);
  EXPECT_EQ(m_ads.makerBannerNavigation(server + "/redir/?from=STS2"), 0);
  EXPECT_EQ(m_ads.makerBannerNavigation("https://store.example/app/id1"), 1);
  EXPECT_EQ(m_ads.makerBannerNavigation("https://elsewhere.example/"), 2);
  EXPECT_EQ(m_ads.makerBannerNavigation("file:///etc/passwd"), 2);
  // A result of 0 keeps the page inside the banner and opens nothing, while 1 (a store address)
  // and 2 (another address) are handed to the opener. The file address also returns 2 but is
  // missing here, so the result alone does not tell whether a page was opened.
  EXPECT_EQ(m_opened, (std::vector<std::string>{"https://store.example/app/id1", "https://elsewhere.example/"}));
}

// A tap on the maker's banner goes to its click address and on through the server's redirects
// while they stay inside the banner; the first that leaves it is opened and hides the banner.
TEST_F(AdMediationTest, ATapOnTheMakersBannerFollowsItsClickOutOfTheBanner) {
  const std::string server = m_server.Address();
  EXPECT_FALSE(m_ads.bannerTapped()) << "no banner on screen";
  Order("VANTOR");
  m_server.Route("/redir/ads/appleads_view.php", PromoReply{200, m_png});
  ASSERT_TRUE(m_ads.showBanner(0, "STS2", 0, 0, 1, 3));
  ASSERT_TRUE(Settle([&] { return m_ads.VisiblePicture() != nullptr; }));

  struct Case {
    std::string firstHop;  // where the click address sends the tap
    std::vector<std::string> opened;
    bool hidden;
  };
  // In the first row the click leads to /redir/ on the same server, which still counts as inside
  // the banner, and that route redirects to the store. So only the store page is recorded, not the
  // hop before it. The second row leaves the banner on its first hop.
  const std::vector<Case> cases = {
      {server + "/redir/?from=STS2&hop=2", {"https://store.example/app/id7"}, true},
      {"https://elsewhere.example/page", {"https://elsewhere.example/page"}, true},
      {"file:///etc/passwd", {}, true},  // refused by the link policy, the banner hidden all the same
  };
  for (const Case& c : cases) {
    // Each case ends with the banner hidden, so the next one has to load it again before it can be
    // tapped.
    if (!m_ads.bannerIsVisible()) {
      ASSERT_TRUE(m_ads.showBanner2(0, "STS2"));
      ASSERT_TRUE(Settle([&] { return m_ads.VisiblePicture() != nullptr; })) << c.firstHop;
    }
    m_opened.clear();
    m_server.Route("/redir/ads/ads_server_click.php", PromoReply{302, "", false, c.firstHop});
    m_server.Route("/redir/", PromoReply{302, "", false, "https://store.example/app/id7"});
    ASSERT_TRUE(m_ads.bannerTapped());
    // Stops as soon as the banner is hidden; one that stays up uses all the turns and fails the
    // check below.
    for (int i = 0; i < 400 && m_ads.bannerIsVisible(); ++i) m_loop.RunOnce(50);
    EXPECT_EQ(m_opened, c.opened) << c.firstHop;
    EXPECT_EQ(m_ads.bannerIsVisible(), !c.hidden) << c.firstHop;
  }
  bool clicked = false;
  for (const auto& r : m_server.Requests())
    if (r.path == "/redir/ads/ads_server_click.php") {
      clicked = true;
      EXPECT_NE(r.target.find("from=STS2&lg=EN"), std::string::npos) << r.target;
    }
  EXPECT_TRUE(clicked);
}

// The analytics client's takeover: opened by a reward video, closed when its server says how
// the video ended, with the award logged only for a finished one that brought cookies back.
TEST_F(AdMediationTest, TheVideoTakeoverReportsHowItsVideoEnded) {
  struct Case {
    std::string result;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  // The words after "completed" decide the award: with them both lines are logged, without them
  // only the first. The absent words guard against a case logging the outcome of another.
  const std::vector<Case> cases = {
      {"completed rewardCurrency=cash&rewardAmount=1",
       {"flurry video completed for hook:UNIQUE_HOOK_1", "give award for hook:UNIQUE_HOOK_1"},
       {"did not finish"}},
      {"completed", {"flurry video completed for hook:UNIQUE_HOOK_1"}, {"give award"}},
      {"unfinished", {"flurry video did not finish for hook:UNIQUE_HOOK_1"}, {"completed", "give award"}},
  };
  m_server.Route("/adclient/FLURRY/video_UNIQUE_HOOK_1", PromoReply{200, "ready"});
  for (const Case& c : cases) {
    m_server.Route("/adclient/FLURRY/video_UNIQUE_HOOK_1_result", PromoReply{200, c.result});
    testing::internal::CaptureStdout();
    // Called directly, without an order request. The takeover must hold on return, before the loop
    // has run, and end only once the result has been fetched.
    m_ads.showFlurryClip();
    EXPECT_TRUE(m_ads.IsInTakeover()) << c.result;
    for (int i = 0; i < 400 && m_ads.IsInTakeover(); ++i) m_loop.RunOnce(50);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m_ads.IsInTakeover()) << c.result;
    for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.result << "\n" << log;
    for (const std::string& word : c.absent) EXPECT_EQ(log.find(word), std::string::npos) << c.result << "\n" << log;
  }
  // The opened pages are not cleared between cases, so the total shows one video page for each.
  EXPECT_EQ(m_opened.size(), cases.size());
}

TEST_F(AdMediationTest, BannerTransformTable) {
  // Phone: view 320 x 50, screen S x T = 320 x 480, banner at X, Y = 10, 20.
  const float X = 10, Y = 20, S = 320, T = 480, w = 320, h = 50, pi = 3.14159265f;
  struct Case {
    int align, code;
    float turn;
    float vx, vy;  // the translations' sum, before the turn
    bool identity;
  };
  // The expected shift is the sum turned by the angle. Align 1, code 3: vx = 10 + 240 - 25 = 225
  // and vy = 20 + (50 - 320) / 2 = -115; a quarter turn makes that tx = 115, ty = 225. Align 2
  // ignores the position, and for codes 1 and 2 it leaves the transform as identity, without the
  // half turn the other alignments get for code 2.
  const Case cases[] = {
      {1, 1, 0, X + S / 2 - w / 2, Y, false},
      {1, 2, pi, X - S / 2 + w / 2, Y + h - T, false},
      {1, 3, pi / 2, X + T / 2 - h / 2, Y + (h - S) / 2, false},
      {1, 4, -pi / 2, X - T / 2 + h / 2, Y + (h - S) / 2, false},
      {2, 1, 0, 0, 0, true},
      {2, 2, 0, 0, 0, true},
      {2, 3, pi / 2, S - h / 2, (h - S) / 2, false},
      {2, 4, -pi / 2, (h - S) / 2, (h - S) / 2, false},
      {3, 1, 0, X, Y, false},
      {3, 2, pi, X - S + w, Y - T + h, false},
      {3, 3, pi / 2, X + (w - h) / 2, Y - S + (w + h) / 2, false},
      {3, 4, -pi / 2, X - T + (w + h) / 2, Y + (h - w) / 2, false},
      {4, 1, 0, X + S / 2 - w / 2, Y + T - h, false},
      {4, 2, pi, X - S / 2 + w / 2, Y, false},
      {4, 3, pi / 2, X + T / 2 - h / 2, Y + (w - h) / 2, false},
      {4, 4, -pi / 2, X - T / 2 + h / 2, Y + S - (h + w) / 2, false},
  };
  for (const Case& c : cases) {
    // The loop does not run between rows, so an earlier order request may still be pending and the
    // result is not checked. What the table needs is that position and alignment are taken over on
    // every call.
    m_ads.showBanner(0, "STS2", static_cast<int>(X), static_cast<int>(Y), c.align, 1);
    m_ads.setBannerOrientation(c.code);
    const AdTransform& t = m_ads.Transform();
    // Cosine and sine of the turn are the a and b of the matrix, and the same pair rotates the
    // shift in the two checks after them.
    const float cs = std::cos(c.turn), sn = std::sin(c.turn);
    EXPECT_NEAR(t.a, cs, 1e-5) << c.align << "/" << c.code;
    EXPECT_NEAR(t.b, sn, 1e-5) << c.align << "/" << c.code;
    EXPECT_NEAR(t.tx, cs * c.vx - sn * c.vy, 1e-3) << c.align << "/" << c.code;
    EXPECT_NEAR(t.ty, sn * c.vx + cs * c.vy, 1e-3) << c.align << "/" << c.code;
    EXPECT_EQ(t.IsIdentity(), c.identity) << c.align << "/" << c.code;
    EXPECT_EQ(m_ads.CurrentOrientation(), c.code);
  }
  // An unknown alignment keeps the transform and the orientation; an unknown code is ignored.
  m_ads.showBanner(0, "STS2", 0, 0, 5, 2);
  testing::internal::CaptureStdout();
  m_ads.setBannerOrientation(3);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Wrong align mode!"), std::string::npos);
  EXPECT_EQ(m_ads.CurrentOrientation(), 2);
  m_ads.setBannerOrientation(7);
  EXPECT_EQ(m_ads.CurrentOrientation(), 2);
  // Lets the order request started above finish before TearDown resets the settings and callbacks.
  ASSERT_TRUE(Settle());
}

}  // namespace
