// The socket transaction's state machine, the BSD-socket implementation and the host cache.
// Every wait is a zero-time poll, so one Run() call never waits on the network except inside
// the system resolver.
#include "online/arcnet/ArcnetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "host/Log.h"
#include "online/arcnet/RxApi.h"

namespace {
// Carries one HTTP request over TCP in small steps. After Start(), each Run() performs the step of
// the current state: look up the host, connect, send, receive, deliver the body to the observer;
// callers repeat it while IsInProgress() holds. ArcnetSocket drives the order of the states,
// CIPhoneSocket supplies the operations it calls, and ArcnetBsd wraps the system calls and reports
// errors through lastError. Addresses found go into the instance's ArcnetHostCache, which sockets
// and lookup threads share under its lock.
const int kMaxHostName = 1024;

// Never freed: detached lookup threads may still reach a cache while the process ends.
ArcnetHostCache& LibraryHosts() {
  static ArcnetHostCache* cache = new ArcnetHostCache();
  return *cache;
}

// One name through the system resolver: its first IPv4 address, or the resolver's error.
bool Resolve(const std::string& name, ArcnetHostEntry* entry, int* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    *error = rc;
    if (found) freeaddrinfo(found);
    return false;
  }
  entry->name = name;
  entry->addressLength = 4;
  std::memcpy(entry->address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  return true;
}
}  // namespace

// Shared by a socket and its detached lookup thread through a shared_ptr, so it lasts until both
// have let go. The lock guards the other fields, which the thread sets together when it succeeds.
struct ArcnetHostLookup {
  std::mutex lock;
  bool running = true;
  bool resolved = false;
  ArcnetHostEntry entry;
};

const ArcnetInstance& ArcnetInstance::Library() {
  static const ArcnetInstance instance{&LibraryHosts(), false, false};
  return instance;
}

// The pointer stays usable after the lock is released because entries are not moved. Clear()
// blanks them in place, so it must not run while a socket is using one.
ArcnetHostEntry* ArcnetHostCache::Find(const char* name) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (int i = 0; i < m_count; ++i) {
    if (name && m_entries[i].name == name) return &m_entries[i];
  }
  return nullptr;
}

// Two lookups of one name can end close together: the second gets the entry already there. Null
// means the cache is full, and callers then work from their own copy.
ArcnetHostEntry* ArcnetHostCache::Add(const ArcnetHostEntry& entry) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (int i = 0; i < m_count; ++i) {
    if (m_entries[i].name == entry.name) return &m_entries[i];
  }
  if (m_count >= kSize) return nullptr;
  m_entries[m_count] = entry;
  return &m_entries[m_count++];
}

int ArcnetHostCache::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

void ArcnetHostCache::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (ArcnetHostEntry& entry : m_entries) entry = ArcnetHostEntry();
  m_count = 0;
}

int ArcnetHostCacheCount() { return LibraryHosts().Count(); }
bool ArcnetHostCacheHas(const char* name) { return LibraryHosts().Find(name) != nullptr; }
void ArcnetHostCacheClear() { LibraryHosts().Clear(); }

// ---------------------------------------------------------------------------------------------
// ArcnetSocket: the transaction

ArcnetSocket::ArcnetSocket(const char* host, int port, ArcnetSocketObserver* observer, const ArcnetInstance* instance)
    : m_instance(instance ? instance : &ArcnetInstance::Library()),
      m_port(port),
      m_hostName(RX_API_STRNEW(host)),
      m_observer(observer) {
  m_reply.SetDeclaredLengthOnly(m_instance->declaredLengthOnly);
}

ArcnetSocket::~ArcnetSocket() { delete[] m_hostName; }

