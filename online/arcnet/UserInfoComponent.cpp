// Request 115: the device's identifiers and language for the online service.
#include "online/arcnet/UserInfoComponent.h"

#include <cstdio>
#include <cstring>

#include "online/arcnet/RxApi.h"

namespace {
const char kMaker[] = "Vantor";
const char kEdition[] = "free";

// A '|' would split the token and shift every field after it.
bool IsTokenSafe(const char* text) { return std::strchr(text, '|') == nullptr; }
}  // namespace

const char* ArcnetLanguageCode(int deviceLanguage) {
  static const char* const kCodes[] = {"en", "fr", "de", "sp", "it", "jp", "br", "zh", "kr", "sc"};
  if (deviceLanguage < 0 || deviceLanguage > 9) return kCodes[0];
  return kCodes[deviceLanguage];
}

UserInfoComponent::UserInfoComponent() {
  RX_DEBUG_OUT("LOAD CONFIG ");
  LoadConfig();
  m_http = new ArcnetHttp(m_serverAddress, m_version, m_path);
  RX_DEBUG_OUT("END LOAD CONFIG ");
}

int UserInfoComponent::SendUserInfo(const char* udid, const char* deviceToken, const char* language) {
  const char* id = udid ? udid : "";
  const char* token = deviceToken ? deviceToken : "";
  char upper[2] = {'E', 'N'};
  if (language && language[0] && language[1]) {
    for (int i = 0; i < 2; ++i) {
      char c = language[i];
      upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
  }
  char* request = new char[kRequestSize]();
  int n = std::snprintf(request, kRequestSize, "f|%d|i|%d|u|%s|d|%s|udid|%s|l|%c%c|s|%s", kFunction, m_gameId, kMaker,
                        token, id, upper[0], upper[1], kEdition);
  int sent = 0;
  if (n < 0 || n >= kRequestSize || !IsTokenSafe(id) || !IsTokenSafe(token) || upper[0] == '|' || upper[1] == '|') {
    RX_DEBUG_OUT("SendAppleUserInfo : refused\n");
    // Reported as a network error at the next Update, so the sequence ends.
    m_active = true;
    m_refused = true;
    m_pendingFunction = kFunction;
  } else {
    // The request holds the device identifier and push token: only its shape is logged.
    RX_DEBUG_OUT("SendAppleUserInfo : f=%d len=%d\n", kFunction, n);
    sent = SendByGet(request);
  }
  delete[] request;
  return sent;
}

int UserInfoComponent::OnUpdateSuccess(int id) { return ArcnetWebComponent::OnUpdateSuccess(id); }

int UserInfoComponent::OnUpdateFailure(int id) { return ArcnetWebComponent::OnUpdateFailure(id); }
