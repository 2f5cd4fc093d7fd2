// A small HTTP/1.1 server for the promotion and ad tests: on 127.0.0.1, an ephemeral port, its
// own thread (the code under test fetches synchronously on worker threads). Answers by path
// from a table of replies, records every request, and can cut a reply short.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ss_test {

// Serves canned replies to the code under test and keeps what it was asked. The constructor binds,
// reads back its port and starts one thread, which takes connections one at a time: it reads a
// request, records it, looks up the path and writes the reply. Tests set routes and read requests
// from their own thread, so both tables are guarded by one mutex. The destructor ends the thread
// by shutting the listening socket.
struct PromoReply {
  int status = 200;
  std::string body;
  bool cut = false;  // announce the whole length, send half, close
  std::string location = {};  // a Location header (for redirects)
};

struct PromoRequest {
  std::string method, target, path, body;
};

class PromoServer {
 public:
  PromoServer() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the zeroed address, so the system picks a free one; getsockname tells
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // On failure no thread starts and m_port stays 0, so Address() ends in :0.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 16) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~PromoServer() {
    // Ends the blocked accept in Serve, which then returns; joining first would wait forever.
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    if (m_thread.joinable()) m_thread.join();
  }
  PromoServer(const PromoServer&) = delete;
  PromoServer& operator=(const PromoServer&) = delete;

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // The reply for a path (without the query); other paths get 404.
  void Route(const std::string& path, PromoReply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call for the same path replaces the reply, also between two requests of a test.
    m_routes[path] = std::move(reply);
  }
  std::vector<PromoRequest> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const PromoRequest& r : Requests()) out.push_back(r.path);
    return out;
  }

 private:
  void Serve() {
    for (;;) {
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buffer[4096];
      size_t headerEnd = std::string::npos;
      size_t need = 0;
      for (;;) {
        // The header may come in pieces, so the blank line is searched again after a read until it
        // is found.
        if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
          const size_t at = LowerFind(in.substr(0, headerEnd), "content-length:");
          // 15 is the length of "content-length:"; strtoul skips the blank after it. Lower-casing
          // keeps positions, so at also fits the original text.
          need = at == std::string::npos ? 0 : std::strtoul(in.c_str() + at + 15, nullptr, 10);
        }
        if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + need) break;
        const ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        in.append(buffer, static_cast<size_t>(n));
      }
      PromoRequest request;
      // For "GET /a?x HTTP/1.1" the blanks are at 3 and 8, which gives the target /a?x and the
      // path /a.
      const size_t a = in.find(' '), b = a == std::string::npos ? a : in.find(' ', a + 1);
      if (b != std::string::npos) {
        request.method = in.substr(0, a);
        request.target = in.substr(a + 1, b - a - 1);
        request.path = request.target.substr(0, request.target.find('?'));
      }
      if (headerEnd != std::string::npos) request.body = in.substr(headerEnd + 4);
      PromoReply reply;
      bool found = false;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the answer goes out, and for unknown paths too.
        m_requests.push_back(request);
        auto it = m_routes.find(request.path);
        if (it != m_routes.end()) {
          reply = it->second;
          found = true;
        }
      }
      if (!found) reply = PromoReply{404, "", false, ""};
      const std::string sent = reply.cut ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
      const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                              std::to_string(reply.body.size()) +
                              (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) +
                              "\r\nConnection: close\r\n\r\n" + sent;
      (void)!write(c, out.data(), out.size());
      close(c);
    }
  }
  static size_t LowerFind(std::string text, const std::string& what) {
    for (char& ch : text) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return text.find(what);
  }

  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::map<std::string, PromoReply> m_routes;
  std::vector<PromoRequest> m_requests;
};

}  // namespace ss_test
