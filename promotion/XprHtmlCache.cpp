// The promotion page cache: its folders, the first-run copy from the bundle, the list scanner
// and the pages made from the bundle's response file.
#include "promotion/XprHtmlViewController.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/Log.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "promotion/PromoServices.h"

namespace fs = std::filesystem;

namespace {
// Indexed by the language number, 0 to 5, so the order is fixed: the text tables in
// XprHtmlScreen.cpp use the same one. The codes become parts of file names and package addresses
// (number 2 reads "response_DE.txt"). A new language needs an entry here and in those tables, and
// a higher bound wherever 5 is tested.
const char* const kLanguageCodes[] = {"EN", "FR", "DE", "IT", "SP", "JP"};
// XprHtmlScreen.cpp holds its own copy for the start page; change both together, or the start page
// and the update address report different versions.
const char kModuleVersion[] = "1.5.0";
const char kGameCode[] = "STS2";
const char kSeparator[] = "<SEPARATOR>";

// Guards the list below. Both are static, so every controller shares one list, which the update
// thread reads and writes.
std::mutex s_listMutex;
std::string s_downloadedGameList;

// Empties `out` first, so a file that does not open leaves no old text behind. An empty file still
// returns true.
bool ReadText(const std::string& path, std::string* out) {
  out->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The device parameters put behind a recognised store link of a bundled page.
std::string DeviceParameters() {
  const PromoDevice device = CurrentPromoDevice();
  // Starts with its own '&' because the result is put directly behind a matched link prefix, with
  // nothing in between.
  return FillWords("&country=COUNTRY&udid=UDIDPHONE&d=DEVICE&f=FIRMWARE&ver=VERSION&op=IPHO",
                   {{"COUNTRY", AddressValue(device.country)},
                    {"UDIDPHONE", AddressValue(device.udid)},
                    {"DEVICE", AddressValue(device.machine)},
                    {"FIRMWARE", AddressValue(device.firmware)},
                    {"VERSION", kModuleVersion}});
}

// The three link prefixes of the bundled pages, known only by characters at fixed offsets.
bool At(const std::string& t, size_t p, size_t offset, char c) { return p + offset < t.size() && t[p + offset] == c; }
// Returns the prefix length, 52, or 0 for no match. Only the tested offsets count: "http:" fits
// the first two tests, "https:" does not, as it has 's' at offset 4. The length test comes first
// so that the caller can copy 52 bytes from `p`.
size_t StoreLinkPrefixA(const std::string& t, size_t p) {
  if (p + 52 > t.size()) return 0;
  return At(t, p, 0, 'h') && At(t, p, 4, ':') && At(t, p, 7, 'i') && At(t, p, 12, 'e') && At(t, p, 23, 'f') &&
                 At(t, p, 48, 'g')
             ? 52
             : 0;
}
// Shares its first four tests with prefix A and differs from offset 36 on; the caller asks for it
// only when A gave 0.
size_t StoreLinkPrefixB(const std::string& t, size_t p) {
  if (p + 61 > t.size()) return 0;
  return At(t, p, 0, 'h') && At(t, p, 4, ':') && At(t, p, 7, 'i') && At(t, p, 12, 'e') && At(t, p, 36, 't') &&
                 At(t, p, 38, 'p') && At(t, p, 39, 'd')
             ? 61
             : 0;
}
// Has no scheme to test: the match starts at a 'g' and covers 38 bytes.
size_t StoreLinkPrefixC(const std::string& t, size_t p) {
  if (p + 38 > t.size()) return 0;
  return At(t, p, 0, 'g') && At(t, p, 6, 'f') && At(t, p, 9, 'm') && At(t, p, 15, '_') ? 38 : 0;
}
}  // namespace

// A null loop means the main run loop. Only the bundle's folder is set here; defaultDocumentsPath
// stays unset until getDefaultDocumentsPath() runs.
xprhtmlViewController::xprhtmlViewController(host::RunLoop* loop) : m_loop(loop ? loop : &host::MainRunLoop()) {
  m_bundleHtml = host::BundleDir() + "/html";
}

xprhtmlViewController::~xprhtmlViewController() {
  // Must come before JoinWorkers(): it cancels a running fetch and wakes an update that waits for
  // the overlay, which the join would otherwise wait for without end. Both threads use `this`, so
  // they have to end before the members go.
  SetDontParse();
  CancelTimer(&xprhtml_timer);
  CancelTimer(&update_end_timer);
  removeAllWidgetsFromSuperview();
  JoinWorkers();
}

void xprhtmlViewController::SetLanguage(int language) { _gamelanguage = language >= 0 && language <= 5 ? language : 0; }

const char* xprhtmlViewController::LanguageCode(int language) {
  return kLanguageCodes[language >= 0 && language <= 5 ? language : 0];
}

std::string xprhtmlViewController::Home() const { return host::DocumentsDir(); }
std::string xprhtmlViewController::TempFolder() const { return Home() + "/tmp"; }
std::string xprhtmlViewController::ResponsePath() const {
  return m_bundleHtml + "/response_" + LanguageCode(_gamelanguage) + ".txt";
}

std::string xprhtmlViewController::DownloadedGameList() {
  std::lock_guard<std::mutex> lock(s_listMutex);
  return s_downloadedGameList;
}

void xprhtmlViewController::SetDownloadedGameList(const std::string& list) {
  std::lock_guard<std::mutex> lock(s_listMutex);
  s_downloadedGameList = list;
}

std::vector<std::string>& xprhtmlViewController::ListOf(int kind) {
  switch (kind) {
    case kDesignList: return filenameHTML_NEW_DESIGN;
    case kPaidList: return filenamePaid;
    case kFreeList: return filenameFree;
    default: return filenameHTML;
  }
}

const std::vector<std::string>& xprhtmlViewController::List(int kind) const {
  return const_cast<xprhtmlViewController*>(this)->ListOf(kind);
}

// Needs the language set first and must run before anything that uses defaultDocumentsPath. The
// first run is judged per language, by "downloaded_XX.txt", while version.txt serves all
// languages. Without a usable version the update address is not built here; makeHTMLFromBoundle()
// does it once it has read the bundle's version.
void xprhtmlViewController::getDefaultDocumentsPath() {
  const std::string lang = LanguageCode(_gamelanguage);
  defaultDocumentsPath = Home() + "/html/";
  std::string text;
  if (ReadText(defaultDocumentsPath + "downloaded_" + lang + ".txt", &text)) {
    SetDownloadedGameList(text);
    b_running_first_time = false;
  } else {
    SetDownloadedGameList("");
    b_running_first_time = true;
  }
  if (ReadText(defaultDocumentsPath + "version.txt", &text) && IsVersionText(text)) {
    versionHTML = text;
    b_dversion_must_be_read_from_bundle = false;
    getUpdateLinkAddress();
  } else {
    b_dversion_must_be_read_from_bundle = true;
  }
}

void xprhtmlViewController::makeDir(const std::string& base, const std::string& sub) {
  const std::string path = base + "/" + sub;
  if (makeDirWithPath(path)) PromoLog("Directory %s created successfully!", host::LogText(path, 400).c_str());
  else PromoLog("Error creating directory %s.", host::LogText(path, 400).c_str());
}

bool xprhtmlViewController::makeDirWithPath(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // Judged by the error and the folder itself, because create_directories returns false for a
  // folder that already exists.
  return !error && fs::is_directory(path, error);
}

void xprhtmlViewController::StartCopyThread() {
  b_thread_done = false;
  // Assigning to a std::thread that is still joinable ends the program, so the earlier copy is
  // waited for.
  if (m_copyThread.joinable()) m_copyThread.join();
  m_copyThread = std::thread([this] { saveAllResToDocumentsFolder(); });
}

// Runs on the copy thread. The done flag is set on every path, also when this is not a first run
// and nothing is copied.
void xprhtmlViewController::saveAllResToDocumentsFolder() {
  if (b_running_first_time) {
    const std::string home = Home();
    for (const char* sub : {"tmp", "html", "html/core", "html/core/RES", "html/core/RES/FREE"}) makeDir(home, sub);
    const fs::path source = m_bundleHtml + "/core";
    const fs::path target = home + "/html/core";
    std::error_code error;
    // Plain files and folders only: a link in the bundle is not followed out of it.
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
      const std::string from = it->path().string();
      // Leaves out what lies below a RES folder. The folder entry itself ends in "/RES" without a
      // closing slash and so passes.
      if (from.find("/RES/") != std::string::npos || it->is_symlink(error)) continue;
      const fs::path to = target / fs::relative(it->path(), source, error);
      if (error) break;
      // Separate from `error`: one file that fails to copy is passed over, while an error of the
      // walk ends the loop.
      std::error_code ignored;
      if (it->is_directory(ignored)) fs::create_directory(to, ignored);
      else if (it->is_regular_file(ignored) && !fs::exists(to, ignored)) fs::copy_file(it->path(), to, ignored);
    }
  }
  b_thread_done = true;
}

