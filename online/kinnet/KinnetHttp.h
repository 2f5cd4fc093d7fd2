// The social client's HTTP client: a form GET built in a 1024-byte buffer, or a form POST
// allocated at its size, sent to port 80 of the URL's host through the client's own socket
// transaction, which it owns and reuses for every request.
#pragma once
#include <string>

#include "online/kinnet/KinnetSocket.h"

namespace kinnet {

class ArcnetHttp : public ArcnetSocketObserver {
 public:
  static constexpr int kGetBufferSize = 1024;
  static constexpr int kPort = 80;

  ArcnetHttp(const char* host, const char* version, const char* path);
  virtual ~ArcnetHttp();
  ArcnetHttp(const ArcnetHttp&) = delete;
  ArcnetHttp& operator=(const ArcnetHttp&) = delete;

  char* GetRequestData() override;
  int GetRequestLength() override;
  void SetResponseData(char* data, int length) override;

  // The delivered reply body (a NUL after it), null before; its length.
  char* GetResponse() { return m_reply.empty() && !m_delivered ? nullptr : &m_reply[0]; }
  int GetResponseLen() const { return static_cast<int>(m_reply.size()); }

  // 1 when the transaction started; 0 when refused (nothing is sent, IsErrorOccurred() is then
  // true): a missing URL or host, a text unsafe in a request line, a GET over 1023 characters.
  int sendByGet(const char* url, const char* form);
  int sendByPost(const char* url, const char* form);

  void UpdateRequest();
  void Cancel();
  int IsInProgress();
  int IsErrorOccurred();
  ArcnetSocket* GetSocket() { return m_socket; }

 private:
  int Refuse(const char* why);
  void Begin();

  ArcnetSocket* m_socket = nullptr;
  std::string m_version;
  char m_getRequest[kGetBufferSize] = {};
  std::string m_postRequest;
  bool m_isPost = false;
  bool m_refused = false;
  bool m_delivered = false;
  std::string m_reply;
};

}  // namespace kinnet
