// Request building for form GET and POST, multipart upload and ranged download, and the reply
// the socket delivers.
#include "online/arcnet/ArcnetHttp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"

namespace {
// Composes HTTP/1.1 requests and runs them over one socket transaction. A send method checks its
// input and builds the request in local storage, then replaces the old request and calls Begin,
// which starts the socket. If a check fails, Refuse stops the transaction and sets m_refused,
// which IsErrorOccurred reports. The socket reads the request through GetRequestData and
// GetRequestLength and hands the reply to SetResponseData; m_isPost picks the buffer. The owner
// moves the transaction on with UpdateRequest.
const char kBoundaryLine[] = "------VN_HTTP_POST_AVI";
// A delimiter is two dashes plus the boundary declared in the header, and the last one has two
// more dashes at its end. The leading line break belongs to the delimiter, not to the uploaded
// data.
const char kClosingLine[] = "\r\n------VN_HTTP_POST_AVI--\r\n";

// No CR, LF or other control character: safe inside one header line.
bool IsLineSafe(const char* text) {
  if (!text) return false;
  // Read as unsigned, so bytes from 0x80 up do not turn negative and fail the comparison with ' '.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < ' ' || *p == 0x7F) return false;
  }
  return true;
}

// Both strings start empty, so a split that fills in nothing gives an empty host, which the send
// methods refuse.
std::string UrlHost(const char* url) {
  std::string host, path;
  ArcnetSplitURL(url, &host, &path);
  return host;
}
}  // namespace

// The socket gets this object as its observer, so it is created after the text copies. The
// destructor deletes it.
ArcnetHttp::ArcnetHttp(const char* serverAddress, const char* version, const char* path,
                       const ArcnetInstance* instance)
    : m_serverAddress(RX_API_STRNEW(serverAddress)), m_version(RX_API_STRNEW(version)), m_path(RX_API_STRNEW(path)) {
  m_socket = ArcnetSocketFactory::GetSocket(m_serverAddress, kPort, this, instance);
}

// Cancel comes first, while the request and reply buffers still exist. The call is virtual, but in
// a destructor it runs this class's version even if a subclass overrides it.
ArcnetHttp::~ArcnetHttp() {
  Cancel();
  delete[] m_serverAddress;
  delete[] m_version;
  delete[] m_path;
  ReleasePost();
  delete[] m_reply;
  delete m_socket;
}

// The flag decides, not the content: after a POST, m_getRequest holds a copy of the header.
char* ArcnetHttp::GetRequestData() { return m_isPost ? m_postRequest : m_getRequest; }

int ArcnetHttp::GetRequestLength() {
  return m_isPost ? m_postLength : static_cast<int>(strnlen(m_getRequest, sizeof m_getRequest));
}

// Copies the data and adds a NUL, so the reply can be read as a C string. A length of 0 gives an
// empty, non-null reply; a negative length, or null data with a positive one, leaves it null.
void ArcnetHttp::SetResponseData(char* data, int length) {
  delete[] m_reply;
  m_reply = nullptr;
  m_replyLen = 0;
  if (length < 0 || (length > 0 && !data)) return;
  m_reply = new char[static_cast<size_t>(length) + 1]();
  if (length > 0) std::memcpy(m_reply, data, static_cast<size_t>(length));
  m_replyLen = length;
}

// Changes the count alone. While a reply is still arriving the length can be above 0 with
// GetResponse() still null, so test the pointer before reading.
void ArcnetHttp::SetResponseLen(int length) { m_replyLen = length; }

char* ArcnetHttp::GetResponse() { return m_reply; }
int ArcnetHttp::GetResponseLen() { return m_replyLen; }

// Returns 0 so that a send method can return it directly. It also ends a transaction that was
// already running. m_refused stays set until the next Begin or Cancel.
int ArcnetHttp::Refuse(const char* why) {
  RX_DEBUG_OUT("ArcnetHttp: request refused (%s)\n", why);
  if (m_socket) m_socket->Cancel();
  ReleasePost();
  m_getRequest[0] = '\0';
  delete[] m_reply;
  m_reply = nullptr;
  m_replyLen = 0;
  m_refused = true;
  return 0;
}

// The request must be complete in its buffer before this call, and m_isPost is set before Start
// because GetRequestData depends on it.
void ArcnetHttp::Begin(bool isPost) {
  m_isPost = isPost;
  m_refused = false;
  Start();
  delete[] m_reply;
  m_reply = nullptr;
  m_replyLen = 0;
}

void ArcnetHttp::ReleasePost() {
  delete[] m_postRequest;
  m_postRequest = nullptr;
  m_postLength = 0;
}

