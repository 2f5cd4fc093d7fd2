// The request protocol through the web component: what the service decodes, how each reply
// head is reported, time-outs, refusals and cancelling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "RecordingObserver.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/ArcnetWebComponent.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;
using ss_test::RecordingObserver;

// A protocol client aimed at the loopback service directly.
class ProbeComponent : public ArcnetWebComponent {
 public:
  // The path given here is the one each test routes on the server, so the two must stay equal. The
  // "2.1" passed to ArcnetHttp is what the first test reads back from the request as the field v.
  ProbeComponent() {
    SetText(&m_url, "http://127.0.0.1/arc/play.php");
    m_http = new ArcnetHttp("127.0.0.1", "2.1", "/arc/play.php");
    m_gameId = 9;
  }
};

class WebComponentTest : public OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    m_component.RegisterObserver(&m_observer);
  }
  // Polls until a report arrives.
  void Settle() {
    // The server and the component are stepped from the same thread until a report exists. A test
    // that sends again must clear the reports first, or the wait ends at once on the old one. A
    // failed ASSERT here leaves only Settle, not the calling test.
    ASSERT_TRUE(ss_test::Pump(m_server.get(), [&] {
      m_component.Update();
      return !m_observer.reports.empty();
    }));
  }
  // Held by pointer so that a test can destroy the server midway and leave the port without a
  // listener.
  std::unique_ptr<LoopbackServer> m_server = std::make_unique<LoopbackServer>();
  ProbeComponent m_component;
  RecordingObserver m_observer;
};

TEST_F(WebComponentTest, ServiceDecodesTheRequestThatWasSent) {
  m_server->Route("/arc/play.php", ss_test::ProtocolReply("f|7|r|s"));
  // The accented letter, the space and the & would be damaged by missing or doubled form escaping.
  // The escape \xA9 ends at the m only because m is no hex digit; a letter from a to f there would
  // be read as part of it.
  const char* request = "f|7|i|9|name|R\xC3\xA9my & co|n|-1";
  ASSERT_EQ(m_component.SendByGet(request), 1);
  Settle();
  ASSERT_EQ(m_server->Requests().size(), 1u);
  const ss_test::RecordedRequest& got = m_server->Requests()[0];
  EXPECT_EQ(got.method, "GET");
  std::string alphabet = ArcnetSettings::Current().alphabet;
  EXPECT_EQ(ss_test::DecodeBlob(ss_test::FormValue(got.query, "b"), alphabet), request);
  EXPECT_EQ(ss_test::FormValue(got.query, "v"), "2.1");

  m_observer.reports.clear();
  ASSERT_EQ(m_component.SendByPost(request), 1);
  Settle();
  ASSERT_EQ(m_server->Requests().size(), 2u);
  EXPECT_EQ(m_server->Requests()[1].method, "POST");
  // A POST carries the same b field in its body, where the GET had it in the query.
  EXPECT_EQ(ss_test::DecodeBlob(ss_test::FormValue(m_server->Requests()[1].body, "b"), alphabet), request);
}

TEST_F(WebComponentTest, ReplyHeadsAndTheirReports) {
  // A success hands over what follows the fourth field, so "f|15|r|s|a|b" gives "a|b". A head
  // starting with g reports its number plus 500: "g|15" becomes 515. The number is compared before
  // that addition, which is why "g|515" does not answer "f|15". A failure takes its code from the
  // fifth field, 0 when there is none, and its data stays empty. Network errors carry id 0.
  struct Case {
    const char* request;
    const char* reply;
    const char* kind;
    int id;
    int code;
    std::string data;
  } cases[] = {
      {"f|15|i|9", "f|15|r|s|a|b", "success", 15, 0, "a|b"},
      {"f|15|i|9", "g|15|r|s", "success", 515, 0, ""},
      {"f|3|i|9", "f|3|r|e", "failure", 3, 0, ""},
      {"f|3|i|9", "f|3|r|e|77|more", "failure", 3, 77, ""},
      // A reply with no status, or another status, is still an outcome: a network error.
      {"f|3|i|9", "f|3|r", "network", 0, 0, ""},
      {"f|3|i|9", "f|3|r|x", "network", 0, 0, ""},
      {"f|3|i|9", "h|3|r|s", "network", 0, 0, ""},
      {"f|3|i|9", "f|3|q|s", "network", 0, 0, ""},
      {"f|3|i|9", "", "network", 0, 0, ""},
      // A reply for another function than the request's answers nothing.
      {"f|115|i|9", "f|1|r|s|ArcplayURL|x", "network", 0, 0, ""},
      {"f|15|i|9", "g|515|r|s", "network", 0, 0, ""},
      {"f|3|i|9", "f|4|r|e|9", "network", 0, 0, ""},
  };
  for (const Case& c : cases) {
    m_observer.reports.clear();
    m_server->Route("/arc/play.php", ss_test::ProtocolReply(c.reply));
    ASSERT_EQ(m_component.SendByGet(c.request), 1);
    Settle();
    ASSERT_EQ(m_observer.reports.size(), 1u) << c.reply;
    const ss_test::Report& r = m_observer.reports[0];
    EXPECT_EQ(r.kind, c.kind) << c.reply;
    EXPECT_EQ(r.id, c.id) << c.reply;
    EXPECT_EQ(r.code, c.code) << c.reply;
    EXPECT_EQ(r.data, c.data) << c.reply;
    EXPECT_FALSE(m_component.IsActive());
  }
}

