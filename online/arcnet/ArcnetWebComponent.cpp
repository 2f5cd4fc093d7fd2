// Sending protocol requests, polling them, and reading the reply head.
#include "online/arcnet/ArcnetWebComponent.h"

#include <cstring>
#include <string>

#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"
#include "online/arcnet/SSEncDec.h"

// Turns a '|'-separated request text into one scrambled form value, hands it to the HTTP client
// and reports the outcome to the observer. LoadConfig() sets the URL that both send methods use,
// so it comes before them. A send records the function number of the request; Update() then polls
// the client until the request is delivered, fails or runs out of time. On delivery
// OnUpdateParse() moves a cursor through the client's reply, token by token, and the success and
// failure hooks go on from where it stopped.
ArcnetWebComponent::~ArcnetWebComponent() {
  delete m_http;
  delete[] m_serverAddress;
  delete[] m_path;
  delete[] m_version;
  delete[] m_url;
}

// The old text is freed before the new one is copied, so text must not point into the field
// itself. A null text leaves the field null, while "" leaves an allocated empty string.
void ArcnetWebComponent::SetText(char** field, const char* text) {
  delete[] *field;
  *field = RX_API_STRNEW(text);
}

int ArcnetWebComponent::LoadConfig() {
  const char* url = ArcnetSereverConfig::GetArcPlayURL();
  SetText(&m_version, ArcnetSereverConfig::GetPhpVer());
  m_gameId = ArcnetSereverConfig::GetQid();
  // The old address is dropped before the checks, so a refused URL cannot leave the previous
  // service in use.
  SetText(&m_url, nullptr);
  SetText(&m_serverAddress, "");
  SetText(&m_path, "");
  std::string host, path;
  if (!url || !*url || !ArcnetSplitURL(url, &host, &path)) return 1;
  // The address comes from a server reply or the cache: use it only for an allowed host.
  if (std::strncmp(url, "http://", 7) != 0 || !ArcnetIsHeaderSafe(url) ||
      !ArcnetSettings::Current().IsArcplayHostAllowed(host)) {
    RX_DEBUG_OUT("[ArcnetWebComponent] ArcplayURL refused: host not allowed\n");
    return 0;
  }
  SetText(&m_url, url);
  SetText(&m_serverAddress, host.c_str());
  SetText(&m_path, path.c_str());
  return 1;
}

char* ArcnetWebComponent::Scramble(const char* request) const {
  const char* text = request ? request : "";
  return SSEncDec_PackGroups(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)),
                             m_rules.zeroGroupAfterWhole);
}

// Only the length after percent-encoding counts against the buffer: with kFormSize 4096, at most
// 4093 characters can follow "b=". A longer form is not cut; form is left empty and the request is
// refused.
bool ArcnetWebComponent::BuildForm(const char* request, char* form) const {
  char* blob = Scramble(request);
  if (!blob) return false;
  std::string value = ArcnetPercentEncode(blob);
  delete[] blob;
  form[0] = '\0';
  return RX_API_STRLCPY(form, ("b=" + value).c_str(), kFormSize) == 1;
}

int ArcnetWebComponent::SendByGet(const char* request) {
  // Set even if the send fails below: PollRequest() ignores an inactive component, so the refusal
  // would otherwise never be reported.
  m_active = true;
  m_refused = false;
  // Declared outside the condition because request may point into it until the form is built. With
  // the rule on, "f|12|i" goes out as "f|12|i|".
  std::string barred;
  if (m_rules.barAfterGet && request && *request && request[std::strlen(request) - 1] != '|') {
    barred = std::string(request) + "|";
    request = barred.c_str();
  }
  char number[8];
  // Token 1 is the function number: "f|103|i|..." gives 103. A null request, or a number of more
  // than 7 characters, leaves the buffer empty and so gives 0.
  getValue(request, number, 1, '|', sizeof number);
  m_pendingFunction = RX_API_ATOI(number);
  m_startTime = RX_API_GET_TIME();
  char* form = new char[kFormSize]();
  int sent = 0;
  // A null request is refused here, whereas SendByPost() scrambles it as an empty text.
  if (!request || !m_http || !BuildForm(request, form)) {
    RX_DEBUG_OUT("SendByGet refused f=%d\n", m_pendingFunction);
  } else {
    // The form carries the device's identifiers: only its function and length are logged.
    RX_DEBUG_OUT("SendByGet f=%d len=%d\n", m_pendingFunction, RX_API_STRLEN(form));
    sent = m_http->sendByGet(m_url, form);
  }
  delete[] form;
  m_refused = sent == 0;
  return sent;
}

