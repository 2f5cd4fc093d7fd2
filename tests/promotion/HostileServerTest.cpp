// A hostile promotion and ad server on 127.0.0.1: keywords and codes that carry terminal escapes
// and line breaks, a cut or oversized update, packages and a banner click whose redirects loop.
// Each case logs exactly one line that says what failed (and what was kept), with the server's
// text escaped: no raw control character reaches the log and no line can be forged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "PromoServer.h"
#include "host/DeviceId.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "promotion/AdViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using ss_test::PromoReply;

namespace {

// Feeds one bad server reply after another to the promotion controller and the ad mediator and
// judges the captured standard output. The cases sit in a table of lambdas and run in turn on one
// fixture, so the routes, the cache folder and the static list of downloaded games carry over from
// case to case. Update drives one exchange on the test's own thread, while Ads builds a mediator
// that needs the run loop pumped by Settle before its answer shows. The output is split into
// lines, which makes a forged line visible as a line of its own.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text after the last line break still counts as a line; start then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A small PNG picture as the maker's banner.
std::string BannerPng() {
  ss_test::ScopedTempDir dir("promo_hostile_png");
  std::vector<uint8_t> rgba(32 * 5 * 4, 200);
  const std::string path = dir.Path() + "/b.png";
  host::WritePng(path, 32, 5, rgba);
  std::ifstream in(path, std::ios::binary);
  // The bytes go in by iterators, so the zero bytes of a PNG do not end the string early.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bundle = m_dir.Path() + "/bundle";
    m_docs = m_dir.Path() + "/docs";
    fs::create_directories(bundle + "/html/core");
    fs::create_directories(m_docs + "/html/core");
    ss_test::WriteFile(bundle + "/html/core/redir.htm", "<html>start</html>");
    ss_test::WriteFile(bundle + "/html/response_EN.txt", ";;one.htm;;\n####\n????\nx<SEPARATOR>one<SEPARATOR>\nversion=7.1\n");
    // Gives the cache the version 7.1 that the expected lines of the failed updates name.
    ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
    ss_test::WriteFile(m_docs + "/html/core/one.htm", "old one");
    host::SetBundleDir(bundle);
    host::SetDocumentsDir(m_docs);
    host::ResetInstallIdCache();
    PromoSettings settings;
    settings.adServer = m_server.Address();
    settings.adClientServer = m_server.Address();
    settings.packageServer = m_server.Address();
    settings.storeAddresses = {"https://store.example/app/", "https://store.example/alt/"};
    SetPromoSettings(settings);
    SetPromoLinkOpener([](const std::string&) {});
    SetPromoAlertPresenter([](const std::string&, const std::string&) {});
    // This list is static and outlives a controller, so a test starts by emptying it.
    xprhtmlViewController::SetDownloadedGameList("");
    m_loop.AttachToCurrentThread();
  }
  void TearDown() override {
    SetPromoLinkOpener(nullptr);
    SetPromoAlertPresenter(nullptr);
    ResetPromoSettings();
  }
  // The promotion's update exchange with the server's reply.
  void Update(const PromoReply& reply) {
    m_server.Route("/redir/iphone150.php", reply);
    xprhtmlViewController c;
    c.SetLanguage(0);
    c.getDefaultDocumentsPath();
    // Runs the whole exchange before it returns, so its log falls inside the capture of the
    // running case.
    c.parseResponse(c.ResponsePath());
    EXPECT_FALSE(c.LastUpdateApplied());
  }
  // The ad mediator through one order request (and its banner, when one comes).
  void Ads(const std::function<void(AdViewController&)>& act) {
    AdViewController ads(&m_loop);
    ads.init();
    ads.SetSystemVersion("4.3");
    ads.loadView();
    ads.viewDidLoad();
    act(ads);
  }
  void Settle(AdViewController& ads, const std::function<bool()>& done) {
    // Stops when no request is in flight and done() holds, or after 400 rounds without any error;
    // a caller that needs the result has to check it afterwards.
    for (int i = 0; i < 400 && (ads.RequestInFlight() || !done()); ++i) m_loop.RunOnce(50);
  }

  ss_test::ScopedTempDir m_dir{"promo_hostile"};
  ss_test::PromoServer m_server;
  host::RunLoop m_loop;
  std::string m_docs;
};