// Reads one line's list into the list of `kind` and returns where the next list starts. A doubled
// `d` opens each entry and also closes the line: ";;a;;b;;\n" gives "a", "b" and a closing "", and
// returns 9. Users of the lists leave that last entry out, so a line must end in the doubled sign.
// A single `d` ends a name, and the rest up to the next pair is skipped. Entries are appended, so
// callers clear the list first.
size_t xprhtmlViewController::readHeader(size_t start, char d, int kind) {
  const std::string& t = response;
  std::vector<std::string>& list = ListOf(kind);
  const size_t limit = kind == kPaidList || kind == kFreeList ? kMaxCodeBytes : kMaxNameBytes;
  // Bounds what a reply can make us keep: names are cut at the limit, and entries beyond
  // kMaxListEntries are dropped.
  auto store = [&](std::string name) {
    if (list.size() >= kMaxListEntries) return;
    if (name.size() > limit) name.resize(limit);
    if (kind == kDesignList) PromoLog("new design file %zu: %s", list.size(), host::LogText(name).c_str());
    list.push_back(std::move(name));
  };
  const size_t n = t.size();
  size_t p = start;
  bool atLineFeed = false;
  while (p < n) {
    if (t[p] == '\n') {
      atLineFeed = true;
      break;
    }
    if (t[p] != d || p + 1 >= n || t[p + 1] != d) {
      ++p;
      continue;
    }
    // Four signs in a row are an empty list: nothing is stored, not even the closing entry.
    if (p + 3 < n && t[p + 2] == d && t[p + 3] == d) {
      // An empty list. When its line ends here the line end is passed too, so that the next
      // list (on the next line) is still read.
      p += 3;
      if (p + 1 < n && (t[p + 1] == '\n' || t[p + 1] == '\r')) {
        ++p;
        atLineFeed = true;
      }
      break;
    }
    // The closing pair, at the line's end or the text's end. With "\r\n" line ends the last branch
    // stores "\r" as the closing entry instead, so the count stays the same.
    if (p + 2 >= n || t[p + 2] == '\n') {
      store("");
      p += 2;
      atLineFeed = p < n;
      break;
    }
    if (t[p + 2] == d) {
      store("");
      p += 2;
      continue;
    }
    size_t end = p + 2;
    while (end < n && t[end] != d && t[end] != '\n') ++end;
    store(t.substr(p + 2, end - (p + 2)));
    p = end;
  }
  // Passes blank lines too, so the returned position is the first byte of the next filled line.
  if (atLineFeed)
    while (p < n && (t[p] == '\n' || t[p] == '\r')) ++p;
  return p;
}

