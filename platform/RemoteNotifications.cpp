// Notification payloads, the alerts they show, and the two redirects.
#include "platform/RemoteNotifications.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Platform.h"
#include "host/DeviceInfo.h"
#include "host/JoinedThreads.h"
#include "host/Log.h"
#include "host/Locale.h"
#include "host/Paths.h"
#include "host/audio/AudioOutput.h"
#include "host/RunLoop.h"
#include "host/ui/Views.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/SendInfoInterface.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/GameThread.h"

// Turns a notification's key and value pairs into an on-screen alert, and an accepted promotion or
// a Twitter request into a web request whose reply is an address to open. An alert gets an id and
// a place in the open list, is shown on the main thread, and comes back through AlertAnswered. A
// redirect fills a template, runs its GET on a worker thread and posts the outcome to the redirect
// loop, which opens the address or shows a failure alert. One recursive mutex guards the alerts,
// texts and link settings, while the redirect and indicator flags are atomics. Window input is off
// during a redirect, so every path that ends one must call HideRedirectActivity.
extern char** environ;

namespace {
constexpr const char* kAlertTitle = "Stormspear 2";
// The upper-case words named in StoreRedirectAddress's value list are placeholders. FillTemplate
// matches them as plain text anywhere, so the fixed part of the address must not contain one by
// accident.
constexpr const char* kStoreTemplate =
    "/redir/?from=FROMGAME&op=IPHO&game=PROMOTEDGAME&ctg=PUSHCTG&pp=1&ver=VERSION&lg=LANG&country=COUNTRY&d=DEVICE&f="
    "FIRMWARE&udid=UDIDPHONE";
constexpr const char* kTwitterTemplate =
    "/redir/?from=CURRENTGAME&op=IPHO&pp=1&t=twitter&game=CURRENTGAME&ver=VERSION&lg=LANG&country=COUNTRY&d=DEVICE&f="
    "FIRMWARE&udid=UDIDPHONE";
// The store link sends this fixed text, while the Twitter link sends the version its caller passes
// in.
constexpr const char* kStoreVersion = "1.0.3a";
// The redirect request's time-out, as the platform's request had it.
constexpr long kRedirectTimeoutSeconds = 13;
// A redirect reply is one address: more than this is not one.
constexpr size_t kMaxReplyBytes = 4096;

// Released before calls to the view layer (Show, Answer, Close) and to the opener, so neither runs
// under the lock.
std::recursive_mutex s_mutex;  // the state below; alerts may be answered from inside handlers
std::vector<ShellAlert> s_alerts;
// The pointers are not owned. An alert has no entry until its show task has run, and a pointer is
// checked with IsAlertOpen before it is used.
std::map<int, host::ui::Alert*> s_shownAlerts;  // the view layer's alert of each open one, once shown
int s_nextAlertId = 1;
// Id of the promotion alert whose answer may open the store; 0 means none, which no alert can have
// because ids start at 1.
int s_storeLinkAlert = 0;
// Doubles as the mark that an invitation is up: while it holds a name, further "play"
// notifications are dropped.
std::string s_playAlertUser;
std::string s_promotedGameCode;
// PUSH for a promotion received by DidReceiveRemoteNotification, PUSH_R for one passed to
// HandleLaunchNotification; it becomes the ctg field of the store link.
std::string s_pushCategory;
// Room for 64 token bytes at two hex digits each, plus the terminator: 2 * 64 + 1 = 129.
char s_deviceTokenText[129] = "";
int s_gameIdentifier = -1;  // -1: the QID setting
LinkOpener s_opener;
std::vector<std::string> s_storePrefixes;
std::string s_redirectServer;
// Null stands for the main run loop.
host::RunLoop* s_redirectLoop = nullptr;
std::atomic<bool> s_twitterPending{false};
std::atomic<int> s_twitterLanguage{0};
std::atomic<bool> s_redirectRunning{false};
std::string s_lastOpened;
// The large activity indicator's size on the phone; an indicator not centred sits at the window's
// corner.
constexpr float kActivitySize = 37.0f;
std::atomic<bool> s_activityShown{false};
std::atomic<float> s_activityX{0.0f};
std::atomic<float> s_activityY{0.0f};

// Redirect requests run on threads of their own, joined (never destroyed: threads still running
// at exit are left to it).
host::JoinedThreads& RedirectThreads() {
  static auto* threads = new host::JoinedThreads;
  return *threads;
}

// A missing key and an empty value look the same to callers, so a payload without a button label
// still gives an alert, with an empty label.
std::string Value(const PushPayload& payload, const char* key) {
  auto it = payload.find(key);
  return it == payload.end() ? std::string() : it->second;
}

// The number a text starts with, as the platform's integer reading does (0 when none).
long IntValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

void AlertAnswered(int alertId, int index);

// Puts a shell alert on screen through the view layer (on the main thread; the id is the
// caller's at once) and keeps it in the open list until one of its buttons answers it.
int ShowShellAlertOf(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
  int id = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    id = s_nextAlertId++;
    ShellAlert alert;
    alert.id = id;
    alert.title = title;
    alert.message = message;
    alert.buttons = buttons;
    // Listed before it is shown, so the alert can already be answered by its id while the show
    // task is still waiting.
    s_alerts.push_back(alert);
  }
  // Captures copies, because the task may run after this function has returned.
  auto show = [id, title, message, buttons] {
    {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      bool open = false;
      for (const ShellAlert& a : s_alerts) open = open || a.id == id;
      if (!open) return;  // answered or forgotten before it reached the screen
    }
    host::ui::Alert* shown = host::ui::Alert::Show(title, message, buttons, [id](int index) { AlertAnswered(id, index); });
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_shownAlerts[id] = shown;
  };
  // On the main thread the alert is up before the id is returned; from another thread the task is
  // queued and not waited for.
  if (host::MainRunLoop().IsLoopThread()) show();
  else host::PerformOnMainThread(show, false);
  return id;
}

