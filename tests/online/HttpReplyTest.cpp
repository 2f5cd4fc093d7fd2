// The reply reader: where a reply ends and what body it delivers, fed in arbitrary pieces.
#include <gtest/gtest.h>

#include <string>

#include "online/arcnet/ArcnetHttpReply.h"

namespace {
// The tests push scripted reply bytes through an ArcnetHttpReply and check the verdict and the
// body it gives. Append() takes the next bytes and answers kNeedMore until the reply is complete
// or malformed. OnClosed() settles a reply that is still open when the connection ends, and Body()
// is read afterwards. Most inputs are replayed at several piece sizes, because the verdict must
// not depend on where the network happens to split the bytes.
struct Fed {
  ArcnetHttpReply::Result result = ArcnetHttpReply::kNeedMore;
  std::string body;
};

// Feeds the reply in pieces of `step` bytes; closes when `close` is set and it has not ended.
Fed Feed(const std::string& reply, size_t step, bool close) {
  ArcnetHttpReply reader;
  reader.Reset();
  Fed fed;
  // Feeding stops at the first verdict, so nothing is appended to a finished reader. Bytes past
  // the end of a reply reach the reader only when they share a piece with its last byte.
  for (size_t pos = 0; pos < reply.size() && fed.result == ArcnetHttpReply::kNeedMore; pos += step) {
    std::string piece = reply.substr(pos, step);
    fed.result = reader.Append(piece.data(), static_cast<int>(piece.size()));
  }
  if (fed.result == ArcnetHttpReply::kNeedMore && close) fed.result = reader.OnClosed();
  fed.body = reader.Body();
  return fed;
}

// Some rows fix less obvious rules. "okEXTRA" with length 2 gives "ok", so surplus bytes are
// dropped. The upper-case hex row stops after "0\r\n", so the zero size line itself ends a chunked
// reply and the blank line after it is not waited for. A close in the middle of a chunk still
// completes with what arrived ("abc" plus "de" of 5 bytes), while a close inside the header is
// malformed.
TEST(HttpReply, EndsAndBodies) {
  struct Case {
    const char* name;
    std::string reply;
    bool close;
    ArcnetHttpReply::Result result;
    std::string body;
  } cases[] = {
      {"length 0 ends at the header", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, ArcnetHttpReply::kComplete, ""},
      {"length as last field", "HTTP/1.1 200 OK\r\nX: y\r\nContent-Length: 5\r\n\r\nhello", false,
       ArcnetHttpReply::kComplete, "hello"},
      {"length in lower case", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc", false, ArcnetHttpReply::kComplete,
       "abc"},
      {"length in odd case", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  2\r\n\r\nokEXTRA", false, ArcnetHttpReply::kComplete,
       "ok"},
      {"length not yet reached", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", false,
       ArcnetHttpReply::kNeedMore, ""},
      {"chunked ends at the zero chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n",
       false, ArcnetHttpReply::kComplete, "abcde"},
      {"chunked with upper-case hex", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n",
       false, ArcnetHttpReply::kComplete, "0123456789"},
      {"chunked cut short by a close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n5\r\nde",
       true, ArcnetHttpReply::kComplete, "abcde"},
      {"close-delimited body as received", "HTTP/1.1 200 OK\r\n\r\nf|1|r|s", true, ArcnetHttpReply::kComplete,
       "f|1|r|s"},
      {"close-delimited body with no line end", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", true,
       ArcnetHttpReply::kComplete, "abc"},
      {"status not examined", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nhi", false, ArcnetHttpReply::kComplete,
       "hi"},
      {"close inside the header", "HTTP/1.1 200 OK\r\nContent-", true, ArcnetHttpReply::kMalformed, ""},
      {"length that is not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n", false,
       ArcnetHttpReply::kMalformed, ""},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, ArcnetHttpReply::kMalformed, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n", false, ArcnetHttpReply::kMalformed, ""},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n", false,
       ArcnetHttpReply::kMalformed, ""},
  };
  for (const Case& c : cases) {
    // One piece tests the whole reply at once, 1 splits every line end and number, and 7 puts the
    // splits at uneven places.
    for (size_t step : {c.reply.size(), size_t{1}, size_t{7}}) {
      if (step == 0) continue;
      Fed fed = Feed(c.reply, step, c.close);
      EXPECT_EQ(fed.result, c.result) << c.name << " in pieces of " << step;
      // The body is compared for complete replies alone; the empty bodies in the other rows are
      // placeholders.
      if (c.result == ArcnetHttpReply::kComplete) {
        EXPECT_EQ(fed.body, c.body) << c.name << " in pieces of " << step;
      }
    }
  }
}

// The header is 39 bytes long. The first 20 are the 17-byte status line and "Con", so the split
// falls inside the field name and the header is still pending. The other 19 end the header, yet
// the reader needs more because ten body bytes are due.
TEST(HttpReply, ProgressCountsBodyBytesOnly) {
  ArcnetHttpReply reader;
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  EXPECT_EQ(reader.Append(head.data(), 20), ArcnetHttpReply::kNeedMore);
  EXPECT_TRUE(reader.IsHeaderPending());
  EXPECT_EQ(reader.ReceivedBodyLength(), 0);
  EXPECT_EQ(reader.Append(head.data() + 20, static_cast<int>(head.size()) - 20), ArcnetHttpReply::kNeedMore);
  EXPECT_EQ(reader.Append("12345", 5), ArcnetHttpReply::kNeedMore);
  EXPECT_EQ(reader.ReceivedBodyLength(), 5);
  EXPECT_EQ(reader.Append("67890", 5), ArcnetHttpReply::kComplete);
  EXPECT_EQ(reader.Body(), "1234567890");
}