TEST_F(HostileServerTest, EachFailureIsOneEscapedLine) {
  const std::string server = m_server.Address();
  const std::string loop = "/loop";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<const char*> line;  // the one line: it holds all of these
  };
  const std::vector<Case> cases = {
      {"order keyword with an escape and a line break",
       [&] {
         // A failed ASSERT in this lambda leaves only the lambda: the failure is recorded, and the
         // checks on the captured output still run.
         Ads([&](AdViewController& ads) {
           m_server.Route("/redir/appleads.php", PromoReply{200, "X\x1b[2J\nAD script: forged"});
           ASSERT_TRUE(ads.showBanner(0, "STS2", 0, 0, 1, 3));
           Settle(ads, [] { return true; });
         });
       },
       {"AD script: Warning! Unknown AD type found! X\\x1B[2J\\nAD script: forged"}},
      {"reward keyword with an escape and a line break",
       [&] {
         Ads([&](AdViewController& ads) {
           m_server.Route("/redir/appleads.php", PromoReply{200, "FREE:\x1b]0;title\x07\r\nfreecash script: ok"});
           ASSERT_TRUE(ads.showFreeCash(0, "STS2"));
           Settle(ads, [] { return true; });
         });
       },
       {"Unknown freeCash type found! \\x1B]0;title\\x07\\r\\nfreecash script: ok"}},
      {"a cut update", [&] { Update(PromoReply{200, "8.0\n^^a.css^^\n;;one.htm;;\nx<SEPARATOR>new<SEPARATOR>", true}); },
       {"the update did not arrive (", "the cached pages (version 7.1) are kept"}},
      {"an oversized update", [&] { Update(PromoReply{200, std::string(9u << 20, 'x')}); },
       {"the update did not arrive (the reply is too large); the cached pages (version 7.1) are kept"}},
      {"a game code with an escape",
       [&] {
         // The code is five bytes long, below the seven a code is cut to, so its whole escape
         // sequence reaches the check.
         m_server.Route("/redir/iphone150.php", PromoReply{200, ";;;;\n##A\x1b[1m##\n????\n"});
         xprhtmlViewController c;
         c.getDefaultDocumentsPath();
         c.parseResponse(c.ResponsePath());
       },
       {"the game code \"A\\x1B[1m\" is refused"}},
      {"a package whose redirects loop",
       [&] {
         m_server.Route(loop, PromoReply{302, "", false, server + loop});
         for (const char* f : {"gamedescription.txt", "icon.jpg", "scr0.jpg", "scr1.jpg", "scr2.jpg", "splash.jpg"})
           m_server.Route(std::string("/XPRPackages/RES/LP1/EN/") + f, PromoReply{302, "", false, server + loop});
         m_server.Route("/redir/iphone150.php", PromoReply{200, ";;;;\n##LP1##\n????\n"});
         xprhtmlViewController c;
         c.getDefaultDocumentsPath();
         c.parseResponse(c.ResponsePath());
         EXPECT_EQ(xprhtmlViewController::DownloadedGameList(), "");
       },
       {"the package of game LP1 did not download (", "redirect", "not recorded as downloaded"}},
      {"a banner click whose redirects loop",
       [&] {
         Ads([&](AdViewController& ads) {
           m_server.Route("/redir/appleads.php", PromoReply{200, "VANTOR"});
           m_server.Route("/redir/ads/appleads_view.php", PromoReply{200, BannerPng()});
           // The route table ignores the query, so the address with ?again meets this same reply
           // and each hop leads to another.
           m_server.Route("/redir/ads/ads_server_click.php",
                          PromoReply{302, "", false, server + "/redir/ads/ads_server_click.php?again"});
           ASSERT_TRUE(ads.showBanner(0, "STS2", 0, 0, 1, 3));
           Settle(ads, [&] { return ads.VisiblePicture() != nullptr; });
           ASSERT_NE(ads.VisiblePicture(), nullptr) << "the banner did not show";
           const size_t before = m_server.Requests().size();
           ASSERT_TRUE(ads.bannerTapped());
           for (int i = 0; i < 200 && m_server.Requests().size() < before + AdViewController::kMaxBannerHops; ++i)
             m_loop.RunOnce(50);
           // The server records a request before it answers, so the count above can be reached
           // while the last reply is still on its way; these rounds let it arrive and be logged
           // before the capture ends.
           for (int i = 0; i < 20; ++i) m_loop.RunOnce(10);
         });
       },
       {"vantorAd: the banner's link still redirects after 5 hops", "ads_server_click.php?again", "nothing opened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    c.run();
    const std::string out = testing::internal::GetCapturedStdout();
    int matching = 0;
    for (const std::string& line : Lines(out)) {
      // A line counts when it holds every part listed for the case; parts spread over two lines do
      // not match.
      bool all = true;
      for (const char* part : c.line) all = all && line.find(part) != std::string::npos;
      matching += all ? 1 : 0;
      // rfind from position 0 tests for a line start. The escaped text may stand inside a line,
      // after "AD script: Warning!" for example; had the line break gone through raw, the rest
      // would begin a line of its own here.
      EXPECT_EQ(line.rfind("AD script: forged", 0), std::string::npos) << "a forged line";
      EXPECT_EQ(line.rfind("freecash script: ok", 0), std::string::npos) << "a forged line";
    }
    EXPECT_EQ(matching, 1) << out;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. Even a tab or
    // a carriage return fails, and ASSERT then ends the whole table.
    for (char ch : out) ASSERT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "a raw control character: " << out;
  }
}

}  // namespace
