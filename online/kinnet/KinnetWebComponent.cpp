// The social client's request component: settings, sending, polling and the reply head.
#include "online/kinnet/KinnetWebComponent.h"

#include <cstring>
#include <string>

#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/SSEncDec.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

char* SSEncDec_String2Blob(const char* text) {
  const char* t = text ? text : "";
  return ::SSEncDec_PackGroups(reinterpret_cast<const unsigned char*>(t), static_cast<int>(std::strlen(t)), false);
}

ClientSettings ParseClientSettings(const std::string& text) {
  ClientSettings settings;
  ArcnetForEachConfigLine(text, [&settings](const char* key, const char* value) {
    if (std::strcmp(key, "QID") == 0) {
      settings.gameId = RX_API_ATOI(value);
    } else if (std::strcmp(key, "ArcPlayURL") == 0) {
      settings.url = value;
    } else if (std::strcmp(key, "RXPHPVerNo") == 0) {
      settings.version = value;
    } else if (std::strcmp(key, "GameVer") == 0) {
      settings.gameVersion = value;
    }
  });
  if (!ArcnetSplitURL(settings.url.c_str(), &settings.host, &settings.path)) {
    settings.host.clear();
    settings.path.clear();
  }
  return settings;
}

ArcnetWebComponent::ArcnetWebComponent() {
  LoadConfig();
  m_http = new ArcnetHttp(m_host.c_str(), m_version.c_str(), m_path.c_str());
}

ArcnetWebComponent::~ArcnetWebComponent() { delete m_http; }

int ArcnetWebComponent::LoadConfig() {
  m_url.clear();
  m_host.clear();
  m_path.clear();
  m_version.clear();
  m_gameVersion.clear();
  m_gameId = 0;
  char path[1024];
  KNTGetConfigFilePath(path, sizeof path, "oconf.bar");
  std::string text;
  if (!ArcnetReadSmallFile(path, &text)) {
    RX_DEBUG_OUT("[ArcnetUser] load config - %s not found \n", path);
    return 0;
  }
  ClientSettings settings = ParseClientSettings(text);
  m_gameId = settings.gameId;
  m_url = settings.url;
  m_host = settings.host;
  m_path = settings.path;
  m_version = settings.version;
  m_gameVersion = settings.gameVersion;
  if (!m_url.empty() && m_host.empty()) RX_DEBUG_OUT("[ArcnetUser] load config - ArcPlayURL has no host \n");
  return 1;
}

void ArcnetWebComponent::SetUID(const char* uid) { m_uid = uid ? uid : ""; }

int ArcnetWebComponent::Send(const char* request, bool post) {
  std::string text = request ? request : "";
  if (!post && !text.empty() && text.back() != '|') text += '|';
  char number[16];
  getValue(text.c_str(), number, 1, '|', sizeof number);
  m_function = RX_API_ATOI(number);
  m_startTime = KNTGetMSTime();
  m_active = true;
  m_cursor = nullptr;
  m_replyEnd = nullptr;
  char* blob = SSEncDec_String2Blob(text.c_str());
  std::string form = std::string("b=") + blob;
  delete[] blob;
  int sent = 0;
  if (!m_http) {
    RX_DEBUG_OUT("ArcnetWebComponent: no HTTP client\n");
  } else if (!post && form.size() >= static_cast<size_t>(kFormSize)) {
    RX_DEBUG_OUT("ArcnetWebComponent::SendByGet f=%d refused: form of %d characters\n", m_function,
                 static_cast<int>(form.size()));
    m_http->Cancel();
  } else {
    sent = post ? m_http->sendByPost(m_url.c_str(), form.c_str()) : m_http->sendByGet(m_url.c_str(), form.c_str());
  }
  m_refused = sent == 0;
  return sent;
}

int ArcnetWebComponent::SendByGet(const char* request) { return Send(request, false); }
int ArcnetWebComponent::SendByPost(const char* request) { return Send(request, true); }

void ArcnetWebComponent::Cancel() {
  RX_DEBUG_OUT("ArcnetWebComponent::Update(): Cancel!!\n");
  m_active = false;
  m_refused = false;
  m_cursor = nullptr;
  m_replyEnd = nullptr;
  if (m_http) m_http->Cancel();
}

