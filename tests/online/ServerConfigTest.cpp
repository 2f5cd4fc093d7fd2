// The server configuration: download, the cache file and its use when the service is down,
// error replies, and the game id from "oconf.bar".
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "RecordingObserver.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/ArcnetSettings.h"
#include "support/TempDir.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;
using ss_test::RecordingObserver;

// Drives ArcnetSereverConfig against a loopback server, or against none, and checks three results
// together: the report the observer gets, the key table, and the bytes of "serverConfig.sav". Ask
// sends the request and polls Update until a report arrives. The table and its loaded flag are
// static and outlive the component that filled them, so ResetLoaded plays the part of a new run.
// Reports pile up in the fixture's observer and must be cleared before a second ask in the same
// test.
const char kScript[] = "/ope/ServerConfig.php";
// After the head come pairs of key and value. "configured" and the second "type" are there to be
// dropped: neither may show up in the table or in the cache file.
const char kGoodReply[] =
    "f|1|r|s|ArcplayURL|http://127.0.0.1/arc/play.php|type|1|configured|yes|RXPHPVerNo|2.1|type|second";

class ServerConfigTest : public OnlineFixture {
 protected:
  // Builds a configuration component, sends its request and polls until it reports.
  int Ask(LoopbackServer* server, int* result) {
    ArcnetSereverConfig config("1.0.3a");
    config.RegisterObserver(&m_observer);
    // The outcome comes back in *result: 0 means a request is under way, 1 that a configuration is
    // already loaded, -1 that nothing could be sent. The return value is 1 for the first two and 0
    // for the last.
    int sent = config.SendGetServerConfig(*result);
    // Only a request under way leads to a report; waiting in the other cases would run until the
    // pump gives up.
    if (*result == 0) {
      EXPECT_TRUE(ss_test::Pump(server, [&] {
        config.Update();
        return !m_observer.reports.empty();
      }));
    }
    return sent;
  }
  std::string ExpectedCache() const {
    GameDate date;
    ArcnetSereverConfig::GetCurTimeDate(&date);
    // The file has its own key order, type, RXPHPVerNo, ArcplayURL, whatever the order in the
    // reply. Each line ends in CR LF, and the date is the year and the day of the year.
    return "GameVer: 1.0.3a\r\nQID: 4242\r\nDate: " + std::to_string(date.year) + "-" + std::to_string(date.dayOfYear) +
           "\r\ntype: 1\r\nRXPHPVerNo: 2.1\r\nArcplayURL: http://127.0.0.1/arc/play.php\r\n";
  }
  // Belongs to the fixture, so it outlives the component that Ask creates and destroys.
  RecordingObserver m_observer;
};

// The server lives only in the inner block. Once that closes, nothing listens any more, and the
// second half has to rely on the file written by the first.
TEST_F(ServerConfigTest, DownloadedCachedAndReloadedWhenTheServiceIsDown) {
  {
    LoopbackServer server;
    server.Route(kScript, ss_test::ProtocolReply(kGoodReply));
    // The tests expect -1, 0 or 1 from the call, so a remaining -2 shows that it never wrote the
    // result.
    int result = -2;
    EXPECT_EQ(Ask(&server, &result), 1);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(m_observer.reports.size(), 1u);
    EXPECT_EQ(m_observer.reports[0].kind, "success");
    EXPECT_EQ(m_observer.reports[0].id, 1);
    // A download reports non-null but empty data, whereas a configuration taken from the cache
    // reports null. This is how an observer can tell the two apart.
    EXPECT_FALSE(m_observer.reports[0].dataNull);
    EXPECT_EQ(m_observer.reports[0].data, "");
    ASSERT_EQ(server.Requests().size(), 1u);
    const ss_test::RecordedRequest& request = server.Requests()[0];
    // The game version travels inside the scrambled text as field "v", so the query itself has no
    // "v" parameter.
    EXPECT_EQ(ss_test::DecodeBlob(ss_test::FormValue(request.query, "b"), ArcnetSettings::Current().alphabet),
              "f|1|i|4242|v|1.0.3a|");
    EXPECT_EQ(request.query.find("v="), std::string::npos);  // the configuration asks without a version
    EXPECT_STREQ(ArcnetSereverConfig::GetValue("type"), "1");  // the first of a duplicated key
    EXPECT_STREQ(ArcnetSereverConfig::GetValue("configured"), "");
    EXPECT_EQ(ReadDocument("serverConfig.sav"), ExpectedCache());

    // Loaded: a second ask sends nothing and reports nothing.
    m_observer.reports.clear();
    EXPECT_EQ(Ask(&server, &result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(m_observer.reports.empty());
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  // A new run with the service down takes the cache.
  ArcnetSereverConfig::ResetLoaded();
  m_observer.reports.clear();
  int result = -2;
  Ask(nullptr, &result);
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "success");
  EXPECT_EQ(m_observer.reports[0].id, 1);
  EXPECT_TRUE(m_observer.reports[0].dataNull);
  EXPECT_TRUE(ArcnetSereverConfig::IsLoaded());
  EXPECT_STREQ(ArcnetSereverConfig::GetArcPlayURL(), "http://127.0.0.1/arc/play.php");
  EXPECT_STREQ(ArcnetSereverConfig::GetPhpVer(), "2.1");
  EXPECT_EQ(ArcnetSereverConfig::GetQid(), 4242);
}

TEST_F(ServerConfigTest, AMissingRequiredKeyFailsWith40AndLeavesTheCacheAlone) {
  // A usable cache is put in place first, to prove that an incomplete reply neither falls back to
  // it nor overwrites it.
  ASSERT_TRUE(ss_test::WriteFile(m_documents + "/serverConfig.sav", ExpectedCache()));
  LoopbackServer server;
  // The reply lacks "type"; the other two keys are present.
  server.Route(kScript, ss_test::ProtocolReply("f|1|r|s|ArcplayURL|http://127.0.0.1/a|RXPHPVerNo|2"));
  int result = -2;
  Ask(&server, &result);
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "failure");
  EXPECT_EQ(m_observer.reports[0].id, 1);
  EXPECT_EQ(m_observer.reports[0].code, 40);
  EXPECT_FALSE(ArcnetSereverConfig::IsLoaded());
  EXPECT_EQ(ReadDocument("serverConfig.sav"), ExpectedCache());
}

// With code 101 the pairs after the code still enter the table, but it does not count as loaded
// and no cache file is written. A filled table alone therefore does not prove a valid
// configuration; IsLoaded does.
TEST_F(ServerConfigTest, Error101FillsTheTableWithoutLoadingIt) {
  LoopbackServer server;
  server.Route(kScript, ss_test::ProtocolReply("f|1|r|e|101|ArcplayURL|http://127.0.0.1/b|type|t"));
  int result = -2;
  Ask(&server, &result);
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "failure");
  EXPECT_EQ(m_observer.reports[0].code, 101);
  EXPECT_STREQ(ArcnetSereverConfig::GetValue("type"), "t");
  EXPECT_FALSE(ArcnetSereverConfig::IsLoaded());
  EXPECT_EQ(ReadDocument("serverConfig.sav"), "<missing>");
}

