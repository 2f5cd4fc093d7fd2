// The HTTP client's requests byte for byte as the server receives them, the reply it keeps,
// and the requests it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/arcnet/ArcnetHttp.h"

namespace {
using ss_test::LoopbackServer;
using ss_test::OnlineFixture;

// The tests run ArcnetHttp against a LoopbackServer on one thread and compare the recorded request
// with the exact expected text. A send call returns 1 when it accepts a request and 0 when it
// refuses one. An accepted request then advances through UpdateRequest(), which Pump() alternates
// with the server's Step() until IsInProgress() turns false. The reply and the error flag are read
// after that.
const char kUrl[] = "http://127.0.0.1/ope/script.php";

// The server member is built before SetUp() runs and goes away with the test, so each test starts
// with an empty request list. It uses the default port 80 because the URLs name no port.
class HttpTest : public OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    m_server.Route("/ope/script.php", LoopbackServer::WithLength("f|1|r|s"));
    m_server.Route("/upload", LoopbackServer::WithLength("done"));
    m_server.Route("/file.bin", LoopbackServer::WithLength("0123456789"));
  }
  // Runs the client's transaction to its end; returns the one request the server got.
  std::string Finish(ArcnetHttp* http) {
    // EXPECT is used here because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(ss_test::Pump(&m_server, [&] {
      http->UpdateRequest();
      return !http->IsInProgress();
    }));
    // The count covers the whole test, so this helper fits just the first transaction; a second
    // one would make it two.
    EXPECT_EQ(m_server.Requests().size(), 1u);
    return m_server.Requests().empty() ? "" : m_server.Requests().back().raw;
  }
  LoopbackServer m_server;
};

