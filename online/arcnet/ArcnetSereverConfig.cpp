// Downloading, caching and reloading the server configuration.
#include "online/arcnet/ArcnetSereverConfig.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"
#include "host/Paths.h"

namespace {
// Asks a script for the server configuration, keeps the answer in a process-wide table and mirrors
// that table in a cache file. LoadConfig() supplies the game id and address, SendGetServerConfig()
// starts the request, and repeated Update() calls carry it to an outcome. A delivered reply fills
// the table through OnUpdateSuccess() or OnUpdateFailure(); other outcomes try the cache before an
// error is reported. The table, the loaded flag and the game version are static, so all instances
// share them, and no lock guards them here.
const char kCacheName[] = "serverConfig.sav";
const char kConfigName[] = "oconf.bar";
const char kScriptPath[] = "/ope/ServerConfig.php";

// Table entries are written back as "key: value" lines: nothing may break a line.
bool IsPlainText(const std::string& text) {
  for (unsigned char c : text) {
    if (c < ' ' || c == 0x7F) return false;
  }
  return true;
}

std::string DocumentsFile(const char* name) {
  return host::DocumentsDir() + "/" + name;
}
}  // namespace

std::map<std::string, std::string> ArcnetSereverConfig::s_urlMap;
unsigned char ArcnetSereverConfig::s_isLoadConfig = 0;
char ArcnetSereverConfig::s_GameVersion[50] = {};
const char ArcnetSereverConfig::s_emptyUrl[] = "";
int ArcnetSereverConfig::m_webConfig_qid = 0;

ArcnetSereverConfig::ArcnetSereverConfig(const char* gameVersion) {
  std::memset(s_GameVersion, 0, sizeof s_GameVersion);
  if (gameVersion && !RX_API_STRLCPY(s_GameVersion, gameVersion, sizeof s_GameVersion)) {
    RX_DEBUG_OUT("[ArcnetSereverConfig] game version too long\n");
  }
  GetCurTimeDate(&m_currentDate);
  // Must come before the ArcnetHttp is made, which takes the address and path set here.
  LoadConfig();
  m_http = new ArcnetHttp(m_serverAddress, nullptr, m_path);
}

int ArcnetSereverConfig::LoadConfig() {
  // Cleared first, so that a missing file leaves the id at 0 and SendGetServerConfig() sends
  // nothing.
  m_gameId = 0;
  m_webConfig_qid = 0;
  SetText(&m_url, nullptr);
  SetText(&m_serverAddress, nullptr);
  SetText(&m_path, nullptr);
  if (!ArcnetSettings::Reload()) {
    RX_DEBUG_OUT("[ArcnetSereverConfig] load config - %s not found \n", kConfigName);
    return 0;
  }
  ArcnetSettings settings = ArcnetSettings::Current();
  m_gameId = settings.qid;
  m_webConfig_qid = settings.qid;
  if (settings.configHost.empty()) {
    RX_DEBUG_OUT("[ArcnetSereverConfig] no ConfigHost in %s\n", kConfigName);
    return 1;
  }
  std::string url = "http://" + settings.configHost + kScriptPath;
  std::string host, path;
  // With ConfigHost "h.example" the host becomes "h.example" and the path "/ope/ServerConfig.php".
  // When host and path together pass 255 characters the split fails and all three texts stay
  // cleared.
  if (ArcnetSplitURL(url.c_str(), &host, &path)) {
    SetText(&m_url, url.c_str());
    SetText(&m_serverAddress, host.c_str());
    SetText(&m_path, path.c_str());
  }
  return 1;
}

