// The game information report: its address, the install date kept in "dateI", and its fetch
// to the (loopback) redirect service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/arcnet/SendInfoInterface.h"
#include "host/DeviceId.h"
#include "host/Paths.h"
#include "host/DeviceInfo.h"
#include "support/TempDir.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;
using ss_test::ScriptedReply;

// Checks the address of the game information report, the install date it carries and the
// background fetch that sends it. The fixture pins the locale and machine name so that the address
// fields are predictable. Fetch tests start a send, pump a loopback server until the expected
// state is reached, then wait for the sender or stop it. The last test stands apart and checks how
// file names resolve against the Documents and bundle folders.
class GameInfoTest : public OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    // Both values are copied into strings before the environment changes, since setenv and
    // unsetenv may invalidate what getenv returned.
    const char* lang = std::getenv("LANG");
    const char* all = std::getenv("LC_ALL");
    m_lang = lang ? lang : "";
    m_all = all ? all : "";
    // LC_ALL takes precedence over LANG by convention, so it is removed to let the LANG set here
    // count.
    unsetenv("LC_ALL");
    setenv("LANG", "fr_FR.UTF-8", 1);
    host::SetMachineNameOverride("iPhone 3,1");
  }
  void TearDown() override {
    setenv("LANG", m_lang.c_str(), 1);
    if (!m_all.empty()) setenv("LC_ALL", m_all.c_str(), 1);
    host::SetMachineNameOverride("");
    OnlineFixture::TearDown();
  }
  // Without a question mark, find gives npos and npos + 1 wraps to 0, so the whole address comes
  // back.
  static std::string Query(const std::string& url) { return url.substr(url.find('?') + 1); }
  std::string m_lang;
  std::string m_all;
};

TEST_F(GameInfoTest, AddressCarriesEachFieldEncoded) {
  std::string url;
  ASSERT_TRUE(sendInfoInterface::BuildGameInfoURL(1, &url));
  EXPECT_EQ(url.substr(0, url.find('?')), "http://127.0.0.1/redir/iphoneloading.php");
  std::string query = Query(url);
  EXPECT_EQ(ss_test::FormValue(query, "game"), "STS2");
  EXPECT_EQ(ss_test::FormValue(query, "country"), "FR");
  EXPECT_EQ(ss_test::FormValue(query, "lg"), "FR");
  EXPECT_EQ(ss_test::FormValue(query, "ver"), "1.5.0");
  EXPECT_EQ(ss_test::FormValue(query, "d"), "iPhone3,1");  // blanks removed, the comma encoded
  EXPECT_NE(query.find("d=iPhone3%2C1&"), std::string::npos);
  EXPECT_EQ(ss_test::FormValue(query, "udid"), host::InstallId());
  EXPECT_EQ(ss_test::FormValue(query, "g_ver"), "1.0.3a");
  // Building the address has already created the date file, so it can be read back here.
  EXPECT_EQ(ss_test::FormValue(query, "date_r"), ReadDocument("dateI"));
  EXPECT_EQ(url.find(' '), std::string::npos);
}

TEST_F(GameInfoTest, CountryAndLanguageFallBacks) {
  struct Case {
    const char* lang;
    int language;
    const char* country;
    const char* lg;
  } cases[] = {{"C", 9, "XX", "EN"}, {"", 5, "XX", "JP"}, {"de_DE", 2, "DE", "DE"}, {"en", -1, "XX", "EN"}};
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    std::string url;
    ASSERT_TRUE(sendInfoInterface::BuildGameInfoURL(c.language, &url));
    EXPECT_EQ(ss_test::FormValue(Query(url), "country"), c.country) << c.lang;
    EXPECT_EQ(ss_test::FormValue(Query(url), "lg"), c.lg) << c.language;
  }
}

TEST_F(GameInfoTest, InstallDateIsWrittenOnceAndKept) {
  EXPECT_EQ(ReadDocument("dateI"), "<missing>");
  std::string first = ArcnetInstallDate();
  ASSERT_EQ(first.size(), 19u);  // yyyy-MM-dd_HH:mm:ss
  EXPECT_EQ(first[10], '_');
  EXPECT_EQ(ReadDocument("dateI"), first);
  // Replacing the file with a different date shows that the next call reads it back, neither
  // remembering the first date nor writing a new one.
  ASSERT_TRUE(ss_test::WriteFile(m_documents + "/dateI", "2011-02-03_04:05:06"));
  EXPECT_EQ(ArcnetInstallDate(), "2011-02-03_04:05:06");
  EXPECT_EQ(ReadDocument("dateI"), "2011-02-03_04:05:06");
}