TEST_F(WebComponentTest, AReplyForAnotherFunctionIsLoggedForGetAndPost) {
  m_server->Route("/arc/play.php", ss_test::ProtocolReply("f|1|r|s"));
  ASSERT_EQ(m_component.SendByGet("f|115|i|9"), 1);
  Settle();
  // The two requests use different numbers, 115 and 66, so the line logged for the GET cannot
  // satisfy the later check for the POST.
  EXPECT_NE(LogText().find("reply for f=1, the request was f=115"), std::string::npos);
  m_observer.reports.clear();
  ASSERT_EQ(m_component.SendByPost("f|66|i|9"), 1);
  Settle();
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "network");
  EXPECT_NE(LogText().find("reply for f=1, the request was f=66"), std::string::npos);
}

TEST_F(WebComponentTest, GetTimesOutAfter18000MsEvenAcrossTheClockWrap) {
  m_server->Route("/arc/play.php", LoopbackServer::Silent());
  // The second start lies 5000 before 65536000, so the 18000 wait crosses that mark and a plain
  // comparison of clock values would go wrong.
  for (int start : {1000, 65536000 - 5000}) {
    m_observer.reports.clear();
    m_clock.Set(start);
    ASSERT_EQ(m_component.SendByGet("f|42|i|9"), 1);
    // The clock stands still during these rounds, so the whole wait is counted by the Advance
    // calls below. The limit is exclusive: 18000 is still in time, 18001 is not.
    for (int i = 0; i < 200; ++i) {
      m_server->Step();
      m_component.Update();
    }
    m_clock.Advance(18000);
    m_component.Update();
    EXPECT_TRUE(m_observer.reports.empty()) << start;
    m_clock.Advance(1);
    m_component.Update();
    ASSERT_EQ(m_observer.reports.size(), 1u) << start;
    EXPECT_EQ(m_observer.reports[0].kind, "timeout");
    EXPECT_EQ(m_observer.reports[0].id, 42);
    EXPECT_FALSE(m_component.IsActive());
  }
}

TEST_F(WebComponentTest, PostIsNeverTimedOutByTheComponent) {
  m_server->Route("/arc/play.php", LoopbackServer::Silent());
  ASSERT_EQ(m_component.SendByPost("f|42|i|9"), 1);
  for (int i = 0; i < 200; ++i) {
    m_server->Step();
    m_component.Update();
  }
  // That is 600000 ms, over thirty times the wait that ends a GET.
  m_clock.Advance(10 * 60 * 1000);
  m_component.Update();
  EXPECT_TRUE(m_observer.reports.empty());
  EXPECT_TRUE(m_component.IsActive());
  m_component.Cancel();
  // One more Update after Cancel shows that cancelling brings no late report.
  m_component.Update();
  EXPECT_TRUE(m_observer.reports.empty());
  EXPECT_FALSE(m_component.IsActive());
}

TEST_F(WebComponentTest, ARequestTooLongForTheFormIsReportedAsANetworkError) {
  std::string request = "f|8|i|9|x|" + std::string(3200, 'y');  // scrambles to over 4095 characters
  EXPECT_EQ(m_component.SendByGet(request.c_str()), 0);
  m_component.Update();
  ASSERT_EQ(m_observer.reports.size(), 1u);
  EXPECT_EQ(m_observer.reports[0].kind, "network");
  // These steps give a connection time to arrive, so the empty list means that no request was
  // sent.
  for (int i = 0; i < 50; ++i) m_server->Step();
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(WebComponentTest, TransportFailureIsANetworkErrorAndNoObserverIsNoCrash) {
  ProbeComponent lonely;
  LoopbackServer* none = nullptr;
  m_server.reset();  // nothing listens on port 80 now
  // Sending still returns 1 without a listener; the failure only comes out through later Update
  // calls.
  ASSERT_EQ(m_component.SendByGet("f|5|i|9"), 1);
  ASSERT_TRUE(ss_test::Pump(none, [&] {
    m_component.Update();
    return !m_observer.reports.empty();
  }));
  EXPECT_EQ(m_observer.reports[0].kind, "network");
  ASSERT_EQ(lonely.SendByGet("f|5|i|9"), 1);
  // With no observer there is no report to wait for, so the end is seen from IsActive.
  ASSERT_TRUE(ss_test::Pump(none, [&] {
    lonely.Update();
    return !lonely.IsActive();
  }));
  EXPECT_NE(LogText().find("network error, no observer"), std::string::npos);
}
}  // namespace