// Also begins a repeat on the same object: an open socket is closed and the progress of the last
// attempt is dropped. The lookup time limit counts from here unless a lookup thread restarts it.
void ArcnetSocket::Start() {
  CloseSocket();
  m_state = kResolving;
  m_hostEntry = nullptr;
  m_connectPhase = 0;
  m_bytesSent = 0;
  m_sendPercentage = 0;
  std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
  m_reply.Reset();
  m_lookupStartTime = RX_API_GET_TIME();
}

void ArcnetSocket::Fail() {
  CloseSocket();
  m_state = kError;
  m_connectPhase = 0;
}

void ArcnetSocket::Run() {
  switch (m_state) {
    case kResolving: StepResolve(); break;
    case kConnecting: StepConnect(); break;
    case kSending: StepSend(); break;
    case kReceiving: StepReceive(); break;
    // The body goes out one Run() after it completed, so the observer has heard its final length
    // first.
    case kComplete: Deliver(); break;
    case kDelivered: break;
    default: RX_DEBUG_OUT("ArcnetSocket::Run(): m_state is %d, quit Run()!!\n", m_state); break;
  }
}

// A null entry means not found yet: the lookup is asked again at each Run() until kLookupTimeoutMs
// has passed, whether it is pending on a thread or has failed here. The socket is created in the
// same step that finds the address.
void ArcnetSocket::StepResolve() {
  if (!m_hostEntry) {
    // A missing name can never resolve: fail at once instead of waiting out the lookup time.
    if (!m_hostName || !*m_hostName) {
      RX_DEBUG_OUT("XSocket::Run() err = no host name \n");
      Fail();
      return;
    }
    m_hostEntry = GetHostByName(m_hostName);
    if (!m_hostEntry) {
      if (ArcnetElapsedMs(m_lookupStartTime, RX_API_GET_TIME()) < kLookupTimeoutMs) return;
      RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
      Fail();
      return;
    }
  }
  if (CreateSocket()) {
    m_state = kConnecting;
  } else {
    RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
  }
}

void ArcnetSocket::StepConnect() {
  if (Connect()) {
    RX_DEBUG_OUT("XSocket::Run(): Connected \n");
    m_bytesSent = 0;
    m_sendPercentage = 0;
    m_connectPhase = 0;
    m_sendStartTime = RX_API_GET_TIME();
    m_state = kSending;
    return;
  }
  // Connect() returns 0 both while waiting and on failure; phase 1 marks the wait.
  if (m_connectPhase == 1) return;
  RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
  Fail();
}

void ArcnetSocket::StepSend() {
  int ready = Select(kSelectWrite);
  if (ready < 0) {
    RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
    Fail();
    return;
  }
  if (ready == 0) return;
  int total = m_observer ? m_observer->GetRequestLength() : 0;
  const char* data = m_observer ? m_observer->GetRequestData() : nullptr;
  // m_bytesSent > total means the observer's request shrank between steps; it must stay unchanged
  // until all of it is sent.
  if (total < 0 || (total > 0 && !data) || m_bytesSent > total) {
    RX_DEBUG_OUT("XSocket::Run() err = bad request \n");
    Fail();
    return;
  }
  // At most kStepBytes go out per Run(), and Send() may take fewer, or 0 when the socket is full;
  // the next Run() goes on from m_bytesSent.
  int chunk = total - m_bytesSent < kStepBytes ? total - m_bytesSent : kStepBytes;
  if (chunk > 0) {
    int sent = Send(data + m_bytesSent, chunk);
    if (sent < 0) {
      RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
      Fail();
      return;
    }
    m_bytesSent += sent;
    // 600 of 1500 bytes give 40. The product is taken in long long because an int would overflow
    // above 21474836 bytes.
    if (total > 0) m_sendPercentage = static_cast<int>(static_cast<long long>(m_bytesSent) * 100 / total);
  }
  if (m_bytesSent == total) {
    RX_DEBUG_OUT("XSocket::Run(): Send successful. \n");
    m_reply.Reset();
    m_recvStartTime = RX_API_GET_TIME();
    m_state = kReceiving;
  }
}

