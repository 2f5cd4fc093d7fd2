// What the web views leave on disk: the program starts with HOME and every XDG folder in an empty
// folder of its own, and the saves folder at its default place there ($XDG_DATA_HOME/stormspear).
// A second run of the program (a child of this one) uses the social client as a player does
// (signed in and remembered by the first page, nine pages served with headers that let any cache
// keep them, signed out), then opens the promotion screen and the freemium window. Once it and
// every process WebKit started for it have ended (they write their records late), this one looks
// at the disk: WebKit's data and cache of the promotion lie in the saves folder's webkit/, nothing
// was written outside the saves folder, and no file anywhere holds a social page, the password
// or the login address.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GtkFixture.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/View.h"
#include "host/ui/Backend.h"
#include "host/ui/gtk/GtkBackend.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetViewController.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"
#include "support/DemoBundle.h"

extern char** environ;

namespace fs = std::filesystem;
using ss_test::LoopbackServer;

namespace {

const char kChildVariable[] = "SS_WEBDATA_CHILD";
// A marker every social page carries, and the password the first page hands over.
const char kMarker[] = "social-page-7f3a9c";
const char kPassword[] = "pw-9Qx7-remembered";

// The empty home, set before GLib or GTK first asks where home is. A fixed folder of the build,
// emptied at the start by the first run (the child uses the same one).
struct FreshHome {
  FreshHome()
      : path(std::string(SS_BINARY_DIR) + "/webdata-home"),
        runtime(std::string(SS_BINARY_DIR) + "/webdata-run"),
        loginFile(std::string(SS_BINARY_DIR) + "/webdata-login.txt") {
    std::error_code ignored;
    if (!std::getenv(kChildVariable)) {
      fs::remove_all(path, ignored);
      fs::remove_all(runtime, ignored);
      fs::remove(loginFile, ignored);
    }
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
  std::string loginFile;  // outside the home: the child's login address, for the look afterwards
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

std::string SocialPage(const std::string& title, const std::string& script, const std::string& next) {
  return "<html><head><title>" + title + "</title><script>localStorage.setItem('k','" + kMarker + "');" + script +
         "</script></head><body>" + kMarker + " " + title + (next.empty() ? "" : " <a id='next' href='" + next + "'>next</a>") +
         "</body></html>";
}

// The GTK back end with WebKit's page cache left as it is: the social client's request to empty
// it goes nowhere, so what keeps its pages off the disk is its views' own context alone.
class CacheKeepingBackend : public host::ui::Backend {
 public:
  explicit CacheKeepingBackend(std::unique_ptr<host::ui::Backend> gtk) : m_gtk(std::move(gtk)) {}
  const char* Name() const override { return m_gtk->Name(); }
  std::unique_ptr<host::ui::WebEngine> MakeWebEngine(host::ui::WebView* view) override {
    return m_gtk->MakeWebEngine(view);
  }
  void WindowShown(host::ui::Window* window) override { m_gtk->WindowShown(window); }
  void WindowClosed(host::ui::Window* window) override { m_gtk->WindowClosed(window); }
  void AlertShown(host::ui::Alert* alert) override { m_gtk->AlertShown(alert); }
  void Update() override { m_gtk->Update(); }
  bool Snapshot(host::ui::Window* window, const std::string& path) override { return m_gtk->Snapshot(window, path); }
  host::ui::ImageRef LoadImage(const std::string& path) override { return m_gtk->LoadImage(path); }
  void MeasureText(const std::string& text, const host::ui::Font& font, float maxWidth, float* width,
                   float* height) override {
    m_gtk->MeasureText(text, font, maxWidth, width, height);
  }
  int LineHeight(const host::ui::Font& font) override { return m_gtk->LineHeight(font); }

 private:
  std::unique_ptr<host::ui::Backend> m_gtk;
};

// The child's part: the social client and the promotion, used as a player does.
TEST(WebDataGtkChild, UseTheSocialClientAndThePromotion) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by WebDataGtk.NothingOfTheSocialClientIsLeftOnDisk";
  std::string why;
  auto gtk = host::ui::MakeGtkBackend(&why);
  ASSERT_TRUE(gtk) << why;
  host::ui::SetBackend(std::make_unique<CacheKeepingBackend>(std::move(gtk)));
  const std::string demo = ss_test::DemoBundle();
  ASSERT_FALSE(demo.empty()) << "the demo bundle did not bake";
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string bundle = ss_test::BundleWithSocialConfig(
      demo, "QID: 5\nArcPlayURL: http://127.0.0.1/kinnet/arcplay.php\nRXPHPVerNo: 1\nGameVer: 1.0.0\nKinnetURL: " + base + "\n");
  ASSERT_FALSE(bundle.empty());
  host::SetBundleDir(bundle);
  const std::string saves = host::DocumentsDir();
  ASSERT_EQ(saves, g_home.path + "/.local/share/stormspear");

  // The first page signs the player in and remembers them; seven more; the ninth signs out.
  std::string loginQuery;
  server.Route("/kinnet/", LoopbackServer::Handler([&](const ss_test::RecordedRequest& r) {
                 loginQuery = r.query;
                 return CacheablePage(SocialPage("Page 1",
                                                 std::string("var strPassword='") + kPassword +
                                                     "'; var strUserName='kim'; var blnRememberMe=1;",
                                                 "/kinnet/page2"));
               }));
  for (int i = 2; i <= 8; ++i)
    server.Route("/kinnet/page" + std::to_string(i),
                 CacheablePage(SocialPage("Page " + std::to_string(i), "",
                                          i < 8 ? "/kinnet/page" + std::to_string(i + 1) : "/kinnet/logout/")));
  server.Route("/kinnet/logout/", CacheablePage(SocialPage("Page 9", "", "")));
  server.Route("/redir/freemium/ifreemium.php",
               CacheablePage("<html><body style='background:#2050d0'>Free games</body></html>"));

  host::AppObject app;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->StartKINNET(0, nullptr, &app);
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Page 1"; }, &server));
  ASSERT_NE(loginQuery.find("data="), std::string::npos);
  ASSERT_TRUE(ss_test::WriteFile(g_home.loginFile, loginQuery));
  char name[32] = {}, password[32] = {};
  ASSERT_EQ(KinnetManager::Shared()->ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(password, kPassword) << "the first page did not sign the player in";
  for (int i = 2; i <= 9; ++i) {
    c->TopWebView()->Evaluate("document.getElementById('next').click(), 1");
    const std::string title = "Page " + std::to_string(i);
    ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == title; }, &server)) << title;
  }
  ASSERT_EQ(KinnetManager::Shared()->ReadUserInfo(name, sizeof name, password, sizeof password), 1);
  EXPECT_STREQ(password, "") << "signing out did not forget the password";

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

