// Building and fetching the game information report. The fetch goes through the platform's
// URL loading (libcurl here) on a detached thread, which the program stops and waits for before
// it exits (its exit handlers clean up the TLS library the thread may be using); only http and
// https are spoken, redirects are not followed, the reply is read up to a bound, and the address
// (which carries the device identifier) is never logged.
#include "online/arcnet/SendInfoInterface.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"
#include "host/DeviceId.h"
#include "host/DeviceInfo.h"
#include "host/Paths.h"

namespace {
const char kGameCode[] = "STS2";
const char kXprVersion[] = "1.5.0";
const char kGameVersion[] = "1.0.3a";
const char kDateFile[] = "dateI";
const long kFetchTimeoutSeconds = 30;
// The reply is thrown away; a server that sends more than this is cut off.
constexpr long kMaxReplyBytes = 64 * 1024;

std::mutex s_lock;
std::condition_variable s_idle;
std::string s_pendingURL;
bool s_running = false;
std::atomic<bool> s_stopping{false};
// Joined, not detached: the TLS library frees a thread's state only as the thread exits, which
// must happen before the program ends. Never destroyed, so a send still running at exit is left to it.
std::thread& Worker() {
  static auto* worker = new std::thread;
  return *worker;
}

// With s_lock held and the worker past its last use of it (s_running false).
void JoinFinishedWorker() {
  if (Worker().joinable()) Worker().join();
}

std::string WithoutBlanks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

size_t DiscardReply(char*, size_t size, size_t count, void* received) {
  size_t& total = *static_cast<size_t*>(received);
  total += size * count;
  return total > static_cast<size_t>(kMaxReplyBytes) ? 0 : size * count;
}

// Any non-zero answer ends the transfer: the program is closing.
int StopWhenClosing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return s_stopping ? 1 : 0; }

void Fetch(const std::string& url) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) {
    RX_DEBUG_OUT("game information: no URL loader\n");
    return;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kFetchTimeoutSeconds);
  size_t received = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, kMaxReplyBytes);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenClosing);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode rc = s_stopping ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
  if (rc != CURLE_OK) RX_DEBUG_OUT("game information: fetch failed (%d)\n", static_cast<int>(rc));
  curl_easy_cleanup(curl);
}
}  // namespace

std::string ArcnetCountryCode() {
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LANG");
  if (locale) {
    const char* underscore = std::strchr(locale, '_');
    if (underscore && underscore[1] >= 'A' && underscore[1] <= 'Z' && underscore[2] >= 'A' && underscore[2] <= 'Z' &&
        (underscore[3] == '\0' || underscore[3] == '.' || underscore[3] == '@')) {
      return std::string(underscore + 1, 2);
    }
  }
  return "XX";
}

int ResolveFilePath(const char* name, int inDocuments, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  out[0] = '\0';
  if (!name) return 0;
  std::string path = name;
  if (inDocuments) {
    path = host::DocumentsDir() + "/" + name;
  } else if (name[0] != '/') {
    std::string inBundle = host::BundleDir() + "/" + name;
    struct stat info {};
    if (stat(inBundle.c_str(), &info) == 0) path = inBundle;
  }
  return RX_API_STRLCPY(out, path.c_str(), outSize);
}

