// One HTTP/1.1 exchange over TCP, advanced by small non-blocking steps: the owner calls Run()
// once per frame and the transaction goes through host lookup, connect, send and receive.
// The request bytes come from, and the reply body goes to, an ArcnetSocketObserver; the reply's
// header is stripped here (ArcnetHttpReply). CIPhoneSocket is the BSD-socket implementation,
// made by ArcnetSocketFactory. Host lookups are kept in a 4-entry cache for each instance of the
// library (ArcnetInstance): the game's, and the social client's with its own rules.
#pragma once
#include <memory>
#include <mutex>
#include <string>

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
  std::string name;
  int addressLength = 0;
  unsigned char address[4] = {};
};

// The names an instance has resolved: 4 entries, never removed or replaced until Clear, so an
// entry's address stays valid for the sockets that hold it. Lookup threads add to it too.
class ArcnetHostCache {
 public:
  static const int kSize = 4;

  // The cached entry of the name, or null.
  ArcnetHostEntry* Find(const char* name);
  // Caches the entry when there is room and its name is new: the cached copy, else null.
  ArcnetHostEntry* Add(const ArcnetHostEntry& entry);
  int Count();
  void Clear();

 private:
  std::mutex m_lock;
  ArcnetHostEntry m_entries[kSize];
  int m_count = 0;
};

// One instance of the library's transport: the host cache its sockets share and the rules its
// transactions keep. The game's instance resolves a name in place and frames replies as HTTP/1.1
// allows; the social client's resolves names on threads of their own, so that its network thread
// never waits, and completes a reply only by its exact "Content-Length" (ArcnetHttpReply).
struct ArcnetInstance {
  ArcnetHostCache* hosts = nullptr;
  bool lookupOnThread = false;
  bool declaredLengthOnly = false;

  // The game's instance.
  static const ArcnetInstance& Library();
};

// A name being resolved on a thread of its own, shared by the socket that asked and the thread:
// the thread writes only here and into the cache, so a socket gone meanwhile leaves it nothing
// to write into.
struct ArcnetHostLookup;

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

  // For the instance's transactions (null: the game's).
  ArcnetSocket(const char* host, int port, ArcnetSocketObserver* observer, const ArcnetInstance* instance = nullptr);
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
  int GetConnectPhase() const { return m_connectPhase; }

 protected:
  void Fail();

  const ArcnetInstance* m_instance = nullptr;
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
  CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer, const ArcnetInstance* instance = nullptr);
  ~CIPhoneSocket() override;

  // Empties the instance's host cache; writes to a closed connection return an error (no SIGPIPE).
  static void Startup(const ArcnetInstance& instance);

  void Start() override;

  ArcnetHostEntry* GetHostByName(const char* name) override;
  int CreateSocket() override;
  int GetLastError() override;
  int SetNonBlocking() override;
  int Connect() override;
  int CloseSocket() override;
  int Select(XSocketSelectFlag flag) override;
  int Send(const char* data, int length) override;
  int Recv(char* buffer, int size) override;

  // Whether this socket's lookup thread is still running.
  bool IsLookupRunning() const;

 private:
  ArcnetHostEntry* ResolveHere(const char* name);
  // Starts the lookup and answers null until it has ended.
  ArcnetHostEntry* ResolveOnThread(const char* name);

  // The resolver's result when the cache is full.
  ArcnetHostEntry m_ownEntry;
  std::shared_ptr<ArcnetHostLookup> m_lookup;
  int m_lastError = 0;
};

class ArcnetSocketFactory {
 public:
  // A new CIPhoneSocket of the instance (null: the game's); the caller owns it.
  static ArcnetSocket* GetSocket(const char* host, int port, ArcnetSocketObserver* observer,
                                 const ArcnetInstance* instance = nullptr);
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

// The game's host cache: entries in use (at most 4; entries are never removed).
int ArcnetHostCacheCount();
// Whether the name is cached.
bool ArcnetHostCacheHas(const char* name);
// Empties the cache (library start-up, tests).
void ArcnetHostCacheClear();