int ArcnetHttp::sendByGet(const char* url, const char* query) {
  if (!url || !query) {
    RX_DEBUG_OUT("ArcnetHttp::sendByGet() invalid parameters\n");
    return Refuse("invalid parameters");
  }
  if (!m_version) return Refuse("no version");
  std::string host = UrlHost(url);
  if (host.empty() || !ArcnetIsHeaderSafe(url) || !ArcnetIsHeaderSafe(query)) return Refuse("bad URL or query");
  // The request line carries the full URL, with the host repeated in its own field. With the query
  // "i=7" and the version "2" the line ends in "?i=7&v=2 HTTP/1.1".
  std::string request = std::string("GET ") + url + "?" + query + "&v=" + ArcnetPercentEncode(m_version) +
                        " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  // Refuse empties the buffer, so a request that did not fit leaves no partial text behind.
  if (!RX_API_STRLCPY(m_getRequest, request.c_str(), sizeof m_getRequest)) return Refuse("GET request too long");
  ReleasePost();
  Begin(false);
  return 1;
}

// Works without a version: unlike sendByGet it does not refuse when m_version is null.
int ArcnetHttp::sendByGetWithNoVer(const char* url, const char* query) {
  if (!url || !query) {
    RX_DEBUG_OUT("ArcnetHttp::sendByGet() invalid parameters\n");
    return Refuse("invalid parameters");
  }
  std::string host = UrlHost(url);
  if (host.empty() || !ArcnetIsHeaderSafe(url) || !ArcnetIsHeaderSafe(query)) return Refuse("bad URL or query");
  std::string request = std::string("GET ") + url + "?" + query + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  if (!RX_API_STRLCPY(m_getRequest, request.c_str(), sizeof m_getRequest)) return Refuse("GET request too long");
  ReleasePost();
  Begin(false);
  return 1;
}

int ArcnetHttp::sendByPost(const char* url, const char* form) {
  if (!url || !form) {
    RX_DEBUG_OUT("ArcnetHttp::sendByPost() invalid parameters\n");
    return Refuse("invalid parameters");
  }
  if (!m_version) return Refuse("no version");
  std::string host = UrlHost(url);
  if (host.empty() || !ArcnetIsHeaderSafe(url)) return Refuse("bad URL");
  // The form must already be encoded by the caller; just the version is encoded here. The form
  // follows the blank line, so it needs no check for header characters.
  std::string body = std::string(form) + "&v=" + ArcnetPercentEncode(m_version);
  char header[kGetBufferSize];
  int n = std::snprintf(header, sizeof header,
                        "POST %s HTTP/1.1\r\nHost: %s\r\nContent-type: application/x-www-form-urlencoded\r\n"
                        "Content-length: %d\r\n\r\n",
                        url, host.c_str(), static_cast<int>(body.size()));
  // snprintf returns the length it needed, so 1024 or more means the header was cut; at exactly
  // 1024 the NUL took the place of the last character.
  if (n < 0 || n >= static_cast<int>(sizeof header)) return Refuse("POST header too long");
  if (body.size() > static_cast<size_t>(ArcnetHttpReply::kMaxReply)) return Refuse("POST form too long");
  ReleasePost();
  m_postLength = n + static_cast<int>(body.size());
  m_postRequest = new char[static_cast<size_t>(m_postLength) + 1]();
  std::memcpy(m_postRequest, header, static_cast<size_t>(n));
  std::memcpy(m_postRequest + n, body.data(), body.size());
  // Fits because both arrays have kGetBufferSize bytes and the length was checked above.
  std::strcpy(m_getRequest, header);
  Begin(true);
  return 1;
}