int ArcnetSereverConfig::SendGetServerConfig(int& result) {
  if (m_gameId == 0 || s_GameVersion[0] == '\0') {
    result = -1;
    return 0;
  }
  if (s_isLoadConfig) {
    result = 1;
    return 1;
  }
  // Insert() keeps the first value of a key, so pairs left from an earlier attempt would hide the
  // new ones.
  s_urlMap.clear();
  char request[256];
  // Function 1, game id 7 and version "1.2" give "f|1|i|7|v|1.2|".
  std::snprintf(request, sizeof request, "f|%d|i|%d|v|%s|", kFunction, m_gameId, s_GameVersion);
  RX_DEBUG_OUT("[GetWebConfig] before String2Blob -> f=%d len=%d\n", kFunction, RX_API_STRLEN(request));
  m_active = true;
  m_refused = false;
  m_pendingFunction = kFunction;
  m_startTime = RX_API_GET_TIME();
  char* form = new char[kFormSize]();
  int sent = BuildForm(request, form) && m_http ? m_http->sendByGetWithNoVer(m_url, form) : 0;
  delete[] form;
  // A request that could not go out takes the transport-failure road (the cache) at Update.
  m_refused = sent == 0;
  // Also 0 when the sending failed: the caller learns of it through Update().
  result = 0;
  return 1;
}

void ArcnetSereverConfig::Update() {
  int function = -1;
  PollOutcome outcome = PollRequest(&function);
  if (outcome == kPollWaiting) return;
  if (outcome == kPollDelivered) {
    OnUpdateParse();
    return;
  }
  // Function 1 alone has a cache to fall back on; its success then carries no reply data, unlike a
  // download's.
  if (function == kFunction && loadConfigFromLocal()) {
    RX_DEBUG_OUT("[ArcnetSereverConfig] using the cached configuration\n");
    NotifySuccess(kFunction, nullptr, 0);
  } else if (outcome == kPollTimedOut) {
    NotifyTimeout(function);
  } else {
    NotifyNetworkError();
  }
}

bool ArcnetSereverConfig::Insert(const std::string& key, const std::string& value) {
  if (key.empty() || value.empty()) return false;
  if (key.size() > static_cast<size_t>(kArcnetMaxKey) || value.size() > static_cast<size_t>(kArcnetMaxValue) ||
      key.find(':') != std::string::npos || !IsPlainText(key) || !IsPlainText(value)) {
    RX_DEBUG_OUT("[ArcnetSereverConfig] entry refused\n");
    return false;
  }
  s_urlMap.emplace(key, value);
  return true;
}

void ArcnetSereverConfig::ReadPairs() {
  char key[kTokenSize];
  char value[kTokenSize];
  for (;;) {
    // Both tokens of a pair are read before either is judged: skipping just the key would make its
    // value pass for the next key.
    int keyLength = GetNextResponseToken(key, sizeof key);
    if (keyLength == 0) break;
    int valueLength = GetNextResponseToken(value, sizeof value);
    if (keyLength < 0 || valueLength < 0) {
      RX_DEBUG_OUT("[ArcnetSereverConfig] token too long, pair skipped\n");
      if (RemainingReply() == 0) break;
      continue;
    }
    if (std::strcmp(key, "configured") == 0 || valueLength == 0) continue;
    Insert(std::string(key, static_cast<size_t>(keyLength)), std::string(value, static_cast<size_t>(valueLength)));
  }
}

bool ArcnetSereverConfig::HasRequiredKeys() {
  return s_urlMap.count("ArcplayURL") && s_urlMap.count("type") && s_urlMap.count("RXPHPVerNo");
}

int ArcnetSereverConfig::OnUpdateSuccess(int id) {
  if (id != kFunction) return ArcnetWebComponent::OnUpdateSuccess(id);
  ReadPairs();
  if (!HasRequiredKeys()) {
    NotifyFailure(kFunction, kMissingKeyCode);
    return 1;
  }
  // Set once the required keys are there, whether or not the cache can then be written.
  s_isLoadConfig = 1;
  SaveServerConfig();
  NotifySuccess(kFunction, m_cursor, RemainingReply());
  return 1;
}

