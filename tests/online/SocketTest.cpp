// The socket transaction over loopback: complete replies of each framing, a large request sent
// in 2048-byte steps with its progress, failures, cancelling, and the 4-entry host cache.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/arcnet/ArcnetSocket.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;

// Runs single HTTP exchanges through ArcnetSocket and checks the end state, the delivered body and
// the progress. The socket moves on only when Run is called, so Pump alternates it with the
// loopback server in one thread until a condition holds. Recorder is the socket's observer: it
// hands out the request bytes and keeps what comes back. The socket holds a pointer to it, so each
// test declares the Recorder first and thereby destroys it last.
class Recorder : public ArcnetSocketObserver {
 public:
  explicit Recorder(std::string request) : m_request(std::move(request)) {}
  // Points into m_request, so the text must stay unchanged while it is being sent.
  char* GetRequestData() override { return &m_request[0]; }
  int GetRequestLength() override { return static_cast<int>(m_request.size()); }
  void SetResponseData(char* data, int length) override {
    delivered = true;
    body.assign(data, static_cast<size_t>(length));
  }
  void SetResponseLen(int length) override { lengths.push_back(length); }

  // Tells an empty body from no delivery at all, which body alone cannot do.
  bool delivered = false;
  std::string body;
  // Each reported length in order of arrival; a reply that breaks off in its header reports 0.
  std::vector<int> lengths;

 private:
  std::string m_request;
};

const char kGet[] = "GET /r HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class SocketTest : public OnlineFixture {
 protected:
  // Runs a transaction to its end against the server.
  void RunToEnd(ArcnetSocket* socket, LoopbackServer* server) {
    // Start also works on a socket that has already ended, as the cancel test shows. A failed
    // ASSERT leaves only this helper, not the calling test, so callers check the state themselves.
    socket->Start();
    ASSERT_TRUE(ss_test::Pump(server, [&] {
      socket->Run();
      return !socket->IsInProgress();
    }));
  }
};

TEST_F(SocketTest, RepliesOfEachFramingAreDelivered) {
  struct Case {
    const char* name;
    ss_test::ScriptedReply reply;
    std::string body;
  } cases[] = {
      {"Content-Length 0", LoopbackServer::WithLength(""), ""},
      {"Content-Length", LoopbackServer::WithLength("f|1|r|s"), "f|1|r|s"},
      {"content-length in lower case", LoopbackServer::WithLength("abc", "content-length"), "abc"},
      // The server keeps the connection open after the zero chunk: the reply still ends.
      {"chunked, kept open", LoopbackServer::Chunked({"f|1|", "r|s"}, false), "f|1|r|s"},
      {"close-delimited", LoopbackServer::CloseDelimited("no length at all"), "no length at all"},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    ASSERT_TRUE(server.IsListening());
    server.Route("/r", c.reply);
    Recorder recorder(kGet);
    std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &recorder));
    RunToEnd(socket.get(), &server);
    // A body without a length is complete when the server closes; the other framings have to end
    // by their own count.
    EXPECT_EQ(socket->GetState(), ArcnetSocket::kDelivered) << c.name;
    EXPECT_TRUE(recorder.delivered) << c.name;
    EXPECT_EQ(recorder.body, c.body) << c.name;
    ASSERT_EQ(server.Requests().size(), 1u) << c.name;
    EXPECT_EQ(server.Requests()[0].raw, kGet) << c.name;
  }
}

