// The social client's socket transaction, its BSD-socket implementation and host lookups.
#include "online/kinnet/KinnetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/Log.h"
#include "online/arcnet/ArcnetSocket.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

// Drives one request and reply over a non-blocking socket as a state machine: each Run call does a
// single step and returns, so the caller's thread does not wait on the network. The path goes from
// resolving through connecting, sending and receiving to handing the body to the observer, and a
// failed step closes the socket and ends in kError. Start must come before Run, since an idle
// socket has no step to take. Name lookups run on detached threads that share a lock-guarded
// result with the socket that asked, and a process-wide cache with all sockets.
struct HostLookup {
  std::mutex lock;
  bool running = true;
  bool resolved = false;
  HostEntry entry;
};

namespace {
const int kHostCacheSize = 4;
const size_t kMaxHostName = 1024;

// Never freed: detached lookup threads may still reach it while the process ends.
struct HostCache {
  // Guards entries and count together, because lookup threads add names while sockets search the
  // list.
  std::mutex lock;
  HostEntry entries[kHostCacheSize];
  int count = 0;
};
HostCache& Cache() {
  static HostCache* cache = new HostCache();
  return *cache;
}

// Runs on the detached lookup thread. Both parameters are taken by value, so the thread keeps its
// own share of the result and its own copy of the name even if the socket is gone.
void Resolve(std::shared_ptr<HostLookup> lookup, std::string name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    if (found) freeaddrinfo(found);
    // The running flag stays set: this request starts no second lookup and ends at its limit.
    return;
  }
  HostEntry entry;
  entry.name = name;
  entry.addressLength = 4;
  // The hints ask for AF_INET only, which is what makes the cast to sockaddr_in valid. The four
  // bytes stay in network order and must be copied out before freeaddrinfo releases the list.
  std::memcpy(entry.address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  HostCache& cache = Cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    bool present = false;
    // Two sockets can look up the same name at once, so the name is checked again under the lock;
    // the second thread to finish adds no duplicate.
    for (int i = 0; i < cache.count; ++i) present = present || cache.entries[i].name == name;
    if (!present && cache.count < kHostCacheSize) {
      cache.entries[cache.count++] = entry;
      RX_DEBUG_OUT("GetHostByName() - Add %s \n", host::LogText(name).c_str());
    }
  }
  // The cache lock has been released by now, so the two locks are never held together and cannot
  // deadlock. The result is written in full under this lock before a reader can see running as
  // false.
  std::lock_guard<std::mutex> guard(lookup->lock);
  lookup->entry = entry;
  lookup->resolved = true;
  lookup->running = false;
}
}  // namespace

int HostCacheCount() {
  HostCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.count;
}