// This header has neither a length nor chunks, so nothing announces the size and the reader has to
// bound what it actually receives.
TEST(HttpReply, RefusesAReplyBeyondItsLimit) {
  ArcnetHttpReply reader;
  std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  ASSERT_EQ(reader.Append(head.data(), static_cast<int>(head.size())), ArcnetHttpReply::kNeedMore);
  std::string block(1024 * 1024, 'x');
  ArcnetHttpReply::Result result = ArcnetHttpReply::kNeedMore;
  // Seventeen blocks of 1 MiB are offered, and the refusal must come by the last of them. The loop
  // ends early once it does.
  for (int i = 0; i < 17 && result == ArcnetHttpReply::kNeedMore; ++i) {
    result = reader.Append(block.data(), static_cast<int>(block.size()));
  }
  EXPECT_EQ(result, ArcnetHttpReply::kMalformed);
}
}  // namespace

namespace {
const char kChunkedHead[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The two malformed bodies contain no line end, so the refusal can come from the length of the
// line alone. The third has a size line of kMaxSizeLine - 8 characters, just inside the bound, and
// its five bytes must still be delivered.
TEST(HttpReply, ASizeLineIsBoundedAsTheHeaderIs) {
  struct Case {
    const char* name;
    std::string body;
    ArcnetHttpReply::Result result;
  } cases[] = {
      {"endless size digits", std::string(ArcnetHttpReply::kMaxSizeLine + 1, '0'), ArcnetHttpReply::kMalformed},
      {"endless extension", "5;" + std::string(ArcnetHttpReply::kMaxSizeLine, 'x'), ArcnetHttpReply::kMalformed},
      {"long extension ended in time",
       "5;" + std::string(ArcnetHttpReply::kMaxSizeLine - 10, 'x') + "\r\nhello\r\n0\r\n\r\n", ArcnetHttpReply::kComplete},
  };
  for (const Case& c : cases) {
    for (size_t step : {size_t{1}, size_t{1000}, c.body.size()}) {
      ArcnetHttpReply reader;
      // The size leaves out the array's terminating zero, which would otherwise be read as the
      // first byte of a size line.
      ASSERT_EQ(reader.Append(kChunkedHead, static_cast<int>(sizeof kChunkedHead - 1)), ArcnetHttpReply::kNeedMore);
      ArcnetHttpReply::Result result = ArcnetHttpReply::kNeedMore;
      size_t fed = 0;
      for (size_t pos = 0; pos < c.body.size() && result == ArcnetHttpReply::kNeedMore; pos += step) {
        std::string piece = c.body.substr(pos, step);
        result = reader.Append(piece.data(), static_cast<int>(piece.size()));
        fed = pos + piece.size();
      }
      EXPECT_EQ(result, c.result) << c.name << " in pieces of " << step;
      // Refused as soon as the line is longer than the bound, not at the reply's limit.
      if (c.result == ArcnetHttpReply::kMalformed) {
        EXPECT_LE(fed, ArcnetHttpReply::kMaxSizeLine + step + 2u) << c.name;
      } else {
        EXPECT_EQ(reader.Body(), "hello");
      }
    }
  }
}

// A reply fed a byte at a time is examined a few times per byte at most (a line end may straddle
// two appends), however long its header, its size lines or the wait for a chunk's data; scanning
// the whole buffer again on every append would examine it thousands of times over.
TEST(HttpReply, EachAppendScansOnlyWhatArrived) {
  std::string header = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
  while (header.size() < 60000) header += "X-Filler: " + std::string(60, 'f') + "\r\n";
  header += "\r\n";
  // Each part stresses one kind of wait: a 3000-character extension on a size line, a chunk of hex
  // 4000 (16384) bytes, then 300 chunks of one byte.
  std::string body = "7;" + std::string(3000, 'e') + "\r\nabcdefg\r\n";
  body += "4000\r\n" + std::string(0x4000, 'd') + "\r\n";
  for (int i = 0; i < 300; ++i) body += "1\r\nz\r\n";
  body += "0\r\n\r\n";
  const std::string reply = header + body;
  ArcnetHttpReply reader;
  ArcnetHttpReply::Result result = ArcnetHttpReply::kNeedMore;
  for (size_t pos = 0; pos < reply.size() && result == ArcnetHttpReply::kNeedMore; ++pos)
    result = reader.Append(&reply[pos], 1);
  ASSERT_EQ(result, ArcnetHttpReply::kComplete);
  EXPECT_EQ(reader.Body(), "abcdefg" + std::string(0x4000, 'd') + std::string(300, 'z'));
  // The reply is about 81,000 bytes, so the bound is about 325,000. Rescanning from the start on
  // each append would cost about 1.8 billion for the 60,000-byte header alone.
  EXPECT_LE(reader.ScannedBytes(), 4 * reply.size());
}
}  // namespace