TEST_F(ServerConfigTest, OutcomesWithoutAUsableCache) {
  struct Case {
    const char* name;
    bool serverUp;
    ss_test::ScriptedReply reply;
    bool advanceClock;
    const char* kind;
  } cases[] = {
      {"service down", false, {}, false, "network"},
      {"no reply in time", true, LoopbackServer::Silent(), true, "timeout"},
      {"malformed head", true, ss_test::ProtocolReply("x|1|r|s"), false, "network"},
      {"status neither s nor e", true, ss_test::ProtocolReply("f|1|r|?"), false, "network"},
  };
  for (Case& c : cases) {
    // No case here ends with a loaded configuration, so clearing the reports is enough between
    // rounds.
    m_observer.reports.clear();
    std::unique_ptr<LoopbackServer> server;
    if (c.serverUp) {
      server = std::make_unique<LoopbackServer>();
      server->Route(kScript, c.reply);
    }
    ArcnetSereverConfig config("1.0.3a");
    config.RegisterObserver(&m_observer);
    int result = -2;
    config.SendGetServerConfig(result);
    ASSERT_EQ(result, 0) << c.name;
    // The fixture's clock stands still during these steps. The silent server therefore uses up all
    // 300 without a time-out, while the other cases stop at their first report.
    for (int i = 0; i < 300 && m_observer.reports.empty(); ++i) {
      if (server) server->Step();
      config.Update();
    }
    if (c.advanceClock) {
      // Moves past the request's time limit in one jump, so the next Update has to report it.
      m_clock.Advance(18001);
      config.Update();
    }
    ASSERT_EQ(m_observer.reports.size(), 1u) << c.name;
    EXPECT_EQ(m_observer.reports[0].kind, c.kind) << c.name;
    if (std::string(c.kind) == "timeout") {
      // The observer stores the function number of a time-out in id; 1 is the configuration
      // request.
      EXPECT_EQ(m_observer.reports[0].id, 1);
    }
  }
}

// With the service down, a cache that holds no complete configuration is said so once.
TEST_F(ServerConfigTest, ADamagedCacheIsLoggedOnceAndNotUsed) {
  const std::string whole = ExpectedCache();
  struct Case {
    const char* name;
    std::string bytes;
    bool present;
  } cases[] = {
      {"cut after the header", whole.substr(0, whole.find("type:")), true},
      {"cut inside a line", whole.substr(0, whole.size() - 20), true},
      {"empty", "", true},
      {"not text", std::string("\x00\x01\xff\r\n\x7f", 6), true},
      {"larger than any configuration", std::string(1 << 20, 'k'), true},
      {"missing", "", false},
  };
  auto occurrences = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArcnetSereverConfig::ResetLoaded();
    m_observer.reports.clear();
    const std::string path = m_documents + "/serverConfig.sav";
    std::remove(path.c_str());
    if (c.present) {
      ASSERT_TRUE(ss_test::WriteFile(path, c.bytes));
    }
    // The log keeps growing over the cases, so only the difference from this count belongs to the
    // current one.
    const int before = occurrences(LogText(), "serverConfig.sav is damaged");
    int result = -2;
    Ask(nullptr, &result);
    ASSERT_EQ(m_observer.reports.size(), 1u);
    EXPECT_EQ(m_observer.reports[0].kind, "network");
    // A missing file is the normal state before the first download and is not logged as damage.
    EXPECT_EQ(occurrences(LogText(), "serverConfig.sav is damaged") - before, c.present ? 1 : 0);
  }
}

