// The client's network passes against a server on 127.0.0.1: the trophy list and award, save
// upload and download, the avatar upload, reply framing, a hostile server, host lookups and the
// network thread itself.
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "KinnetFixture.h"
#include "online/kinnet/ArcnetUser.h"

namespace ss_test {
namespace {


// Runs the client against a scripted loopback server and checks both ends: the decoded texts the
// server received, and what the client wrote, alerted or reported. The route handler picks each
// reply from m_replies by function number, so a test sets its reply first, then starts the request
// and pumps until the client is idle. The framing tests put an Outcome in the manager's place as
// observer to see the bare result of one request. The last test leaves the passes to the client's
// own thread and pumps only the server.
struct Outcome : kinnet::ArcnetObserver {
  std::string kind;
  int function = 0;
  int code = 0;
  std::string data;
  void OnNetworkError() override { kind = "network"; }
  void OnRequestTimeout(int f) override {
    kind = "timeout";
    function = f;
  }
  void OnRequestSuccess(int f, char* d, int l) override {
    kind = "success";
    function = f;
    // The length bounds the copy, so the data needs no terminator; null data gives an empty text.
    data.assign(d ? d : "", d ? static_cast<size_t>(l) : 0);
  }
  void OnRequestFailure(int f, int c) override {
    kind = "failure";
    function = f;
    code = c;
  }
};

class NetworkTest : public KinnetFixture {
 protected:
  void SetUp() override {
    KinnetFixture::SetUp();
    ASSERT_TRUE(m_server.IsListening());
    // The service: answers each function with the reply set for it.
    m_server.Route("/kinnet/arcplay.php", [this](const RecordedRequest& r) {
      // The text is recorded before a reply is chosen, so requests that end in an error are
      // counted too.
      std::string text = RequestText(r);
      m_texts.push_back(text);
      // The number starts at index 2, after "f|". In "f|86|i|77|" the next bar is at 4, so
      // substr(2, 2) gives "86".
      std::string function = text.substr(2, text.find('|', 2) - 2);
      auto found = m_replies.find(function);
      // A function without a scripted reply gets a well-formed error 1, which ends its request
      // instead of leaving it to hang.
      if (found == m_replies.end()) return ProtocolReply("f|" + function + "|r|e|1");
      return found->second;
    });
    NewManager();
    // The uid goes out as "u|u1" in the requests; the number 42 goes out as "un" in a download and
    // must match the account in "trophy.sav".
    m_manager->setUserUid("u1");
    m_manager->setUserNumber("42");
  }
  bool Settle() {
    // Waiting for the connections as well as the client keeps one case's traffic out of the next.
    // When nothing was sent, this ends quickly.
    return RunUntil(&m_server, [this]() { return !m_manager->GetUser()->IsActive() && m_server.OpenConnections() == 0; });
  }
  std::vector<std::string> TextsOf(const std::string& function) const {
    std::vector<std::string> out;
    for (const std::string& t : m_texts) {
      // The compared prefix is "f|", the number and a bar, so "85" needs 2 + 3 = 5 characters. The
      // closing bar keeps a shorter number from matching a longer one.
      if (t.compare(0, function.size() + 3, "f|" + function + "|") == 0) out.push_back(t);
    }
    return out;
  }