// The form is built in a string rather than a fixed buffer, so kFormSize does not limit a POST.
int ArcnetWebComponent::SendByPost(const char* request) {
  m_active = true;
  m_refused = false;
  // For matching the reply; a POST without a time limit keeps the start time it had.
  char number[8];
  getValue(request, number, 1, '|', sizeof number);
  m_pendingFunction = RX_API_ATOI(number);
  if (m_rules.postsTimeOut) m_startTime = RX_API_GET_TIME();
  char* blob = Scramble(request);
  int sent = 0;
  if (blob && m_http) {
    std::string form = "b=" + ArcnetPercentEncode(blob);
    RX_DEBUG_OUT("SendByPost buffer length %d\n", static_cast<int>(form.size()));
    sent = m_http->sendByPost(m_url, form.c_str());
  } else {
    RX_DEBUG_OUT("SendByPost refused\n");
  }
  delete[] blob;
  m_refused = sent == 0;
  return sent;
}

// With the active flag cleared, the next poll answers kPollWaiting and nothing is reported. The
// function number -1 also turns off the reply check in OnUpdateParse().
void ArcnetWebComponent::Cancel() {
  m_active = false;
  RX_DEBUG_OUT("ArcnetWebComponent::Cancel()!!\n");
  m_cursor = nullptr;
  m_replyEnd = nullptr;
  m_replyLength = 0;
  m_refused = false;
  if (m_http) m_http->Cancel();
  m_startTime = 0;
  m_pendingFunction = -1;
}

// The function number is handed out first because Cancel() resets it to -1. The end of the
// transaction is tested before the time limit, so a reply that completes in the same poll as the
// limit passes is still delivered.
ArcnetWebComponent::PollOutcome ArcnetWebComponent::PollRequest(int* function) {
  *function = m_pendingFunction;
  if (!m_active) return kPollWaiting;
  if (m_refused || !m_http) {
    m_active = false;
    if (m_rules.cancelAfterError) Cancel();
    m_refused = false;
    return kPollTransportError;
  }
  m_http->UpdateRequest();
  if (!m_http->IsInProgress()) {
    m_active = false;
    if (m_http->IsErrorOccurred()) {
      // Without the cancel, the closed transaction stays as it ended.
      if (m_rules.cancelAfterError) Cancel();
      return kPollTransportError;
    }
    return kPollDelivered;
  }
  // A POST without a time limit of its own is bounded by the transaction's steps.
  if ((!m_http->IsSendByPost() || m_rules.postsTimeOut) &&
      ArcnetElapsedMs(m_startTime, RX_API_GET_TIME()) > kRequestTimeoutMs) {
    Cancel();
    return kPollTimedOut;
  }
  return kPollWaiting;
}

// PollRequest() has finished with the request's state before a handler is called, so a new request
// sent from a handler keeps its own active flag and function number.
void ArcnetWebComponent::Update() {
  int function = -1;
  switch (PollRequest(&function)) {
    case kPollDelivered: OnUpdateParse(); break;
    case kPollTransportError: NotifyNetworkError(); break;
    case kPollTimedOut: NotifyTimeout(function); break;
    case kPollWaiting: break;
  }
}

int ArcnetWebComponent::RemainingReply() const {
  if (!m_cursor || !m_replyEnd || m_cursor >= m_replyEnd) return 0;
  return static_cast<int>(m_replyEnd - m_cursor);
}

// For the 13 bytes "f|12|r|s|data" the head takes "f", "12", "r" and "s", and the cursor stops at
// "data" with 4 bytes remaining. Any break in that order is reported as a network error.
int ArcnetWebComponent::OnUpdateParse() {
  m_cursor = m_http ? m_http->GetResponse() : nullptr;
  m_replyLength = m_http ? m_http->GetResponseLen() : 0;
  if (!m_cursor || m_replyLength <= 0) {
    m_cursor = nullptr;
    m_replyEnd = nullptr;
    NotifyNetworkError();
    return 0;
  }
  // Token reading is bounded by the received length, not by a terminator in the data.
  m_replyEnd = m_cursor + m_replyLength;
  char* token = new char[kHeadTokenSize]();
  char kind = 0;
  GetNextResponseToken(token, kHeadTokenSize);
  if (std::strcmp(token, "f") == 0) kind = 'f';
  if (std::strcmp(token, "g") == 0) kind = 'g';
  int number = 0;
  bool wellFormed = kind != 0;
  if (wellFormed) {
    GetNextResponseToken(token, kHeadTokenSize);
    number = RX_API_ATOI(token);
    wellFormed = IsNextResponseStringToken("r");
  }
  char status[kTokenSize] = {};
  if (wellFormed) GetNextResponseToken(status, sizeof status);
  delete[] token;
  if (!wellFormed) {
    NotifyNetworkError();
    return 1;
  }
  // A reply names the function it answers: one for another function than the request's is not
  // an answer to it (taken as one, it could restart a sequence forever).
  if (m_pendingFunction >= 0 && number != m_pendingFunction) {
    RX_DEBUG_OUT("ArcnetWebComponent: reply for f=%d, the request was f=%d\n", number, m_pendingFunction);
    NotifyNetworkError();
    return 1;
  }
  // The check above compares the number as sent; the offset for kind 'g' is added only now, so
  // "g|12" passes for request 12 and is reported as 512.
  int id = GetFunctionID(kind, number);
  if (std::strcmp(status, "s") == 0) {
    OnUpdateSuccess(id);
  } else if (std::strcmp(status, "e") == 0) {
    OnUpdateFailure(id);
  } else {
    // Neither success nor failure: still an outcome, so the owner does not wait forever.
    RX_DEBUG_OUT("ArcnetWebComponent: reply f=%d has no status\n", number);
    NotifyNetworkError();
  }
  return 1;
}