int ShowAlert(const std::string& message, const std::vector<std::string>& buttons) {
  return ShowShellAlertOf(kAlertTitle, message, buttons);
}

void ShowFailureAlert(const std::string& message, const std::string& button) {
  ShowShellAlertOf("", message, {button});  // empty title
}

// What a button of a shell alert does: the promotion's accept button opens the store link, and
// either of its buttons resumes the game; any other alert's button ends the invitation's wait.
void AlertAnswered(int alertId, int index) {
  bool storeLink = false;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    auto it = s_alerts.begin();
    while (it != s_alerts.end() && it->id != alertId) ++it;
    // An id that is no longer listed was answered or reset already, so a second answer does
    // nothing.
    if (it == s_alerts.end()) return;
    s_alerts.erase(it);
    s_shownAlerts.erase(alertId);
    // What to do is decided under the lock and done after it, since opening the store and resuming
    // the game call far outside this state.
    storeLink = alertId == s_storeLinkAlert;
    if (storeLink) s_storeLinkAlert = 0;
    else s_playAlertUser.clear();
  }
  if (storeLink) {
    // Index 1 is the second button of the promotion alert, the accept button; index 0 only resumes
    // the game.
    if (index == 1) EnterAppStore(GetDeviceLanguage());
    ResumeGame();
  }
}

// The redirect's activity indicator (a large white one) at its centre in the window's portrait
// points, and the window's input off, until the request ends.
void ShowRedirectActivity(float centreX, float centreY) {
  s_activityX = centreX;
  s_activityY = centreY;
  s_activityShown = true;
  AppController::SetWindowInteraction(false);
}

void HideRedirectActivity() {
  AppController::SetWindowInteraction(true);
  s_activityShown = false;
}

// The default opener: the desktop's, started without a shell so the address stays one argument.
void OpenWithDesktop(const std::string& address) {
  // The wait for the child blocks until it exits, so it has a thread of its own; the captured copy
  // of the address keeps argv valid for the spawn.
  std::thread([address] {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      Log("links: xdg-open could not be started");
      return;
    }
    int status = 0;
    // Collects the child's exit status, without which the ended process would stay behind as a
    // zombie.
    waitpid(pid, &status, 0);
  }).detach();
}