  // TearDown destroys the manager before this member goes, so the client never outlives its
  // server.
  LoopbackServer m_server;
  std::map<std::string, ScriptedReply> m_replies;
  std::vector<std::string> m_texts;
};

TEST_F(NetworkTest, TrophyListBindsTheRecordAndAwardsUnlockedTrophiesInListOrder) {
  m_replies["86"] = ProtocolReply("f|86|r|s|7^First^Kill one^10^a|9^Second^Kill two^20^b|11^Third^x^30^c");
  m_replies["85"] = ProtocolReply("f|85|r|s|");
  m_manager->NotifyTrophy(0);
  m_manager->NotifyTrophy(1);
  // One ask leads to two requests: 86 fetches the list, and its reply sets off 85. Flags 0 and 1
  // are list positions, so they select the ids 7 and 9, and 11 stays out.
  m_manager->RequestTrophyUpload();
  ASSERT_TRUE(RunUntil(&m_server, [this]() { return TextsOf("85").size() == 1 && !m_manager->GetUser()->IsActive(); }));
  EXPECT_EQ(TextsOf("86"), std::vector<std::string>{"f|86|i|77|u|u1|"});
  EXPECT_EQ(TextsOf("85"), std::vector<std::string>{"f|85|i|77|u|u1|t|7,9|"});
  EXPECT_EQ(ReadDocument("trophy.sav"), TrophyRecord(42, {0, 1}));
  EXPECT_NE(LogText().find("[FUNCTION_AWARD_TROPHY] OK!"), std::string::npos);
  EXPECT_NE(LogText().find("[KinnetStateLogin] trophy count 3!"), std::string::npos);
}

TEST_F(NetworkTest, AwardsOnlyWhatTheRecordHoldsForThisAccount) {
  // The second argument is the text's length: "7^a|9^b" has seven characters.
  std::vector<TrophyInfo> list = KinnetManager::processTrophyList("7^a|9^b", 7);
  ASSERT_EQ(list.size(), 2u);
  struct Case {
    std::string record;
    std::vector<std::string> sent;
  };
  // Flag 1 is the second list entry, hence id 9. A record of account 5 or one with no flag set
  // sends no request at all, not an award with an empty list.
  const Case cases[] = {
      {TrophyRecord(42, {1}), {"f|85|i|77|u|u1|t|9|"}},
      {TrophyRecord(5, {0, 1}), {}},  // bound to another account
      {TrophyRecord(42, {}), {}},
  };
  for (const Case& c : cases) {
    m_texts.clear();
    WriteDocument("trophy.sav", c.record);
    // No reply is set for 85, so the server answers with error 1; only the sent text matters here.
    m_manager->UploadTrophyData(list);
    Settle();
    EXPECT_EQ(TextsOf("85"), c.sent);
  }
  // A list longer than the record's flags stops at the last flag.
  std::string longList;
  for (int i = 0; i < 1200; ++i) longList += std::to_string(i + 1) + "^t|";
  list = KinnetManager::processTrophyList(longList.data(), static_cast<int>(longList.size()));
  EXPECT_EQ(list.size(), 1201u);  // the trailing bar gives a last, empty entry
  m_texts.clear();
  // Ids here are position plus one, so the record's last flag, 1004, awards id 1005. The entries
  // from position 1005 on have no flag and must not be read past the record's end.
  WriteDocument("trophy.sav", TrophyRecord(42, {1004}));
  m_manager->UploadTrophyData(list);
  Settle();
  EXPECT_EQ(TextsOf("85"), std::vector<std::string>{"f|85|i|77|u|u1|t|1005|"});
}

TEST_F(NetworkTest, SaveFileUploadsAsItsTextAndRefusesWhatItCannotCarry) {
  m_replies["66"] = ProtocolReply("f|66|r|s|");
  WriteDocument("slot%d.sav", "level=3;gold=10");
  m_manager->loadSaveFile("SLOT%d.SAV");  // taken literally, lower-cased when opened
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TextsOf("66"), std::vector<std::string>{"f|66|i|77|u|u1|k|saveFile|d|level=3;gold=10|"});
  EXPECT_EQ(m_alerts, std::vector<std::string>{"UploadDone done"});

