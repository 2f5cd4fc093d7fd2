// What the cross-promotion screens and the ad mediator share: the deployment's settings (servers,
// store addresses, ad network identifiers and keys), the device facts their addresses carry, the
// placeholder filling of address templates, the rule for names that may become cache files, the
// link policy with the opener the shell installs, and the module's log.
// "Store address": one of the two web addresses of the application store a page may hand over.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PromoSettings {
  // The maker's ad and redirect server, "http://host[:port]" ("RedirURL" of oconf.bar).
  std::string adServer;
  // The promotion package server ("XPRPackageURL"; the ad server when absent).
  std::string packageServer;
  // Where our own ad network clients ask for banners ("AdClientURL"; the ad server when absent).
  std::string adClientServer;
  // The two store web addresses ("StoreURL1", "StoreURL2").
  std::vector<std::string> storeAddresses;
  // The "host[:port]" the network check connects to ("ReachabilityHost"; the ad server's).
  std::string reachabilityHost;
  // Ad networks: identifiers, and the two secrets, which never reach a log.
  std::string network1SiteId;       // "AdNetwork1SiteId"
  std::string network3PublisherId;  // "AdNetwork3PublisherId"
  std::string offerWallAppId;       // "OfferWallAppId"
  std::string offerWallSecret;      // "OfferWallSecret"
  std::string analyticsApiKey;      // "AnalyticsApiKey"
};

// The settings in force: read from the bundle's "oconf.bar" on first use, unless set.
PromoSettings CurrentPromoSettings();
void SetPromoSettings(const PromoSettings& settings);
// Forgets what was set or read (tests, a new bundle).
void ResetPromoSettings();

// The device facts the addresses carry.
struct PromoDevice {
  std::string udid;      // the install's identifier
  std::string machine;   // "hw.machine"
  std::string firmware;  // the system's version
  std::string country;   // two letters of the current locale
};
PromoDevice CurrentPromoDevice();

// Replaces every occurrence of `word` in `text` by `value`.
std::string ReplaceWord(std::string text, const std::string& word, const std::string& value);
// A value as it may stand in an address (percent-encoded).
std::string AddressValue(const std::string& value);
// Fills a template's words one after another, in the order given (each value as given).
using TemplateWords = std::vector<std::pair<std::string, std::string>>;
std::string FillWords(std::string text, const TemplateWords& words);

// A name from a server or a bundle list that may become a file name: [A-Za-z0-9._-]+, no "..".
bool IsSafeCacheName(const std::string& name);
// Whether `path` stays inside `folder` once both are resolved ("." and ".." removed).
bool IsPathInside(const std::string& path, const std::string& folder);

// Store address prefix check: the address begins with one of the store addresses.
bool IsStoreAddress(const std::string& address);
// What a page may open outside the game: http, https, or a store address; one line, no blanks.
bool IsOpenablePromoAddress(const std::string& address);
// Opens the address outside the game through the installed opener; false (logged) when the link
// policy refuses it or no opener is installed.
using PromoLinkOpener = std::function<void(const std::string& address)>;
void SetPromoLinkOpener(PromoLinkOpener opener);
bool OpenPromoLink(const std::string& address);

// An alert without title with one button (the no-network and no-offer messages), through the
// presenter the shell installs; logged when none is installed.
using PromoAlertPresenter = std::function<void(const std::string& message, const std::string& button)>;
void SetPromoAlertPresenter(PromoAlertPresenter presenter);
void ShowPromoAlert(const std::string& message, const std::string& button);

// The module's log (standard output, which a run keeps in its log file). printf-style.
void PromoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
