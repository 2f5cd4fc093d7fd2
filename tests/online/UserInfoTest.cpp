// The online-information sequence as the game steps it: the server configuration, then
// request 115 with the device's fields, ending in every case; and what its log lines show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/UserInfoComponent.h"
#include "online/arcnet/UserInfoObserver.h"
#include "host/DeviceId.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;

// Plays the game's online start-up from end to end: fetch the configuration, send request 115,
// release everything. Sequence does one piece of work per Step according to its status number, and
// the UserInfoObserver, which holds a pointer to that number, moves it on when a report arrives.
// The tests pump Step together with the loopback server until status 5, then look at the requests
// the server received and at the log.
const char kConfigReply[] = "f|1|r|s|ArcplayURL|http://127.0.0.1/arc/play.php|type|1|RXPHPVerNo|2.1";
const char kToken[] = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";

// The sequence the game runs from its first tick, state by state.
class Sequence {
 public:
  Sequence(std::string token, int language) : m_token(std::move(token)), m_language(language) {}
  // Also cleans up a sequence that never reached status 4, for example after a failed pump.
  ~Sequence() { Release(); }

  void Step() {
    switch (m_status) {
      case 0: {
        m_config = new ArcnetSereverConfig("1.0.3a");
        m_config->RegisterObserver(m_observer.get());
        int result = -1;
        m_config->SendGetServerConfig(result);
        // A configuration that is already loaded brings no report, so the sequence goes straight
        // to 2. With a request under way it waits in 1, and if nothing was sent it goes to 4 to
        // clean up.
        m_status = result == 1 ? 2 : result == 0 ? 1 : 4;
        break;
      }
      // Nothing here changes the status; the observer does so from within Update.
      case 1: m_config->Update(); break;
      case 2: {
        // Set before the send, so that an outcome the observer writes during the call is not
        // overwritten.
        m_status = 3;
        m_user = new UserInfoComponent();
        m_user->RegisterObserver(m_observer.get());
        char udid[256];
        host::CopyInstallId(udid, sizeof udid);
        m_user->SendUserInfo(udid, m_token.c_str(), ArcnetLanguageCode(m_language));
        break;
      }
      case 3: m_user->Update(); break;
      case 4:
        // The components are deleted in a step of their own, not in the report that ended the
        // sequence, since that report comes from inside a component's Update.
        Release();
        m_status = 5;
        break;
      default: break;
    }
  }
  int Status() const { return m_status; }

 private:
  // Runs from status 4 and again from the destructor; the pointers are set to null so that the
  // second run deletes nothing.
  void Release() {
    delete m_user;
    delete m_config;
    m_user = nullptr;
    m_config = nullptr;
  }
  std::string m_token;
  int m_language = 0;
  int m_status = 0;
  // Holds the address of m_status, so it must not be used after the Sequence is gone. The
  // destructor's body deletes both components before this member goes, so they never outlive their
  // observer.
  std::unique_ptr<UserInfoObserver> m_observer = std::make_unique<UserInfoObserver>(&m_status);
  ArcnetSereverConfig* m_config = nullptr;
  UserInfoComponent* m_user = nullptr;
};

class UserInfoTest : public OnlineFixture {
 protected:
  // Runs the sequence to its end (status 5) and returns the decoded request 115 ("" if none).
  std::string RunSequence(LoopbackServer* server, const std::string& token, int language) {
    Sequence sequence(token, language);
    EXPECT_TRUE(ss_test::Pump(server, [&] {
      sequence.Step();
      return sequence.Status() == 5;
    }));
    // Without a server there is no list of requests to search.
    if (!server) return "";
    for (const ss_test::RecordedRequest& r : server->Requests()) {
      if (r.path == "/arc/play.php") {
        // Kept unscrambled for tests that look at parameters outside the "b" text.
        m_query = r.query;
        return ss_test::DecodeBlob(ss_test::FormValue(r.query, "b"), ArcnetSettings::Current().alphabet);
      }
    }
    return "";
  }
  std::string m_query;
};

