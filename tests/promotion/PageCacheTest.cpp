// The promotion page cache: the list scanner, the first-run copy, the pages made from the
// bundle's response file, and the update exchange against a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "PromoServer.h"
#include "host/DeviceId.h"
#include "host/Paths.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using ss_test::PromoReply;

namespace {

// Drives the page cache controller on a temporary bundle, a documents folder and a local server,
// and compares the files it leaves behind. The cache tests write the state they need, set the
// routes and call Started, which finishes the first-run copy before pages are made or an update
// runs. An update runs either directly through parseResponse or on the worker thread; there, a
// reply with a new version stops half way until the test, in the role of the screen, reports the
// overlay or closes the screen. The list of downloaded games is static, so SetUp clears it.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An absent file reads as "<missing>", which keeps it apart from an empty one in the
  // comparisons.
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<missing>";
}

// Waits for another thread's hand-over (a guard of seconds only against a hang).
template <typename F>
bool Await(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

class PageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle = m_dir.Path() + "/bundle";
    m_docs = m_dir.Path() + "/docs";
    fs::create_directories(m_bundle + "/html/core/RES/AB1/EN");
    fs::create_directories(m_bundle + "/html/core/img");
    ss_test::WriteFile(m_bundle + "/html/core/redir.htm", "<html>start LANG</html>");
    ss_test::WriteFile(m_bundle + "/html/core/img/logo.png", "PNG");
    ss_test::WriteFile(m_bundle + "/html/core/RES/AB1/EN/icon.jpg", "ICON");
    ss_test::WriteFile(m_bundle + "/html/response_EN.txt",
                       ";;one.htm;;two.htm;;\n##AB1##\n??FR1??\n"
                       "lists<SEPARATOR>page one RES/AB1/EN/icon.jpg<SEPARATOR>page two<SEPARATOR>\nversion=7.1\n");
    host::SetBundleDir(m_bundle);
    host::SetDocumentsDir(m_docs);
    host::ResetInstallIdCache();
    PromoSettings settings;
    settings.adServer = m_server.Address();
    settings.packageServer = m_server.Address() + "/pkg";
    SetPromoSettings(settings);
    xprhtmlViewController::SetDownloadedGameList("");
  }
  void TearDown() override { ResetPromoSettings(); }

  // A controller started as the screen starts it, with its first-run copy done.
  std::unique_ptr<xprhtmlViewController> Started(int language = 0) {
    auto c = std::make_unique<xprhtmlViewController>();
    c->SetLanguage(language);
    c->getDefaultDocumentsPath();
    c->StartCopyThread();
    // Waits for the copy to end, so the caller finds the cache filled and no thread still writing
    // to it.
    c->JoinWorkers();
    return c;
  }
  std::string Cache(const std::string& rel) { return Read(m_docs + "/html/" + rel); }

  ss_test::ScopedTempDir m_dir{"promo_cache"};
  ss_test::PromoServer m_server;
  std::string m_bundle, m_docs;
};

TEST_F(PageCacheTest, ListScannerTable) {
  struct Case {
    const char* text;
    char d;
    std::vector<std::string> entries;
    size_t next;
  };
  // next is where the scan for the following list starts. In the first row ";;a;;b;;" fills
  // positions 0 to 7 and the line break is at 8, so next is 9; the nothing between the last mark
  // and the break counts as an empty entry. In the second row four marks in a row close the list
  // without one. The "##" row passes both line breaks but keeps the carriage return as an entry,
  // and a break ahead of the first mark, as in the last row, ends the scan with no entries.
  const Case cases[] = {
      {";;a;;b;;\nrest", ';', {"a", "b", ""}, 9},
      {";;a;;;;\nrest", ';', {"a"}, 8},
      {";;;;\n", ';', {}, 5},
      {";;;;x", ';', {}, 3},
      {"##A1##B2##\r\n\n??", '#', {"A1", "B2", "\r"}, 13},
      {";;;x;;\n", ';', {"", ""}, 7},
      {"junk ;;p;;", ';', {"p", ""}, 10},
      {"\n;;late;;", ';', {}, 1},
  };
  for (const Case& c : cases) {
    xprhtmlViewController x;
    x.SetResponse(c.text);
    const size_t next = x.readHeader(0, c.d, c.d == '#' ? xprhtmlViewController::kPaidList
                                                          : xprhtmlViewController::kPageList);
    EXPECT_EQ(x.List(c.d == '#' ? xprhtmlViewController::kPaidList : xprhtmlViewController::kPageList), c.entries)
        << c.text;
    EXPECT_EQ(next, c.next) << c.text;
  }
  // Codes are cut to seven bytes; a list never grows past its table.
  xprhtmlViewController x;
  std::string many = "##CODE123456";
  for (int i = 0; i < 1100; ++i) many += "##c";
  x.SetResponse(many + "##\n");
  x.readHeader(0, '#', xprhtmlViewController::kPaidList);
  ASSERT_EQ(x.List(xprhtmlViewController::kPaidList).size(), xprhtmlViewController::kMaxListEntries);
  EXPECT_EQ(x.List(xprhtmlViewController::kPaidList)[0], "CODE123");
}