TEST_F(ServerConfigTest, ATimeOutFallsBackToTheCacheButAMalformedReplyDoesNot) {
  ASSERT_TRUE(ss_test::WriteFile(m_documents + "/serverConfig.sav", ExpectedCache()));
  LoopbackServer server;
  // This reply arrives but has a bad head. It ends in a network error although a good cache is
  // present, because only a service that gives no answer leads to the cache.
  server.Route(kScript, ss_test::ProtocolReply("x|1|r|s"));
  int result = -2;
  Ask(&server, &result);
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "network");
  EXPECT_FALSE(ArcnetSereverConfig::IsLoaded());

  m_observer.reports.clear();
  server.Route(kScript, LoopbackServer::Silent());
  ArcnetSereverConfig config("1.0.3a");
  config.RegisterObserver(&m_observer);
  config.SendGetServerConfig(result);
  // These steps get the request out while the clock stands still; the time limit passes only with
  // the jump below.
  for (int i = 0; i < 100; ++i) {
    server.Step();
    config.Update();
  }
  m_clock.Advance(18001);
  config.Update();
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "success");
  EXPECT_TRUE(m_observer.reports[0].dataNull);
  GameDate today;
  ArcnetSereverConfig::GetCurTimeDate(&today);
  // The cached date is read from the file's Date line, which ExpectedCache filled with today.
  EXPECT_EQ(config.GetCachedDate().year, today.year);
  EXPECT_EQ(config.GetCachedDate().dayOfYear, today.dayOfYear);
}

TEST_F(ServerConfigTest, EntriesThatWouldBreakTheCacheFileAreRefused) {
  LoopbackServer server;
  // Written as it stands, the value of "note" would add a second ArcplayURL line to the file. The
  // other pair has a key of 40 characters. Both must stay out of the cache, while the download
  // itself still succeeds.
  std::string reply = std::string(kGoodReply) + "|note|a\r\nArcplayURL: http://elsewhere/|" + std::string(40, 'k') + "|v";
  server.Route(kScript, ss_test::ProtocolReply(reply));
  int result = -2;
  Ask(&server, &result);
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "success");
  EXPECT_EQ(ReadDocument("serverConfig.sav"), ExpectedCache());
}

// A skipped line of "oconf.bar" is said with the file, its line and what is wrong with it; the
// lines around it still count.
TEST_F(ServerConfigTest, ASkippedOconfLineIsNamedWithItsFileLineAndFault) {
  struct Case {
    std::string line;
    std::string said;
  };
  // The explicit lengths keep the NUL bytes, at which a plain literal would end; they also take in
  // the literal's own terminator. The column is that of the first NUL, counted from 1: after
  // "Alph" it is 5.
  const Case cases[] = {
      {std::string("Alph\0bet: x", 12), "line 2: a NUL byte at column 5"},
      {std::string("Alphabet: ab\0\0\0", 16), "line 2: a NUL byte at column 13"},
      {std::string(40, 'k') + ": v", "line 2: a key of 40 characters (at most 31)"},
      {"Note: " + std::string(300, 'v'), "line 2: a value of 300 characters (at most 255)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const size_t before = LogText().size();
    WriteOconf("QID: 77\n" + c.line + "\nConfigHost: 127.0.0.1\n");
    const std::string said = LogText().substr(before);
    EXPECT_NE(said.find(m_bundle + "/oconf.bar, " + c.said + "; the line is skipped"), std::string::npos) << said;
    EXPECT_EQ(said.find("too long"), std::string::npos) << said;
    EXPECT_EQ(ArcnetSettings::Current().qid, 77);
    EXPECT_EQ(ArcnetSettings::Current().configHost, "127.0.0.1");
  }
}

TEST_F(ServerConfigTest, NoGameIdMeansNothingIsSent) {
  // An empty first line hides the id that follows it, the second text has no id, and nullptr
  // stands for a deleted file.
  const char* files[] = {"\nQID: 5\n", "ConfigHost: 127.0.0.1\n", nullptr};
  for (const char* text : files) {
    if (text) {
      WriteOconf(text);
    } else {
      ASSERT_EQ(std::remove((m_bundle + "/oconf.bar").c_str()), 0);
    }
    ArcnetSereverConfig config("1.0.3a");
    int result = -2;
    EXPECT_EQ(config.SendGetServerConfig(result), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(config.GetGameId(), 0);
  }
  // Brings back a valid id, so that the empty version is the only reason left for the refusal.
  WriteOconf(DefaultOconf());
  ArcnetSereverConfig noVersion("");
  int result = -2;
  EXPECT_EQ(noVersion.SendGetServerConfig(result), 0);
  EXPECT_EQ(result, -1);
}
}  // namespace