namespace {
// "yyyy-MM-dd_HH:mm:ss", the only form the file is ever written in, with fields in range.
bool IsInstallDate(const std::string& text) {
  static const char kForm[] = "dddd-dd-dd_dd:dd:dd";
  if (text.size() != sizeof kForm - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
  }
  auto field = [&text](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  return field(5) >= 1 && field(5) <= 12 && field(8) >= 1 && field(8) <= 31 && field(11) <= 23 && field(14) <= 59 &&
         field(17) <= 60;
}
}  // namespace

std::string ArcnetInstallDate() {
  char path[1024];
  if (!ResolveFilePath(kDateFile, 1, path, sizeof path)) return "";
  std::string stored;
  const bool read = ArcnetReadSmallFile(path, &stored);
  // Only the first line, and only a date: anything else is damage, kept aside and replaced.
  stored = stored.substr(0, stored.find_first_of("\r\n"));
  if (read && IsInstallDate(stored)) return stored;
  struct stat info {};
  // A damaged file that cannot be kept stays as it is; the run sends a date of its own.
  const bool replaceable = lstat(path, &info) != 0 || host::KeepDamagedFile(path, "holds no install date");
  // Not stored (yet): every report of this run sends the same date, the one a later write keeps.
  static std::mutex unstoredLock;
  static std::string unstored;
  std::lock_guard<std::mutex> guard(unstoredLock);
  if (unstored.empty()) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char date[32] = "";
    if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%d_%H:%M:%S", &local);
    unstored = date;
  }
  const std::string date = unstored;
  if (!replaceable) return date;
  const bool written = host::WriteFileAtomic(path, date.data(), date.size());
  host::NoteSaveWrite(kDateFile, written, std::strerror(errno));
  if (written)
    unstored.clear();
  else
    RX_DEBUG_OUT("cannot write %s\n", kDateFile);
  return date;
}

bool sendInfoInterface::BuildGameInfoURL(int languageIndex, std::string* url) {
  static const char* const kLanguages[] = {"EN", "FR", "DE", "IT", "SP", "JP"};
  std::string service = WithoutBlanks(ArcnetSettings::Current().redirectURL);
  if (service.empty()) return false;
  utsname system{};
  std::string firmware = uname(&system) == 0 ? system.release : "";
  const char* language = languageIndex >= 0 && languageIndex <= 5 ? kLanguages[languageIndex] : kLanguages[0];
  // Built pair by pair, each value encoded, so no value can add a parameter of its own.
  const std::pair<const char*, std::string> fields[] = {
      {"game", kGameCode},
      {"country", ArcnetCountryCode()},
      {"lg", language},
      {"ver", kXprVersion},
      {"d", host::MachineName()},
      {"f", firmware},
      {"udid", host::InstallId()},
      {"date_r", ArcnetInstallDate()},
      {"g_ver", kGameVersion},
  };
  std::string text = service + "/redir/iphoneloading.php";
  char separator = '?';
  for (const auto& field : fields) {
    text += separator;
    text += field.first;
    text += '=';
    text += ArcnetPercentEncode(WithoutBlanks(field.second));
    separator = '&';
  }
  *url = text;
  return true;
}

void sendInfoInterface::XPRSendGameInfo(int languageIndex, const char* /*versionText*/) {
  std::string url;
  if (!BuildGameInfoURL(languageIndex, &url)) {
    RX_DEBUG_OUT("game information: no RedirURL, not sent\n");
    return;
  }
  std::lock_guard<std::mutex> guard(s_lock);
  if (s_stopping) return;
  s_pendingURL = url;
  if (s_running) return;
  s_running = true;
  JoinFinishedWorker();
  Worker() = std::thread(&sendInfoInterface::sendInfo);
}

void sendInfoInterface::sendInfo() {
  for (;;) {
    std::string url;
    {
      std::lock_guard<std::mutex> guard(s_lock);
      if (s_pendingURL.empty()) {
        s_running = false;
        s_idle.notify_all();
        return;
      }
      url.swap(s_pendingURL);
    }
    RX_DEBUG_OUT("sending Game information\n");
    Fetch(url);
    RX_DEBUG_OUT("done sending Game information\n");
  }
}

bool sendInfoInterface::IsSending() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_running;
}

void sendInfoInterface::WaitUntilSent() {
  std::unique_lock<std::mutex> guard(s_lock);
  s_idle.wait(guard, [] { return !s_running; });
  JoinFinishedWorker();
}

void sendInfoInterface::StopSending() {
  s_stopping = true;
  {
    std::lock_guard<std::mutex> guard(s_lock);
    s_pendingURL.clear();
  }
  WaitUntilSent();
}