void OpenAddress(const std::string& address) {
  LinkOpener opener;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    // The opener is copied so it can be called without the lock, and may then replace itself or
    // take its time.
    opener = s_opener;
    s_lastOpened = address;
  }
  if (opener) opener(address);
  else OpenWithDesktop(address);
}

// Every placeholder replaced in one pass over the template, each value percent-encoded: a value
// can neither add query fields nor bring in another placeholder.
std::string FillTemplate(const char* text, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  const std::string t = text;
  for (size_t i = 0; i < t.size();) {
    bool replaced = false;
    for (const auto& v : values) {
      // The first match in list order wins, so a placeholder that begins another would have to
      // come after it. Near the end of the template compare only looks at the characters left, so
      // it cannot run over.
      if (t.compare(i, v.first.size(), v.first) == 0) {
        out += ArcnetPercentEncode(v.second);
        // Skips the placeholder in the template; the value went straight to the output and is not
        // searched again. With LANG as FR, "&lg=LANG&" becomes "&lg=FR&".
        i += v.first.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += t[i++];
  }
  return out;
}

// The bundle's version text (its "version" file, first line, at most 99 bytes).
std::string BundleVersion() {
  std::FILE* f = std::fopen((host::BundleDir() + "/version").c_str(), "rb");
  if (!f) return std::string();
  char line[100] = "";
  // An empty file gives no line, and the version is then empty, as it is when the file is missing.
  if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
  std::fclose(f);
  std::string v = line;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

std::string DeviceUdid() {
  // Starts as empty text, so a call that writes nothing gives an empty identifier.
  char udid[256] = "";
  GetDeviceUDID(udid);
  return udid;
}

// Filled by CollectBody during the transfer; tooLarge tells a reply cut off here from a failure of
// the network.
struct Reply {
  std::string body;
  bool tooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  Reply* reply = static_cast<Reply*>(user);
  const size_t n = size * count;
  // libcurl may deliver a body in several pieces, so the limit is on the sum: 4000 bytes held and
  // 96 more fit exactly, while 97 more end the transfer. Returning fewer bytes than were given is
  // how a write callback makes libcurl stop.
  if (reply->body.size() + n > kMaxReplyBytes) {
    reply->tooLarge = true;
    return 0;  // ends the transfer
  }
  reply->body.append(data, n);
  return n;
}

// The request finished (body) or failed (error), back on the redirect loop.
void ConnectionDidFinish(const std::string& body) {
  Log("Succeeded! Received %d bytes of data", static_cast<int>(body.size()));
  std::string address = body;
  // A line end or spaces after the address are not part of it and would otherwise be passed on to
  // the opener.
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r' || address.back() == ' '))
    address.pop_back();
  if (IsOpenableAddress(address)) OpenAddress(address);
  else Log("links: the redirect reply is not an address this game opens; nothing is opened");
  HideRedirectActivity();
  // Cleared last, so IsRedirectRunning stays true until the reply has been dealt with.
  s_redirectRunning = false;
}

void ConnectionDidFail(const std::string& error, const std::string& pathForLog) {
  // The failing address carries the device identifier: only its path is logged.
  Log("links: the redirect request failed (%s) for %s", host::LogText(error).c_str(), host::LogText(pathForLog).c_str());
  HideRedirectActivity();
  s_redirectRunning = false;
  std::string message, button;
  TwitterFailureText(s_twitterLanguage, &message, &button);
  ShowFailureAlert(message, button);
}

// Starts the GET of a redirect: the reply is handled on the redirect loop.
void StartRedirect(const std::string& query, const std::string& failureMessage, const std::string& failureButton,
                   float activityX, float activityY) {
  ShowRedirectActivity(activityX, activityY);
  const std::string server = RedirectServer();
  const std::string url = server + query;
  // Without a server, or with a character the header check refuses, no thread is started: the
  // indicator goes again and the caller's failure text is shown at once.
  if (server.empty() || !ArcnetIsHeaderSafe(url.c_str())) {
    HideRedirectActivity();
    ShowFailureAlert(failureMessage, failureButton);
    return;
  }
  // Set before the thread starts; set afterwards, it could overwrite the false of a request that
  // had already ended.
  s_redirectRunning = true;
  // Chosen on the calling thread and kept as a bare pointer, so the loop has to outlive the
  // request.
  host::RunLoop* loop = s_redirectLoop ? s_redirectLoop : &host::MainRunLoop();
  // Everything before the question mark, here "/redir/"; the query with the device identifier
  // stays out of the log.
  const std::string logPath = query.substr(0, query.find('?'));
  RedirectThreads().Start([url, loop, logPath] {
    Reply reply;
    std::string error;
    CURL* curl = curl_easy_init();
    if (!curl) {
      error = "no connection could be made";
    } else {
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
      // A moved address is followed, as the platform's connection did, a few times at most and
      // only to web addresses.
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      // Keeps libcurl from using signals for its time-outs, which is needed when transfers run on
      // several threads.
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRedirectTimeoutSeconds);
      curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);  // reload, nothing cached
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
      // The reply lives on this thread's stack, which is enough because curl_easy_perform returns
      // only when the transfer is over.
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
      const CURLcode code = curl_easy_perform(curl);
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      // Tested first because the stopped transfer also comes back as a write error, whose text
      // would hide the real cause. The HTTP status counts only when the transfer itself succeeded,
      // and just 200 to 299 pass.
      if (reply.tooLarge) error = "the reply is longer than an address";
      else if (code != CURLE_OK) error = curl_easy_strerror(code);
      else if (status < 200 || status >= 300) error = "the server answered " + std::to_string(status);
      curl_easy_cleanup(curl);
    }
    std::string body = reply.body;
    // The outcome is handled on the loop, not here, since it opens addresses and shows alerts; the
    // task holds copies because this thread may end first.
    const bool posted = host::PerformOn(
        *loop,
        [body, error, logPath] {
          if (error.empty()) ConnectionDidFinish(body);
          else ConnectionDidFail(error, logPath);
        },
        false);
    // When the loop does not take the task, neither handler will run, so the window's input and
    // the running flag are restored here.
    if (!posted) {
      HideRedirectActivity();
      s_redirectRunning = false;
    }
  });
}
}  // namespace


