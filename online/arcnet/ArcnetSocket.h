// One HTTP/1.1 exchange over TCP, advanced by small non-blocking steps: the owner calls Run()
// once per frame and the transaction goes through host lookup, connect, send and receive.
// The request bytes come from, and the reply body goes to, an ArcnetSocketObserver; the reply's
// header is stripped here (ArcnetHttpReply). CIPhoneSocket is the BSD-socket implementation,
// made by ArcnetSocketFactory. Host lookups are kept in a 4-entry cache for the library.
#pragma once
#include "online/arcnet/ArcnetHttpReply.h"

class ArcnetSocketObserver {
 public:
  virtual char* GetRequestData() = 0;
  virtual int GetRequestLength() = 0;
  // Takes a copy of the complete reply body.
  virtual void SetResponseData(char* data, int length) = 0;
  // Body bytes received so far (0 after a receive error).
  virtual void SetResponseLen(int length) = 0;

 protected:
  ~ArcnetSocketObserver() = default;
};

// A resolved host: the looked-up name and the first IPv4 address.
struct ArcnetHostEntry {
  char* name = nullptr;
  int addressLength = 0;
  unsigned char address[4] = {};
};

class ArcnetSocket {
 public:
  enum State {
    kIdle = 0,
    kResolving = 1,
    kConnecting = 2,
    kSending = 3,
    kReceiving = 4,
    kComplete = 5,
    kDelivered = 6,
    kError = 7,
    kCancelled = 8
  };
  enum XSocketSelectFlag { kSelectRead = 0, kSelectWrite = 1 };

  // Time limits of a transaction's steps, in ms.
  static const int kLookupTimeoutMs = 10000;
  static const int kConnectTimeoutMs = 30000;
  // Bytes sent or received per Run() call at most.
  static const int kStepBytes = 2048;

  ArcnetSocket(const char* host, int port, ArcnetSocketObserver* observer);
  virtual ~ArcnetSocket();
  ArcnetSocket(const ArcnetSocket&) = delete;
  ArcnetSocket& operator=(const ArcnetSocket&) = delete;

  // Begins a new transaction (any earlier connection is closed first).
  virtual void Start();
  // One step of the transaction.
  virtual void Run();
  // Abandons a transaction that has not ended; nothing is delivered.
  virtual void Cancel();
  virtual int IsInProgress();
  virtual int IsErrorOccurred();

  // The resolved entry (a cache entry or this socket's own), or null.
  virtual ArcnetHostEntry* GetHostByName(const char* name) = 0;
  // 1 when a stream socket was made; 0 (state error) otherwise.
  virtual int CreateSocket() = 0;
  virtual int GetLastError() = 0;
  virtual int SetNonBlocking() = 0;
  // Non-zero once connected; 0 while connecting or after a failure (state error).
  virtual int Connect() = 0;
  virtual int CloseSocket() = 0;
  // Zero-time poll: positive when ready, 0 when not, negative on failure.
  virtual int Select(XSocketSelectFlag flag) = 0;
  // Bytes sent or received; 0 when the socket would block (Send) or the peer closed (Recv);
  // negative on failure. Recv returns -2 when no data is there yet.
  virtual int Send(const char* data, int length) = 0;
  virtual int Recv(char* buffer, int size) = 0;

  int GetState() const { return m_state; }
  int GetSendPercentage() const { return m_sendPercentage >= 0 && m_sendPercentage <= 100 ? m_sendPercentage : 0; }
  const char* GetHostNameText() const { return m_hostName; }

 protected:
  void Fail();

  int m_state = kIdle;
  int m_socket = -1;
  ArcnetHostEntry* m_hostEntry = nullptr;
  int m_port = 0;
  char* m_hostName = nullptr;
  ArcnetSocketObserver* m_observer = nullptr;
  char m_recvBuffer[kStepBytes] = {};
  ArcnetHttpReply m_reply;
  int m_bytesSent = 0;
  int m_sendPercentage = 0;
  int m_sendStartTime = 0;
  int m_recvStartTime = 0;
  int m_connectPhase = 0;
  int m_connectStartTime = 0;
  int m_lookupStartTime = 0;

 private:
  void StepResolve();
  void StepConnect();
  void StepSend();
  void StepReceive();
  void Deliver();
};

class CIPhoneSocket : public ArcnetSocket {
 public:
  CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer);
  ~CIPhoneSocket() override;

  ArcnetHostEntry* GetHostByName(const char* name) override;
  int CreateSocket() override;
  int GetLastError() override;
  int SetNonBlocking() override;
  int Connect() override;
  int CloseSocket() override;
  int Select(XSocketSelectFlag flag) override;
  int Send(const char* data, int length) override;
  int Recv(char* buffer, int size) override;

 private:
  // The resolver's result when the cache is full.
  ArcnetHostEntry m_ownEntry;
  int m_lastError = 0;
};

class ArcnetSocketFactory {
 public:
  // A new CIPhoneSocket; the caller owns it.
  static ArcnetSocket* GetSocket(const char* host, int port, ArcnetSocketObserver* observer);
};

// The BSD-socket steps shared by the library's transaction and the social client's: each keeps
// its own states and logs, these only make the calls. *lastError takes errno on failure.
namespace ArcnetBsd {
// A new TCP socket (close-on-exec), or -1.
int OpenStream(int* lastError);
bool MakeNonBlocking(int fd, int* lastError);
// Starts a non-blocking connect to address:port; false when it failed at once.
bool StartConnect(int fd, const unsigned char address[4], int port, int* lastError);
// A connect the socket's write readiness says has ended: true when established.
bool ConnectSucceeded(int fd, int* lastError);
// Zero-time poll for reading (write false) or writing: positive ready, 0 not, negative failure.
int PollReady(int fd, bool write, int* lastError);
// Never waits: bytes sent (0 when it would block), or -1.
int SendSome(int fd, const char* data, int length, int* lastError);
// Never waits: bytes received (0 when the peer closed), -2 when nothing is there yet, or -1.
int RecvSome(int fd, char* buffer, int size, int* lastError);
}  // namespace ArcnetBsd

// The library's host cache: entries in use (at most 4; entries are never removed).
int ArcnetHostCacheCount();
// Whether the name is cached.
bool ArcnetHostCacheHas(const char* name);
// Empties the cache (library start-up, tests).
void ArcnetHostCacheClear();