TEST_F(GameInfoTest, ReportIsFetchedFromTheRedirectService) {
  LoopbackServer server;
  server.Route("/redir/iphoneloading.php", LoopbackServer::WithLength("ignored"));
  sendInfoInterface::XPRSendGameInfo(3, "unused");
  ASSERT_TRUE(ss_test::Pump(&server, [] { return !sendInfoInterface::IsSending(); }, 50000000));
  sendInfoInterface::WaitUntilSent();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "GET");
  EXPECT_EQ(ss_test::FormValue(server.Requests()[0].query, "lg"), "IT");
  EXPECT_EQ(ss_test::FormValue(server.Requests()[0].query, "udid"), host::InstallId());
  // The identifier is sent in the query but must not appear in the log.
  EXPECT_EQ(LogText().find(host::InstallId()), std::string::npos);
}

TEST_F(GameInfoTest, AReplyOfAnySizeIsCutOff) {
  // The body is thrown away; a server promising a gigabyte, or sending one endless chunk, is cut
  // off once the reply passes its bound (the connection stays open: without the bound the
  // fetch would wait on it).
  const std::string piece(16 * 1024, 'x');
  ScriptedReply declared;
  declared.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n"};
  ScriptedReply endless;
  // Chunk sizes are hexadecimal, so this one announces 268435456 bytes.
  endless.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\n"};
  // 32 pieces of 16 KiB make 512 KiB, far below either announced size, so the fetch cannot end by
  // reaching the end of the body.
  for (int i = 0; i < 32; ++i) {
    declared.pieces.push_back(piece);
    endless.pieces.push_back(piece);
  }
  declared.closeAfter = endless.closeAfter = false;
  for (const ScriptedReply& reply : {declared, endless}) {
    LoopbackServer server;
    server.Route("/redir/iphoneloading.php", reply);
    sendInfoInterface::XPRSendGameInfo(0, nullptr);
    EXPECT_TRUE(ss_test::Pump(&server, [] { return !sendInfoInterface::IsSending(); }, 50000000));
    sendInfoInterface::WaitUntilSent();
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST_F(GameInfoTest, StoppingEndsTheFetchAndSendsNothingMore) {
  // The program's exit: the thread is waiting on a server that never answers.
  LoopbackServer server;
  server.Route("/redir/iphoneloading.php", LoopbackServer::Silent());
  sendInfoInterface::XPRSendGameInfo(0, nullptr);
  // Waits for the request to arrive, not for the send to finish, which a silent server would never
  // allow. Stopping then meets a fetch that is really under way.
  ASSERT_TRUE(ss_test::Pump(&server, [&server] { return server.Requests().size() == 1; }, 50000000));
  sendInfoInterface::StopSending();
  EXPECT_FALSE(sendInfoInterface::IsSending());
  sendInfoInterface::XPRSendGameInfo(0, nullptr);
  EXPECT_FALSE(sendInfoInterface::IsSending());
}

// This configuration names no redirect service, so no address can be built and a send does not
// start.
TEST_F(GameInfoTest, NothingIsSentWithoutARedirectService) {
  WriteOconf("QID: 4242\nConfigHost: 127.0.0.1\n");
  std::string url;
  EXPECT_FALSE(sendInfoInterface::BuildGameInfoURL(0, &url));
  sendInfoInterface::XPRSendGameInfo(0, nullptr);
  EXPECT_FALSE(sendInfoInterface::IsSending());
}

TEST(ResolveFilePathTest, DocumentsBundleAndAbsolute) {
  std::string bundle = ss_test::TempDir("resolve-bundle");
  std::string documents = ss_test::TempDir("resolve-documents");
  host::SetBundleDir(bundle);
  host::SetDocumentsDir(documents);
  ASSERT_TRUE(ss_test::WriteFile(bundle + "/there", "x"));
  char out[1024];
  // With 1 as the second argument the Documents path is returned although the file does not exist
  // yet, as a file about to be written needs.
  ASSERT_EQ(ResolveFilePath("dateI", 1, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), documents + "/dateI");
  ASSERT_EQ(ResolveFilePath("there", 0, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), bundle + "/there");
  // With 0, a name is placed in the bundle only if the file is there. Otherwise it comes back
  // unchanged and still counts as success.
  ASSERT_EQ(ResolveFilePath("absent", 0, out, sizeof out), 1);
  EXPECT_STREQ(out, "absent");
  ASSERT_EQ(ResolveFilePath("/abs/x", 0, out, sizeof out), 1);
  EXPECT_STREQ(out, "/abs/x");
  char tiny[4];
  // Even the bare name needs 7 bytes with its terminator, so a 4-byte buffer makes the call return
  // 0.
  EXPECT_EQ(ResolveFilePath("longer", 0, tiny, sizeof tiny), 0);
}
}  // namespace
