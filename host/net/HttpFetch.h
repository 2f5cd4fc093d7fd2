// One HTTP exchange over libcurl, in place of the platform's URL loading: a GET or a form POST,
// synchronous on the caller's thread, only http and https, bounded in time and size, and
// cancellable from another thread. The promotion pages, the ad order script and the ad clients
// use it from their worker threads.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

namespace host {

struct HttpRequest {
  std::string url;
  bool post = false;
  std::string body;  // the POST body, sent as a form
  long timeoutSeconds = 13;
  size_t maxBytes = 8u << 20;
  // Without it, a redirect ends the exchange and its target comes back in `location`.
  bool followRedirects = true;
  // Set from another thread to end the exchange early (it then fails as cancelled).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
  long status = 0;      // 0 when no reply came
  bool complete = false;  // the whole body arrived (no cut, no time-out, within maxBytes)
  bool tooLarge = false;  // the body went past maxBytes (and was cut there)
  std::string body;
  std::string error;    // empty on success; never holds the request's address
  std::string location = {};  // where a redirect that was not followed points (absolute)
  bool Ok() const { return complete && status >= 200 && status < 300; }
};

// Runs the exchange. Never throws; a failure is a result with `error` set.
HttpResult HttpFetch(const HttpRequest& request);

// A form value percent-encoded (letters, digits and "-_.~" as they are) and decoded ("+" is a
// blank; a broken escape stays as it is).
std::string FormEncode(const std::string& value);
std::string FormDecode(const std::string& text);

}  // namespace host
