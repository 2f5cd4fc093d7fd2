// Remote notification payloads and the alerts they show; the store and Twitter redirects
// answered by a server on 127.0.0.1 and opened through a recording opener; the device
// languages as the shell compares them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/StateManager.h"
#include "game/sound/SoundMgr.h"
#include "host/Locale.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "host/RunLoop.h"
#include "game/interface/input/InputState.h"
#include "host/Touch.h"
#include "host/ui/Views.h"
#include "platform/Bridges.h"
#include "platform/EAGLView.h"
#include "platform/GameThread.h"
#include "platform/RemoteNotifications.h"

namespace {

// Answers each connection with the next body (200, or the given status), recording each
// request's target; on its own thread, on an ephemeral loopback port.
class RedirectServer {
 public:
  explicit RedirectServer(std::vector<std::string> bodies) : m_bodies(std::move(bodies)) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 4) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~RedirectServer() {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    if (m_thread.joinable()) m_thread.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
  }

 private:
  void Serve() {
    for (const std::string& body : m_bodies) {
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t a = request.find(' '), b = request.find(' ', a + 1);
        m_targets.push_back(a == std::string::npos || b == std::string::npos ? "" : request.substr(a + 1, b - a - 1));
      }
      const bool missing = body == "404";
      // "302 /path": moved to that path of this server.
      const bool moved = body.rfind("302 ", 0) == 0;
      std::string reply;
      if (moved)
        reply = "HTTP/1.1 302 Found\r\nLocation: " + Address() + body.substr(4) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      else
        reply = std::string(missing ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                "\r\nContent-Length: " + std::to_string(missing ? 0 : body.size()) +
                "\r\nConnection: close\r\n\r\n" + (missing ? "" : body);
      (void)!write(c, reply.data(), reply.size());
      close(c);
    }
  }
  std::vector<std::string> m_bodies;
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_targets;
};

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNotificationState();
    SetGameIdentifier(77);
    m_app = new GameApp;
    SetGameInstanceForTest(m_app);
    host::MainRunLoop().Restart();
    host::MainRunLoop().AttachToCurrentThread();
    m_loop.AttachToCurrentThread();
    SetRedirectLoop(&m_loop);
    SetLinkOpener([this](const std::string& address) { m_opened.push_back(address); });
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  }
  void TearDown() override {
    SetPrintSink(nullptr);
    SetRedirectLoop(nullptr);
    SetLinkOpener(nullptr);
    SetRedirectServer("");
    SetStoreLinkPrefixes({});
    SetGameIdentifier(-1);
    ResetNotificationState();
    SetGameInstanceForTest(nullptr);
    delete m_app;
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
  }
  // The game thread's turn (a pause or resume handed to the game runs there).
  void GameTurn() { GameRunLoop().RunOnce(0); }
  // Runs the redirect loop until the request has been answered.
  void WaitForRedirect() {
    for (int i = 0; i < 2000 && IsRedirectRunning(); ++i) m_loop.RunOnce(10);
    ASSERT_FALSE(IsRedirectRunning());
  }
  static PushPayload Play(const std::string& user, const std::string& game) {
    return {{"type", "play"}, {"username", user}, {"fromQID", game}, {"aps.alert.body", user + " invites you"},
            {"button_ignore", "Later"}, {"button_play", "Play"}};
  }
  static PushPayload Promotion(const std::string& code) {
    return {{"type", "xprcode"}, {"xprcode", code}, {"aps.alert.body", "A new game"},
            {"aps.alert.action-loc-key", "See it"}, {"button_ignore", "No"}};
  }

  GameApp* m_app = nullptr;
  host::RunLoop m_loop;
  std::vector<std::string> m_opened;
};

