// The promotion cache's update: the exchange with the promotion server, the package downloads
// and the hand-over of a new page design with the screen.
#include "promotion/XprHtmlViewController.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/Log.h"
#include "host/Paths.h"
#include "host/net/HttpFetch.h"
#include "promotion/PromoServices.h"

namespace fs = std::filesystem;

namespace {
// A paid package counts as downloaded only when all of these were written.
const char* const kPaidFiles[] = {"gamedescription.txt", "icon.jpg", "scr0.jpg", "scr1.jpg", "scr2.jpg", "splash.jpg"};

// Entries in use: all but the closing empty one.
size_t Used(const std::vector<std::string>& list) { return list.empty() ? 0 : list.size() - 1; }
}  // namespace

int xprhtmlViewController::UpdateDone() const {
  std::lock_guard<std::mutex> lock(m_updateMutex);
  return b_update_done;
}

// The screen's side of the hand-over: moving the state away from kUpdateWantsOverlay lets the
// waiting parseResponse() go on.
void xprhtmlViewController::SetUpdateDone(int state) {
  {
    std::lock_guard<std::mutex> lock(m_updateMutex);
    b_update_done = state;
  }
  m_updateChanged.notify_all();
}

// Stops the update: m_cancel reaches the running fetch, b_dont_parse the steps between. Both are
// set under the mutex, so a worker about to wait for the overlay cannot miss the change and sleep
// on.
void xprhtmlViewController::SetDontParse() {
  {
    std::lock_guard<std::mutex> lock(m_updateMutex);
    b_dont_parse = true;
    m_cancel = true;
  }
  m_updateChanged.notify_all();
}

// Blocks until both threads end. Call SetDontParse() first when the screen goes away, or an update
// waiting for its overlay keeps this waiting. A worker must not call it, as it would join itself.
void xprhtmlViewController::JoinWorkers() {
  if (m_copyThread.joinable()) m_copyThread.join();
  if (m_updateThread.joinable()) m_updateThread.join();
}

void xprhtmlViewController::StartUpdateThread() {
  // Waits for an earlier update to end, because a joinable std::thread may not be assigned to. The
  // caller blocks for that time.
  if (m_updateThread.joinable()) m_updateThread.join();
  m_updateThread = std::thread([this] { startUpdateHTML(); });
}

void xprhtmlViewController::startUpdateHTML() { parseResponse(ResponsePath()); }

// Joins the bundle's codes for the request, with an empty field between paid and free. Paid a, b
// and free x, y give "a,b,,x,y"; paid alone gives "a,b,"; no codes at all give ",". The closing
// empty entries are left out.
std::string xprhtmlViewController::BundleValue() const {
  std::string value = filenamePaid.empty() ? "" : filenamePaid[0];
  value += ",";
  for (size_t i = 1; i < Used(filenamePaid); ++i) value += filenamePaid[i] + ",";
  if (filenameFree.size() >= 2) value += ",";
  for (size_t i = 0; i < Used(filenameFree); ++i) value += (i ? "," : "") + filenameFree[i];
  return value;
}