// One key=value pair per line, split at the first equals sign: "a=b=c" gives key "a" with value
// "b=c". Lines with no equals sign or an empty key are skipped, and a repeated key keeps its last
// value.
PushPayload ParsePayloadLines(const std::string& text) {
  PushPayload payload;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line end.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) payload[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return payload;
}

std::vector<ShellAlert> OpenAlerts() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_alerts;
}

bool PressAlertButton(int alertId, int index) {
  // Stays null while the alert has not reached the screen; the press is then handed straight to
  // AlertAnswered.
  host::ui::Alert* shown = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    bool open = false;
    for (const ShellAlert& a : s_alerts) open = open || a.id == alertId;
    if (!open) return false;
    auto it = s_shownAlerts.find(alertId);
    if (it != s_shownAlerts.end()) shown = it->second;
  }
  // The press goes through the alert on screen, which then leaves it.
  if (shown && host::ui::IsAlertOpen(shown)) shown->Answer(index);
  else AlertAnswered(alertId, index);
  return true;
}

// The game identifier, opener, link prefixes, server and loop stay as they were set. Alert ids
// also keep counting, so a late callback of an old alert cannot match a new one.
void ResetNotificationState() {
  // Joined before the state is cleared, so a worker that ends late does not touch it after the
  // reset.
  RedirectThreads().Join(true);
  std::vector<host::ui::Alert*> shown;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    // The lists are emptied before the alerts are closed: should closing one report an answer,
    // AlertAnswered finds no such id and neither opens the store nor resumes the game.
    for (const auto& entry : s_shownAlerts) shown.push_back(entry.second);
    s_shownAlerts.clear();
    s_alerts.clear();
  }
  for (host::ui::Alert* alert : shown)
    if (host::ui::IsAlertOpen(alert)) alert->Close();
  HideRedirectActivity();
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_storeLinkAlert = 0;
  s_playAlertUser.clear();
  s_promotedGameCode.clear();
  s_pushCategory.clear();
  s_deviceTokenText[0] = '\0';
  s_twitterPending = false;
  s_redirectRunning = false;
  s_lastOpened.clear();
}