// length goes in as the size of the data and comes out as the size of the whole request; a refusal
// leaves it unchanged.
int ArcnetHttp::sendVideoByPost(const char* url, const char* query, const char* data, int& length,
                                const char* fileName) {
  if (!url || !query || !fileName || length < 0 || (length > 0 && !data)) return Refuse("invalid parameters");
  if (!m_version) return Refuse("no version");
  std::string host = UrlHost(url);
  if (host.empty() || !ArcnetIsHeaderSafe(url) || !ArcnetIsHeaderSafe(query)) return Refuse("bad URL or query");
  // A quote would end the filename attribute early, and a line break would start a new header
  // line.
  if (!IsLineSafe(fileName) || std::strchr(fileName, '"')) return Refuse("bad file name");
  if (length > ArcnetHttpReply::kMaxReply) return Refuse("upload too large");
  std::string fullQuery = std::string(query) + "&v=" + ArcnetPercentEncode(m_version);
  char partHeader[kGetBufferSize];
  int partLength = std::snprintf(partHeader, sizeof partHeader,
                                 "%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                                 "Content-Type: video/avi\r\n\r\n",
                                 kBoundaryLine, fileName);
  if (partLength < 0 || partLength >= static_cast<int>(sizeof partHeader)) return Refuse("part header too long");
  int closingLength = static_cast<int>(sizeof kClosingLine) - 1;
  // With a part header of 120 bytes, 5000 bytes of data and the 28-byte closing line,
  // Content-length is 5148.
  int bodyLength = partLength + length + closingLength;
  char header[kGetBufferSize];
  int headerLength = std::snprintf(header, sizeof header,
                                   "POST %s?%s HTTP/1.1\r\nHost: %s\r\nAccept: */*\r\n"
                                   "Content-Type: multipart/form-data; boundary=----VN_HTTP_POST_AVI\r\n"
                                   "Content-length: %d\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n",
                                   url, fullQuery.c_str(), host.c_str(), bodyLength);
  if (headerLength < 0 || headerLength >= static_cast<int>(sizeof header)) return Refuse("upload header too long");
  // What surrounds the data must fit the 1024 bytes the request allows beside it.
  if (headerLength + partLength + closingLength > kGetBufferSize) return Refuse("upload headers too long");
  ReleasePost();
  m_postLength = headerLength + bodyLength;
  m_postRequest = new char[static_cast<size_t>(m_postLength) + 1]();
  char* p = m_postRequest;
  std::memcpy(p, header, static_cast<size_t>(headerLength));
  p += headerLength;
  std::memcpy(p, partHeader, static_cast<size_t>(partLength));
  p += partLength;
  // data may be null when length is 0, and memcpy must not be given a null pointer even for no
  // bytes.
  if (length > 0) std::memcpy(p, data, static_cast<size_t>(length));
  p += length;
  std::memcpy(p, kClosingLine, static_cast<size_t>(closingLength));
  // Overwritten last, since the copying above still needs the size of the data.
  length = m_postLength;
  Begin(true);
  return 1;
}

// Takes host and path apart, so the request line holds the path alone. cookie and referer may be
// null, which leaves their lines out.
int ArcnetHttp::downloadFile(const char* host, const char* path, const char* cookie, const char* referer,
                             long rangeStart, long rangeEnd) {
  if (!ArcnetIsHeaderSafe(host) || !ArcnetIsHeaderSafe(path) || (cookie && !IsLineSafe(cookie)) ||
      (referer && !IsLineSafe(referer))) {
    return Refuse("invalid download parameters");
  }
  std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost:" + host + "\r\n";
  if (referer) request += std::string("Referer:") + referer + "\r\n";
  request += "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n";
  if (cookie) request += std::string("Set Cookie:0") + cookie + "\r\n";
  // Start 100 with end 199 asks for "bytes=100-199". An end that is not above the start gives
  // "bytes=100-", the rest of the file; a negative start sends no Range line.
  if (rangeStart >= 0) {
    request += "Range: bytes=" + std::to_string(rangeStart) + "-";
    if (rangeStart < rangeEnd) request += std::to_string(rangeEnd);
    request += "\r\n";
  }
  request += "\r\n";
  if (!RX_API_STRLCPY(m_getRequest, request.c_str(), sizeof m_getRequest)) return Refuse("download request too long");
  ReleasePost();
  Begin(false);
  return 1;
}

void ArcnetHttp::UpdateRequest() {
  // After a refusal the socket has nothing to send, so it is not run.
  if (m_socket && !m_refused) m_socket->Run();
}

// Also clears m_refused, so a refused request no longer shows as an error after this.
void ArcnetHttp::Cancel() {
  if (m_socket) m_socket->Cancel();
  ReleasePost();
  delete[] m_reply;
  m_reply = nullptr;
  m_replyLen = 0;
  m_refused = false;
}

// A refused request counts as failed and not in progress, so an owner that polls sees the outcome
// at once.
int ArcnetHttp::IsInProgress() { return !m_refused && m_socket && m_socket->IsInProgress(); }

int ArcnetHttp::IsErrorOccurred() { return m_refused || (m_socket && m_socket->IsErrorOccurred()); }

int ArcnetHttp::IsSendByPost() { return m_isPost ? 1 : 0; }

void ArcnetHttp::Start() {
  if (m_socket) m_socket->Start();
}

const char* ArcnetHttp::GetServerAddress() { return m_serverAddress; }

int ArcnetHttp::GetSendPercentage() { return m_socket ? m_socket->GetSendPercentage() : 0; }