int ArcnetSereverConfig::OnUpdateFailure(int id) {
  int code = GetNextResponseIntToken();
  // Code 101 is followed by pairs, which GetValue() can then serve, though the loaded flag stays
  // unset and the failure is still reported.
  if (id == kFunction && code == 101) ReadPairs();
  NotifyFailure(id, code);
  return 1;
}

// The text belongs to the table: copy it if it must outlast ResetLoaded() or the next request,
// both of which clear the table.
const char* ArcnetSereverConfig::GetValue(const char* key) {
  if (!key) return s_emptyUrl;
  auto it = s_urlMap.find(key);
  return it == s_urlMap.end() ? s_emptyUrl : it->second.c_str();
}

void ArcnetSereverConfig::GetCurTimeDate(GameDate* date) {
  if (!date) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return;
  date->year = local.tm_year;
  date->dayOfYear = local.tm_yday;
}

// The game id and version stay, so a new request can go out at once; GetQid() gives 0 until
// LoadConfig() runs again.
void ArcnetSereverConfig::ResetLoaded() {
  s_urlMap.clear();
  s_isLoadConfig = 0;
  m_webConfig_qid = 0;
}

int ArcnetSereverConfig::SaveServerConfig() {
  std::string path = DocumentsFile(kCacheName);
  char line[kArcnetMaxKey + kArcnetMaxValue + 64];
  // For version "1.2", id 7 and 1 February 2024 the lines are "GameVer: 1.2", "QID: 7" and "Date:
  // 124-31".
  std::snprintf(line, sizeof line, "%s: %s\r\n%s: %d\r\n%s: %d-%d\r\n", "GameVer", s_GameVersion, "QID", m_gameId,
                "Date", m_currentDate.year, m_currentDate.dayOfYear);
  std::string text = line;
  for (auto it = s_urlMap.rbegin(); it != s_urlMap.rend(); ++it) {
    text += it->first + ": " + it->second + "\r\n";
  }
  if (!host::WriteFileAtomic(path, text.data(), text.size())) {
    RX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", kCacheName);
    return 0;
  }
  return 1;
}

int ArcnetSereverConfig::loadConfigFromLocal() {
  if (s_isLoadConfig) return 1;
  std::string text;
  const std::string path = DocumentsFile(kCacheName);
  if (!ArcnetReadSmallFile(path, &text)) {
    if (std::FILE* exists = std::fopen(path.c_str(), "rb")) {
      std::fclose(exists);
      RX_DEBUG_OUT("[ArcnetSereverConfig] %s is damaged (unreadable or too large); not used\n", kCacheName);
    } else {
      RX_DEBUG_OUT("[ArcnetSereverConfig] loadConfigFromLocal - %s not found \n", kCacheName);
    }
    return 0;
  }
  // Every line of the cache is written whole with its line end: a last line without one is a
  // file cut short, whose last value cannot be trusted.
  if (!text.empty() && text.back() != '\n') {
    RX_DEBUG_OUT("[ArcnetSereverConfig] %s is damaged (cut short); not used\n", kCacheName);
    return 0;
  }
  ArcnetForEachConfigLine(text, [this](const char* key, const char* value) {
    // The id in force comes from LoadConfig(), so the cached one is ignored.
    if (std::strcmp(key, "QID") == 0) return;
    if (std::strcmp(key, "Date") == 0) {
      char part[8];
      // "124-31" yields 124 and then 31: the year since 1900 and the day counted from 0.
      getValue(value, part, 0, '-', sizeof part);
      m_cachedDate.year = RX_API_ATOI(part);
      getValue(value, part, 1, '-', sizeof part);
      m_cachedDate.dayOfYear = RX_API_ATOI(part);
      return;
    }
    if (*value) Insert(key, value);
  }, kCacheName);
  if (!HasRequiredKeys()) {
    // Only a complete configuration is ever cached: a file without one was cut or altered.
    RX_DEBUG_OUT("[ArcnetSereverConfig] %s is damaged (a required key is missing); not used\n", kCacheName);
    return 0;
  }
  s_isLoadConfig = 1;
  return 1;
}