TEST_F(PageCacheTest, BundleValueJoinsPaidAndFreeCodes) {
  xprhtmlViewController x;
  x.SetResponse("##A1##B2##\n??C3??D4??\n");
  // The first list and its line break take 11 characters, so the free list is scanned from
  // position 11.
  const size_t p = x.readHeader(0, '#', xprhtmlViewController::kPaidList);
  x.readHeader(p, '?', xprhtmlViewController::kFreeList);
  // A double comma parts the paid codes from the free ones; with both lists empty one comma is
  // left.
  EXPECT_EQ(x.BundleValue(), "A1,B2,,C3,D4");
  xprhtmlViewController empty;
  EXPECT_EQ(empty.BundleValue(), ",");
}

TEST_F(PageCacheTest, FirstRunCopiesTheBundlePagesButNotPackagesAndTakesTheBundleVersion) {
  ss_test::WriteFile(m_docs + "/keep", "");
  fs::create_directories(m_docs + "/html/core");
  ss_test::WriteFile(m_docs + "/html/core/img_not_overwritten", "mine");
  auto c = Started();
  EXPECT_TRUE(c->RunningFirstTime());
  EXPECT_TRUE(c->ThreadDone());
  for (const char* folder : {"/tmp", "/html/core/RES/FREE"}) EXPECT_TRUE(fs::is_directory(m_docs + folder)) << folder;
  EXPECT_EQ(Cache("core/redir.htm"), "<html>start LANG</html>");
  EXPECT_EQ(Cache("core/img/logo.png"), "PNG");
  // Packages stay in the bundle, and the page made below gets an absolute bundle address in place
  // of its relative RES/ path.
  EXPECT_FALSE(fs::exists(m_docs + "/html/core/RES/AB1"));
  // The address is still empty here: it is built while the pages are made, and it carries the
  // cache's version.
  EXPECT_TRUE(c->UpdateLinkAddress().empty());

  c->makeHTMLFromBoundle(c->ResponsePath());
  EXPECT_EQ(Cache("version.txt"), "7.1");
  EXPECT_EQ(c->VersionHTML(), "7.1");
  EXPECT_EQ(Cache("core/one.htm"), "page one " + m_bundle + "/html/RES/AB1/EN/icon.jpg");
  EXPECT_EQ(Cache("core/two.htm"), "page two");
  // rfind from position 0 returns 0 just when the address starts with this text. The values of
  // country and d are left open.
  EXPECT_EQ(c->UpdateLinkAddress().rfind(m_server.Address() + "/redir/iphone150.php?from=STS2&op=IPHO&country=", 0), 0u);
  EXPECT_NE(c->UpdateLinkAddress().find("&lg=EN&udid=" + host::InstallId() + "&ver=1.5.0&d="), std::string::npos);
  EXPECT_NE(c->UpdateLinkAddress().find("&version=7.1"), std::string::npos);
}

TEST_F(PageCacheTest, CachedVersionWinsOverTheBundle) {
  fs::create_directories(m_docs + "/html");
  ss_test::WriteFile(m_docs + "/html/version.txt", "3.0");
  auto c = Started();
  // The bundle's file says 7.1, but the 3.0 in the cache is kept and is what the server is told.
  c->makeHTMLFromBoundle(c->ResponsePath());
  EXPECT_EQ(Cache("version.txt"), "3.0");
  EXPECT_NE(c->UpdateLinkAddress().find("&version=3.0"), std::string::npos);
}

