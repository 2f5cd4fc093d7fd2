// The client's five requests as the service receives them: method, address, the decoded
// '|'-token text, and the scrambling's own rules.
#include <cstring>
#include <string>

#include "KinnetFixture.h"
#include "RecordingObserver.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/ArcnetUser.h"

namespace ss_test {
namespace {

// Sends requests through the client's user component to a loopback service and compares the
// decoded text that arrives with the exact text expected. SetUp routes one fixed reply and gives
// the manager a user uid before a test runs. Sent then works in a fixed order: it notes how many
// requests are recorded, sends, steps until one more is there, cancels, and returns the newest
// recording. Tests for requests that must not go out call the component directly and look at its
// return value and its reports or the service's count.
class RequestsTest : public KinnetFixture {
 protected:
  void SetUp() override {
    KinnetFixture::SetUp();
    ASSERT_TRUE(m_server.IsListening());
    m_server.Route("/kinnet/arcplay.php", ProtocolReply("f|0|r|s|"));
    NewManager();
    m_manager->setUserUid("uid-77");
  }
  // Sends through the client's user component, steps until the server has the request.
  RecordedRequest Sent(const std::function<int(kinnet::ArcnetUser&)>& send) {
    // Recordings stay in the list between calls, so arrival is judged by growth. Waiting for a
    // non-empty list would end at once on the second case and return the first case's request.
    size_t before = m_server.Requests().size();
    EXPECT_EQ(send(*m_manager->GetUser()), 1);
    EXPECT_TRUE(RunUntil(&m_server, [&]() { return m_server.Requests().size() > before; }));
    m_manager->CancelRequest();
    // The EXPECT above does not stop the test, so after a timeout the list may be empty, and
    // back() on an empty list is undefined.
    return m_server.Requests().empty() ? RecordedRequest() : m_server.Requests().back();
  }
  LoopbackServer m_server;
};

TEST_F(RequestsTest, EachRequestSendsItsExactText) {
  const int ids[] = {7, 9, 12};
  struct Case {
    const char* what;
    std::function<int(kinnet::ArcnetUser&)> send;
    const char* method;
    std::string text;
  };
  // Optional arguments drop their whole pair: a null user number leaves out un, and page -1 leaves
  // out p, while page 0 is sent. Photo text starting with s is cut at its first '-', so
  // "sabc-rest" becomes "sabc"; text starting with a quote keeps its '-'.
  const Case cases[] = {
      {"65 with user number", [](kinnet::ArcnetUser& u) { return u.sendGetUserStoreData("saveFile", "42"); }, "GET",
       "f|65|i|77|u|uid-77|k|saveFile|un|42|"},
      {"65 without", [](kinnet::ArcnetUser& u) { return u.sendGetUserStoreData("saveFile", nullptr); }, "GET",
       "f|65|i|77|u|uid-77|k|saveFile|"},
      {"66", [](kinnet::ArcnetUser& u) { return u.sendSetUserStoreData("saveFile", "level=3"); }, "POST",
       "f|66|i|77|u|uid-77|k|saveFile|d|level=3|"},
      {"71 quoted", [](kinnet::ArcnetUser& u) { return u.sendUploadUserPhoto("\"iVBOR-w0K"); }, "POST",
       "f|71|i|77|u|uid-77|d|\"iVBOR-w0K|"},
      {"71 s-name", [](kinnet::ArcnetUser& u) { return u.sendUploadUserPhoto("sabc-rest"); }, "POST",
       "f|71|i|77|u|uid-77|d|sabc|"},
      {"85 one", [&](kinnet::ArcnetUser& u) { return u.sendAwardTrophy(ids, 1); }, "GET", "f|85|i|77|u|uid-77|t|7|"},
      {"85 three", [&](kinnet::ArcnetUser& u) { return u.sendAwardTrophy(ids, 3); }, "GET",
       "f|85|i|77|u|uid-77|t|7,9,12|"},
      {"86 no page", [](kinnet::ArcnetUser& u) { return u.sendGetGameTrophyList(-1); }, "GET", "f|86|i|77|u|uid-77|"},
      {"86 page 0", [](kinnet::ArcnetUser& u) { return u.sendGetGameTrophyList(0); }, "GET",
       "f|86|i|77|u|uid-77|p|0|"},
  };
  for (const Case& c : cases) {
    RecordedRequest r = Sent(c.send);
    EXPECT_EQ(r.method, c.method) << c.what;
    EXPECT_EQ(r.path, "/kinnet/arcplay.php") << c.what;
    EXPECT_EQ(r.headers["host"], "127.0.0.1") << c.what;
    // A POST carries its form in the body, a GET in the query.
    EXPECT_EQ(FormValue(r.method == "POST" ? r.body : r.query, "v"), "3") << c.what;
    EXPECT_EQ(RequestText(r), c.text) << c.what;
    if (r.method == "POST") {
      EXPECT_EQ(r.headers["content-type"], "application/x-www-form-urlencoded") << c.what;
      EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size())) << c.what;
    }
  }
  // Nothing identifying reaches the log: requests are logged by function and length.
  EXPECT_EQ(LogText().find("uid-77"), std::string::npos);
  EXPECT_EQ(LogText().find("level=3"), std::string::npos);
  // Finding this line shows that the log was really captured; without it the two absences above
  // would also hold for an empty log.
  EXPECT_NE(LogText().find("ArcnetUser::send f=66 len="), std::string::npos);
}