  screen->SetDontParse();
  screen->quitXprHtml();
  freemium.QuitXPRTD();
  c->quitKINNET();
  step([] { return true; });
  ResetPromoSettings();
}

TEST(WebDataGtk, NothingOfTheSocialClientIsLeftOnDisk) {
  if (std::getenv(kChildVariable)) GTEST_SKIP() << "the child's own run";
  // WebKit's processes outlive the child that started them by a moment: as their reaper, this
  // program waits for every one of them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string filter = "--gtest_filter=WebDataGtkChild.*";
  char* argv[] = {self, &filter[0], nullptr};
  setenv(kChildVariable, "1", 1);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, nullptr, nullptr, argv, environ);
  unsetenv(kChildVariable);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's run failed (its output is above)";
  while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
  }

  const std::string login = ReadAll(g_home.loginFile);
  const size_t at = login.find("data="), end = login.find('&', at);
  ASSERT_NE(at, std::string::npos);
  const std::string loginData = login.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
  ASSERT_GT(loginData.size(), 16u);

  const std::string saves = g_home.path + "/.local/share/stormspear";
  const std::string webkit = saves + "/webkit";
  // The promotion's data and cache are where they belong (written by WebKit's processes).
  EXPECT_TRUE(fs::exists(webkit + "/data/storage")) << "WebKit wrote no data under " << webkit;
  EXPECT_TRUE(fs::exists(webkit + "/cache/WebKitCache")) << "WebKit wrote no cache under " << webkit;

  std::vector<std::string> outside;
  for (auto it = fs::recursive_directory_iterator(g_home.path); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (it->is_regular_file()) {
      const std::string bytes = ReadAll(it->path());
      EXPECT_EQ(bytes.find(kMarker), std::string::npos) << "a social page is kept in " << path;
      EXPECT_EQ(bytes.find(kPassword), std::string::npos) << "the password is kept in " << path;
      EXPECT_EQ(bytes.find(loginData), std::string::npos) << "the login address is kept in " << path;
    }
    if (path == saves || path.rfind(saves + "/", 0) == 0) continue;
    // The folders that lead to the saves folder.
    if (it->is_directory() && (saves + "/").rfind(path + "/", 0) == 0) continue;
    outside.push_back(path);
  }
  EXPECT_EQ(outside, std::vector<std::string>()) << "written outside the saves folder " << saves;
}

}  // namespace