TEST_F(HttpTest, GetCarriesQueryAndVersionAndOnlyAHostHeader) {
  ArcnetHttp http("127.0.0.1", "7", "/ope/script.php");
  ASSERT_EQ(http.sendByGet(kUrl, "b=abcd"), 1);
  EXPECT_EQ(Finish(&http), "GET http://127.0.0.1/ope/script.php?b=abcd&v=7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(std::string(http.GetResponse(), static_cast<size_t>(http.GetResponseLen())), "f|1|r|s");
  EXPECT_EQ(http.IsErrorOccurred(), 0);
}

// The version is percent-encoded when it is appended. Left as it is, the "&x=1" inside it would
// arrive as a separate parameter. The caller's own query goes out unchanged.
TEST_F(HttpTest, GetWithoutVersionAndAnEncodedVersion) {
  ArcnetHttp http("127.0.0.1", "1.0 beta&x=1", "/ope/script.php");
  ASSERT_EQ(http.sendByGetWithNoVer(kUrl, "b=abcde"), 1);
  EXPECT_EQ(Finish(&http), "GET http://127.0.0.1/ope/script.php?b=abcde HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ArcnetHttp versioned("127.0.0.1", "1.0 beta&x=1", "/ope/script.php");
  ASSERT_EQ(versioned.sendByGet(kUrl, "b=x"), 1);
  m_server.Step();
  ASSERT_TRUE(ss_test::Pump(&m_server, [&] {
    versioned.UpdateRequest();
    return !versioned.IsInProgress();
  }));
  EXPECT_EQ(m_server.Requests().back().query, "b=x&v=1.0%20beta%26x%3D1");
}

// For a form post the version joins the body instead of the URL, and the length counts it: "b=abc"
// is 5 bytes and "&v=7" adds 4, which gives 9.
TEST_F(HttpTest, PostDeclaresItsBodyLength) {
  ArcnetHttp http("127.0.0.1", "7", "/ope/script.php");
  ASSERT_EQ(http.sendByPost(kUrl, "b=abc"), 1);
  EXPECT_EQ(http.IsSendByPost(), 1);
  EXPECT_EQ(Finish(&http),
            "POST http://127.0.0.1/ope/script.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-type: application/x-www-form-urlencoded\r\nContent-length: 9\r\n\r\nb=abc&v=7");
}

TEST_F(HttpTest, MultipartUploadWrapsTheDataInItsBoundary) {
  ArcnetHttp http("127.0.0.1", "7", "/upload");
  // The explicit 8 keeps the zero byte and what follows it. This shows that the client goes by the
  // length passed in and does not stop at the zero.
  std::string data("AVI\0data", 8);
  int length = static_cast<int>(data.size());
  ASSERT_EQ(http.sendVideoByPost("http://127.0.0.1/upload", "id=3", data.data(), length, "clip.avi"), 1);
  // The boundary itself starts with four dashes. A delimiter line puts two more in front, and the
  // closing one also adds two at the end.
  std::string body = "------VN_HTTP_POST_AVI\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.avi\"\r\n"
                     "Content-Type: video/avi\r\n\r\n" +
                     data + "\r\n------VN_HTTP_POST_AVI--\r\n";
  std::string expected = "POST http://127.0.0.1/upload?id=3&v=7 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
                         "Content-Type: multipart/form-data; boundary=----VN_HTTP_POST_AVI\r\n"
                         "Content-length: " + std::to_string(body.size()) +
                         "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n" + body;
  // The length argument works both ways: it goes in as the 8 data bytes and comes back as the size
  // of the whole request, header included.
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  EXPECT_EQ(Finish(&http), expected);
  EXPECT_EQ(http.GetSendPercentage(), 100);
}

TEST_F(HttpTest, DownloadRangeLines) {
  struct Case {
    long start;
    long end;
    const char* range;
  } cases[] = {{100, 50, "Range: bytes=100-\r\n"}, {10, 20, "Range: bytes=10-20\r\n"}, {-1, 5, ""}};
  for (const Case& c : cases) {
    LoopbackServer* server = &m_server;
    // The server lives through all three rows and keeps its records, so the count is checked
    // against its value before the download.
    size_t before = server->Requests().size();
    ArcnetHttp http("127.0.0.1", nullptr, nullptr);
    ASSERT_EQ(http.downloadFile("127.0.0.1", "/file.bin", nullptr, "http://ref/", c.start, c.end), 1);
    ASSERT_TRUE(ss_test::Pump(server, [&] {
      http.UpdateRequest();
      return !http.IsInProgress();
    }));
    ASSERT_EQ(server->Requests().size(), before + 1);
    EXPECT_EQ(server->Requests().back().raw,
              std::string("GET /file.bin HTTP/1.1\r\nHost:127.0.0.1\r\nReferer:http://ref/\r\nAccept:*/*\r\n"
                          "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n") +
                  c.range + "\r\n")
        << c.start << "-" << c.end;
  }
}

TEST_F(HttpTest, RequestsThatDoNotFitOrAreInvalidAreRefused) {
  ArcnetHttp http("127.0.0.1", "7", "/ope/script.php");
  // The whole GET request must fit 1023 characters.
  std::string fits = "b=" + std::string(1023 - std::string("GET ?&v=7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").size() -
                                            std::string(kUrl).size() - 2, 'x');
  // The fixed text takes 39 characters, the URL 31 and "b=" 2, which leaves 951 for the x's. The
  // request is then exactly 1023 long, and one more x must be refused.
  EXPECT_EQ(http.sendByGet(kUrl, fits.c_str()), 1);
  EXPECT_EQ(http.GetRequestLength(), 1023);
  // Drops the accepted request before the server is stepped, so the check for an empty request
  // list below holds.
  http.Cancel();
  std::string tooLong = fits + "x";
  // The sends run while the table is being filled, in row order; the loop below merely compares
  // their results.
  struct Case {
    const char* name;
    int sent;
  } cases[] = {
      {"GET over 1023", http.sendByGet(kUrl, tooLong.c_str())},
      {"null query", http.sendByGet(kUrl, nullptr)},
      {"null URL", http.sendByPost(nullptr, "b=1")},
      {"header injection", http.sendByGet("http://127.0.0.1/a\r\nX: y", "b=1")},
      {"URL without a host", http.sendByGet("nohost", "b=1")},
      {"file name with a quote", [&] {
         // The length is passed as a variable because the call can write the request's size back
         // to it.
         int n = 1;
         return http.sendVideoByPost(kUrl, "q", "d", n, "a\"b");
       }()},
      {"download with a line break", http.downloadFile("127.0.0.1", "/f", "c\r\nX: y", nullptr, -1, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sent, 0) << c.name;
  EXPECT_EQ(http.IsErrorOccurred(), 1);
  EXPECT_EQ(http.IsInProgress(), 0);
  EXPECT_EQ(http.GetResponse(), nullptr);
  EXPECT_EQ(http.GetResponseLen(), 0);
  // Gives the server time to record a request that went out despite a refusal.
  for (int i = 0; i < 100; ++i) m_server.Step();
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpTest, AFailedTransactionLeavesNoReply) {
  ArcnetHttp http("127.0.0.2", "7", "/");  // nothing listens there
  ASSERT_EQ(http.sendByGet("http://127.0.0.2/", "b=1"), 1);
  ASSERT_TRUE(ss_test::Pump(nullptr, [&] {
    http.UpdateRequest();
    return !http.IsInProgress();
  }));
  EXPECT_EQ(http.IsErrorOccurred(), 1);
  EXPECT_EQ(http.GetResponse(), nullptr);
  EXPECT_EQ(http.GetResponseLen(), 0);
}
}  // namespace
