// The social client's form GET and POST requests.
#include "online/kinnet/KinnetHttp.h"

#include <cstdio>
#include <cstring>

#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

// Builds one HTTP request at a time as plain text and lends it to the owned socket, which reads it
// through the observer methods and hands the reply back through SetResponseData. A send method
// checks its input, fills the GET or POST buffer, then calls Begin, which drops the former reply
// and starts the socket. Input that fails a check ends in Refuse instead, and that state lasts
// until the next send that starts or a Cancel. UpdateRequest has to be called while a request is
// in progress, as it is what runs the socket.
ArcnetHttp::ArcnetHttp(const char* host, const char* version, const char* /*path*/)
    : m_socket(ArcnetSocketFactory::GetSocket(host, kPort, this)), m_version(version ? version : "") {}

ArcnetHttp::~ArcnetHttp() { delete m_socket; }

char* ArcnetHttp::GetRequestData() { return m_isPost ? &m_postRequest[0] : m_getRequest; }

int ArcnetHttp::GetRequestLength() {
  return m_isPost ? static_cast<int>(m_postRequest.size())
                  : static_cast<int>(strnlen(m_getRequest, sizeof m_getRequest));
}

void ArcnetHttp::SetResponseData(char* data, int length) {
  // Null data or a length of zero or less becomes an empty reply that still counts as delivered,
  // so GetResponse() then gives an empty string and not null.
  m_reply.assign(data && length > 0 ? data : "", data && length > 0 ? static_cast<size_t>(length) : 0);
  m_delivered = true;
}

// Returns 0 so that a send method can return it directly. Both request buffers are emptied as
// well, so no text of an earlier request stays behind.
int ArcnetHttp::Refuse(const char* why) {
  RX_DEBUG_OUT("ArcnetHttp: request refused (%s)\n", why);
  if (m_socket) m_socket->Cancel();
  m_getRequest[0] = '\0';
  m_postRequest.clear();
  m_reply.clear();
  m_delivered = false;
  m_refused = true;
  return 0;
}

void ArcnetHttp::Begin() {
  m_refused = false;
  m_delivered = false;
  m_reply.clear();
  if (m_socket) m_socket->Start();
}

int ArcnetHttp::sendByGet(const char* url, const char* form) {
  std::string host, path;
  if (!url || !form || !ArcnetSplitURL(url, &host, &path) || host.empty()) return Refuse("no URL");
  if (!ArcnetIsHeaderSafe(url) || !ArcnetIsHeaderSafe(form) || !ArcnetIsHeaderSafe(m_version.c_str())) {
    return Refuse("unsafe text");
  }
  int n = std::snprintf(m_getRequest, sizeof m_getRequest, "GET %s?%s&v=%s HTTP/1.1\r\nHost: %s\r\n\r\n", url, form,
                        m_version.c_str(), host.c_str());
  // snprintf returns the length it needed, so 1023 still fits with its NUL while 1024 means the
  // text was cut.
  if (n < 0 || n >= static_cast<int>(sizeof m_getRequest)) return Refuse("GET request too long");
  m_isPost = false;
  m_postRequest.clear();
  Begin();
  return 1;
}

int ArcnetHttp::sendByPost(const char* url, const char* form) {
  std::string host, path;
  if (!url || !form || !ArcnetSplitURL(url, &host, &path) || host.empty()) return Refuse("no URL");
  if (!ArcnetIsHeaderSafe(url) || !ArcnetIsHeaderSafe(m_version.c_str())) return Refuse("unsafe text");
  std::string body = std::string(form) + "&v=" + m_version;
  if (body.size() > static_cast<size_t>(ArcnetSocket::kMaxBody)) return Refuse("POST form too long");
  char header[kGetBufferSize];
  int n = std::snprintf(header, sizeof header,
                        "POST %s HTTP/1.1\r\nHost: %s\r\nContent-type: application/x-www-form-urlencoded\r\n"
                        "Content-length: %d\r\n\r\n",
                        url, host.c_str(), static_cast<int>(body.size()));
  if (n < 0 || n >= static_cast<int>(sizeof header)) return Refuse("POST header too long");
  m_postRequest.assign(header, static_cast<size_t>(n));
  m_postRequest += body;
  // Must be set before Begin(), because GetRequestData() picks the buffer by it.
  m_isPost = true;
  m_getRequest[0] = '\0';
  Begin();
  return 1;
}

void ArcnetHttp::UpdateRequest() {
  if (m_socket && !m_refused) m_socket->Run();
}

void ArcnetHttp::Cancel() {
  if (m_socket) m_socket->Cancel();
  m_reply.clear();
  m_delivered = false;
  m_refused = false;
}

int ArcnetHttp::IsInProgress() { return !m_refused && m_socket && m_socket->IsInProgress(); }

int ArcnetHttp::IsErrorOccurred() { return m_refused || !m_socket || m_socket->IsErrorOccurred(); }

}  // namespace kinnet