TEST_F(RequestsTest, MissingArgumentsFailAtOnceAndSendNothing) {
  kinnet::ArcnetUser user;
  RecordingObserver observer;
  user.RegisterObserver(&observer);
  int ids[] = {1};
  EXPECT_EQ(user.sendGetUserStoreData(nullptr, "1"), 0);
  EXPECT_EQ(user.sendSetUserStoreData(nullptr, "x"), 0);
  EXPECT_EQ(user.sendUploadUserPhoto(nullptr), 0);
  EXPECT_EQ(user.sendAwardTrophy(nullptr, 1), 0);
  EXPECT_EQ(user.sendAwardTrophy(ids, 0), 0);
  ASSERT_EQ(observer.reports.size(), 5u);
  // Function 85 stands twice because a null list and a count of 0 are separate refusals.
  const int functions[] = {65, 66, 71, 85, 85};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(observer.reports[i].kind, "failure");
    EXPECT_EQ(observer.reports[i].id, functions[i]);
    EXPECT_EQ(observer.reports[i].code, -100);
  }
  EXPECT_FALSE(user.IsActive());
}

TEST_F(RequestsTest, ScramblingAddsNothingAfterAWholeGroup) {
  const std::string& alphabet = ArcnetSettings::Current().alphabet;
  char* three = kinnet::SSEncDec_String2Blob("abc");
  EXPECT_EQ(std::strlen(three), 4u);  // 24 bits: four characters and no more
  EXPECT_EQ(DecodeBlob(three, alphabet), "abc");
  delete[] three;
  char* four = kinnet::SSEncDec_String2Blob("abcd");
  // Four bytes are 32 bits: five characters carry 30 and a sixth the last two, with no filling up
  // to eight.
  EXPECT_EQ(std::strlen(four), 6u);
  delete[] four;
  char* empty = kinnet::SSEncDec_String2Blob(nullptr);
  EXPECT_STREQ(empty, "");
  delete[] empty;
}

TEST_F(RequestsTest, GetTextsEndWithOneBar) {
  for (const char* text : {"f|86|i|77|u|x|", "f|86|i|77|u|x"}) {
    RecordedRequest r = Sent([&](kinnet::ArcnetUser& u) { return u.SendByGet(text); });
    EXPECT_EQ(RequestText(r), "f|86|i|77|u|x|") << text;
  }
}

TEST_F(RequestsTest, GetTooLongForItsBufferIsANetworkErrorNotACutRequest) {
  // The text is 12 + 800 + 1 = 813 bytes, and four characters for every three bytes make it 1084
  // once scrambled.
  std::string text = "f|86|i|77|u|" + std::string(800, 'x') + "|";
  size_t before = m_server.Requests().size();
  EXPECT_EQ(m_manager->GetUser()->SendByGet(text.c_str()), 0);
  m_manager->RunPass();
  // The extra steps give a request that was wrongly started time to arrive before the count is
  // compared.
  for (int i = 0; i < 50; ++i) {
    m_server.Step();
    m_manager->RunPass();
  }
  EXPECT_EQ(m_server.Requests().size(), before);
  EXPECT_FALSE(m_manager->GetUser()->IsActive());
}

}  // namespace
}  // namespace ss_test