void ArcnetWebComponent::Update() {
  if (!m_active) return;
  if (m_refused || !m_http) {
    m_active = false;
    m_refused = false;
    NotifyNetworkError();
    return;
  }
  m_http->UpdateRequest();
  if (!m_http->IsInProgress()) {
    m_active = false;
    // The socket has closed already: no Cancel.
    if (m_http->IsErrorOccurred()) {
      NotifyNetworkError();
    } else {
      OnUpdateParse();
    }
    return;
  }
  if (ArcnetElapsedMs(m_startTime, KNTGetMSTime()) > kRequestTimeoutMs) {
    int function = m_function;
    Cancel();
    if (m_observer) m_observer->OnRequestTimeout(function);
  }
}

int ArcnetWebComponent::RemainingReply() const {
  if (!m_cursor || !m_replyEnd || m_cursor >= m_replyEnd) return 0;
  return static_cast<int>(m_replyEnd - m_cursor);
}

int ArcnetWebComponent::GetNextResponseToken(char* out, int size) {
  if (!out || size <= 0) return -1;
  out[0] = '\0';
  if (!m_cursor || !m_replyEnd) return 0;
  char* end = m_cursor;
  while (end < m_replyEnd && *end != '|') ++end;
  int length = static_cast<int>(end - m_cursor);
  int copy = length < size - 1 ? length : size - 1;
  std::memcpy(out, m_cursor, static_cast<size_t>(copy));
  out[copy] = '\0';
  m_cursor = end < m_replyEnd ? end + 1 : end;
  return length;
}

bool ArcnetWebComponent::IsNextResponseStringToken(const char* text) {
  char token[kTokenSize];
  GetNextResponseToken(token, sizeof token);
  return text && std::strcmp(token, text) == 0;
}

int ArcnetWebComponent::GetNextResponseIntToken() {
  char token[kTokenSize];
  GetNextResponseToken(token, sizeof token);
  return RX_API_ATOI(token);
}

int ArcnetWebComponent::OnUpdateParse() {
  char* reply = m_http ? m_http->GetResponse() : nullptr;
  int length = m_http ? m_http->GetResponseLen() : 0;
  if (!reply || length <= 0) {
    NotifyNetworkError();
    return 0;
  }
  m_cursor = reply;
  m_replyEnd = reply + length;
  char token[kTokenSize];
  GetNextResponseToken(token, sizeof token);
  int offset = std::strcmp(token, "f") == 0 ? 0 : std::strcmp(token, "g") == 0 ? 500 : -1;
  int number = 0;
  bool wellFormed = offset >= 0;
  if (wellFormed) {
    number = GetNextResponseIntToken();
    wellFormed = IsNextResponseStringToken("r");
  }
  if (wellFormed) GetNextResponseToken(token, sizeof token);
  // A reply for another function than the request's is not its answer.
  if (!wellFormed || number != m_function || number > 0x7FFFFFFF - 500) {
    RX_DEBUG_OUT("ArcnetWebComponent: malformed reply or reply for f=%d (request f=%d)\n", number, m_function);
    NotifyNetworkError();
    return 1;
  }
  int function = number + offset;
  if (std::strcmp(token, "s") == 0) {
    OnUpdateSuccess(function);
  } else if (std::strcmp(token, "e") == 0) {
    OnUpdateFailure(function);
  } else {
    RX_DEBUG_OUT("ArcnetWebComponent: reply f=%d has no status\n", number);
    NotifyNetworkError();
  }
  return 1;
}

int ArcnetWebComponent::OnUpdateSuccess(int function) {
  if (m_observer) m_observer->OnRequestSuccess(function, m_cursor, RemainingReply());
  return 1;
}

int ArcnetWebComponent::OnUpdateFailure(int function) {
  int code = GetNextResponseIntToken();
  if (m_observer) m_observer->OnRequestFailure(function, code);
  return 1;
}

void ArcnetWebComponent::NotifyNetworkError() {
  if (m_observer) {
    m_observer->OnNetworkError();
  } else {
    RX_DEBUG_OUT("[Kinnet] network error, no observer\n");
  }
}

}  // namespace kinnet