  // Bars separate the values of a request, so a save that contains one cannot travel as a single
  // value.
  WriteDocument("bar.sav", "a|b");
  // The explicit length 3 keeps the null byte and the "b"; the bare literal would end after "a".
  WriteDocument("nul.sav", std::string("a\0b", 3));
  struct Case {
    const char* name;
    const char* alert;
  };
  const Case refused[] = {{"missing.sav", "No file to upload"}, {nullptr, "No file to upload"},
                          {"../slot%d.sav", "No file to upload"}, {"sub/slot.sav", "No file to upload"},
                          {"bar.sav", "Upload failed failed"},  {"nul.sav", "Upload failed failed"}};
  // Nothing may reach the server, and the alert tells the stage: a missing, null or path-like name
  // finds no file, while a file that was found but has unsuitable content fails the upload.
  for (const Case& c : refused) {
    m_alerts.clear();
    m_texts.clear();
    m_manager->loadSaveFile(c.name);
    Settle();
    EXPECT_TRUE(m_texts.empty()) << (c.name ? c.name : "null");
    EXPECT_EQ(m_alerts, std::vector<std::string>{c.alert}) << (c.name ? c.name : "null");
  }
  m_alerts.clear();
  m_replies["66"] = ProtocolReply("f|66|r|e|9");
  // An error from the service shows the same alert as content refused before sending.
  m_manager->loadSaveFile("slot%d.sav");
  Settle();
  EXPECT_EQ(m_alerts, std::vector<std::string>{"Upload failed failed"});
}

TEST_F(NetworkTest, SaveFileDownloadWritesTheStoredValue) {
  struct Case {
    const char* reply;
    const char* file;
    std::vector<std::string> alerts;
  };
  // An empty stored value leaves no file and shows no alert. The 64 after "e" is an error code,
  // kept apart from other codes by its own alert; the 64 in the last row is a function number.
  const Case cases[] = {
      {"f|65|r|s|level=9;gold=1", "level=9;gold=1", {"Download done"}},
      {"f|65|r|s|", "<missing>", {}},
      {"f|65|r|e|64", "<missing>", {"No file to download"}},
      {"f|65|r|e|3", "<missing>", {"Download failed"}},
      {"f|64|r|s|x", "<missing>", {}},  // another function's reply: a network error, nothing shown
  };
  for (const Case& c : cases) {
    // The first case writes this file, and a leftover would make the "<missing>" cases fail.
    std::remove((m_documents + "/slot1.sav").c_str());
    m_alerts.clear();
    m_texts.clear();
    m_replies["65"] = ProtocolReply(c.reply);
    m_manager->saveSaveFile("Slot1.SAV");
    ASSERT_TRUE(Settle()) << c.reply;
    EXPECT_EQ(m_texts, std::vector<std::string>{"f|65|i|77|u|u1|k|saveFile|un|42|"}) << c.reply;
    EXPECT_EQ(ReadDocument("slot1.sav"), c.file) << c.reply;
    EXPECT_EQ(m_alerts, c.alerts) << c.reply;
  }
  // The cast gives null the type of the other names; a bare nullptr would stop the list's element
  // type from being deduced.
  for (const char* name : {"../escape.sav", "/tmp/x.sav", "", "..", static_cast<const char*>(nullptr)}) {
    m_alerts.clear();
    m_texts.clear();
    m_manager->saveSaveFile(name);
    Settle();
    // These names are refused before any request, so a reply never gets the chance to be written
    // outside the Documents folder.
    EXPECT_TRUE(m_texts.empty());
    EXPECT_EQ(m_alerts, std::vector<std::string>{"Download failed"});
  }
}

TEST_F(NetworkTest, AvatarUploadsAsQuotedBase64AndReloadsThePage) {
  // One, two and three bytes over a triple boundary take two, one and no padding signs. The bytes
  // ff fe split into 63, 63 and 56, which are '/', '/' and '4'.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& v : vectors) {
    EXPECT_EQ(KinnetManager::Base64(reinterpret_cast<const uint8_t*>(v.first.data()),
                                    static_cast<int>(v.first.size())),
              v.second);
  }
  m_replies["71"] = ProtocolReply("f|71|r|s|");
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Sixteen bytes are five triples and one byte left over, so the text has 20 + 4 characters and
  // ends in "==".
  m_manager->SetAvatarPicture(png, sizeof png);
  m_manager->RequestAvatarUpload();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TextsOf("71"), std::vector<std::string>{"f|71|i|77|u|u1|d|\"iVBORw0KGgoAAAANSUhEUg==|"});
  // The success reply calls the reload handler exactly once.
  EXPECT_EQ(m_reloads, 1);
}