TEST_F(NotificationsTest, PayloadsShowTheirAlertsAndInvitationsBlockOnlyWhileOneIsUp) {
  struct Step {
    const char* what;
    PushPayload payload;
    int pressAlert;  // >= 0: press this button of the newest alert after the payload
    size_t alertsUp;
    const char* playUser;
  };
  const std::string longName(40, 'n');
  const Step steps[] = {
      // An invitation for another game shows nothing and blocks nothing (mended).
      {"other game", Play("ann", "12"), -1, 0, ""},
      {"this game", Play("bob", "77"), -1, 1, "bob"},
      {"second while up", Play("cat", "77"), -1, 1, "bob"},
      {"answered", {}, 0, 0, ""},
      {"numeric text with tail", Play(longName, "77abc"), -1, 1, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"answered again", {}, 1, 0, ""},
      {"plain message", {{"aps.alert.body", "Hello"}, {"button_ok", "OK"}}, 0, 0, ""},
      {"no body", {{"type", "news"}, {"button_ok", "OK"}}, 0, 0, ""},
  };
  for (const Step& s : steps) {
    if (!s.payload.empty()) DidReceiveRemoteNotification(s.payload);
    if (s.pressAlert >= 0) {
      ASSERT_FALSE(OpenAlerts().empty()) << s.what;
      ASSERT_TRUE(PressAlertButton(OpenAlerts().back().id, s.pressAlert)) << s.what;
    }
    EXPECT_EQ(OpenAlerts().size(), s.alertsUp) << s.what;
    EXPECT_EQ(PlayAlertUser(), s.playUser) << s.what;
  }
  // What the invitation's alert said.
  DidReceiveRemoteNotification(Play("dan", "77"));
  ASSERT_EQ(OpenAlerts().size(), 1u);
  const ShellAlert alert = OpenAlerts()[0];
  EXPECT_EQ(alert.title, "Stormspear 2");
  EXPECT_EQ(alert.message, "dan invites you");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Later", "Play"}));
  EXPECT_FALSE(PressAlertButton(alert.id + 100, 0));

  // A launch payload records a promotion quietly; an invitation at launch does nothing.
  HandleLaunchNotification(Play("eve", "77"));
  EXPECT_EQ(PromotedGameCode(), "");
  HandleLaunchNotification(Promotion("G42"));
  EXPECT_EQ(PromotedGameCode(), "G42");
  EXPECT_EQ(PushCategory(), "PUSH_R");
  EXPECT_EQ(OpenAlerts().size(), 1u);
  EXPECT_FALSE(IsGamePaused());
  EXPECT_EQ(ParsePayloadLines("type=xprcode\nxprcode=Z9\nbad line\n"),
            (PushPayload{{"type", "xprcode"}, {"xprcode", "Z9"}}));
}

TEST_F(NotificationsTest, APromotionPausesUntilAnsweredAndItsStoreLinkIsOpened) {
  // Ignored: the game resumes, nothing is requested.
  DidReceiveRemoteNotification(Promotion("G1"));
  EXPECT_TRUE(IsGamePaused());
  EXPECT_EQ(PushCategory(), "PUSH");
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0].buttons, (std::vector<std::string>{"No", "See it"}));
  PressAlertButton(OpenAlerts()[0].id, 0);
  GameTurn();
  EXPECT_FALSE(IsGamePaused());
  EXPECT_FALSE(IsRedirectRunning());

  // Accepted: the store-page redirect with the promoted code, spliced in safely, and the
  // reply's address opened. The code tries to add a query field of its own.
  RedirectServer server({"https://store.example/app/42\r\n"});
  SetRedirectServer(server.Address());
  host::SetPreferredLanguageOverride("de");
  DidReceiveRemoteNotification(Promotion("G2&lg=XX UDIDPHONE"));
  PressAlertButton(OpenAlerts()[0].id, 1);
  WaitForRedirect();
  GameTurn();
  EXPECT_FALSE(IsGamePaused());
  host::SetPreferredLanguageOverride("");
  ASSERT_EQ(server.Targets().size(), 1u);
  const std::string target = server.Targets()[0];
  EXPECT_EQ(target.rfind("/redir/?from=2219&op=IPHO&game=G2%26lg%3DXX%20UDIDPHONE&ctg=PUSH&pp=1&ver=1.0.3a&lg=DE&country=",
                         0),
            0u)
      << target;
  EXPECT_EQ(target.find("lg=XX"), std::string::npos);
  EXPECT_EQ(m_opened, (std::vector<std::string>{"https://store.example/app/42"}));
  // The request carried the device identifier; the log has only its path.
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("udid="), std::string::npos) << line;
}