TEST_F(UserInfoTest, Request115CarriesItsFields) {
  LoopbackServer server;
  server.Route("/ope/ServerConfig.php", ss_test::ProtocolReply(kConfigReply));
  server.Route("/arc/play.php", ss_test::ProtocolReply("f|115|r|s"));
  std::string udid = host::InstallId();
  // Language 1 has the code "fr", which goes out in upper case.
  EXPECT_EQ(RunSequence(&server, kToken, 1),
            "f|115|i|4242|u|Vantor|d|" + std::string(kToken) + "|udid|" + udid + "|l|FR|s|free");
  // The version beside the scrambled text is the RXPHPVerNo of the configuration reply, not the
  // game's own version.
  EXPECT_EQ(ss_test::FormValue(m_query, "v"), "2.1");
  // Log lines keep their shape but never show the identifiers or the request.
  std::string log = LogText();
  EXPECT_NE(log.find("SendAppleUserInfo : f=115 len="), std::string::npos);
  EXPECT_EQ(log.find(udid), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_EQ(log.find(ss_test::FormValue(m_query, "b")), std::string::npos);
}

TEST_F(UserInfoTest, BeforePushRegistrationTheTokenIsEmpty) {
  LoopbackServer server;
  server.Route("/ope/ServerConfig.php", ss_test::ProtocolReply(kConfigReply));
  server.Route("/arc/play.php", ss_test::ProtocolReply("f|115|r|e|3"));
  std::string request = RunSequence(&server, "", 42);
  // An empty token still sends its field, so the fields after it keep their places.
  EXPECT_NE(request.find("|d||udid|"), std::string::npos) << request;
  // 42 is outside the known languages and falls back to English.
  EXPECT_NE(request.find("|l|EN|"), std::string::npos) << request;
}

TEST_F(UserInfoTest, TheSequenceEndsWhateverHappens) {
  struct Case {
    const char* name;
    bool serverUp;
    const char* configReply;
    const char* userReply;
    bool expect115;
  } cases[] = {
      {"service down, no cache", false, "", "", false},
      {"configuration error", true, "f|1|r|e|5", "", false},
      {"request 115 fails", true, kConfigReply, "f|115|r|e|9", true},
      {"request 115 answered without a status", true, kConfigReply, "f|115|r|maybe", true},
      {"request 115 answered with garbage", true, kConfigReply, "<html>", true},
  };
  for (const Case& c : cases) {
    // A configuration loaded by one case would let the next skip its first request and never see
    // its own reply.
    ArcnetSereverConfig::ResetLoaded();
    std::unique_ptr<LoopbackServer> server;
    if (c.serverUp) {
      server = std::make_unique<LoopbackServer>();
      server->Route("/ope/ServerConfig.php", ss_test::ProtocolReply(c.configReply));
      server->Route("/arc/play.php", ss_test::ProtocolReply(c.userReply));
    }
    std::string request = RunSequence(server.get(), kToken, 0);
    // Reaching status 5 is checked inside RunSequence; this only checks whether request 115 went
    // out.
    EXPECT_EQ(!request.empty(), c.expect115) << c.name;
  }
}

// A service that answers request 115 as if it were the configuration request: taken as that,
// it would start the user information over and over.
TEST_F(UserInfoTest, AReplyToRequest115NamingFunction1EndsTheSequence) {
  LoopbackServer server;
  server.Route("/ope/ServerConfig.php", ss_test::ProtocolReply(kConfigReply));
  server.Route("/arc/play.php", ss_test::ProtocolReply(kConfigReply));
  Sequence sequence(kToken, 0);
  ASSERT_TRUE(ss_test::Pump(
      &server,
      [&] {
        sequence.Step();
        return sequence.Status() == 5;
      },
      20000));
  size_t sent = 0;
  for (const ss_test::RecordedRequest& r : server.Requests()) sent += r.path == "/arc/play.php" ? 1 : 0;
  // Exactly one: the sequence ended after this reply instead of returning to status 2 and sending
  // again.
  EXPECT_EQ(sent, 1u);
  EXPECT_NE(LogText().find("reply for f=1, the request was f=115"), std::string::npos);
}

TEST_F(UserInfoTest, AnArcplayURLOutsideTheAllowedHostsIsNotUsed) {
  LoopbackServer server;
  server.Route("/ope/ServerConfig.php",
               ss_test::ProtocolReply("f|1|r|s|ArcplayURL|http://127.0.0.7/arc/play.php|type|1|RXPHPVerNo|2.1"));
  LoopbackServer other("127.0.0.7");
  other.Route("/arc/play.php", ss_test::ProtocolReply("f|115|r|s"));
  Sequence sequence(kToken, 0);
  ASSERT_TRUE(ss_test::Pump(&server, [&] {
    // Pump steps only the server it is given, so the second one is stepped by hand.
    other.Step();
    sequence.Step();
    return sequence.Status() == 5;
  }));
  // The refusal comes before any connection is made, and the sequence still reaches its end.
  EXPECT_TRUE(other.Requests().empty());
  EXPECT_NE(LogText().find("ArcplayURL refused"), std::string::npos);

  // Allowed once the deployment lists it.
  WriteOconf(DefaultOconf() + "ArcplayHosts: 127.0.0.1, 127.0.0.7\n");
  // Makes the second sequence ask for the configuration again under the new settings.
  ArcnetSereverConfig::ResetLoaded();
  Sequence allowed(kToken, 0);
  ASSERT_TRUE(ss_test::Pump(&server, [&] {
    other.Step();
    allowed.Step();
    return allowed.Status() == 5;
  }));
  EXPECT_EQ(other.Requests().size(), 1u);
}

TEST_F(UserInfoTest, FieldsThatWouldSplitTheRequestAreRefused) {
  LoopbackServer server;
  server.Route("/ope/ServerConfig.php", ss_test::ProtocolReply(kConfigReply));
  server.Route("/arc/play.php", ss_test::ProtocolReply("f|115|r|s"));
  // The separators in this token would add a second "udid" field. The whole request is withheld
  // rather than sent with a changed token, and the sequence still ends.
  EXPECT_EQ(RunSequence(&server, "ab|udid|forged", 0), "");
}

TEST(ArcnetLanguageCodeTest, DeviceLanguageNumbers) {
  const char* codes[] = {"en", "fr", "de", "sp", "it", "jp", "br", "zh", "kr", "sc"};
  // The device's number is the index into this list; numbers on either side of it give "en".
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(ArcnetLanguageCode(i), codes[i]);
  EXPECT_STREQ(ArcnetLanguageCode(-1), "en");
  EXPECT_STREQ(ArcnetLanguageCode(10), "en");
}
}  // namespace
