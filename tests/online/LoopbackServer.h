// A small HTTP/1.1 server for the online tests: listens on a loopback address only, answers by
// scripted routes, records every request, and is stepped by the test on the test's own thread
// (no threads, no waiting). It also speaks the request protocol: it decodes the "b" form value
// with the alphabet in force and builds '|' replies.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ss_test {

// Set by the test program's entry when it runs in a private network namespace.
extern bool g_privateNetwork;

struct RecordedRequest {
  std::string raw;       // every byte, header and body
  std::string method;
  std::string target;    // as sent in the request line
  std::string path;      // target without scheme, host and query
  std::string query;     // after '?'
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string localAddress;  // the address the client connected to
};

struct ScriptedReply {
  // Written one piece per Step() after the request has fully arrived.
  std::vector<std::string> pieces;
  // Close the connection after the last piece (else keep it open until the client closes).
  bool closeAfter = true;
  // Never answer.
  bool silent = false;
};

class LoopbackServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  explicit LoopbackServer(const std::string& address = "127.0.0.1", int port = 80);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool IsListening() const { return m_listen >= 0; }
  // The port it listens on (the one the system chose when asked for port 0).
  int Port() const;
  // The reply for requests to this path (the default handler serves every other path).
  void Route(const std::string& path, Handler handler) { m_routes[path] = std::move(handler); }
  void Route(const std::string& path, const ScriptedReply& reply) {
    m_routes[path] = [reply](const RecordedRequest&) { return reply; };
  }
  // Accepts, reads and writes without waiting.
  void Step();
  const std::vector<RecordedRequest>& Requests() const { return m_requests; }
  int OpenConnections() const { return static_cast<int>(m_connections.size()); }

  // Reply builders.
  static ScriptedReply WithLength(const std::string& body, const std::string& fieldName = "Content-Length");
  static ScriptedReply Chunked(const std::vector<std::string>& chunks, bool closeAfter);
  static ScriptedReply CloseDelimited(const std::string& body);
  static ScriptedReply Silent();

 private:
  struct Connection {
    int fd = -1;
    std::string in;
    bool answered = false;
    ScriptedReply reply;
    size_t nextPiece = 0;
    std::string pendingOut;
    std::string localAddress;
  };
  bool ReadRequest(Connection& c);
  void Answer(Connection& c);

  int m_listen = -1;
  std::map<std::string, Handler> m_routes;
  std::vector<Connection> m_connections;
  std::vector<RecordedRequest> m_requests;
};

// Steps the server and calls step() until it returns true; false after maxSteps.
bool Pump(LoopbackServer* server, const std::function<bool()>& step, int maxSteps = 100000);

// The request protocol as the service sees it.
std::string DecodeBlob(const std::string& blob, const std::string& alphabet);
// A decoded query or form value ("b", "v", ...); empty when absent. Percent-escapes undone.
std::string FormValue(const std::string& form, const std::string& key);
// Replies: "f|<function>|r|s|<payload>" and "f|<function>|r|e|<code>...".
ScriptedReply ProtocolReply(const std::string& text);

}  // namespace ss_test