bool HostCacheHas(const char* name) {
  HostCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  for (int i = 0; i < cache.count; ++i) {
    if (name && cache.entries[i].name == name) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// ArcnetSocket: the transaction

ArcnetSocket::ArcnetSocket(const char* host, int port, ArcnetSocketObserver* observer)
    : m_port(port), m_hostName(host ? host : ""), m_observer(observer) {}

ArcnetSocket::~ArcnetSocket() = default;

// Dropping m_lookup only gives up this socket's share: a thread still running finishes into its
// own share, and the new transaction cannot pick up that result. A name that thread adds to the
// cache can still serve it.
void ArcnetSocket::Start() {
  CloseSocket();
  m_state = kResolving;
  m_hostEntry = nullptr;
  m_connectPhase = 0;
  m_received.clear();
  m_headerPending = true;
  m_lengthKnown = false;
  m_total = 0;
  m_sent = 0;
  m_lookup.reset();
  m_lookupStartTime = KNTGetMSTime();
}

// The last error code is left as it is, so GetLastError can still be read after the failure.
void ArcnetSocket::Fail() {
  CloseSocket();
  m_state = kError;
  m_connectPhase = 0;
}

// A state set by a step takes effect on the next call. A reply that completes in StepReceive is
// therefore delivered one pass later, and a Cancel in between prevents the delivery.
void ArcnetSocket::Run() {
  switch (m_state) {
    case kResolving: StepResolve(); break;
    case kConnecting: StepConnect(); break;
    case kSending: StepSend(); break;
    case kReceiving: StepReceive(); break;
    case kComplete: Deliver(); break;
    case kDelivered: break;
    default: RX_DEBUG_OUT("ArcnetSocket::Run(): m_state is: %d, quit Run()!!", m_state); break;
  }
}

// Polled on each pass until GetHostByName returns an entry. The first call starts the lookup and
// later calls only check for its result.
void ArcnetSocket::StepResolve() {
  if (!m_hostEntry) {
    // No name can never resolve: fail at once rather than wait out the lookup time.
    if (m_hostName.empty()) {
      RX_DEBUG_OUT("XSocket::Run() err = no host \n");
      Fail();
      return;
    }
    m_hostEntry = GetHostByName(m_hostName.c_str());
    if (!m_hostEntry) {
      // The limit is reached at exactly 10000 ms. A failed lookup looks the same as a slow one
      // here, so it too ends only when this time is up.
      if (ArcnetElapsedMs(m_lookupStartTime, KNTGetMSTime()) < kLookupTimeoutMs) return;
      RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
      m_lookup.reset();
      Fail();
      return;
    }
  }
  // On failure CreateSocket has already set kError, so the state must be advanced only on success.
  if (CreateSocket()) m_state = kConnecting;
}

// Connect returns 1 only once the connection stands. A 0 is ambiguous, and the phase settles it: 1
// means still pending, anything else means failed.
void ArcnetSocket::StepConnect() {
  if (Connect()) {
    RX_DEBUG_OUT("XSocket::Run(): Connected \n");
    m_connectPhase = 0;
    m_sent = 0;
    m_state = kSending;
    return;
  }
  if (m_connectPhase == 1) {
    RX_DEBUG_OUT("XSocket::Run(): Connecting... \n");
    return;
  }
  RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
  Fail();
}

void ArcnetSocket::StepSend() {
  // The request is fetched from the observer again on every pass and only the offset m_sent is
  // kept, so the observer must return the same bytes until sending ends.
  int total = m_observer ? m_observer->GetRequestLength() : 0;
  const char* data = m_observer ? m_observer->GetRequestData() : nullptr;
  if (total < 0 || (total > 0 && !data) || m_sent > total) {
    RX_DEBUG_OUT("XSocket::Run() err = bad request \n");
    Fail();
    return;
  }
  // The socket stays non-blocking: a peer that reads nothing must not stop the network thread.
  if (m_sent < total) {
    // May send only part. With a 3000-byte request and 1000 bytes accepted, m_sent becomes 1000
    // and the next pass offers the remaining 2000 from that offset; a result of 0 simply tries
    // again later.
    int sent = Send(data + m_sent, total - m_sent);
    if (sent < 0) {
      RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
      Fail();
      return;
    }
    m_sent += sent;
  }
  if (m_sent < total) return;
  RX_DEBUG_OUT("XSocket::Run(): Send successful. \n");
  m_received.clear();
  m_headerPending = true;
  m_lengthKnown = false;
  m_state = kReceiving;
}

// For "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" the value " 12" is trimmed to "12" and gives
// 1 * 10 + 2 = 12. Since an absent field and a declared zero both return 0, only *declared tells
// them apart.
long long ArcnetSocket::TotalLength(const std::string& text, bool* declared) {
  if (declared) *declared = false;
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return -1;
  static const char kField[] = "\r\nContent-Length:";
  size_t field = text.find(kField);
  // A match at or after the header's end belongs to the body and must not count as a field.
  if (field == std::string::npos || field >= end) return 0;
  if (declared) *declared = true;
  size_t from = field + sizeof kField - 1;
  size_t lineEnd = text.find("\r\n", from);
  if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end;
  std::string value = text.substr(from, lineEnd - from);
  size_t a = value.find_first_not_of(" \t");
  if (a == std::string::npos) return -2;
  size_t b = value.find_last_not_of(" \t");
  value = value.substr(a, b - a + 1);
  // Twelve digits at most keep the sum below 10^12, far inside long long, so the loop cannot
  // overflow before the comparison with kMaxBody.
  if (value.empty() || value.size() > 12) return -2;
  long long total = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -2;
    total = total * 10 + (c - '0');
  }
  return total > kMaxBody ? -2 : total;
}

void ArcnetSocket::StepReceive() {
  if (Select(kSelectRead) <= 0) return;
  RX_DEBUG_OUT("XSocket::Run(): Have someting to receive. \n");
  char buffer[kRecvBytes];
  int got = Recv(buffer, kRecvBytes);
  // A result of -2 leaves the transaction as it is, to be read again on a later pass.
  if (got == -2) return;
  // A close by the peer (0) is a failure as well: a complete reply is recognised by its length and
  // has left this state before the close matters.
  if (got <= 0) {
    RX_DEBUG_OUT("XSocket::Run() err = %d \n", got == 0 ? 0 : GetLastError());
    Fail();
    return;
  }
  m_received.append(buffer, static_cast<size_t>(got));
  if (m_headerPending) {
    // The header may end in a later block: it stays pending until its end has been seen.
    long long total = TotalLength(m_received);
    if (total == -1) {
      if (m_received.size() > static_cast<size_t>(kMaxHeader)) {
        RX_DEBUG_OUT("XSocket::Run() err = header too long \n");
        Fail();
      }
      return;
    }
    if (total == -2) {
      RX_DEBUG_OUT("XSocket::Run() err = bad Content-Length \n");
      Fail();
      return;
    }
    TotalLength(m_received, &m_lengthKnown);
    // Drops the header with its blank line, so from here on m_received holds body bytes only and
    // its size compares directly with m_total.
    m_received.erase(0, m_received.find("\r\n\r\n") + 4);
    m_headerPending = false;
    m_total = total;
  } else if (m_received.size() > static_cast<size_t>(kMaxBody)) {
    RX_DEBUG_OUT("XSocket::Run() err = reply too long \n");
    Fail();
    return;
  }
  // Without the field the total is 0: only an empty body completes; bytes past a declared
  // length are not part of the reply.
  long long size = static_cast<long long>(m_received.size());
  // With a declared length of 5 and 7 body bytes received, the reply completes and is cut to 5.
  // With no field and 7 bytes, neither condition holds and receiving goes on.
  if (size == m_total || (m_lengthKnown && size > m_total)) {
    m_received.resize(static_cast<size_t>(m_total));
    m_state = kComplete;
  }
}

// The connection is closed before the observer is called. The state changes only after it returns,
// so IsInProgress is still true inside SetResponseData, and the buffer is cleared right
// afterwards.
void ArcnetSocket::Deliver() {
  RX_DEBUG_OUT("XSocket::Run(): Close connection \n");
  CloseSocket();
  if (m_observer) m_observer->SetResponseData(&m_received[0], static_cast<int>(m_received.size()));
  m_received.clear();
  m_state = kDelivered;
}

// Idle and finished transactions keep their state, so a late Cancel does not hide a delivery or an
// error.
void ArcnetSocket::Cancel() {
  if (m_state == kIdle || m_state == kDelivered || m_state == kError) return;
  m_state = kCancelled;
  CloseSocket();
  m_connectPhase = 0;
}

int ArcnetSocket::IsInProgress() {
  return m_state != kIdle && m_state != kDelivered && m_state != kError && m_state != kCancelled;
}

int ArcnetSocket::IsErrorOccurred() { return m_state == kError; }

// ---------------------------------------------------------------------------------------------
// CIPhoneSocket

CIPhoneSocket::CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer)
    : ArcnetSocket(host, port, observer) {}