void DidRegisterForRemoteNotifications(const uint8_t* token, size_t length) {
  static const char kHex[] = "0123456789abcdef";
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  size_t n = 0;
  // A null token gives empty text. The bound leaves room for two digits and the terminator, so
  // bytes after the 64th are dropped.
  for (size_t i = 0; token && i < length && n + 2 < sizeof s_deviceTokenText; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    s_deviceTokenText[n++] = kHex[token[i] >> 4];
    s_deviceTokenText[n++] = kHex[token[i] & 15];
  }
  s_deviceTokenText[n] = '\0';
  // The token identifies the device to the push service: its length only.
  Log("notifications: device token of %zu bytes registered", length);
  SetDeviceToken(s_deviceTokenText);
}

void DidFailToRegisterForRemoteNotifications(const std::string& error) {
  Log("notifications: registration failed: %s", host::LogText(error).c_str());
}

void DidReceiveRemoteNotification(const PushPayload& payload) {
  const std::string type = Value(payload, "type");
  Log("notifications: a \"%s\" notification", host::LogText(type, 40).c_str());
  const std::string message = Value(payload, "aps.alert.body");
  if (type == "play") {
    {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      if (!s_playAlertUser.empty()) return;  // an invitation is up
    }
    // An invitation for another game shows nothing and records nothing, so it cannot block
    // the invitations that follow.
    if (IntValue(Value(payload, "fromQID")) != GameIdentifier()) return;
    {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      // At most 31 bytes of the name are kept.
      s_playAlertUser = Value(payload, "username").substr(0, 31);
    }
    ShowAlert(message, {Value(payload, "button_ignore"), Value(payload, "button_play")});
  } else if (type == "xprcode") {
    // Paused before the alert appears; AlertAnswered resumes the game whichever button is pressed.
    PauseGame();
    {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      s_promotedGameCode = Value(payload, "xprcode");
      s_pushCategory = "PUSH";
    }
    // The order matters: AlertAnswered takes index 1 as acceptance, so the ignore button has to
    // stay first.
    const int id = ShowAlert(message, {Value(payload, "button_ignore"), Value(payload, "aps.alert.action-loc-key")});
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_storeLinkAlert = id;
  } else {
    // Any other type, or none at all, is a plain message with one button.
    ShowAlert(message, {Value(payload, "button_ok")});
  }
}

// Shows no alert and does not pause; it only records the promotion that a later store link will
// name.
void HandleLaunchNotification(const PushPayload& payload) {
  if (Value(payload, "type") != "xprcode") return;
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_promotedGameCode = Value(payload, "xprcode");
  s_pushCategory = "PUSH_R";
}

void SetGameIdentifier(int id) { s_gameIdentifier = id; }
// Zero counts as a set identifier; a negative one goes back to the settings' value.
int GameIdentifier() { return s_gameIdentifier >= 0 ? s_gameIdentifier : ArcnetSettings::Current().qid; }

std::string PlayAlertUser() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_playAlertUser;
}
std::string PromotedGameCode() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_promotedGameCode;
}
std::string PushCategory() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_pushCategory;
}

// An empty opener brings back the desktop's own.
void SetLinkOpener(LinkOpener opener) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_opener = std::move(opener);
}

void SetStoreLinkPrefixes(const std::vector<std::string>& prefixes) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_storePrefixes = prefixes;
}