// The payload is passed on unparsed, as a pointer into the reply and the count of bytes left.
int ArcnetWebComponent::OnUpdateSuccess(int id) {
  NotifySuccess(id, m_cursor, RemainingReply());
  return 1;
}

int ArcnetWebComponent::OnUpdateFailure(int id) {
  // The code is the token after "e": "f|12|r|e|7" reports failure 7 of function 12, and a reply
  // that ends at "e" reports 0.
  int code = GetNextResponseIntToken();
  NotifyFailure(id, code);
  return 1;
}

int ArcnetWebComponent::GetFunctionID(char kind, int number) {
  if (kind == 'f') return number;
  // The bound keeps the sum within an int: 2147483147 gives 2147483647, and anything larger gives
  // -1.
  if (kind == 'g') return number <= 0x7FFFFFFF - 500 ? number + 500 : -1;
  return -1;
}

// An empty token and the end of the reply both return 0: "ab||c" gives 2, 0, 1 and then 0 for each
// further call.
int ArcnetWebComponent::GetNextResponseToken(char* out, int size) {
  if (!out || size <= 0) return -1;
  out[0] = '\0';
  if (!m_cursor || !m_replyEnd) return 0;
  char* end = m_cursor;
  while (end < m_replyEnd && *end != '|') ++end;
  int length = static_cast<int>(end - m_cursor);
  // One byte is kept for the terminator, so a 256-byte buffer takes 255 characters.
  bool fits = length < size;
  if (fits || m_rules.cutLongTokens) {
    const int copy = fits ? length : size - 1;
    std::memcpy(out, m_cursor, static_cast<size_t>(copy));
    out[copy] = '\0';
  }
  // The cursor moves on even when the token was refused, so one oversized token does not hold up
  // those after it.
  m_cursor = end < m_replyEnd ? end + 1 : end;
  return fits || m_rules.cutLongTokens ? length : -1;
}

// The token is consumed whether or not it matches, so a second test would look at the one after
// it.
bool ArcnetWebComponent::IsNextResponseStringToken(const char* text) {
  char token[kTokenSize];
  return GetNextResponseToken(token, sizeof token) >= 0 && text && std::strcmp(token, text) == 0;
}

// Under the rule that cuts long tokens, the number is read from the first 255 characters instead
// of becoming 0.
int ArcnetWebComponent::GetNextResponseIntToken() {
  char token[kTokenSize];
  if (GetNextResponseToken(token, sizeof token) < 0) return 0;
  return RX_API_ATOI(token);
}

void ArcnetWebComponent::NotifyNetworkError() {
  if (m_observer) {
    m_observer->OnNetworkError();
  } else {
    RX_DEBUG_OUT("[Arcnet] network error, no observer\n");
  }
}

void ArcnetWebComponent::NotifyTimeout(int function) {
  if (m_observer) {
    m_observer->OnRequestTimeout(function);
  } else {
    RX_DEBUG_OUT("[Arcnet] time-out f=%d, no observer\n", function);
  }
}

void ArcnetWebComponent::NotifySuccess(int id, char* data, int length) {
  if (m_observer) {
    m_observer->OnRequestSuccess(id, data, length);
  } else {
    RX_DEBUG_OUT("[Arcnet] success id=%d, no observer\n", id);
  }
}

void ArcnetWebComponent::NotifyFailure(int id, int code) {
  if (m_observer) {
    m_observer->OnRequestFailure(id, code);
  } else {
    RX_DEBUG_OUT("[Arcnet] failure id=%d code=%d, no observer\n", id, code);
  }
}
