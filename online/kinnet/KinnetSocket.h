// The social client's socket transaction: one HTTP/1.1 exchange over TCP, advanced by the
// network thread's passes with zero-time polls. Unlike the game's transaction it looks host
// names up on a short thread of its own (the network thread never waits for the resolver),
// completes a reply only by its "Content-Length" field (no chunked bodies), and keeps its own
// 4-entry host cache.
#pragma once
#include <memory>
#include <string>

namespace kinnet {

class ArcnetSocketObserver {
 public:
  virtual char* GetRequestData() = 0;
  virtual int GetRequestLength() = 0;
  // Takes a copy of the complete reply body.
  virtual void SetResponseData(char* data, int length) = 0;

 protected:
  ~ArcnetSocketObserver() = default;
};

// A resolved host: the looked-up name and its first IPv4 address.
struct HostEntry {
  std::string name;
  unsigned char address[4] = {};
  int addressLength = 0;
};

// One lookup, shared by the socket that asked and the thread that answers: the thread writes
// only here, so a socket destroyed while its lookup runs leaves nothing behind to write into.
struct HostLookup;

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
  enum SelectFlag { kSelectRead = 0, kSelectWrite = 1 };

  static constexpr int kLookupTimeoutMs = 10000;
  static constexpr int kConnectTimeoutMs = 30000;
  static constexpr int kRecvBytes = 2048;
  // A header that has not ended within this many bytes, or a declared body larger than
  // kMaxBody, is refused (the transaction ends in its error state).
  static constexpr int kMaxHeader = 64 * 1024;
  static constexpr int kMaxBody = 16 * 1024 * 1024;

  ArcnetSocket(const char* host, int port, ArcnetSocketObserver* observer);
  virtual ~ArcnetSocket();
  ArcnetSocket(const ArcnetSocket&) = delete;
  ArcnetSocket& operator=(const ArcnetSocket&) = delete;

  // Begins a new transaction: closes an open connection, forgets the host entry and the reply.
  virtual void Start();
  virtual void Run();
  virtual void Cancel();
  virtual int IsInProgress();
  virtual int IsErrorOccurred();

  virtual const HostEntry* GetHostByName(const char* name) = 0;
  virtual int CreateSocket() = 0;
  virtual int GetLastError() = 0;
  virtual int SetNonBlocking() = 0;
  virtual int Connect() = 0;
  virtual int CloseSocket() = 0;
  virtual int Select(SelectFlag flag) = 0;
  virtual int Send(const char* data, int length) = 0;
  virtual int Recv(char* buffer, int size) = 0;

  int GetState() const { return m_state; }
  int GetConnectPhase() const { return m_connectPhase; }

  // The total length the header declares: the decimal after "\r\nContent-Length:" (exact
  // capitals) up to its line's end; 0 without the field; -1 when the header has not ended
  // within text; -2 for a value that is negative, not a number or larger than kMaxBody.
  // *declared tells whether the field is there.
  static long long TotalLength(const std::string& text, bool* declared = nullptr);

 protected:
  void Fail();

  int m_state = kIdle;
  int m_socket = -1;
  int m_port = 0;
  std::string m_hostName;
  const HostEntry* m_hostEntry = nullptr;
  ArcnetSocketObserver* m_observer = nullptr;
  int m_connectPhase = 0;
  int m_connectStartTime = 0;
  int m_lookupStartTime = 0;
  std::shared_ptr<HostLookup> m_lookup;

 private:
  void StepResolve();
  void StepConnect();
  void StepSend();
  void StepReceive();
  void Deliver();

  std::string m_received;
  bool m_headerPending = true;
  bool m_lengthKnown = false;
  long long m_total = 0;
  int m_sent = 0;
};

class CIPhoneSocket : public ArcnetSocket {
 public:
  CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer);
  ~CIPhoneSocket() override;

  // Empties the host cache; writes to a closed connection return an error (no SIGPIPE).
  static void Startup();

  const HostEntry* GetHostByName(const char* name) override;
  int CreateSocket() override;
  int GetLastError() override;
  int SetNonBlocking() override;
  int Connect() override;
  int CloseSocket() override;
  int Select(SelectFlag flag) override;
  int Send(const char* data, int length) override;
  int Recv(char* buffer, int size) override;

  // Whether this socket's lookup thread is still running.
  bool IsLookupRunning() const;

 private:
  // A fifth name, resolved while the cache is full: used for this request, not cached.
  HostEntry m_ownEntry;
  int m_lastError = 0;
};

class ArcnetSocketFactory {
 public:
  static ArcnetSocket* GetSocket(const char* host, int port, ArcnetSocketObserver* observer);
};

// The client's host cache (4 entries, never removed or replaced).
int HostCacheCount();
bool HostCacheHas(const char* name);

}  // namespace kinnet
