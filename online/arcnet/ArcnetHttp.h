// The online library's HTTP client: turns "send this form to this URL" into the bytes of one
// HTTP/1.1 request, hands them to its socket transaction (always port 80) and keeps the reply
// body. GET requests are built in a fixed 1024-byte buffer; POST and multipart requests are
// allocated at their size. A request that does not fit its limits is refused: nothing is sent
// and IsErrorOccurred() reports it, so the owner sees a network error.
#pragma once
#include "online/arcnet/ArcnetSocket.h"

class ArcnetHttp : public ArcnetSocketObserver {
 public:
  static const int kGetBufferSize = 1024;
  static const int kPort = 80;

  // Copies the texts (each may be null) and creates the socket for the server address, a socket
  // of the instance (null: the game's).
  ArcnetHttp(const char* serverAddress, const char* version, const char* path,
             const ArcnetInstance* instance = nullptr);
  virtual ~ArcnetHttp();
  ArcnetHttp(const ArcnetHttp&) = delete;
  ArcnetHttp& operator=(const ArcnetHttp&) = delete;

  char* GetRequestData() override;
  int GetRequestLength() override;
  void SetResponseData(char* data, int length) override;
  void SetResponseLen(int length) override;

  // The reply body (NUL after it), null until delivered; its length, or the bytes so far.
  virtual char* GetResponse();
  virtual int GetResponseLen();

  // Each send returns 1 when the transaction started, 0 when refused (logged).
  // GET url?query&v=version with only a Host header.
  virtual int sendByGet(const char* url, const char* query);
  // GET url?query without the version.
  virtual int sendByGetWithNoVer(const char* url, const char* query);
  // POST of form&v=version as application/x-www-form-urlencoded.
  virtual int sendByPost(const char* url, const char* form);
  // Multipart upload of length bytes of data as the file fileName; on return length holds the
  // whole request's length.
  virtual int sendVideoByPost(const char* url, const char* query, const char* data, int& length, const char* fileName);
  // GET of a file, with "Range: bytes=start-[end]" when rangeStart >= 0.
  virtual int downloadFile(const char* host, const char* path, const char* cookie, const char* referer, long rangeStart,
                           long rangeEnd);

  // One step of the socket transaction.
  virtual void UpdateRequest();
  // Abandons the transaction and forgets the request and the reply.
  virtual void Cancel();
  virtual int IsInProgress();
  virtual int IsErrorOccurred();
  virtual int IsSendByPost();
  virtual void Start();
  virtual const char* GetServerAddress();
  virtual int GetSendPercentage();

 private:
  int Refuse(const char* why);
  void Begin(bool isPost);
  void ReleasePost();

  ArcnetSocket* m_socket = nullptr;
  char m_getRequest[kGetBufferSize] = {};
  char* m_reply = nullptr;
  int m_replyLen = 0;
  char* m_serverAddress = nullptr;
  char* m_version = nullptr;
  char* m_path = nullptr;
  char* m_postRequest = nullptr;
  int m_postLength = 0;
  bool m_isPost = false;
  bool m_refused = false;
};