TEST_F(SocketTest, LargeRequestGoesOutIn2048ByteStepsWithItsProgress) {
  LoopbackServer server;
  std::string head = "POST /r HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ";
  std::string request = head + "0000\r\n\r\n";
  // The four zeros hold the place of the length. The head takes 59 bytes, so the body gets 4941,
  // again a number of four digits, and the total is exactly 5000.
  std::string body(5000 - request.size(), 'b');
  request = head + std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(request.size(), 5000u);
  server.Route("/r", LoopbackServer::WithLength("ok"));
  Recorder recorder(request);
  std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &recorder));
  socket->Start();
  ASSERT_TRUE(ss_test::Pump(&server, [&] {
    socket->Run();
    return socket->GetState() == ArcnetSocket::kSending;
  }));
  std::vector<int> percentages;
  // Without a server to step, this loop runs the sending phase alone. Only changes are noted,
  // because a Run need not send anything.
  ASSERT_TRUE(ss_test::Pump(nullptr, [&] {
    int before = socket->GetSendPercentage();
    socket->Run();
    if (socket->GetSendPercentage() != before) percentages.push_back(socket->GetSendPercentage());
    return socket->GetState() != ArcnetSocket::kSending;
  }));
  // Whole percentages, rounded down: 2048 of 5000 is 40.96, 4096 is 81.92, and the last 904 bytes
  // complete the 100.
  EXPECT_EQ(percentages, (std::vector<int>{40, 81, 100}));
  ASSERT_TRUE(ss_test::Pump(&server, [&] {
    socket->Run();
    return !socket->IsInProgress();
  }));
  EXPECT_EQ(recorder.body, "ok");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw, request);
}

TEST_F(SocketTest, ProgressGrowsWhileTheBodyArrives) {
  LoopbackServer server;
  ss_test::ScriptedReply reply;
  reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", "abc", "def"};
  reply.closeAfter = false;
  server.Route("/r", reply);
  Recorder recorder(kGet);
  std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &recorder));
  RunToEnd(socket.get(), &server);
  EXPECT_EQ(recorder.body, "abcdef");
  ASSERT_FALSE(recorder.lengths.empty());
  EXPECT_EQ(recorder.lengths.back(), 6);
  // Equal neighbours are allowed, since a step may bring no new body bytes.
  for (size_t i = 1; i < recorder.lengths.size(); ++i) EXPECT_GE(recorder.lengths[i], recorder.lengths[i - 1]);
}

TEST_F(SocketTest, FailuresEndInTheErrorState) {
  // Nothing listens on port 80: the connection is refused.
  Recorder refused(kGet);
  std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &refused));
  RunToEnd(socket.get(), nullptr);
  EXPECT_TRUE(socket->IsErrorOccurred());
  EXPECT_FALSE(refused.delivered);

  // No host name at all fails at once rather than after the lookup time.
  Recorder nameless(kGet);
  std::unique_ptr<ArcnetSocket> noName(ArcnetSocketFactory::GetSocket("", 80, &nameless));
  noName->Start();
  // A single Run must be enough, without the clock moving.
  noName->Run();
  EXPECT_TRUE(noName->IsErrorOccurred());

  // A reply whose header is cut off by the server is an error, reported as length 0.
  LoopbackServer server;
  ss_test::ScriptedReply cut;
  cut.pieces = {"HTTP/1.1 200 OK\r\nContent-Le"};
  server.Route("/r", cut);
  Recorder truncated(kGet);
  std::unique_ptr<ArcnetSocket> third(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &truncated));
  RunToEnd(third.get(), &server);
  EXPECT_TRUE(third->IsErrorOccurred());
  EXPECT_FALSE(truncated.delivered);
  EXPECT_EQ(truncated.lengths, (std::vector<int>{0}));
}

TEST_F(SocketTest, CancelStopsATransactionButNotAnEndedOne) {
  Recorder refused(kGet);
  std::unique_ptr<ArcnetSocket> failed(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &refused));
  RunToEnd(failed.get(), nullptr);
  ASSERT_EQ(failed->GetState(), ArcnetSocket::kError);
  // Cancelling must not hide how a transaction ended: the error stays here, and the delivery stays
  // at the end of the test.
  failed->Cancel();
  EXPECT_EQ(failed->GetState(), ArcnetSocket::kError);

  LoopbackServer server;
  server.Route("/r", LoopbackServer::Silent());
  Recorder recorder(kGet);
  std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.1", 80, &recorder));
  socket->Start();
  ASSERT_TRUE(ss_test::Pump(&server, [&] {
    socket->Run();
    // In this state the request is out. The silent server never answers, so the transaction is
    // still open when it is cancelled.
    return socket->GetState() == ArcnetSocket::kReceiving;
  }));
  socket->Cancel();
  EXPECT_EQ(socket->GetState(), ArcnetSocket::kCancelled);
  EXPECT_FALSE(socket->IsInProgress());
  socket->Run();  // logged and ignored
  EXPECT_EQ(socket->GetState(), ArcnetSocket::kCancelled);

  server.Route("/r", LoopbackServer::WithLength("x"));
  // The cancelled socket is started again and goes through a complete exchange, so cancelling does
  // not use it up.
  RunToEnd(socket.get(), &server);
  ASSERT_EQ(socket->GetState(), ArcnetSocket::kDelivered);
  socket->Cancel();
  EXPECT_EQ(socket->GetState(), ArcnetSocket::kDelivered);
}