// Has to run again whenever versionHTML changes, since the address holds a copy of it. HTMLVER is
// filled last, so no other word is looked for inside the version text.
void xprhtmlViewController::getUpdateLinkAddress() {
  const PromoDevice device = CurrentPromoDevice();
  updateLinkAddress = CurrentPromoSettings().adServer +
                      FillWords("/redir/iphone150.php?from=FROM&op=IPHO&country=COUNTRY&lg=LANG&udid=UDIDPHONE"
                                "&ver=VERSION&d=DEVICE&f=FIRMWARE&version=HTMLVER",
                                {{"VERSION", kModuleVersion},
                                 {"FROM", kGameCode},
                                 {"LANG", LanguageCode(_gamelanguage)},
                                 {"COUNTRY", AddressValue(device.country)},
                                 {"DEVICE", AddressValue(device.machine)},
                                 {"FIRMWARE", AddressValue(device.firmware)},
                                 {"UDIDPHONE", AddressValue(device.udid)},
                                 {"HTMLVER", AddressValue(versionHTML)}});
}

// The path test measures against defaultDocumentsPath, which must be set before. False means a
// refused name or a failed write.
bool xprhtmlViewController::SaveCacheFile(const std::string& folder, const std::string& name, const std::string& text) {
  if (!IsSafeCacheName(name) || !IsPathInside(folder + "/" + name, defaultDocumentsPath)) {
    PromoLog("promotion: the name \"%s\" cannot be a cache file; skipped", host::LogText(name, 40).c_str());
    return false;
  }
  return host::WriteFileAtomic(folder + "/" + name, text.data(), text.size());
}