// Replies to one request of the trophy list, seen by the user component's own observer.
class FramingTest : public NetworkTest {
 protected:
  // Sends one list request and returns what the observer saw; the kind stays empty if nothing was
  // reported. The clock is moved only when the reply brought no result in the bounded wait, so a
  // time-out costs no real waiting.
  Outcome Ask(const ScriptedReply& reply, int advanceMs = 0) {
    m_replies["86"] = reply;
    Outcome outcome;
    m_manager->GetUser()->RegisterObserver(&outcome);
    // The server's record keeps growing over a test, so arrival is seen as growth past this count.
    const size_t asked = m_server.Requests().size();
    m_manager->GetUser()->sendGetGameTrophyList(-1);
    // The request first reaches the server (its address lookup runs on a thread of its own, slow
    // on a busy machine); only then does a bounded wait tell a reply that never ends.
    RunUntil(&m_server, [&]() { return !outcome.kind.empty() || m_server.Requests().size() > asked; });
    RunUntil(&m_server, [&]() { return !outcome.kind.empty(); }, 3000);
    if (outcome.kind.empty() && advanceMs) {
      m_clock.Advance(advanceMs);
      RunUntil(&m_server, [&]() { return !outcome.kind.empty(); }, 10);
    }
    // The outcome is a local object, so the manager must be the observer again before this
    // returns. Cancelling then drops a request that never ended, leaving the next call a fresh
    // start.
    m_manager->GetUser()->RegisterObserver(m_manager.get());
    m_manager->CancelRequest();
    return outcome;
  }
  static ScriptedReply Pieces(std::vector<std::string> pieces, bool closeAfter) {
    ScriptedReply r;
    // With closeAfter false the connection stays open, so the client cannot take a close as the
    // end of the reply.
    r.pieces = std::move(pieces);
    r.closeAfter = closeAfter;
    return r;
  }
};

TEST_F(FramingTest, RepliesCompleteByTheirContentLength) {
  // This text is 12 bytes long, the length that the hand-written headers below declare.
  const std::string body = "f|86|r|s|1^a";
  struct Case {
    const char* what;
    ScriptedReply reply;
    std::string kind;
    std::string data;
  };
  // In the second row the blank line that ends the header is itself split, after its first "\r",
  // so the search for it must span blocks. In the fourth, only 12 bytes count and "|junk" is
  // dropped. A body ended by closing is a network error even though its text is well formed.
  const Case cases[] = {
      {"one block", ProtocolReply(body), "success", "1^a"},
      {"header end in a later block",
       Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 12\r", "\n\r\n" + body}, false), "success", "1^a"},
      {"header and body apart", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "f|86|r|", "s|1^a"}, false),
       "success", "1^a"},
      {"bytes past the length", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" + body + "|junk"}, false),
       "success", "1^a"},
      // Without the exact field the reply never completes: the server keeps it open, so a time-out.
      {"small l", LoopbackServer::WithLength(body, "Content-length"), "timeout", ""},
      {"no length, closed", LoopbackServer::CloseDelimited(body), "network", ""},
      {"empty body", LoopbackServer::WithLength(""), "network", ""},
      {"error status", ProtocolReply("f|86|r|e|48"), "failure", ""},
  };
  for (const Case& c : cases) {
    // The advance matters only to the row that gets no result by itself; the others report before
    // the clock moves.
    Outcome outcome = Ask(c.reply, 18001);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    if (c.kind == "timeout") {
      EXPECT_EQ(outcome.function, 86) << c.what;
    }
    if (c.kind == "success") {
      EXPECT_EQ(outcome.data, c.data) << c.what;
    }
  }
}