TEST_F(PageCacheTest, StoreLinkPrefixesGetTheDeviceParameters) {
  // A link of the third kind: 'g' at 0, 'f' at 6, 'm' at 9, '_' at 15, 38 characters long.
  const std::string link = "gamesxfaamxxxxx_xxxxxxxxxxxxxxxxxxxxxx";
  ASSERT_EQ(link.size(), 38u);
  // The "&z" marks where the inserted parameters have to end: the saved page reads link, &country=
  // and the rest, &op=IPHO, then &z.
  const std::string page = "a " + link + "&z" + std::string(100, '.');
  ss_test::WriteFile(m_bundle + "/html/response_EN.txt", ";;p.htm;;\n####\n????\nx<SEPARATOR>" + page +
                                                              "<SEPARATOR>\n=1\n");
  auto c = Started();
  c->makeHTMLFromBoundle(c->ResponsePath());
  const std::string saved = Cache("core/p.htm");
  const std::string expected = "a " + link + "&country=";
  ASSERT_EQ(saved.compare(0, expected.size(), expected), 0) << saved;
  EXPECT_NE(saved.find("&ver=1.5.0&op=IPHO&z"), std::string::npos);
}

TEST_F(PageCacheTest, UnsafeNamesNeverBecomeFiles) {
  ss_test::WriteFile(m_bundle + "/html/response_EN.txt",
                     ";;../evil.htm;;a/b.htm;;ok.htm;;\n####\n????\nx<SEPARATOR>E<SEPARATOR>S<SEPARATOR>K<SEPARATOR>\n");
  auto c = Started();
  c->makeHTMLFromBoundle(c->ResponsePath());
  EXPECT_FALSE(fs::exists(m_docs + "/html/evil.htm"));
  EXPECT_FALSE(fs::exists(m_docs + "/html/core/a"));
  // Pages go to names by position: the refused names use up E and S, so ok.htm gets the third
  // page, K.
  EXPECT_EQ(Cache("core/ok.htm"), "K");
  for (const char* name : {"a.b-c_9", "x.htm"}) EXPECT_TRUE(IsSafeCacheName(name)) << name;
  // A single dot is allowed, two in a row are not; the empty name, slash, backslash, space and
  // percent sign are refused too.
  for (const char* name : {"", "..", "a..b", "a/b", "a b", "%2e", "a\\b"}) EXPECT_FALSE(IsSafeCacheName(name)) << name;
}

// A reply with a new version, one new-design file, a paid and a free game, and two pages.
const char kReply[] =
    "8.0\n^^style.css^^\n;;one.htm;;news.htm;;\n##XY1##\n??FR2??\n"
    "<SEPARATOR>new one RE_/img.png<SEPARATOR>news<SEPARATOR>\n";

// Sets up the six files of a paid game and the two of a free one. Routes are compared as plain
// text, so the double slash before FREE has to stand as the controller asks for it.
void RoutePackages(ss_test::PromoServer& server, const std::string& paid, const std::string& free) {
  for (const char* f : {"gamedescription.txt", "icon.jpg", "scr0.jpg", "scr1.jpg", "scr2.jpg", "splash.jpg"})
    server.Route("/pkg/XPRPackages/RES/" + paid + "/EN/" + f, PromoReply{200, std::string("paid ") + f});
  server.Route("/pkg/XPRPackages/RES//FREE/" + free + "_gamedescription_EN.txt", PromoReply{200, "free text"});
  server.Route("/pkg/XPRPackages/RES//FREE/" + free + "_icon.jpg", PromoReply{200, "free icon"});
}

TEST_F(PageCacheTest, UpdateInstallsDesignPackagesAndPagesThenTheVersion) {
  fs::create_directories(m_docs + "/html");
  // Read into the static list by the time Started returns, then sent as "downloaded" and extended,
  // not replaced, by the update.
  ss_test::WriteFile(m_docs + "/html/downloaded_EN.txt", "OLD1");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  m_server.Route("/redir/iphone150.php", PromoReply{200, kReply});
  m_server.Route("/redir/xprhtml_res/style.css", PromoReply{200, "body{}"});
  RoutePackages(m_server, "XY1", "FR2");
  auto c = Started();
  EXPECT_FALSE(c->RunningFirstTime());
  EXPECT_EQ(xprhtmlViewController::DownloadedGameList(), "OLD1");
  c->StartUpdateThread();
  // From here the worker waits, so the two checks below cannot race with it.
  ASSERT_TRUE(Await([&] { return c->UpdateDone() == xprhtmlViewController::kUpdateWantsOverlay; }));
  // Before the screen's overlay is up, the design and the version are not touched.
  EXPECT_FALSE(fs::exists(m_docs + "/html/core/style.css"));
  EXPECT_EQ(Cache("version.txt"), "7.1");
  // Stands in for the screen's answer. It has to come before JoinWorkers, which would otherwise
  // wait for a thread that waits for the overlay.
  c->SetUpdateDone(xprhtmlViewController::kOverlayShown);
  c->JoinWorkers();
  EXPECT_EQ(c->UpdateDone(), xprhtmlViewController::kDesignCopied);
  EXPECT_EQ(Cache("core/style.css"), "body{}");
  EXPECT_EQ(Cache("version.txt"), "8.0");
  EXPECT_EQ(Cache("core/RES/XY1/EN/splash.jpg"), "paid splash.jpg");
  EXPECT_EQ(Cache("core/RES/FREE/FR2_icon.jpg"), "free icon");
  // The new codes follow the old list with a separator.
  EXPECT_EQ(Cache("downloaded_EN.txt"), "OLD1,XY1,FR2");
  EXPECT_EQ(Cache("core/one.htm"), "new one " + m_bundle + "/html/RES/img.png");
  EXPECT_EQ(Cache("core/news.htm"), "news");

  const auto requests = m_server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "bundle=AB1,,FR1&downloaded=OLD1");
  // Everything was asked for in order: the exchange, the design, then the packages.
  EXPECT_EQ(requests[1].path, "/redir/xprhtml_res/style.css");
  EXPECT_EQ(requests[2].path, "/pkg/XPRPackages/RES/XY1/EN/gamedescription.txt");
}