TEST_F(NotificationsTest, TheTwitterRedirectOpensOnlyAddressesAndFailsWithItsAlert) {
  // The bundle's version goes into the request.
  ss_test::ScopedTempDir bundle("redirect_bundle");
  ASSERT_TRUE(ss_test::WriteFile(bundle.Path() + "/version", "2.5\n"));
  const std::string oldBundle = host::BundleDir();
  host::SetBundleDir(bundle.Path());
  RedirectServer server({"https://social.example/sts2", "javascript:alert(1)", "file:///etc/passwd",
                         "not an address", "store://app/7", "404"});
  SetRedirectServer(server.Address() + "/");
  SetStoreLinkPrefixes({"store://"});
  struct Case {
    int language;
    const char* lang;
    const char* opened;  // null: nothing opened
    bool failed;
  };
  const Case cases[] = {{0, "EN", "https://social.example/sts2", false}, {6, "EN", nullptr, false},
                        {7, "EN", nullptr, false},  {2, "DE", nullptr, false},
                        {5, "SP", "store://app/7", false}, {1, "JP", nullptr, true}};
  for (const Case& c : cases) {
    m_opened.clear();
    RequestTwitter(c.language);
    EXPECT_TRUE(IsTwitterPending());
    EXPECT_TRUE(ServePendingTwitter());
    EXPECT_FALSE(IsTwitterPending());
    WaitForRedirect();
    EXPECT_EQ(m_opened.size(), c.opened ? 1u : 0u) << c.language;
    if (c.opened && !m_opened.empty()) {
      EXPECT_EQ(m_opened[0], c.opened);
    }
    EXPECT_EQ(OpenAlerts().size(), c.failed ? 1u : 0u) << c.language;
  }
  const std::vector<std::string> targets = server.Targets();
  ASSERT_EQ(targets.size(), 6u);
  for (size_t i = 0; i < targets.size(); ++i)
    EXPECT_EQ(targets[i].rfind(std::string("/redir/?from=STS2&op=IPHO&pp=1&t=twitter&game=STS2&ver=2.5&lg=") +
                                   cases[i].lang + "&country=",
                               0),
              0u)
        << targets[i];
  // The failure alert of the Twitter table, in the request's language.
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0].title, "");
  EXPECT_EQ(OpenAlerts()[0].message, "サーバーに接続できません。ネットワークが見つかりません。のちほどもう一度お試しください。");
  EXPECT_EQ(OpenAlerts()[0].buttons, (std::vector<std::string>{"OK"}));
  host::SetBundleDir(oldBundle);
}

TEST_F(NotificationsTest, AlertsReachTheScreenAndItsButtonsAnswerThem) {
  // A promotion's alert is on screen; the user's "No" there resumes the game.
  DidReceiveRemoteNotification(Promotion("G1"));
  ASSERT_EQ(host::ui::OpenAlerts().size(), 1u);
  host::ui::Alert* shown = host::ui::OpenAlerts()[0];
  EXPECT_EQ(shown->Title(), "Stormspear 2");
  EXPECT_EQ(shown->Message(), "A new game");
  EXPECT_EQ(shown->Buttons(), (std::vector<std::string>{"No", "See it"}));
  EXPECT_TRUE(IsGamePaused());
  shown->Answer(0);
  GameTurn();
  EXPECT_FALSE(IsGamePaused());
  EXPECT_TRUE(OpenAlerts().empty());

  // An invitation's "Later" on screen lets the next invitation in.
  DidReceiveRemoteNotification(Play("bob", "77"));
  ASSERT_EQ(host::ui::OpenAlerts().size(), 1u);
  host::ui::OpenAlerts()[0]->Answer(0);
  EXPECT_EQ(PlayAlertUser(), "");
  EXPECT_TRUE(OpenAlerts().empty());

  // The promotion's and the ads' messages come from the game thread: on screen at the main
  // thread's next turn, without a title.
  std::thread([] { ShowShellAlert("No free cash available at the moment. Please try again later", "OK"); }).join();
  EXPECT_TRUE(host::ui::OpenAlerts().empty());
  host::MainRunLoop().RunOnce(0);
  ASSERT_EQ(host::ui::OpenAlerts().size(), 1u);
  EXPECT_EQ(host::ui::OpenAlerts()[0]->Title(), "");
  EXPECT_EQ(host::ui::OpenAlerts()[0]->Message(), "No free cash available at the moment. Please try again later");
  host::ui::OpenAlerts()[0]->Answer(0);
  EXPECT_TRUE(OpenAlerts().empty());
}