// Accepts 1 to 255 bytes from space to '~'. Bytes above 0x7F fail whether char is signed or not. A
// line end fails too, so a version.txt ending in one is passed over for the bundle's version.
bool xprhtmlViewController::IsVersionText(const std::string& text) {
  if (text.empty() || text.size() > 255) return false;
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Fetches one file within two limits, its own and what is left for the package. Callers set
// m_packageBytes to 0 at the start of a package or design and clear m_downloadError, since only an
// empty error text is filled.
bool xprhtmlViewController::downloadResFromURL(const std::string& address, const std::string& path) {
  host::HttpRequest request;
  request.url = address;
  request.cancel = &m_cancel;
  // The inner min keeps the unsigned subtraction from wrapping should the sum ever pass the limit.
  const size_t room = kMaxPackageBytes - std::min(m_packageBytes, kMaxPackageBytes);
  request.maxBytes = std::min(kMaxFileBytes, room);
  const host::HttpResult result = host::HttpFetch(request);
  if (!result.Ok()) {
    // The first failure of a package or a design is the one reported.
    if (m_downloadError.empty()) {
      // Less room than kMaxFileBytes means the package's limit was the one in force, so the
      // message names that one.
      if (result.tooLarge)
        m_downloadError = room < kMaxFileBytes ? "refused: the files together pass " + std::to_string(kMaxPackageBytes) +
                                                     " bytes"
                                               : "refused: larger than " + std::to_string(kMaxFileBytes) + " bytes";
      else
        m_downloadError = !result.error.empty() ? result.error : "status " + std::to_string(result.status);
    }
    return false;
  }
  m_packageBytes += result.body.size();
  if (host::WriteFileAtomic(path, result.body.data(), result.body.size())) return true;
  if (m_downloadError.empty()) m_downloadError = "cannot write it";
  return false;
}

// A free file's address does not use `code`, as its file name already carries it: code x gives
// "RES//FREE/x_icon.jpg", while a paid one in German gives "RES/x/DE/icon.jpg".
bool xprhtmlViewController::downloadFileWithName(const std::string& code, const std::string& file,
                                                 const std::string& folder, bool free) {
  const std::string server = CurrentPromoSettings().packageServer;
  const std::string lang = LanguageCode(_gamelanguage);
  // The free packages' path holds two slashes in a row: the server expects it so.
  const std::string address = free ? server + "/XPRPackages/RES/" + "/FREE/" + file
                                   : server + "/XPRPackages/RES/" + code + "/" + lang + "/" + file;
  return downloadResFromURL(address, folder + "/" + file);
}

// `code` becomes a folder name, so it must have passed IsSafeCacheName() before.
bool xprhtmlViewController::downloadGamePaid(const std::string& code) {
  const std::string lang = LanguageCode(_gamelanguage);
  const std::string folder = defaultDocumentsPath + "core/RES/" + code + "/" + lang;
  makeDir(defaultDocumentsPath + "core/RES", code);
  makeDir(defaultDocumentsPath + "core/RES/" + code, lang);
  m_packageBytes = 0;
  bool all = true;
  // The download stands left of the &&, so the remaining files are still fetched after one has
  // failed.
  for (const char* file : kPaidFiles) all = downloadFileWithName(code, file, folder, false) && all;
  return all;
}

// All free games share one folder, which is why their file names begin with the code.
bool xprhtmlViewController::downloadGameFree(const std::string& code) {
  const std::string lang = LanguageCode(_gamelanguage);
  const std::string folder = defaultDocumentsPath + "core/RES/FREE";
  makeDirWithPath(folder);
  m_packageBytes = 0;
  bool all = downloadFileWithName(code, code + "_gamedescription_" + lang + ".txt", folder, true);
  all = downloadFileWithName(code, code + "_icon.jpg", folder, true) && all;
  return all;
}

void xprhtmlViewController::PackageFailed(const std::string& code) {
  PromoLog("promotion: the package of game %s did not download (%s); the game is not recorded as downloaded, its "
           "files already in the cache are kept",
           host::LogText(code, 8).c_str(), host::LogText(m_downloadError).c_str());
}

// Runs on the update thread: asks with the bundle's lists, fetches a new design into the temporary
// folder, then packages, then pages, then swaps the design in together with the screen, and writes
// the version last. A return before the packages leaves the cached pages, the downloaded list and
// the version as they were.
void xprhtmlViewController::parseResponse(const std::string& responsePath) {
  m_lastUpdateApplied = false;
  if (b_dont_parse) return;
  // What the bundle knows.
  {
    std::ifstream in(responsePath, std::ios::binary);
    response = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "";
  }
  // These bundle lists serve only BundleValue(); they are emptied and filled again from the reply
  // below.
  filenameHTML.clear();
  filenamePaid.clear();
  filenameFree.clear();
  size_t p = readHeader(0, ';', kPageList);
  p = readHeader(p, '#', kPaidList);
  readHeader(p, '?', kFreeList);

  host::HttpRequest request;
  request.url = updateLinkAddress;
  request.post = true;
  request.body = "bundle=" + BundleValue() + "&downloaded=" + DownloadedGameList();
  request.cancel = &m_cancel;
  // An empty address, as when no version is known yet, sends no request.
  const host::HttpResult reply = updateLinkAddress.empty() ? host::HttpResult() : host::HttpFetch(request);
  PromoLog("Response Code: %ld", reply.status);
  // Comes before the error report, so a closed screen is not logged as a failed update.
  if (b_dont_parse) return;
  if (!reply.Ok()) {
    std::string why = reply.error;
    if (why.empty()) why = updateLinkAddress.empty() ? "no update address" : "status " + std::to_string(reply.status);
    PromoLog("promotion: the update did not arrive (%s); the cached pages (version %s) are kept",
             host::LogText(why).c_str(), host::LogText(versionHTML).c_str());
    return;
  }

  // readHeader() scans `response`, so the reply has to be put there before any list is read.
  response = reply.body;
  const std::string& r = response;
  filenameHTML_NEW_DESIGN.clear();
  bool designUpdate = false;
  std::string newVersion;
  const std::string temp = TempFolder();
  // A reply that starts with ';' has no version line: it brings packages and pages but no new
  // design and no new version.
  if (!r.empty() && r[0] != ';') {
    const size_t lineEnd = r.find('\n');
    // The first line, at most 255 bytes, without its line end: "1.6\r\n" gives "1.6".
    newVersion = r.substr(0, std::min<size_t>(lineEnd == std::string::npos ? r.size() : lineEnd, 255));
    if (!newVersion.empty() && newVersion.back() == '\r') newVersion.pop_back();
    PromoLog("UPDATE --********>  new version is %s", host::LogText(newVersion).c_str());
    if (!IsVersionText(newVersion)) {
      // Kept out of version.txt and the update address: the update asks again next time.
      PromoLog("promotion: the version text is refused (not plain visible text); the cached version %s is kept",
               host::LogText(versionHTML).c_str());
      newVersion.clear();
    }
    // Searched from the end of the first line, so a '^' in the version text does not start the
    // design list.
    const size_t caret = lineEnd == std::string::npos ? std::string::npos : r.find('^', lineEnd);
    if (caret != std::string::npos) readHeader(caret, '^', kDesignList);
    makeDirWithPath(temp);
    m_packageBytes = 0;
    // Every new-design file must arrive whole, or the update changes nothing.
    for (size_t i = 0; i < Used(filenameHTML_NEW_DESIGN); ++i) {
      const std::string& name = filenameHTML_NEW_DESIGN[i];
      const std::string address = CurrentPromoSettings().adServer + "/redir/xprhtml_res/" + name;
      if (!IsSafeCacheName(name) || address.size() > 1023) {
        PromoLog("promotion: the design file name \"%s\" is refused; the update is not applied, the cached pages "
                 "are kept",
                 host::LogText(name, 40).c_str());
        return;
      }
      m_downloadError.clear();
      if (!downloadResFromURL(address, temp + "/" + name)) {
        PromoLog("promotion: the design file %s did not arrive whole (%s); the update is not applied, the cached pages "
                 "are kept",
                 host::LogText(name).c_str(), host::LogText(m_downloadError).c_str());
        return;
      }
    }
    // Set by the version line alone, so the overlay hand-over also takes place when the design
    // list is empty.
    designUpdate = true;
  }

  filenameHTML.clear();
  filenamePaid.clear();
  filenameFree.clear();
  // Without any ';' the lists stay empty, so no package is fetched and SavePages() has no names to
  // save under.
  const size_t firstPage = r.find(';');
  if (firstPage != std::string::npos) {
    p = readHeader(firstPage, ';', kPageList);
    p = readHeader(p, '#', kPaidList);
    readHeader(p, '?', kFreeList);
  }

  // Packages: a game is recorded as downloaded only once each of its files was written.
  std::string list = DownloadedGameList();
  auto record = [&](const std::string& code) {
    if (!list.empty()) list += ",";
    list += code;
  };
  // Looks at b_dont_parse before each package, so closing the screen ends the loop and the
  // packages finished so far are still recorded.
  for (size_t i = 0; i < Used(filenamePaid) && !b_dont_parse; ++i) {
    const std::string& code = filenamePaid[i];
    if (!IsSafeCacheName(code)) {
      PromoLog("promotion: the game code \"%s\" is refused", host::LogText(code, 8).c_str());
      continue;
    }
    m_downloadError.clear();
    if (downloadGamePaid(code)) record(code);
    else PackageFailed(code);
  }
  for (size_t i = 0; i < Used(filenameFree) && !b_dont_parse; ++i) {
    const std::string& code = filenameFree[i];
    if (!IsSafeCacheName(code)) {
      PromoLog("promotion: the game code \"%s\" is refused", host::LogText(code, 8).c_str());
      continue;
    }
    m_downloadError.clear();
    if (downloadGameFree(code)) record(code);
    else PackageFailed(code);
  }
  SetDownloadedGameList(list);
  PromoLog("downloaded games: %s", host::LogText(list, 400).c_str());
  const std::string listFile = defaultDocumentsPath + "downloaded_" + LanguageCode(_gamelanguage) + ".txt";
  // Written even when the list is empty: the file's presence is what tells
  // getDefaultDocumentsPath() that this language is no longer on its first run.
  host::WriteFileAtomic(listFile, list.data(), list.size());

  // Pages: the reply's resource markers point into the bundle's pages.
  std::string pages;
  pages.reserve(r.size());
  const std::string marker = m_bundleHtml + "/RES/";
  for (size_t i = 0; i < r.size();) {
    // Replaces all four bytes, unlike the bundle's "RES/", which is kept: "RE_/a.jpg" becomes the
    // bundle's "html/RES/a.jpg". The size test keeps r.size() - 5 from wrapping.
    if (r.size() >= 5 && i < r.size() - 5 && r.compare(i, 4, "RE_/") == 0) {
      pages += marker;
      i += 4;
    } else {
      pages += r[i++];
    }
  }
  // Uses the page names read from this reply, so it must follow the lists above.
  SavePages(pages);
  m_lastUpdateApplied = true;

  if (designUpdate) {
    {
      std::unique_lock<std::mutex> lock(m_updateMutex);
      b_update_done = kUpdateWantsOverlay;
      // The screen shows its overlay and moves the state on; a closed screen ends the wait.
      m_updateChanged.wait(lock, [this] { return b_update_done != kUpdateWantsOverlay || b_dont_parse; });
      // Leaves before the copy and the version, so the old version stays on file and the next
      // update asks for the design again.
      if (b_dont_parse) return;
    }
    for (size_t i = 0; i < Used(filenameHTML_NEW_DESIGN); ++i) {
      const std::string& name = filenameHTML_NEW_DESIGN[i];
      const std::string to = defaultDocumentsPath + "core/" + name;
      PromoLog("copy from  %s  TO   %s", host::LogText(temp + "/" + name, 400).c_str(), host::LogText(to, 400).c_str());
      std::error_code error;
      // Replaces an existing file of that name. A rename can fail between two file systems, and
      // then the file is copied over instead. The names were checked before their download.
      fs::rename(temp + "/" + name, to, error);
      if (error) {
        fs::copy_file(temp + "/" + name, to, fs::copy_options::overwrite_existing, error);
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_updateMutex);
      // With the overlay already hidden nobody waits for the result, so the state goes back to
      // idle; otherwise kDesignCopied tells the screen that the files are in place.
      if (b_update_done == kOverlayHidden) {
        PromoLog("UPDATE DONE - needs refresh");
        b_update_done = kUpdateIdle;
      } else {
        b_update_done = kDesignCopied;
      }
    }
    m_updateChanged.notify_all();
  }
  // The version goes last: a cache whose update stopped half-way asks for it again.
  if (!newVersion.empty()) {
    host::WriteFileAtomic(defaultDocumentsPath + "version.txt", newVersion.data(), newVersion.size());
  }
}
