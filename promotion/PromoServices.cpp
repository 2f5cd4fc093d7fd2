// Settings, device facts, templates, names and links of the promotion and the ads.
#include "promotion/PromoServices.h"

#include <sys/utsname.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/DeviceId.h"
#include "host/DeviceInfo.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/SendInfoInterface.h"

namespace {
// Guards the settings, the opener and the presenter. It is not recursive, so code that holds it
// must not call CurrentPromoSettings or anything that reaches it, such as IsStoreAddress.
std::mutex s_mutex;
bool s_settingsKnown = false;
PromoSettings s_settings;
PromoLinkOpener s_opener;
PromoAlertPresenter s_alerts;

std::string WithoutTrailingSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// "http://host[:port]/..." -> "host[:port]".
std::string HostOf(const std::string& url) {
  // Without "://" the search starts at the beginning, so "host/a" gives "host"; without a later
  // '/' the rest of the text is the host, and empty text gives empty.
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find('/', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsServerAddress(const std::string& value) {
  return ArcnetIsHeaderSafe(value.c_str()) &&
         (value.compare(0, 7, "http://") == 0 || value.compare(0, 8, "https://") == 0);
}

PromoSettings ReadSettings() {
  PromoSettings settings;
  settings.adServer = WithoutTrailingSlash(ArcnetSettings::Current().redirectURL);
  std::string text;
  if (ArcnetReadSmallFile(host::BundleDir() + "/oconf.bar", &text)) {
    // A server value that fails its check is skipped, which leaves the field empty for the
    // fallbacks below. For a repeated key the last accepted value wins, except for the store keys,
    // which add an entry each time.
    ArcnetForEachConfigLine(text, [&](const char* key, const char* value) {
      const std::string v = value;
      if (!std::strcmp(key, "XPRPackageURL") && IsServerAddress(v)) settings.packageServer = WithoutTrailingSlash(v);
      else if (!std::strcmp(key, "AdClientURL") && IsServerAddress(v)) settings.adClientServer = WithoutTrailingSlash(v);
      else if ((!std::strcmp(key, "StoreURL1") || !std::strcmp(key, "StoreURL2")) && ArcnetIsHeaderSafe(value))
        settings.storeAddresses.push_back(v);
      else if (!std::strcmp(key, "ReachabilityHost") && ArcnetIsHeaderSafe(value)) settings.reachabilityHost = v;
      else if (!std::strcmp(key, "AdNetwork1SiteId")) settings.network1SiteId = v;
      else if (!std::strcmp(key, "AdNetwork3PublisherId")) settings.network3PublisherId = v;
      else if (!std::strcmp(key, "OfferWallAppId")) settings.offerWallAppId = v;
      else if (!std::strcmp(key, "OfferWallSecret")) settings.offerWallSecret = v;
      else if (!std::strcmp(key, "AnalyticsApiKey")) settings.analyticsApiKey = v;
    });
  }
  if (settings.packageServer.empty()) settings.packageServer = settings.adServer;
  if (settings.adClientServer.empty()) settings.adClientServer = settings.adServer;
  if (settings.reachabilityHost.empty()) settings.reachabilityHost = HostOf(settings.adServer);
  return settings;
}
}  // namespace

PromoSettings CurrentPromoSettings() {
  std::lock_guard<std::mutex> lock(s_mutex);
  // The settings are read once, at first use and under the lock. Callers get a copy, so later
  // changes do not reach one already taken.
  if (!s_settingsKnown) {
    s_settings = ReadSettings();
    s_settingsKnown = true;
  }
  return s_settings;
}

// Marks the settings as known, so the configuration file is not read over them until
// ResetPromoSettings. Only slashes are trimmed: an empty package or ad client server stays empty
// here, unlike in ReadSettings.
void SetPromoSettings(const PromoSettings& settings) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_settings = settings;
  s_settings.adServer = WithoutTrailingSlash(s_settings.adServer);
  s_settings.packageServer = WithoutTrailingSlash(s_settings.packageServer);
  s_settings.adClientServer = WithoutTrailingSlash(s_settings.adClientServer);
  s_settingsKnown = true;
}

void ResetPromoSettings() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_settingsKnown = false;
  s_settings = PromoSettings();
}

