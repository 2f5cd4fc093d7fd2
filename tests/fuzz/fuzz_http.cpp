// Fuzzes the online library's reply readers: the HTTP reply (header, declared length, chunked
// body) fed in pieces whose sizes the input chooses, then the body as a '|' protocol reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/arcnet/ArcnetHttpReply.h"
#include "online/arcnet/ArcnetWebComponent.h"
#include "online/arcnet/RxApi.h"

namespace {
class Quiet : public ArcnetObserver {
 public:
  void OnNetworkError() override {}
  void OnRequestTimeout(int) override {}
  void OnRequestSuccess(int, char* data, int length) override {
    // The payload must lie inside the reply the component was given.
    if (length < 0 || (length > 0 && !data)) std::abort();
    for (int i = 0; i < length; ++i) sink += data[i];
  }
  void OnRequestFailure(int, int) override {}
  unsigned char sink = 0;
};

// Parses a reply body as the component does after a delivered transaction.
class ReplyParser : public ArcnetWebComponent {
 public:
  ReplyParser() { m_http = new ArcnetHttp(nullptr, nullptr, nullptr); }
  void Parse(const std::string& body) {
    m_http->SetResponseData(const_cast<char*>(body.data()), static_cast<int>(body.size()));
    OnUpdateParse();
  }
};

void Silence(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RX_SetDebugSink(Silence);
  if (size < 1) return 0;
  size_t step = (data[0] % 64) + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;

  ArcnetHttpReply reply;
  ArcnetHttpReply::Result result = ArcnetHttpReply::kNeedMore;
  for (size_t pos = 0; pos < length && result == ArcnetHttpReply::kNeedMore; pos += step) {
    size_t n = length - pos < step ? length - pos : step;
    result = reply.Append(bytes + pos, static_cast<int>(n));
    if (reply.ReceivedBodyLength() < 0 || static_cast<size_t>(reply.ReceivedBodyLength()) > length) std::abort();
  }
  if (result == ArcnetHttpReply::kNeedMore) result = reply.OnClosed();
  if (result == ArcnetHttpReply::kComplete && reply.Body().size() > length) std::abort();

  Quiet observer;
  ReplyParser parser;
  parser.RegisterObserver(&observer);
  parser.Parse(result == ArcnetHttpReply::kComplete ? reply.Body() : std::string(bytes, length));
  return 0;
}