bool IsOpenableAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaxReplyBytes || !ArcnetIsHeaderSafe(address.c_str())) return false;
  // Something must follow the prefix, so a bare scheme is refused. An empty prefix never matches,
  // as it would otherwise let every address through. The comparison is case-sensitive.
  auto startsWith = [&](const std::string& prefix) {
    return !prefix.empty() && address.size() > prefix.size() && address.compare(0, prefix.size(), prefix) == 0;
  };
  if (startsWith("http://") || startsWith("https://")) return true;
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  for (const std::string& p : s_storePrefixes)
    if (startsWith(p)) return true;
  return false;
}

void OpenOutside(const std::string& address) { OpenAddress(address); }

void ShowShellAlert(const std::string& message, const std::string& button) { ShowFailureAlert(message, button); }

void SetRedirectServer(const std::string& address) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_redirectServer = address;
}

std::string RedirectServer() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  // An empty override falls back to the settings. Trailing slashes are then removed because the
  // templates begin with one, and the joined address would have two.
  std::string server = s_redirectServer.empty() ? ArcnetSettings::Current().redirectURL : s_redirectServer;
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

void SetRedirectLoop(host::RunLoop* loop) { s_redirectLoop = loop; }

// Device languages are numbered differently from the social ones: 1 is FR here but JP in
// TwitterLanguageCode. A number outside 0 to 9 gives EN.
const char* StoreLinkLanguageCode(int deviceLanguage) {
  static const char* kCodes[] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "SC", "KR", "RU"};
  return deviceLanguage >= 0 && deviceLanguage < 10 ? kCodes[deviceLanguage] : kCodes[0];
}

// Numbers 6 and 7 are sent as EN, although TwitterFailureText has Chinese and Korean rows for
// them.
const char* TwitterLanguageCode(int socialLanguage) {
  static const char* kCodes[] = {"EN", "JP", "DE", "FR", "IT", "SP", "EN", "EN"};
  return socialLanguage >= 0 && socialLanguage < 8 ? kCodes[socialLanguage] : kCodes[0];
}

void TwitterFailureText(int socialLanguage, std::string* message, std::string* button) {
  static const char* kTexts[8][2] = {
      {"Cannot connect to server. No network found. Please try again later.", "OK"},
      {"サーバーに接続できません。ネットワークが見つかりません。のちほどもう一度お試しください。", "OK"},
      {"Verbindung zum Server konnte nicht hergestellt werden. Kein Netzwerk gefunden. Versuche es bitte später "
       "erneut.",
       "OK"},
      {"Impossible de se connecter au serveur. Aucun réseau trouvé. Veuillez réessayer plus tard.", "OK"},
      {"Impossibile connettersi al server. Rete non trovata. Riprova più tardi.", "OK"},
      {"No se puede conectar con el servidor. No se ha encontrado ninguna red disponible. Por favor, inténtalo más "
       "tarde.",
       "Acep."},
      {"无法连接到服务器。没有找到网络。请稍后再试。", "确认"},
      {"연결이 실패했습니다. 다시 시도해 보세요.", "확인"}};
  // The rows follow the social numbering; a number outside the table reads the English row. Both
  // output pointers must be valid.
  const int i = socialLanguage >= 0 && socialLanguage < 8 ? socialLanguage : 0;
  *message = kTexts[i][0];
  *button = kTexts[i][1];
}

void StoreFailureText(int deviceLanguage, std::string* message, std::string* button) {
  static const char* kTexts[9][2] = {
      {"Cannot connect to server. No network found. Please try again later.", "OK"},
      {"Impossible de se connecter au serveur. Aucun réseau trouvé. Veuillez réessayer plus tard.", "OK"},
      {"Verbindung zum Server konnte nicht hergestellt werden. Kein Netzwerk gefunden. Versuche es bitte später "
       "erneut.",
       "OK"},
      {"No se puede conectar con el servidor. No se ha encontrado ninguna red disponible. Por favor, inténtalo más "
       "tarde.",
       "Acep."},
      {"Impossibile connettersi al server. Rete non trovata. Riprova più tardi.", "OK"},
      {"ネットワークが見つかりません 再度お試しください", "Ok"},
      {"Não foi possível conectar ao servidor. Rede não encontrada. Favor tentar novamente mais tarde.", "OK"},
      {"无法连接到服务器。找不到网络连接。请稍后重试。", "OK"},
      {"서버에 연결할 수 없습니다. 네트워크를 찾을 수 없습니다. 나중에 다시 시도하세요.", "OK"}};
  // Russian has no row of its own: English.
  const int i = deviceLanguage >= 0 && deviceLanguage < 9 ? deviceLanguage : 0;
  *message = kTexts[i][0];
  *button = kTexts[i][1];
}