TEST_F(FramingTest, AHostileServerEndsEachRequestAndTheClientGoesOn) {
  struct Case {
    const char* what;
    ScriptedReply reply;
    std::string kind;
  };
  // Only the silent server ends in a time-out. The huge length exceeds a 32-bit integer's
  // 2147483647, and the long token puts 5000 letters where one is expected. The binary rows pass
  // their length because a leading null byte would otherwise make the text empty.
  const Case cases[] = {
      {"silent", LoopbackServer::Silent(), "timeout"},
      {"endless header", Pieces({"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a')}, false), "network"},
      {"huge length", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nf|86"}, false), "network"},
      {"negative length", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nf|86"}, false), "network"},
      {"garbage then close", Pieces({std::string("\x00\xff\x13garbage", 10)}, true), "network"},
      {"garbage body", ProtocolReply(std::string("\x01\x02zz|\xff", 6)), "network"},
      {"long token", ProtocolReply("f|86|r|" + std::string(5000, 's')), "network"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Ask(c.reply, 18001);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    // The next request is served normally.
    Outcome after = Ask(ProtocolReply("f|86|r|s|ok"));
    EXPECT_EQ(after.kind, "success") << c.what;
    EXPECT_EQ(after.data, "ok") << c.what;
  }
}

TEST_F(FramingTest, WithoutSettingsEveryRequestIsANetworkError) {
  std::remove((m_bundle + "/KINNET_RES/oconf.bar").c_str());
  // The manager from SetUp was built while the file was still there, so a new one is needed to
  // meet its absence.
  NewManager();
  EXPECT_NE(LogText().find("[ArcnetUser] load config - "), std::string::npos);
  Outcome outcome = Ask(ProtocolReply("f|86|r|s|ok"));
  EXPECT_EQ(outcome.kind, "network");
  // The error is reported without contacting the server.
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(NetworkTest, FourHostNamesAreCachedAndAFifthStillResolves) {
  const char* names[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  // Numeric names give known addresses without relying on a name server.
  for (const char* name : names) {
    kinnet::CIPhoneSocket socket(name, 80, nullptr);
    const kinnet::HostEntry* entry = nullptr;
    // The lookup runs on another thread and the call returns null until it has finished, so the
    // loop polls, with a bound against hanging.
    for (int i = 0; i < 1000000 && !entry; ++i) {
      entry = socket.GetHostByName(name);
      if (!entry) std::this_thread::yield();
    }
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->address[3], name[8] - '0') << name;
  }
  // The fifth name gets its answer but no cache place, and it pushes none of the first four out.
  EXPECT_EQ(kinnet::HostCacheCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(kinnet::HostCacheHas(names[i]));
  EXPECT_FALSE(kinnet::HostCacheHas(names[4]));
}

TEST_F(NetworkTest, ASocketGoneBeforeItsLookupEndsLeavesNothingBehind) {
  // The lookup threads write only into state they share with the socket; destroying the
  // sockets at once must not let them write into freed memory (the sanitizers watch this).
  for (int i = 0; i < 20; ++i) {
    auto socket = std::make_unique<kinnet::CIPhoneSocket>("127.0.0.1", 80, nullptr);
    // The result is ignored on purpose: the socket is destroyed at the end of this turn, whether
    // or not its lookup has ended.
    socket->GetHostByName("127.0.0.1");
  }
  // The lookups still end and fill the shared cache once.
  for (int i = 0; i < 1000000 && !kinnet::HostCacheHas("127.0.0.1"); ++i) std::this_thread::yield();
  EXPECT_TRUE(kinnet::HostCacheHas("127.0.0.1"));
  // Twenty lookups of one name must share a single entry.
  EXPECT_EQ(kinnet::HostCacheCount(), 1);
}

TEST_F(NetworkTest, TheNetworkThreadServesAsksWhileTheGameGoesOn) {
  m_replies["86"] = ProtocolReply("f|86|r|s|7^a|9^b");
  // The award stays unanswered, so StopThread has to return while a request is still open.
  m_replies["85"] = LoopbackServer::Silent();  // never answers
  m_manager->NotifyTrophy(1);
  m_manager->StartThread();
  m_manager->RequestTrophyUpload();
  // The "game thread" keeps recording trophies while the client talks to the server.
  int recorded = 0;
  // Pump is used directly because RunUntil would also run passes on this thread, beside the
  // network thread's own.
  bool awarded = Pump(&m_server, [&]() {
    // The positions run from 2 to 1001, within the record's 1005 flags but past the two-entry
    // list. However the threads interleave, the award therefore holds only id 9, from the flag set
    // before the start.
    recorded += m_manager->NotifyTrophy(2 + recorded % 1000);
    return TextsOf("85").size() == 1;
  }, 1000000);
  m_manager->StopThread();
  EXPECT_TRUE(awarded);
  EXPECT_GT(recorded, 0);
  EXPECT_FALSE(m_manager->IsThreadRunning());
  EXPECT_EQ(TextsOf("85")[0], "f|85|i|77|u|u1|t|9|");
}

}  // namespace
}  // namespace ss_test
