// The social client's request component: its rules and its settings.
#include "online/kinnet/KinnetWebComponent.h"

#include <cstring>
#include <string>

#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/SSEncDec.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

// Packs text into blobs and turns a configuration text into the settings of a request component.
// The constructor sets the rules, calls LoadConfig, then builds the HTTP client from the members
// that call filled. LoadConfig empties those members, reads the file, passes its text to
// ParseClientSettings and copies the result in, so a file that cannot be read leaves them empty.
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
  // A URL that cannot be split leaves host and path both empty; LoadConfig takes an empty host
  // beside a non-empty URL as its cue to log.
  if (!ArcnetSplitURL(settings.url.c_str(), &settings.host, &settings.path)) {
    settings.host.clear();
    settings.path.clear();
  }
  return settings;
}

ArcnetWebComponent::ArcnetWebComponent() {
  m_rules.barAfterGet = true;
  m_rules.zeroGroupAfterWhole = false;
  m_rules.postsTimeOut = true;
  m_rules.cancelAfterError = false;
  m_rules.cutLongTokens = true;
  // Must run before the HTTP client is made, which is given the host, version and path set here.
  LoadConfig();
  m_http = new ArcnetHttp(m_serverAddress, m_version, m_path, &Instance());
}

int ArcnetWebComponent::LoadConfig() {
  SetText(&m_url, nullptr);
  SetText(&m_serverAddress, "");
  SetText(&m_path, "");
  SetText(&m_version, "");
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
  SetText(&m_url, settings.url.c_str());
  SetText(&m_serverAddress, settings.host.c_str());
  SetText(&m_path, settings.path.c_str());
  SetText(&m_version, settings.version.c_str());
  m_gameVersion = settings.gameVersion;
  if (!settings.url.empty() && settings.host.empty()) RX_DEBUG_OUT("[ArcnetUser] load config - ArcPlayURL has no host \n");
  return 1;
}

void ArcnetWebComponent::SetUID(const char* uid) { m_uid = uid ? uid : ""; }

}  // namespace kinnet