std::string StoreRedirectAddress(int deviceLanguage) {
  // With no promotion recorded, the game and ctg fields are sent empty.
  return FillTemplate(kStoreTemplate, {{"FROMGAME", "2219"},
                                       {"PROMOTEDGAME", PromotedGameCode()},
                                       {"PUSHCTG", PushCategory()},
                                       {"VERSION", kStoreVersion},
                                       {"LANG", StoreLinkLanguageCode(deviceLanguage)},
                                       {"COUNTRY", ArcnetCountryCode()},
                                       {"DEVICE", host::MachineName()},
                                       {"FIRMWARE", host::SystemVersion()},
                                       {"UDIDPHONE", DeviceUdid()}});
}

std::string TwitterRedirectAddress(int socialLanguage, const std::string& version) {
  // The device's model name: the machine's name here.
  std::string model = host::MachineName();
  // Done before the encoding, so a space in the name arrives as an underscore and not as an
  // encoded space; the store link sends the name unchanged.
  for (char& c : model)
    if (c == ' ') c = '_';
  return FillTemplate(kTwitterTemplate, {{"CURRENTGAME", "STS2"},
                                         {"VERSION", version},
                                         {"LANG", TwitterLanguageCode(socialLanguage)},
                                         {"COUNTRY", ArcnetCountryCode()},
                                         {"DEVICE", model},
                                         {"FIRMWARE", host::SystemVersion()},
                                         {"UDIDPHONE", DeviceUdid()}});
}

void EnterAppStore(int deviceLanguage) {
  std::string message, button;
  StoreFailureText(deviceLanguage, &message, &button);
  // Half the indicator's size puts its edges on the window's corner: a centre of 18.5 with 37
  // across starts at 0.
  StartRedirect(StoreRedirectAddress(deviceLanguage), message, button, kActivitySize / 2, kActivitySize / 2);
}

void RequestTwitter(int socialLanguage) {
  // Stored before the flag, so a thread that sees the request pending also finds its language. A
  // second request before the first is served replaces it.
  s_twitterLanguage = socialLanguage;
  s_twitterPending = true;
}

bool IsTwitterPending() { return s_twitterPending; }

bool ServePendingTwitter() {
  // Reads and clears the flag in one step, so a request is served once even when two threads ask
  // together.
  if (!s_twitterPending.exchange(false)) return false;
  const int language = s_twitterLanguage;
  // startTwitter: the bundle's version, then the request (on the main thread, waited for).
  host::PerformOnMainThread(
      [language] {
        ButtonEventGet(0, language, ReadBundleVersion(), AppController::GameOrientation(), 320, 480);
      },
      true);
  return true;
}

void ButtonEventGet(int kind, int language, const std::string& version, int orientation, int width, int height) {
  (void)kind, (void)orientation, (void)width, (void)height;
  // Kept because a failure arrives later, when ConnectionDidFail needs the language for its text.
  s_twitterLanguage = language;
  std::string message, button;
  TwitterFailureText(language, &message, &button);
  StartRedirect(TwitterRedirectAddress(language, version), message, button, 20.0f, 20.0f);
}

std::string ReadBundleVersion() { return BundleVersion(); }

bool IsRedirectRunning() { return s_redirectRunning; }

// Either pointer may be null. The centre is the last one set, even when the result says that no
// indicator is shown.
bool RedirectActivity(float* centreX, float* centreY) {
  if (centreX) *centreX = s_activityX;
  if (centreY) *centreY = s_activityY;
  return s_activityShown;
}

// The address last handed to an opener, whether or not anything came of it.
std::string LastOpenedAddress() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_lastOpened;
}
