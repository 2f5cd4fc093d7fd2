// The stepped loopback test server and the protocol's decoding as the service does it.
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ss_test {

// A non-blocking server is driven by calls to Step(), which accepts connections, collects their
// bytes and sends scripted replies. Each connection gathers input until ReadRequest() finds one
// whole request, records it and picks its reply; Answer() then sends that reply piece by piece
// over later steps. Pump() alternates the server with a client's step on the same thread. Separate
// helpers build replies and decode the protocol's form values and blobs.
bool g_privateNetwork = false;

namespace {
std::string Lower(std::string s) {
  // tolower() is undefined for negative values, and a plain char may be negative, hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  // For " a b " the first kept index is 1 and the last is 3, so 3 characters are taken and the
  // inner space stays.
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}
}  // namespace

LoopbackServer::LoopbackServer(const std::string& address, int port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  // Loopback addresses only: this server must never be reachable from anywhere else.
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127) return;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int one = 1;
  // Lets the next test bind the same port while closed connections of the previous one still
  // linger in the system.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  m_listen = fd;
}

LoopbackServer::~LoopbackServer() {
  for (Connection& c : m_connections) close(c.fd);
  if (m_listen >= 0) close(m_listen);
}

// Asks the system rather than remembering the constructor's argument, so a request for port 0
// yields the real number. Returns -1 when not listening.
int LoopbackServer::Port() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (m_listen < 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
  return ntohs(local.sin_port);
}

