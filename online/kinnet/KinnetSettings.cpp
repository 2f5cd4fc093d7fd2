// The social client's settings.
#include "online/kinnet/KinnetSettings.h"

#include <cstring>

#include "host/Keychain.h"
#include "host/Log.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

// Fallback for a missing or unusable KinnetURL. It has no trailing slash, because paths such as
// "/social-login" are appended directly.
const char kDefaultWebBase[] = "http://127.0.0.1";
const char kLoginKeyItem[] = "kinnet-login-key";
const char kDefaultSocialLoginKey[] = "3f9d27c1b84e4a06a5d2e7c9f1b3d805";

namespace {
// What the game ships with.
const char kDefaultLoginKey[] = "Kn7Sp2Lk";

std::string TrimBase(std::string base) {
  while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
  return base;
}
}  // namespace

// Starts from the default base, lets each known config line overwrite its field (a repeated key
// keeps its last value), then validates. The base is settled first because the social-login
// default is built from it.
WebSettings ParseWebSettings(const std::string& text) {
  WebSettings settings;
  settings.base = kDefaultWebBase;
  // Keys match case-sensitively, and unknown ones are ignored.
  ArcnetForEachConfigLine(text, [&settings](const char* key, const char* value) {
    if (std::strcmp(key, "KinnetURL") == 0) settings.base = TrimBase(value);
    else if (std::strcmp(key, "StoreLinkPrefix") == 0) settings.storeLinkPrefix = value;
    else if (std::strcmp(key, "SocialLoginURL") == 0) settings.socialLoginServer = TrimBase(value);
    else if (std::strcmp(key, "SocialLoginKey") == 0) settings.socialLoginKey = value;
  });
  // OriginOf doubles as the validity check: another scheme, or no host, gives an empty origin.
  if (OriginOf(settings.base).empty()) {
    host::Log("social: KinnetURL \"%s\" is not an http or https address; using %s", host::LogText(settings.base).c_str(),
              kDefaultWebBase);
    settings.base = kDefaultWebBase;
  }
  if (!settings.socialLoginServer.empty() && OriginOf(settings.socialLoginServer).empty()) {
    host::Log("social: SocialLoginURL \"%s\" is not an http or https address; the default is used",
              host::LogText(settings.socialLoginServer).c_str());
    // Clearing the bad address lets the default below fill it in.
    settings.socialLoginServer.clear();
  }
  if (settings.socialLoginServer.empty()) settings.socialLoginServer = settings.base + "/social-login";
  if (settings.socialLoginKey.empty()) settings.socialLoginKey = kDefaultSocialLoginKey;
  return settings;
}

WebSettings LoadWebSettings() {
  char path[1024];
  KNTGetConfigFilePath(path, sizeof path, "oconf.bar");
  std::string text;
  ArcnetReadSmallFile(path, &text);
  return ParseWebSettings(text);
}

// A keychain item of another length is treated like a missing one. The log line states the problem
// without the key itself.
std::string LoginDataKey() {
  std::string key;
  if (host::KeychainLoad(kLoginKeyItem, &key)) {
    if (key.size() == 8) return key;
    host::Log("social: the keychain's login-data key is not 8 bytes; the game's own is used");
  }
  return kDefaultLoginKey;
}

std::string OriginOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return std::string();
  std::string s = url.substr(0, scheme);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s != "http" && s != "https") return std::string();
  const size_t hostStart = scheme + 3;
  // The cut comes before the search for '@', so one in the path or query cannot be taken for a
  // user part.
  size_t end = url.find_first_of("/?#", hostStart);
  if (end == std::string::npos) end = url.size();
  std::string host = url.substr(hostStart, end - hostStart);
  // A user part ("user@host") does not change the origin's host.
  if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (host.empty()) return std::string();
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The scheme's own port is the same origin.
  if (s == "http" && host.size() > 3 && host.compare(host.size() - 3, 3, ":80") == 0) host.resize(host.size() - 3);
  if (s == "https" && host.size() > 4 && host.compare(host.size() - 4, 4, ":443") == 0) host.resize(host.size() - 4);
  return s + "://" + host;
}

}  // namespace kinnet