TEST_F(NotificationsTest, ARedirectShowsItsSpinnerBlocksInputAndFollowsAMove) {
  RedirectServer server({"302 /final", "https://social.example/moved", "404"});
  SetRedirectServer(server.Address());
  EAGLView view(host::Rect{0, 0, 320, 480});
  auto touch = [&](uint32_t id) {
    const int before = m_app->GetInputState()->PendingEvents();
    view.TouchesBegan({host::TouchFromLandscape(id, host::TouchPhase::kBegan, 200, 100, 3)});
    return m_app->GetInputState()->PendingEvents() > before;
  };
  RequestTwitter(0);
  ASSERT_TRUE(ServePendingTwitter());
  // Until the reply: the large indicator at (20, 20) and no touch reaches the game.
  float x = 0, y = 0;
  EXPECT_TRUE(RedirectActivity(&x, &y));
  EXPECT_EQ(x, 20.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_FALSE(touch(1));
  WaitForRedirect();
  EXPECT_FALSE(RedirectActivity(nullptr, nullptr));
  EXPECT_TRUE(touch(2));
  // The moved reply was followed: its address is opened, no failure shown.
  EXPECT_EQ(m_opened, (std::vector<std::string>{"https://social.example/moved"}));
  EXPECT_TRUE(host::ui::OpenAlerts().empty());
  const auto targets = server.Targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[1], "/final");

  // A failure: the indicator goes, input comes back, and the failure alert is on screen.
  RequestTwitter(3);
  ServePendingTwitter();
  EXPECT_TRUE(RedirectActivity(nullptr, nullptr));
  WaitForRedirect();
  EXPECT_FALSE(RedirectActivity(nullptr, nullptr));
  EXPECT_TRUE(touch(3));
  ASSERT_EQ(host::ui::OpenAlerts().size(), 1u);
  EXPECT_EQ(host::ui::OpenAlerts()[0]->Message(),
            "Impossible de se connecter au serveur. Aucun réseau trouvé. Veuillez réessayer plus tard.");
  EXPECT_EQ(host::ui::OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"OK"}));
}

TEST_F(NotificationsTest, TheDeviceTokenIsKeptAsHexAndNeverLogged) {
  const uint8_t token[] = {0xAB, 0x01, 0xFF, 0x10};
  DidRegisterForRemoteNotifications(token, sizeof token);
  char text[64];
  GetDeviceToken(text, sizeof text);
  EXPECT_STREQ(text, "ab01ff10");
  ASSERT_FALSE(Lines().empty());
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("ab01ff10"), std::string::npos) << line;
  DidFailToRegisterForRemoteNotifications("no service");
  GetDeviceToken(text, sizeof text);
  EXPECT_STREQ(text, "ab01ff10");
}

TEST_F(NotificationsTest, OutsideTextReachesTheLogEscaped) {
  // A type and a message that would clear the terminal and forge a line of their own.
  testing::internal::CaptureStderr();
  DidReceiveRemoteNotification({{"type", "news\x1b[2J\nforged: type"}, {"aps.alert.body", "Hi\x1b]0;x\x07\nforged: body"},
                                {"button_ok", "OK\x1b[31m"}});
  DidFailToRegisterForRemoteNotifications("denied\x1b[2J\nforged: error");
  std::string out = testing::internal::GetCapturedStderr();
  for (const std::string& line : Lines()) out += line;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  EXPECT_EQ(out.find("\nforged"), std::string::npos) << out;
  EXPECT_NE(out.find("forged: body"), std::string::npos) << out;
  host::ui::CloseOpenAlerts();
}

TEST(DeviceLanguageTest, ThePreferredLanguageIsComparedExactly) {
  const struct {
    const char* preferred;
    int index;
  } cases[] = {{"en", 0}, {"fr", 1},      {"de", 2},      {"es", 3},    {"it", 4},  {"ja", 5},
               {"br", 6}, {"pt", 0},      {"zh", 7},      {"zh-Hans", 0}, {"zh-Hant", 0}, {"ko", 8},
               {"ru", 9}, {"fr-CA", 0},   {"", 0},        {"FR", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceLanguageOf(c.preferred), c.index) << c.preferred;
    host::SetPreferredLanguageOverride(c.preferred);
    if (*c.preferred) {
      EXPECT_EQ(GetDeviceLanguage(), c.index) << c.preferred;
    }
  }
  host::SetPreferredLanguageOverride("");
  // The link tables by those indexes.
  EXPECT_STREQ(StoreLinkLanguageCode(6), "BR");
  EXPECT_STREQ(StoreLinkLanguageCode(7), "SC");
  EXPECT_STREQ(TwitterLanguageCode(6), "EN");
  EXPECT_STREQ(TwitterLanguageCode(7), "EN");
  EXPECT_STREQ(TwitterLanguageCode(3), "FR");
}
}  // namespace