void xprhtmlViewController::SavePages(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  const size_t sepLength = sizeof kSeparator - 1;
  for (;;) {
    const size_t at = text.find(kSeparator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + sepLength;
  }
  // Pages stand between separators; the text before the first (the lists) and after the last is no
  // page, so fewer than three pieces hold none.
  if (pieces.size() < 3) return;
  // Names in use: all but the list's closing empty entry.
  const size_t names = filenameHTML.empty() ? 0 : filenameHTML.size() - 1;
  // Piece k belongs to name k - 1: "H<SEPARATOR>A<SEPARATOR>B<SEPARATOR>T" saves A under the first
  // name and B under the second. A refused name skips its own page without shifting the others,
  // and pages beyond the names are ignored.
  for (size_t k = 1; k + 1 < pieces.size() && k - 1 < names; ++k) {
    const std::string& name = filenameHTML[k - 1];
    if (SaveCacheFile(defaultDocumentsPath + "core", name, pieces[k]))
      PromoLog("saving %s", host::LogText(name).c_str());
  }
}

// Makes the cached pages from the bundle's response file. It fills `response` and the lists, which
// parseResponse() fills as well, so it has to finish before an update starts. A missing file gives
// empty lists and saves nothing.
void xprhtmlViewController::makeHTMLFromBoundle(const std::string& responsePath) {
  if (!ReadText(responsePath, &response)) response.clear();
  const std::string& t = response;
  const size_t n = t.size();
  if (b_dversion_must_be_read_from_bundle) {
    // The version stands behind the last '=' of the file and is cut after 23 bytes, a line feed or
    // byte 0x0E: "=1.2\n" gives "1.2".
    const size_t eq = t.rfind('=');
    if (eq != std::string::npos) {
      size_t end = eq + 1;
      while (end < n && end - (eq + 1) < 23 && t[end] != '\n' && t[end] != '\x0E') ++end;
      versionHTML = t.substr(eq + 1, end - (eq + 1));
      // The copy thread may not have made the folder yet, and version.txt needs it.
      makeDirWithPath(defaultDocumentsPath);
      host::WriteFileAtomic(defaultDocumentsPath + "version.txt", versionHTML.data(), versionHTML.size());
      PromoLog("version not found. Creating version %s", host::LogText(versionHTML).c_str());
      b_dversion_must_be_read_from_bundle = false;
      getUpdateLinkAddress();
    }
  }
  filenameHTML.clear();
  filenamePaid.clear();
  filenameFree.clear();
  // Each call starts where the one before stopped, so the lines must come in the order pages,
  // paid, free.
  size_t p = readHeader(0, ';', kPageList);
  p = readHeader(p, '#', kPaidList);
  readHeader(p, '?', kFreeList);

  const std::string params = DeviceParameters();
  std::string out;
  out.reserve(n + n / 4);
  size_t i = 0;
  while (i < n) {
    // Only the folder is put in; "RES/" itself is then copied byte by byte, so "RES/a.jpg" becomes
    // the bundle's "html/RES/a.jpg". The test of `n` comes first because n - 5 would wrap round
    // for a shorter text.
    if (n >= 5 && i < n - 5 && t.compare(i, 4, "RES/") == 0) out += m_bundleHtml + "/";
    if (n >= 80 && i < n - 80) {
      size_t length = StoreLinkPrefixA(t, i);
      if (!length) length = StoreLinkPrefixB(t, i);
      if (length) {
        out.append(t, i, length);
        i += length;
        out += params;
      }
      if (const size_t c = StoreLinkPrefixC(t, i)) {
        out.append(t, i, c);
        i += c;
        out += params;
      }
    }
    // The test is needed: prefixes B and C in a row move `i` by 61 + 38 = 99 bytes, while it was
    // only known to be more than 80 before the end.
    if (i < n) out += t[i++];
  }
  SavePages(out);
}