void LoopbackServer::Step() {
  if (m_listen < 0) return;
  for (;;) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    Connection c;
    c.fd = fd;
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    c.localAddress = text;
    m_connections.push_back(c);
  }
  // The index moves on only when the connection stays. Erasing shifts the next one into the same
  // place and ends the use of the reference c.
  for (size_t i = 0; i < m_connections.size();) {
    Connection& c = m_connections[i];
    char buffer[4096];
    bool closed = false;
    for (;;) {
      ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        c.in.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // Zero means that the client closed. EAGAIN means that the input is drained for now, and
      // after EINTR the next Step() reads on.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
      break;
    }
    // This runs even if the client has just closed, so its request is still recorded although no
    // answer is sent. One request is served per connection.
    if (!c.answered && ReadRequest(c)) c.answered = true;
    if (c.answered && !closed) Answer(c);
    // The unsent rest must be empty too, or a partial send of the last piece would be cut off by
    // the close.
    bool done = c.answered && !c.reply.silent && c.reply.closeAfter && c.nextPiece >= c.reply.pieces.size() &&
                c.pendingOut.empty();
    if (closed || done) {
      close(c.fd);
      m_connections.erase(m_connections.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

// Returns false while the request is incomplete and changes nothing, so parsing simply starts
// again from the first byte at the next step.
bool LoopbackServer::ReadRequest(Connection& c) {
  size_t end = c.in.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  RecordedRequest r;
  std::string head = c.in.substr(0, end);
  size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are 3 and 6,
  // which gives "/a". A line with a single space is not accepted.
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return false;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = eol == std::string::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string field = head.substr(pos, next - pos);
    size_t colon = field.find(':');
    if (colon != std::string::npos) r.headers[Lower(Trim(field.substr(0, colon)))] = Trim(field.substr(colon + 1));
    pos = next + 2;
  }
  size_t bodyLength = 0;
  if (r.headers.count("content-length")) bodyLength = static_cast<size_t>(std::stoul(r.headers["content-length"]));
  if (c.in.size() < end + 4 + bodyLength) return false;
  r.body = c.in.substr(end + 4, bodyLength);
  r.raw = c.in.substr(0, end + 4 + bodyLength);
  std::string target = r.target;
  if (target.compare(0, 7, "http://") == 0) {
    size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  size_t q = target.find('?');
  r.path = target.substr(0, q);
  r.query = q == std::string::npos ? "" : target.substr(q + 1);
  r.localAddress = c.localAddress;
  // The request is recorded before its handler runs, so a handler that looks at Requests() finds
  // it there.
  m_requests.push_back(r);
  auto route = m_routes.find(r.path);
  if (route != m_routes.end()) {
    c.reply = route->second(r);
  } else {
    c.reply = WithLength("not found");
    // "200 OK" starts at offset 9 and has 6 characters; the replacement has 6 as well.
    c.reply.pieces[0].replace(9, 6, "404 NF");
  }
  return true;
}

void LoopbackServer::Answer(Connection& c) {
  if (c.reply.silent) return;
  // The next piece is loaded only when the previous one has gone out completely, so a step sends
  // at most one piece and the order holds.
  if (c.pendingOut.empty() && c.nextPiece < c.reply.pieces.size()) c.pendingOut = c.reply.pieces[c.nextPiece++];
  if (c.pendingOut.empty()) return;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that would
  // end the test program. What was not sent stays for the next step.
  ssize_t n = send(c.fd, c.pendingOut.data(), c.pendingOut.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) c.pendingOut.erase(0, static_cast<size_t>(n));
}

ScriptedReply LoopbackServer::WithLength(const std::string& body, const std::string& fieldName) {
  ScriptedReply r;
  r.pieces.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + fieldName + ": " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
  r.closeAfter = false;  // a declared length ends the reply without a close
  return r;
}

ScriptedReply LoopbackServer::Chunked(const std::vector<std::string>& chunks, bool closeAfter) {
  ScriptedReply r;
  r.pieces.push_back("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  char size[16];
  for (const std::string& chunk : chunks) {
    // Chunk sizes are hexadecimal, so 26 bytes are announced as "1a". An empty string in the list
    // would write the zero chunk and end the reply early.
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    r.pieces.push_back(std::string(size) + "\r\n" + chunk + "\r\n");
  }
  r.pieces.push_back("0\r\n\r\n");
  r.closeAfter = closeAfter;
  return r;
}

ScriptedReply LoopbackServer::CloseDelimited(const std::string& body) {
  ScriptedReply r;
  r.pieces.push_back("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  if (!body.empty()) r.pieces.push_back(body);
  r.closeAfter = true;
  return r;
}

ScriptedReply LoopbackServer::Silent() {
  ScriptedReply r;
  r.silent = true;
  return r;
}

// The limit counts steps, not time. A null server is allowed for transactions that need no answer.
bool Pump(LoopbackServer* server, const std::function<bool()>& step, int maxSteps) {
  for (int i = 0; i < maxSteps; ++i) {
    if (server) server->Step();
    if (step()) return true;
  }
  return false;
}

std::string DecodeBlob(const std::string& blob, const std::string& alphabet) {
  // Each character is 6 bits, least significant first, of a little-endian bit stream.
  std::string out;
  unsigned int bits = 0;
  int count = 0;
  for (char c : blob) {
    size_t value = alphabet.find(c);
    if (value == std::string::npos || value > 63) return "<bad character>";
    // New bits go above those left over. With an alphabet that starts "ABC", "BB" gives 1 | 1 << 6
    // = 65, the byte 'A'. At most 6 bits are ever left over, so one output byte per character is
    // enough; bits remaining at the end are dropped.
    bits |= static_cast<unsigned int>(value) << count;
    count += 6;
    if (count >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  return out;
}

// The first pair with the key wins, and later '=' signs stay in its value. "b=x&v=1.0%20beta"
// gives "1.0 beta" for "v". A '+' is kept as it is.
std::string FormValue(const std::string& form, const std::string& key) {
  size_t pos = 0;
  while (pos <= form.size()) {
    size_t amp = form.find('&', pos);
    if (amp == std::string::npos) amp = form.size();
    std::string pair = form.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) {
      std::string value, raw = pair.substr(eq + 1);
      for (size_t i = 0; i < raw.size(); ++i) {
        // An escape needs two characters after the '%'; a shorter one at the end is copied
        // literally.
        if (raw[i] == '%' && i + 2 < raw.size()) {
          value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += raw[i];
        }
      }
      return value;
    }
    pos = amp + 1;
  }
  return "";
}

ScriptedReply ProtocolReply(const std::string& text) { return LoopbackServer::WithLength(text); }

}  // namespace ss_test
