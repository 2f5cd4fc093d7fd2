// The libcurl exchange behind HttpFetch.
#include "host/net/HttpFetch.h"

#include <cctype>
#include <cstdlib>

#include <curl/curl.h>

#include <mutex>

namespace host {
namespace {

// Performs one blocking HTTP exchange with libcurl and holds the form encoding used around such
// requests. HttpFetch gives curl two callbacks: Collect gathers the body into a Sink under the
// size limit, and Progress lets a flag set on another thread stop the transfer. Whatever ended the
// exchange is then folded into one HttpResult, where an empty error text means complete.
struct Sink {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
};

// Returning a count other than n makes curl fail the transfer. A piece that would cross the limit
// is refused whole: with maxBytes 10 and 8 bytes held, a 3-byte piece adds nothing.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, n);
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

std::string FormEncode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within kHex for bytes above 127: 0xE9 becomes "%E9".
  for (const unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormDecode(const std::string& text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

HttpResult HttpFetch(const HttpRequest& request) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResult result;
  if (request.cancel && request.cancel->load()) {
    result.error = "cancelled";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "no connection could be made";
    return result;
  }
  Sink sink{&result.body, request.maxBytes};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);  // nothing cached
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // curl calls the progress function only with NOPROGRESS off, so cancelling depends on this.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
  if (request.post) {
    // Set before COPYPOSTFIELDS, which copies this many bytes; without it curl would stop at the
    // first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  const char* location = nullptr;
  if (!request.followRedirects && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    result.location = location;
  // `location` points into memory owned by the handle, so it is copied before this.
  curl_easy_cleanup(curl);
  result.tooLarge = sink.tooLarge;
  // Tested first, because Collect's refusal also reaches us as a curl write error.
  if (sink.tooLarge) result.error = "the reply is too large";
  else if (code == CURLE_ABORTED_BY_CALLBACK) result.error = "cancelled";
  else if (code != CURLE_OK) result.error = curl_easy_strerror(code);
  // The status plays no part here: a 404 with its whole body is complete, but not Ok().
  result.complete = result.error.empty();
  if (!result.complete) result.body.clear();
  return result;
}

}  // namespace host
