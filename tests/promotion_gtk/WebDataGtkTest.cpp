// Where the web views keep their data: the program starts with HOME and every XDG folder in an
// empty folder of its own, and the saves folder at its default place there
// ($XDG_DATA_HOME/stormspear). After the social client has loaded its pages (served with
// headers that let any cache keep them) and the promotion screen and the freemium window have
// loaded theirs, WebKit's data and cache lie in the saves folder's webkit/ and nothing at all
// was written outside the saves folder; no page of the social client is in the disk cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GtkFixture.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/View.h"
#include "online/kinnet/KinnetViewController.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/DemoBundle.h"

namespace fs = std::filesystem;
using ss_test::LoopbackServer;

namespace {

// The empty home, set before GLib or GTK first asks where home is. A fixed folder of the build,
// emptied at the start: WebKit's processes may still write into it after the program ends.
struct FreshHome {
  FreshHome()
      : path(std::string(SS_BINARY_DIR) + "/webdata-home"), runtime(std::string(SS_BINARY_DIR) + "/webdata-run") {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove_all(runtime, ignored);
    fs::create_directories(path, ignored);
    fs::create_directories(runtime, ignored);
    fs::permissions(runtime, fs::perms::owner_all, ignored);
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    setenv("XDG_STATE_HOME", (path + "/.local/state").c_str(), 1);
    // The runtime folder holds sockets and the settings service's shared memory, nothing kept.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("STORMSPEAR_DOCUMENTS");
    // The graphics driver's shader cache is the driver's own, as for every program that draws.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
  std::string path;
  std::string runtime;
};
const FreshHome g_home;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ss_test::ScriptedReply CacheablePage(const std::string& html) {
  ss_test::ScriptedReply reply;
  reply.pieces.push_back(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: public, max-age=86400\r\n"
      "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nContent-Length: " +
      std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
  return reply;
}

TEST(WebDataGtk, NothingIsWrittenOutsideTheSavesFolder) {
  const std::string demo = ss_test::DemoBundle();
  ASSERT_FALSE(demo.empty()) << "the demo bundle did not bake";
  host::SetBundleDir(demo);
  const std::string saves = host::DocumentsDir();
  ASSERT_EQ(saves, g_home.path + "/.local/share/stormspear");

  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  {
    FILE* f = std::fopen((demo + "/KINNET_RES/oconf.bar").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "QID: 5\nArcPlayURL: http://127.0.0.1/kinnet/arcplay.php\nRXPHPVerNo: 1\nGameVer: 1.0.0\nKinnetURL: %s\n",
                 base.c_str());
    std::fclose(f);
  }
  // A marker every social page carries, to look for in the cache afterwards.
  const std::string marker = "social-page-7f3a9c";
  server.Route("/kinnet/", CacheablePage("<html><head><title>Welcome</title><script>localStorage.setItem('k','v');"
                                         "</script></head><body>" + marker + " <a id='next' href='/kinnet/second'>"
                                         "next</a></body></html>"));
  server.Route("/kinnet/second",
               CacheablePage("<html><head><title>Second</title></head><body>" + marker + " two</body></html>"));
  server.Route("/redir/freemium/ifreemium.php",
               CacheablePage("<html><body style='background:#2050d0'>Free games</body></html>"));

  host::AppObject app;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->StartKINNET(0, nullptr, &app);
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Welcome"; }, &server));
  c->TopWebView()->Evaluate("document.getElementById('next').click(), 1");
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Second"; }, &server));

  PromoSettings settings;
  settings.adServer = base;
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
  ASSERT_TRUE(step([&] { return freemium.ConnectionWasOk(); }));
  auto screen = std::make_unique<xprhtmlViewController>(&loop);
  screen->loadView();
  screen->startXprHtmlWithLanguage(0);
  ASSERT_TRUE(step([&] {
    now += 200;
    return xprhtmlViewController::SharedWebView() != nullptr;
  }));
  ASSERT_TRUE(step([&] { return screen->WebViewLoadTimes() >= 1; }));

  // WebKit's own folders are there, in the saves folder (written by its processes in their time).
  const std::string webkit = saves + "/webkit";
  ASSERT_TRUE(step([&] {
    return fs::exists(webkit + "/data/storage") && fs::exists(webkit + "/cache/WebKitCache");
  })) << "WebKit wrote nothing under " << webkit;

  screen->SetDontParse();
  screen->quitXprHtml();
  freemium.QuitXPRTD();
  c->quitKINNET();
  step([] { return true; });
  ResetPromoSettings();

  std::vector<std::string> outside;
  for (auto it = fs::recursive_directory_iterator(g_home.path); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (path == saves || path.rfind(saves + "/", 0) == 0) {
      if (it->is_regular_file() && path.rfind(webkit + "/cache/", 0) == 0) {
        EXPECT_EQ(ReadAll(it->path()).find(marker), std::string::npos) << "a social page is cached in " << path;
      }
      continue;
    }
    // The folders that lead to the saves folder.
    if (it->is_directory() && (saves + "/").rfind(path + "/", 0) == 0) continue;
    outside.push_back(path);
  }
  EXPECT_EQ(outside, std::vector<std::string>()) << "written outside the saves folder " << saves;
}

}  // namespace