void ArcnetSocket::StepReceive() {
  if (Select(kSelectRead) <= 0) return;
  std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
  int got = Recv(m_recvBuffer, kStepBytes);
  // -2 means no data yet, whereas 0 means the server has closed.
  if (got == -2) return;
  if (got < 0) {
    RX_DEBUG_OUT("XSocket::Run() err = %d \n", GetLastError());
    Fail();
    if (m_observer) m_observer->SetResponseLen(0);
    return;
  }
  if (got == 0) {
    if (m_reply.OnClosed() != ArcnetHttpReply::kComplete) {
      RX_DEBUG_OUT("XSocket::Run() err = reply ended inside its header \n");
      Fail();
      if (m_observer) m_observer->SetResponseLen(0);
      return;
    }
    m_state = kComplete;
    Deliver();
    return;
  }
  ArcnetHttpReply::Result result = m_reply.Append(m_recvBuffer, got);
  if (result == ArcnetHttpReply::kMalformed) {
    RX_DEBUG_OUT("XSocket::Run() err = malformed or oversized reply \n");
    Fail();
    if (m_observer) m_observer->SetResponseLen(0);
    return;
  }
  if (m_reply.IsHeaderPending()) return;
  if (m_observer) m_observer->SetResponseLen(m_reply.ReceivedBodyLength());
  if (result == ArcnetHttpReply::kComplete) m_state = kComplete;
}

// The observer gets a pointer into m_reply, which is reset right afterwards: it must copy the body
// during the call. The state turns to kDelivered after the call, so within it IsInProgress() still
// returns 1.
void ArcnetSocket::Deliver() {
  RX_DEBUG_OUT("XSocket::Run(): Close connection \n");
  CloseSocket();
  const std::string& body = m_reply.Body();
  if (m_observer) m_observer->SetResponseData(const_cast<char*>(body.data()), static_cast<int>(body.size()));
  m_reply.Reset();
  m_state = kDelivered;
}

// A finished transaction keeps its result. The observer is not told, and a lookup thread still
// running is left to finish.
void ArcnetSocket::Cancel() {
  if (m_state == kIdle || m_state == kDelivered || m_state == kError) return;
  m_state = kCancelled;
  m_connectPhase = 0;
  CloseSocket();
}

int ArcnetSocket::IsInProgress() {
  return m_state != kIdle && m_state != kDelivered && m_state != kError && m_state != kCancelled;
}

int ArcnetSocket::IsErrorOccurred() { return m_state == kError; }

// ---------------------------------------------------------------------------------------------
// CIPhoneSocket: BSD sockets

CIPhoneSocket::CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer, const ArcnetInstance* instance)
    : ArcnetSocket(host, port, observer, instance) {}

// Closed here because the base destructor could no longer reach this class's CloseSocket().
CIPhoneSocket::~CIPhoneSocket() { CloseSocket(); }

// Clears the cache, so it must run before sockets hold entries from it. Ignoring SIGPIPE applies
// to the whole process: a write to a closed connection then fails with EPIPE instead of ending it.
void CIPhoneSocket::Startup(const ArcnetInstance& instance) {
  instance.hosts->Clear();
  std::signal(SIGPIPE, SIG_IGN);
}

// Dropping the record does not stop its thread, which holds its own share; its result can still
// reach the cache for this request to find.
void CIPhoneSocket::Start() {
  // A new request looks its name up again unless the cache has it.
  m_lookup.reset();
  ArcnetSocket::Start();
}

bool CIPhoneSocket::IsLookupRunning() const {
  if (!m_lookup) return false;
  std::lock_guard<std::mutex> guard(m_lookup->lock);
  return m_lookup->running;
}