TEST_F(SocketTest, FifthHostIsResolvedAndUsedWithoutEnteringTheFullCache) {
  const char* hosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (const char* host : hosts) {
    // Each round binds a server to its own loopback address and drops it at the end of the round.
    LoopbackServer server(host);
    ASSERT_TRUE(server.IsListening()) << host;
    server.Route("/r", LoopbackServer::WithLength(host));
    Recorder recorder(kGet);
    std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket(host, 80, &recorder));
    RunToEnd(socket.get(), &server);
    EXPECT_EQ(recorder.body, host);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The address at which the connection arrived proves that the fifth host was really resolved,
    // not mapped to one of the four cached entries.
    EXPECT_EQ(server.Requests()[0].localAddress, host);
  }
  EXPECT_EQ(ArcnetHostCacheCount(), 4);
  EXPECT_TRUE(ArcnetHostCacheHas("127.0.0.4"));
  EXPECT_FALSE(ArcnetHostCacheHas("127.0.0.5"));
  // A cached name is served from the cache.
  LoopbackServer server("127.0.0.2");
  server.Route("/r", LoopbackServer::WithLength("again"));
  Recorder recorder(kGet);
  std::unique_ptr<ArcnetSocket> socket(ArcnetSocketFactory::GetSocket("127.0.0.2", 80, &recorder));
  RunToEnd(socket.get(), &server);
  EXPECT_EQ(recorder.body, "again");
  // The body would be the same after a fresh lookup; only the log line shows that the cache was
  // used.
  EXPECT_NE(LogText().find("GetHostByName() Existed 127.0.0.2"), std::string::npos);
}

// Resolver and readiness stand-ins, so the time limits can be met without any network.
class NeverResolves : public CIPhoneSocket {
 public:
  using CIPhoneSocket::CIPhoneSocket;
  // A null entry means no answer yet, not a failure, so the socket keeps waiting until its limit.
  ArcnetHostEntry* GetHostByName(const char*) override { return nullptr; }
};
class NeverConnects : public CIPhoneSocket {
 public:
  using CIPhoneSocket::CIPhoneSocket;
  // 0 means not ready, so the connection never completes.
  int Select(XSocketSelectFlag) override { return 0; }
};

TEST_F(SocketTest, LookupAndConnectTimeLimitsHoldAcrossTheClockWrap) {
  struct Case {
    const char* name;
    std::unique_ptr<ArcnetSocket> socket;
    int limit;
  };
  Recorder recorder(kGet);
  Case cases[2] = {{"lookup", std::make_unique<NeverResolves>("127.0.0.1", 80, &recorder), ArcnetSocket::kLookupTimeoutMs},
                   {"connect", std::make_unique<NeverConnects>("127.0.0.1", 80, &recorder), ArcnetSocket::kConnectTimeoutMs}};
  for (Case& c : cases) {
    m_clock.Set(65536000 - 3000);  // the cycle wraps 3 s into the wait
    c.socket->Start();
    // The clock does not move here, so these calls bring the socket into the wait under test
    // without using up any of its limit.
    for (int i = 0; i < 4; ++i) c.socket->Run();
    ASSERT_TRUE(c.socket->IsInProgress()) << c.name;
    // One millisecond short of the limit the wait must go on; the 2 ms added below put it one
    // past. The clock has wrapped by then, so a plain subtraction would give a negative time and
    // never reach the limit.
    m_clock.Advance(c.limit - 1);
    c.socket->Run();
    EXPECT_TRUE(c.socket->IsInProgress()) << c.name;
    m_clock.Advance(2);
    c.socket->Run();
    EXPECT_TRUE(c.socket->IsErrorOccurred()) << c.name;
  }
}
}  // namespace