// Closing has to happen here: CloseSocket is pure virtual in the base class, whose destructor can
// no longer reach this implementation.
CIPhoneSocket::~CIPhoneSocket() { CloseSocket(); }

void CIPhoneSocket::Startup() {
  HostCache& cache = Cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    for (HostEntry& entry : cache.entries) entry = HostEntry();
    cache.count = 0;
  }
  // Applies to the whole process, not just to this client's sockets.
  signal(SIGPIPE, SIG_IGN);
}

bool CIPhoneSocket::IsLookupRunning() const {
  if (!m_lookup) return false;
  std::lock_guard<std::mutex> guard(m_lookup->lock);
  return m_lookup->running;
}

// Never waits. Null means "not yet" as well as "failed", and the caller tells them apart by time.
// A cached name returns at once without starting a thread.
const HostEntry* CIPhoneSocket::GetHostByName(const char* name) {
  if (!name || std::strlen(name) > kMaxHostName) return nullptr;
  HostCache& cache = Cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    for (int i = 0; i < cache.count; ++i) {
      // Entries are never removed or replaced, so the pointer stays valid.
      if (cache.entries[i].name == name) {
        RX_DEBUG_OUT("GetHostByName() Existed %s \n", host::LogText(name).c_str());
        return &cache.entries[i];
      }
    }
  }
  if (m_lookup) {
    std::lock_guard<std::mutex> guard(m_lookup->lock);
    if (m_lookup->running || !m_lookup->resolved || m_lookup->entry.name != name) return nullptr;
    // Copied into the socket so that the returned pointer stays usable after m_lookup is dropped
    // and needs no lock to read.
    m_ownEntry = m_lookup->entry;
    return &m_ownEntry;
  }
  // The clock restarts as the thread starts, so the limit in StepResolve measures the lookup
  // itself and not the time since Start.
  m_lookupStartTime = KNTGetMSTime();
  m_lookup = std::make_shared<HostLookup>();
  std::string copy(name, std::min<size_t>(std::strlen(name), kMaxHostName - 1));
  std::thread(Resolve, m_lookup, copy).detach();
  return nullptr;
}