ArcnetHostEntry* CIPhoneSocket::GetHostByName(const char* name) {
  if (!name || std::strlen(name) > static_cast<size_t>(kMaxHostName)) return nullptr;
  if (ArcnetHostEntry* cached = m_instance->hosts->Find(name)) {
    RX_DEBUG_OUT("GetHostByName() Existed %s \n", host::LogText(name).c_str());
    return cached;
  }
  return m_instance->lookupOnThread ? ResolveOnThread(name) : ResolveHere(name);
}

ArcnetHostEntry* CIPhoneSocket::ResolveHere(const char* name) {
  ArcnetHostEntry entry;
  if (!Resolve(name, &entry, &m_lastError)) return nullptr;
  if (ArcnetHostEntry* cached = m_instance->hosts->Add(entry)) {
    RX_DEBUG_OUT("GetHostByName() - Add %s \n", host::LogText(name).c_str());
    return cached;
  }
  // The cache is full: the entry is kept in a member, as the returned pointer must outlive this
  // call.
  m_ownEntry = entry;
  return &m_ownEntry;
}

// The first call starts a thread and returns null; calls at later Run()s poll the shared record.
// The result is copied to m_ownEntry under the lock, so the caller holds nothing the thread can
// write.
ArcnetHostEntry* CIPhoneSocket::ResolveOnThread(const char* name) {
  if (m_lookup) {
    std::lock_guard<std::mutex> guard(m_lookup->lock);
    // A failed lookup stays running: this request starts no second one and ends at its limit.
    if (m_lookup->running || !m_lookup->resolved || m_lookup->entry.name != name) return nullptr;
    m_ownEntry = m_lookup->entry;
    return &m_ownEntry;
  }
  m_lookupStartTime = RX_API_GET_TIME();
  m_lookup = std::make_shared<ArcnetHostLookup>();
  // The thread is given the cache, the record and a copy of the name, but not this: the socket may
  // be deleted while the lookup still runs.
  ArcnetHostCache* hosts = m_instance->hosts;
  std::thread(
      [hosts](std::shared_ptr<ArcnetHostLookup> lookup, std::string wanted) {
        ArcnetHostEntry entry;
        int error = 0;
        if (!Resolve(wanted, &entry, &error)) return;
        // Put in the cache first, so the next GetHostByName() finds it there; the record serves
        // when the cache is full.
        if (hosts->Add(entry)) RX_DEBUG_OUT("GetHostByName() - Add %s \n", host::LogText(wanted).c_str());
        std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->entry = entry;
        lookup->resolved = true;
        lookup->running = false;
      },
      m_lookup, std::string(name, std::min<size_t>(std::strlen(name), kMaxHostName - 1)))
      .detach();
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

// Phases: 0 not started, 1 waiting, 2 connected, 3 failed. The first call starts the connection
// and returns 0; later ones poll until the socket is writable. That means the attempt has ended,
// well or badly, so ConnectSucceeded() must decide.
int CIPhoneSocket::Connect() {
  auto failed = [this]() {
    CloseSocket();
    m_state = kError;
    m_connectPhase = 3;
    return 0;
  };
  if (m_connectPhase == 0) {
    if (!m_hostEntry || m_hostEntry->addressLength != 4) return failed();
    if (!SetNonBlocking()) {
      RX_DEBUG_OUT("CIPhoneSocket::Connect() err : can not set unblock!!!\n");
      return failed();
    }
    if (!ArcnetBsd::StartConnect(m_socket, m_hostEntry->address, m_port, &m_lastError)) {
      RX_DEBUG_OUT("CIPhoneSocket::Connect() err = %d \n", m_lastError);
      return failed();
    }
    m_connectPhase = 1;
    m_connectStartTime = RX_API_GET_TIME();
    return 0;
  }
  if (m_connectPhase != 1) return 0;
  int ready = Select(kSelectWrite);
  if (ready < 0) return failed();
  if (ready == 0) {
    if (ArcnetElapsedMs(m_connectStartTime, RX_API_GET_TIME()) > kConnectTimeoutMs) {
      m_lastError = ETIMEDOUT;
      return failed();
    }
    return 0;
  }
  if (!ArcnetBsd::ConnectSucceeded(m_socket, &m_lastError)) return failed();
  // The socket stays non-blocking: sends and receives take what is ready and never wait.
  m_connectPhase = 2;
  return 1;
}

int CIPhoneSocket::CloseSocket() {
  if (m_socket >= 0) {
    RX_DEBUG_OUT("CloseSocket() [%d]\n", m_socket);
    close(m_socket);
    // Without this a second call would close the number again, which may by then belong to another
    // descriptor.
    m_socket = -1;
  }
  return 1;
}

int CIPhoneSocket::Select(XSocketSelectFlag flag) {
  if (flag != kSelectRead && flag != kSelectWrite) return -1;
  return ArcnetBsd::PollReady(m_socket, flag == kSelectWrite, &m_lastError);
}

int CIPhoneSocket::Send(const char* data, int length) {
  int sent = ArcnetBsd::SendSome(m_socket, data, length, &m_lastError);
  // The request carries the device's identifiers: only the count is logged.
  if (sent >= 0) RX_DEBUG_OUT("CIPhoneSocket::Send() [time:%d]\n[%d]\n", RX_API_GET_TIME(), sent);
  return sent;
}

int CIPhoneSocket::Recv(char* buffer, int size) { return ArcnetBsd::RecvSome(m_socket, buffer, size, &m_lastError); }

// ---------------------------------------------------------------------------------------------
// ArcnetBsd

namespace ArcnetBsd {

int OpenStream(int* lastError) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) *lastError = errno;
  return fd;
}

