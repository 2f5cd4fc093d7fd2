// An ad network client of our own: requests on worker threads, answers on the caller's loop.
#include "host/ads/AdNetworkClient.h"

#include "host/RunLoop.h"
#include "host/Surface.h"
#include "host/net/HttpFetch.h"

namespace host {

namespace {
// Turns banner, picture and status requests into HTTP fetches and hands each answer to the
// caller's callback. RequestBanner builds an address for RequestPicture, which decodes the body as
// PNG; RequestStatus reduces the text from RequestAnswer to a yes or no. The server and identifier
// are read when a request is made, so they must be set before it.
std::string Encoded(const std::string& value) { return FormEncode(value); }

std::string Reason(const HttpResult& result) {
  return result.error.empty() ? "the server answered " + std::to_string(result.status) : result.error;
}
}  // namespace

AdNetworkClient::AdNetworkClient(std::string network, RunLoop* loop) : m_network(std::move(network)), m_http(loop) {}

std::string AdNetworkClient::PageAddress(const std::string& page) const {
  return m_server + "/adclient/" + Encoded(m_network) + "/" + page;
}

void AdNetworkClient::RequestBanner(int width, int height, BannerDone done) {
  RequestPicture(PageAddress("banner") + "?size=" + std::to_string(width) + "x" + std::to_string(height) +
                     "&id=" + Encoded(m_identifier),
                 std::move(done));
}

void AdNetworkClient::RequestPicture(const std::string& url, BannerDone done) {
  HttpRequest request;
  request.url = url;
  request.maxBytes = 1u << 20;
  auto answer = [done](const HttpResult& result) {
    AdPicture picture;
    // The picture lives only for the length of the callback, which must copy what it keeps.
    if (!result.Ok()) done(nullptr, Reason(result));
    else if (!ReadPngBytes(result.body, &picture.width, &picture.height, &picture.rgba))
      done(nullptr, "the banner is not a PNG picture");
    else done(&picture, "");
  };
  // A request that cannot start is answered at once, inside this call.
  if (!m_http.Start(request, answer, true)) done(nullptr, "no run loop answers this client");
}

void AdNetworkClient::RequestStatus(const std::string& what, StatusDone done) {
  // Only the first five characters count: "ready" followed by a newline passes, "not ready" does
  // not.
  RequestAnswer(what, [done](bool answered, const std::string& text) { done(answered && text.compare(0, 5, "ready") == 0); });
}

void AdNetworkClient::RequestAnswer(const std::string& what, AnswerDone done) {
  HttpRequest request;
  request.url = PageAddress(Encoded(what)) + "?id=" + Encoded(m_identifier);
  request.maxBytes = 4096;
  const bool started = m_http.Start(request, [done](const HttpResult& r) { done(r.Ok(), r.Ok() ? r.body : std::string()); }, false);
  if (!started) done(false, std::string());
}

}  // namespace host