int CIPhoneSocket::CreateSocket() {
  CloseSocket();
  m_socket = ArcnetBsd::OpenStream(&m_lastError);
  if (m_socket < 0) {
    RX_DEBUG_OUT("CWin32Socket::CreateSocket() error [%d] \n", m_lastError);
    m_state = kError;
    return 0;
  }
  return 1;
}

int CIPhoneSocket::GetLastError() { return m_lastError; }

int CIPhoneSocket::SetNonBlocking() {
  if (!ArcnetBsd::MakeNonBlocking(m_socket, &m_lastError)) {
    RX_DEBUG_OUT("CIPhoneSocket::SetNonBlocking() err = %d \n", m_lastError);
    CloseSocket();
    m_state = kError;
    return 0;
  }
  return 1;
}

// Called repeatedly, with m_connectPhase keeping the place: 0 not started, 1 pending, 2 connected,
// 3 failed. The call that starts the connection always returns 0, so success is reported by a
// later pass at the earliest.
int CIPhoneSocket::Connect() {
  auto failed = [this]() {
    CloseSocket();
    m_state = kError;
    m_connectPhase = 3;
    return 0;
  };
  if (m_connectPhase == 0) {
    if (!m_hostEntry || m_hostEntry->addressLength != 4) return failed();
    // Must come before StartConnect, or connecting could block the calling thread.
    if (!SetNonBlocking()) {
      RX_DEBUG_OUT("CIPhoneSocket::Connect() err : can not set unblock!!!\n");
      return failed();
    }
    if (!ArcnetBsd::StartConnect(m_socket, m_hostEntry->address, m_port, &m_lastError)) {
      RX_DEBUG_OUT("CIPhoneSocket::Connect() err = %d \n", m_lastError);
      return failed();
    }
    m_connectPhase = 1;
    m_connectStartTime = KNTGetMSTime();
    return 0;
  }
  if (m_connectPhase != 1) return 0;
  int ready = Select(kSelectWrite);
  if (ready < 0) return failed();
  if (ready == 0) {
    if (ArcnetElapsedMs(m_connectStartTime, KNTGetMSTime()) > kConnectTimeoutMs) {
      // No system call has failed when the time runs out, so the error code is set by hand for
      // GetLastError to report.
      m_lastError = ETIMEDOUT;
      return failed();
    }
    return 0;
  }
  // A pending connect makes the socket writable when it fails as well as when it succeeds, so
  // readiness alone proves nothing and the outcome is asked for separately.
  if (!ArcnetBsd::ConnectSucceeded(m_socket, &m_lastError)) return failed();
  m_connectPhase = 2;
  return 1;
}

// Setting m_socket to -1 makes repeated calls harmless. Otherwise a second close could hit a
// descriptor that has since been reused elsewhere.
int CIPhoneSocket::CloseSocket() {
  if (m_socket >= 0) {
    RX_DEBUG_OUT("CloseSocket() [%d]\n", m_socket);
    close(m_socket);
    m_socket = -1;
  }
  return 1;
}

int CIPhoneSocket::Select(SelectFlag flag) {
  return ArcnetBsd::PollReady(m_socket, flag == kSelectWrite, &m_lastError);
}

int CIPhoneSocket::Send(const char* data, int length) {
  int sent = ArcnetBsd::SendSome(m_socket, data, length, &m_lastError);
  // The request carries the user's identity and save data: only the count is logged.
  if (sent >= 0) RX_DEBUG_OUT("CIPhoneSocket::Send() [time:%d]\n[%d]\n", KNTGetMSTime(), sent);
  return sent;
}

int CIPhoneSocket::Recv(char* buffer, int size) {
  int got = ArcnetBsd::RecvSome(m_socket, buffer, size, &m_lastError);
  if (got >= 0) RX_DEBUG_OUT("CWin32Socket::Recv() [time:%d]\n[%d]\n", KNTGetMSTime(), got);
  return got;
}

// The caller owns the returned object and may delete it through the base pointer, as the base
// destructor is virtual.
ArcnetSocket* ArcnetSocketFactory::GetSocket(const char* host, int port, ArcnetSocketObserver* observer) {
  return new CIPhoneSocket(host, port, observer);
}

}  // namespace kinnet