bool MakeNonBlocking(int fd, int* lastError) {
  // A negative fd makes no system call, so errno says nothing and EBADF is reported instead.
  int flags = fd >= 0 ? fcntl(fd, F_GETFL, 0) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    *lastError = fd >= 0 ? errno : EBADF;
    return false;
  }
  return true;
}

bool StartConnect(int fd, const unsigned char address[4], int port, int* lastError) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  std::memcpy(&peer.sin_addr, address, 4);
  peer.sin_port = htons(static_cast<uint16_t>(port));
  // EINPROGRESS is the normal answer of a non-blocking socket: the connection goes on in the
  // background.
  if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
    *lastError = errno;
    return false;
  }
  return true;
}

bool ConnectSucceeded(int fd, int* lastError) {
  int pending = 0;
  socklen_t size = sizeof pending;
  // getsockopt() itself succeeds when the connection failed: the reason, such as ECONNREFUSED,
  // arrives in pending.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) {
    *lastError = pending != 0 ? pending : errno;
    return false;
  }
  return true;
}

int PollReady(int fd, bool write, int* lastError) {
  if (fd < 0) return -1;
  pollfd entry{};
  entry.fd = fd;
  entry.events = write ? POLLOUT : POLLIN;
  // revents is not looked at: an error or hang-up also counts as ready, and the following call on
  // the socket brings it out.
  int rc = poll(&entry, 1, 0);
  if (rc < 0) *lastError = errno;
  return rc;
}

int SendSome(int fd, const char* data, int length, int* lastError) {
  ssize_t sent = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    *lastError = errno;
    return -1;
  }
  return static_cast<int>(sent);
}

int RecvSome(int fd, char* buffer, int size, int* lastError) {
  ssize_t got = recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (got < 0) {
    // Cannot be 0 as in SendSome(): recv() returns 0 when the peer has closed.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -2;
    *lastError = errno;
    return -1;
  }
  return static_cast<int>(got);
}

}  // namespace ArcnetBsd

// The caller owns the new object and must delete it.
ArcnetSocket* ArcnetSocketFactory::GetSocket(const char* host, int port, ArcnetSocketObserver* observer,
                                             const ArcnetInstance* instance) {
  return new CIPhoneSocket(host, port, observer, instance);
}
