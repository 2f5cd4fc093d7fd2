// The cross-promotion screen's rules: its texts, the start page, the link policy and the
// network state.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/DeviceId.h"
#include "host/net/Reachability.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"

namespace {
// In the order of the language codes: EN, FR, DE, IT, SP, JP.
const char* const kOverlay[] = {
    "Updating, please wait...", "Mise à jour, veuillez patienter...", "Aktualisiert, bitte warten...",
    "Aggiornamento in corso, attendi...", "Actualizando, por favor espera...", "更新中です。しばらくお待ちください。",
};
const char* const kNoNetwork[] = {
    "Cannot connect to server. No network found. Please try again later.",
    "Impossible de se connecter au serveur. Aucun réseau trouvé. Veuillez réessayer plus tard.",
    ("Verbindung zum Server konnte nicht hergestellt werden. Kein Netzwerk gefunden. Versuche es bitte später noch "
     "einmal."),
    "Impossibile connettersi al server. Rete non trovata. Si prega di riprovare più tardi.",
    "No se puede conectar con el servidor. No se encuentra ninguna red de conexión. Por favor, inténtalo más tarde.",
    "サーバーに接続できません。ネットワークが見つかりません。のちほどもう一度お試しください。",
};
const char kModuleVersion[] = "1.5.0";
const char kGameCode[] = "STS2";

// A language outside 0 to 5 falls back to English, so the tables are never read past their ends.
int Index(int language) { return language >= 0 && language <= 5 ? language : 0; }

// -1 while no answer is known, 0 for absent, 1 for reached. These three are static and atomic
// because the check runs on a detached thread that may outlive the screen that started it.
std::atomic<int> s_networkStatus{-1};
// Set by the watchdog and kept until ResetNetworkState(); meanwhile the network counts as absent
// and no check starts.
std::atomic<bool> s_lowNetwork{false};
// True while a check runs, so that there is one at a time.
std::atomic<bool> s_checkStarted{false};

// "http://host[:port]/..." -> host and port (80 unless given).
void HostAndPort(const std::string& address, std::string* host, int* port) {
  const size_t scheme = address.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = address.find('/', start);
  std::string hostPort = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  *port = address.compare(0, 8, "https://") == 0 ? 443 : 80;
  const size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos && hostPort.find(']') == std::string::npos) {
    *port = std::atoi(hostPort.c_str() + colon + 1);
    hostPort.resize(colon);
  }
  *host = hostPort;
}
}  // namespace

const char* xprhtmlViewController::OverlayText(int language) { return kOverlay[Index(language)]; }
const char* xprhtmlViewController::NoNetworkMessage(int language) { return kNoNetwork[Index(language)]; }
const char* xprhtmlViewController::AlertButton(int language) { return Index(language) == 4 ? "Acep." : "OK"; }

// defaultDocumentsPath ends in a slash, so "core/" follows directly.
std::string xprhtmlViewController::StartPageAddress() const { return "file://" + defaultDocumentsPath + "core/redir.htm"; }

// Fills the words in memory only. The cached file keeps them, so a new language or device value
// shows at the next call. A missing page gives an empty text.
std::string xprhtmlViewController::StartPageHtml() const {
  std::ifstream in(defaultDocumentsPath + "core/redir.htm", std::ios::binary);
  if (!in) return "";
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PromoDevice device = CurrentPromoDevice();
  page = FillWords(std::move(page), {{"VERSION", kModuleVersion},
                                     {"FROM", kGameCode},
                                     {"LANG", LanguageCode(_gamelanguage)},
                                     {"COUNTRY", AddressValue(device.country)},
                                     {"DEVICE", AddressValue(device.machine)},
                                     {"FIRMWARE", AddressValue(device.firmware)},
                                     {"UDIDPHONE", AddressValue(device.udid)}});
  return page;
}

bool xprhtmlViewController::IsPageFile(const std::string& address) const {
  if (address.compare(0, 7, "file://") != 0) return false;
  const std::string path = address.substr(7, address.find_first_of("?#") == std::string::npos
                                                  ? std::string::npos
                                                  : address.find_first_of("?#") - 7);
  return IsPathInside(path, defaultDocumentsPath) || IsPathInside(path, m_bundleHtml);
}

// The order of the tests decides. The redirect address closes the screen whether tapped or not and
// with or without network; then everything outside the permitted kinds is refused; only then do
// the tap and the network count.
xprhtmlViewController::LinkAction xprhtmlViewController::LinkPolicy(const std::string& address, bool linkTap,
                                                                    bool networkAvailable) const {
  const std::string server = CurrentPromoSettings().adServer;
  const std::string redirect = server + "/redir";
  // The byte behind "/redir" must be the end, '/' or '?', so "/redirect" does not close the
  // screen. An empty server is ruled out first, as its prefix would be just "/redir".
  if (!server.empty() && address.compare(0, redirect.size(), redirect) == 0 &&
      (address.size() == redirect.size() || address[redirect.size()] == '/' || address[redirect.size()] == '?'))
    return kQuitScreen;
  // The page reads nothing outside the "html" folders; the web is reached only by http(s).
  const bool web = address.compare(0, 7, "http://") == 0 || address.compare(0, 8, "https://") == 0;
  if (!web && !IsPageFile(address) && !IsStoreAddress(address) && address != "about:blank") return kRefused;
  // Not a tap, so the page loads or redirects by itself: a store address goes to the store,
  // anything else permitted loads in place.
  if (!linkTap) {
    if (IsStoreAddress(address)) return networkAvailable ? kOpenStore : kNoNetworkAlert;
    return kAllowLoad;
  }
  // Only taps to the ad server need the network here; a tap on a bundled or cached page still
  // works without it.
  if (!networkAvailable && !server.empty() && address.compare(0, server.size(), server) == 0) return kNoNetworkAlert;
  return kLoadItself;
}

// Returns at once; the answer is read later through NetworkStatus(). After the watchdog has
// struck, no new check is made.
void xprhtmlViewController::StartNetworkCheck() {
  if (s_lowNetwork) {
    s_networkStatus = 0;
    return;
  }
  // The exchange tests and sets in one step, so two callers cannot both start a check.
  if (s_checkStarted.exchange(true)) return;
  s_networkStatus = -1;
  const PromoSettings settings = CurrentPromoSettings();
  std::string host;
  int port = 80;
  HostAndPort(settings.reachabilityHost.empty() ? settings.adServer : settings.reachabilityHost, &host, &port);
  // Host and port are copied and `this` is not captured, so the screen may close while the check
  // runs.
  std::thread([host, port] {
    const bool reached = host::CanReachHost(host, port, 3000);
    int expected = -1;
    // A check that answers after the watchdog changes nothing: the network counts as absent.
    s_networkStatus.compare_exchange_strong(expected, reached ? 1 : 0);
    s_checkStarted = false;
  }).detach();
}

int xprhtmlViewController::NetworkStatus() { return s_lowNetwork ? 0 : s_networkStatus.load(); }

// Meant for after StartNetworkCheck(): -1 is also the state before any check, and there too this
// would mark the network absent. Once an answer is in, it changes nothing.
void xprhtmlViewController::NetworkWatchdog() {
  int expected = -1;
  if (s_networkStatus.compare_exchange_strong(expected, 0)) {
    s_lowNetwork = true;
    PromoLog("promotion: the network check did not answer; the network counts as absent");
  }
}

// Leaves s_checkStarted alone: a check still under way keeps a new one from starting, and its
// answer counts, as the status is -1 again.
void xprhtmlViewController::ResetNetworkState() {
  s_networkStatus = -1;
  s_lowNetwork = false;
}