PromoDevice CurrentPromoDevice() {
  PromoDevice device;
  device.udid = host::InstallId();
  device.machine = host::MachineName();
  utsname system{};
  device.firmware = uname(&system) == 0 ? system.release : "";
  device.country = ArcnetCountryCode();
  return device;
}

std::string ReplaceWord(std::string text, const std::string& word, const std::string& value) {
  // An empty word would be found at every position, and the loop below would never end.
  if (word.empty()) return text;
  size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    text.replace(at, word.size(), value);
    // Steps over the inserted value, so a value that contains the word is not expanded again:
    // replacing A by AA in "A-A" gives "AA-AA".
    at += value.size();
  }
  return text;
}

std::string AddressValue(const std::string& value) { return ArcnetPercentEncode(value); }

std::string FillWords(std::string text, const TemplateWords& words) {
  // Words are replaced in list order over the whole text, values already put in included, so the
  // order matters when a value contains a later word.
  for (const auto& word : words) text = ReplaceWord(std::move(text), word.first, word.second);
  return text;
}

bool IsSafeCacheName(const std::string& name) {
  // Two dots in a row are refused anywhere, so "a..b" fails too. The characters accepted below
  // leave out '/', so a name cannot carry a folder part.
  if (name.empty() || name.size() > 255 || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {
// The path with "." and ".." folded away and no doubled or trailing '/'.
std::string Folded(const std::string& path) {
  // Works on the text alone: "/a/./b/../c/" becomes "/a/c", a ".." with nothing before it is
  // dropped, and a relative path gains a leading '/'.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}
}  // namespace

bool IsPathInside(const std::string& path, const std::string& folder) {
  const std::string p = Folded(path), f = Folded(folder);
  // The folder itself does not count as inside. The last test keeps out siblings that share a
  // prefix: for the folder "/a/b", "/a/bc" has 'c' at index 4 and is refused.
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool IsStoreAddress(const std::string& address) {
  // An empty prefix would match every address, so it is passed over.
  for (const std::string& prefix : CurrentPromoSettings().storeAddresses)
    if (!prefix.empty() && address.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool IsOpenablePromoAddress(const std::string& address) {
  if (address.empty() || address.size() > 2048 || !ArcnetIsHeaderSafe(address.c_str())) return false;
  if (address.compare(0, 7, "http://") == 0 && address.size() > 7) return true;
  if (address.compare(0, 8, "https://") == 0 && address.size() > 8) return true;
  return IsStoreAddress(address);
}

void SetPromoLinkOpener(PromoLinkOpener opener) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_opener = std::move(opener);
}

bool OpenPromoLink(const std::string& address) {
  if (!IsOpenablePromoAddress(address)) {
    PromoLog("promotion: a link that is not http, https or a store address was not opened");
    return false;
  }
  // The opener is copied under the lock and called after its release, so it may itself use the
  // settings or install another opener without a deadlock. True means that the opener was called,
  // not that the page opened.
  PromoLinkOpener opener;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    opener = s_opener;
  }
  if (!opener) {
    PromoLog("promotion: no link opener is installed; a link was not opened");
    return false;
  }
  opener(address);
  return true;
}

void SetPromoAlertPresenter(PromoAlertPresenter presenter) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_alerts = std::move(presenter);
}

void ShowPromoAlert(const std::string& message, const std::string& button) {
  PromoAlertPresenter presenter;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    presenter = s_alerts;
  }
  PromoLog("alert: %s [%s]", host::LogText(message).c_str(), host::LogText(button).c_str());
  if (presenter) presenter(message, button);
}

void PromoLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 bytes to leave room for the terminator, so a long message loses its
  // end instead of overrunning the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::printf("%s\n", line);
  std::fflush(stdout);
}