TEST_F(PageCacheTest, AnUpdateStoresOnlyBoundedFilesAndAPlainVersion) {
  fs::create_directories(m_docs + "/html");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  m_server.Route("/redir/iphone150.php",
                 PromoReply{200, "8.0\x1b[2J\x07\n;;one.htm;;\n##XY1##BIG##SUM##\n??FR2??\nx<SEPARATOR>plain<SEPARATOR>"});
  RoutePackages(m_server, "XY1", "FR2");
  // One picture past the bound a file may take, and a package whose files pass it together.
  const std::string big(xprhtmlViewController::kMaxFileBytes + 500000, 'B');
  // One file of this size stays within the bound, but six of them add up to three times
  // kMaxFileBytes.
  const std::string part(xprhtmlViewController::kMaxFileBytes / 2, 'S');
  for (const char* f : {"gamedescription.txt", "icon.jpg", "scr0.jpg", "scr1.jpg", "scr2.jpg", "splash.jpg"}) {
    m_server.Route(std::string("/pkg/XPRPackages/RES/BIG/EN/") + f, PromoReply{200, std::string(f) == "scr1.jpg" ? big : "b"});
    m_server.Route(std::string("/pkg/XPRPackages/RES/SUM/EN/") + f, PromoReply{200, part});
  }
  auto c = Started();
  testing::internal::CaptureStdout();
  c->StartUpdateThread();
  // The overlay is asked for although the reply lists no design file and its version text is
  // refused.
  ASSERT_TRUE(Await([&] { return c->UpdateDone() == xprhtmlViewController::kUpdateWantsOverlay; }));
  c->SetUpdateDone(xprhtmlViewController::kOverlayShown);
  c->JoinWorkers();
  const std::string log = testing::internal::GetCapturedStdout();
  // A refused version costs only the version: the page and the packages within bounds are still
  // stored.
  EXPECT_EQ(Cache("version.txt"), "7.1");
  EXPECT_EQ(Cache("core/one.htm"), "plain") << log;
  EXPECT_EQ(Cache("downloaded_EN.txt"), "XY1,FR2");
  EXPECT_FALSE(fs::exists(m_docs + "/html/core/RES/BIG/EN/scr1.jpg"));
  size_t kept = 0;
  for (const auto& entry : fs::recursive_directory_iterator(m_docs + "/html/core/RES/SUM")) kept += entry.is_regular_file() ? fs::file_size(entry.path()) : 0;
  EXPECT_LE(kept, xprhtmlViewController::kMaxPackageBytes);
  EXPECT_NE(log.find("the version text is refused"), std::string::npos) << log;
  EXPECT_NE(log.find("BIG did not download (refused: larger than"), std::string::npos) << log;
  EXPECT_NE(log.find("SUM did not download (refused: the files together pass"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;

  // A version file a hostile update wrote before is not believed.
  ss_test::WriteFile(m_docs + "/html/version.txt", "9\x1b[2J");
  auto again = Started();
  EXPECT_EQ(again->VersionHTML().find('\x1b'), std::string::npos);
}

TEST_F(PageCacheTest, ReplyWithoutVersionSavesPagesAndPackagesOnly) {
  fs::create_directories(m_docs + "/html");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  m_server.Route("/redir/iphone150.php", PromoReply{200, ";;one.htm;;\n####\n??FR2??\nx<SEPARATOR>plain<SEPARATOR>"});
  RoutePackages(m_server, "none", "FR2");
  auto c = Started();
  // Without a version the exchange asks for no overlay and the state stays idle, so it can run on
  // the test's own thread without waiting for an answer.
  c->parseResponse(c->ResponsePath());
  EXPECT_EQ(c->UpdateDone(), xprhtmlViewController::kUpdateIdle);
  EXPECT_EQ(Cache("version.txt"), "7.1");
  EXPECT_EQ(Cache("core/one.htm"), "plain");
  EXPECT_EQ(Cache("downloaded_EN.txt"), "FR2");
}

TEST_F(PageCacheTest, FailedPackageIsNotRecordedAsDownloaded) {
  fs::create_directories(m_docs + "/html");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  m_server.Route("/redir/iphone150.php", PromoReply{200, ";;;;\n##XY1##ZZ9##\n????\n"});
  RoutePackages(m_server, "XY1", "none");
  // ZZ9's package misses its splash picture.
  for (const char* f : {"gamedescription.txt", "icon.jpg", "scr0.jpg", "scr1.jpg", "scr2.jpg"})
    m_server.Route(std::string("/pkg/XPRPackages/RES/ZZ9/EN/") + f, PromoReply{200, "z"});
  auto c = Started();
  c->parseResponse(c->ResponsePath());
  // One file of six answers 404 and the whole package counts as failed; XY1 before it is kept.
  EXPECT_EQ(Cache("downloaded_EN.txt"), "XY1");
  EXPECT_EQ(xprhtmlViewController::DownloadedGameList(), "XY1");
}

TEST_F(PageCacheTest, CutOrRefusedDownloadsLeaveTheOldCacheWhole) {
  fs::create_directories(m_docs + "/html/core");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  ss_test::WriteFile(m_docs + "/html/core/style.css", "old style");
  ss_test::WriteFile(m_docs + "/html/core/one.htm", "old one");
  m_server.Route("/redir/xprhtml_res/style.css", PromoReply{200, "a new style sheet, cut midway", true});
  m_server.Route("/redir/iphone150.php", PromoReply{200, kReply});
  RoutePackages(m_server, "XY1", "FR2");
  auto c = Started();
  // The design is fetched ahead of the packages and arrives cut, so the exchange stops before it
  // waits for the overlay, and neither pages, packages nor version follow.
  c->parseResponse(c->ResponsePath());
  EXPECT_FALSE(c->LastUpdateApplied());
  EXPECT_EQ(Cache("core/style.css"), "old style");
  EXPECT_EQ(Cache("core/one.htm"), "old one");
  EXPECT_EQ(Cache("version.txt"), "7.1");
  EXPECT_FALSE(fs::exists(m_docs + "/html/downloaded_EN.txt"));

  // Server errors and a missing reply change nothing either.
  for (int status : {500, 404}) {
    // The body is a complete reply, so the status alone has to stop it.
    m_server.Route("/redir/iphone150.php", PromoReply{status, kReply});
    c->parseResponse(c->ResponsePath());
    EXPECT_FALSE(c->LastUpdateApplied()) << status;
  }
  EXPECT_EQ(Cache("version.txt"), "7.1");
}

TEST_F(PageCacheTest, ClosingTheScreenEndsTheWaitForTheOverlay) {
  fs::create_directories(m_docs + "/html");
  ss_test::WriteFile(m_docs + "/html/version.txt", "7.1");
  m_server.Route("/redir/iphone150.php", PromoReply{200, kReply});
  m_server.Route("/redir/xprhtml_res/style.css", PromoReply{200, "body{}"});
  RoutePackages(m_server, "XY1", "FR2");
  auto c = Started();
  c->StartUpdateThread();
  ASSERT_TRUE(Await([&] { return c->UpdateDone() == xprhtmlViewController::kUpdateWantsOverlay; }));
  // Called while the worker waits for the overlay; that is the point where closing has to release
  // it.
  c->SetDontParse();
  c->JoinWorkers();  // returns: the thread no longer waits for a screen that is gone
  // The design goes in only once the overlay is up, so a screen closed before that leaves the old
  // cache.
  EXPECT_FALSE(fs::exists(m_docs + "/html/core/style.css"));
  EXPECT_EQ(Cache("version.txt"), "7.1");
  // A later exchange on the closed screen does nothing.
  const size_t asked = m_server.Requests().size();
  c->parseResponse(c->ResponsePath());
  EXPECT_EQ(m_server.Requests().size(), asked);
}

}  // namespace
