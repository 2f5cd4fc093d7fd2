// Deployment settings from "oconf.bar", the configuration line reader and URL helpers.
#include "online/arcnet/ArcnetSettings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/net/HttpFetch.h"
#include "online/arcnet/RxApi.h"

// Turns "key: value" text into one settings snapshot and provides the line walker, file reader and
// text checks this needs. Reload() reads the file, Parse() takes its lines from
// ArcnetForEachConfigLine(), and the finished snapshot replaces s_current; Current() triggers that
// on first use and returns a copy. A refused value is logged and its field keeps what it had.
// s_lock guards s_current and is held just for the copying, not while the file is read.
const char kArcnetDefaultAlphabet[] = "9Bf-EAJZML05b_ylKX71vmgi3FG8dcOaI4kj6xYwuo2hTzRDtCQeUsqVrpHPWSNn";

namespace {
std::mutex s_lock;
ArcnetSettings s_current;

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

std::string TrimBlanks(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

ArcnetSettings Parse(const std::string& text, const char* source) {
  ArcnetSettings settings;
  // Set even for an empty text, so that Current() does not look for a missing file again at every
  // call.
  settings.loaded = true;
  // Tells an absent "ArcplayHosts" from an empty one: absent, the configuration host is allowed;
  // empty, no host is.
  bool hostsGiven = false;
  ArcnetForEachConfigLine(text, [&](const char* key, const char* value) {
    if (std::strcmp(key, "QID") == 0) {
      settings.qid = RX_API_ATOI(value);
    } else if (std::strcmp(key, "ConfigHost") == 0) {
      if (ArcnetIsHeaderSafe(value) && std::strchr(value, '/') == nullptr) {
        settings.configHost = value;
      } else {
        RX_DEBUG_OUT("[ArcnetSettings] ConfigHost refused\n");
      }
    } else if (std::strcmp(key, "ArcplayHosts") == 0) {
      hostsGiven = true;
      std::string list = value;
      size_t start = 0;
      // For "a,b" (size 3) the first pass takes "a" and moves start to 2; the second finds no
      // comma, takes "b" and moves start to 4, which ends the loop. Empty items, as in "a,,b", are
      // dropped.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string host = TrimBlanks(list.substr(start, comma - start));
        if (!host.empty()) settings.arcplayHosts.push_back(LowerAscii(host));
        start = comma + 1;
      }
    } else if (std::strcmp(key, "Alphabet") == 0) {
      if (ArcnetIsValidAlphabet(value)) {
        settings.alphabet = value;
      } else {
        RX_DEBUG_OUT("[ArcnetSettings] Alphabet refused, the built-in one stays\n");
      }
    } else if (std::strcmp(key, "RedirURL") == 0) {
      std::string host, path;
      if (ArcnetIsHeaderSafe(value) && std::strncmp(value, "http", 4) == 0 && ArcnetSplitURL(value, &host, &path)) {
        settings.redirectURL = value;
        while (!settings.redirectURL.empty() && settings.redirectURL.back() == '/') settings.redirectURL.pop_back();
      } else {
        RX_DEBUG_OUT("[ArcnetSettings] RedirURL refused\n");
      }
    }
  }, source);
  if (!hostsGiven && !settings.configHost.empty()) settings.arcplayHosts.push_back(LowerAscii(settings.configHost));
  return settings;
}
}  // namespace

int ArcnetForEachConfigLine(const std::string& text, const std::function<void(const char*, const char*)>& fn,
                            const char* source) {
  if (!source || !*source) source = "configuration file";
  int number = 0;
  int handed = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line ends the walk, while a line without ':' is merely passed over; both count in
    // number, neither in handed.
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    key.erase(0, key.find_first_not_of(' ') == std::string::npos ? key.size() : key.find_first_not_of(' '));
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    // What is wrong and where: a NUL byte is damage, not length, and is said as such.
    const size_t nul = line.find('\0');
    // fn gets C strings, which a NUL would cut short without notice.
    if (nul != std::string::npos) {
      RX_DEBUG_OUT("[Arcnet] %s, line %d: a NUL byte at column %d; the line is skipped\n", source, number,
                   static_cast<int>(nul + 1));
      continue;
    }
    if (key.size() > static_cast<size_t>(kArcnetMaxKey)) {
      RX_DEBUG_OUT("[Arcnet] %s, line %d: a key of %d characters (at most %d); the line is skipped\n", source, number,
                   static_cast<int>(key.size()), kArcnetMaxKey);
      continue;
    }
    if (value.size() > static_cast<size_t>(kArcnetMaxValue)) {
      RX_DEBUG_OUT("[Arcnet] %s, line %d: a value of %d characters (at most %d); the line is skipped\n", source,
                   number, static_cast<int>(value.size()), kArcnetMaxValue);
      continue;
    }
    // Both pointers die with this pass of the loop: fn must copy what it keeps.
    fn(key.c_str(), value.c_str());
    ++handed;
  }
  return handed;
}

bool ArcnetReadSmallFile(const std::string& path, std::string* out) {
  out->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char chunk[4096];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n == 0) break;
    // 64 KB is 16 full chunks; one byte more fails the read rather than cutting the text.
    if (out->size() + n > static_cast<size_t>(kArcnetMaxConfigFile)) {
      ok = false;
      break;
    }
    out->append(chunk, n);
  }
  // fread() returns 0 at the end and on an error alike; this tells them apart.
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  if (!ok) out->clear();
  return ok;
}

bool ArcnetIsValidAlphabet(const std::string& alphabet) {
  if (alphabet.size() != 64) return false;
  bool seen[256] = {};
  int punctuation = 0;
  for (unsigned char c : alphabet) {
    if (!IsUnreserved(c) || seen[c]) return false;
    seen[c] = true;
    if (c == '-' || c == '_' || c == '.' || c == '~') ++punctuation;
  }
  // With 64 distinct unreserved characters, two of them punctuation, the other 62 must be the 26 +
  // 26 letters and 10 digits, each once.
  return punctuation == 2;
}

ArcnetSettings ArcnetSettings::Current() {
  {
    // The block releases the lock before Reload(), which takes the same non-recursive mutex and
    // would otherwise deadlock.
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_current.loaded) return s_current;
  }
  Reload();
  std::lock_guard<std::mutex> guard(s_lock);
  return s_current;
}

bool ArcnetSettings::Reload() {
  char path[1024] = "oconf.bar";
  std::string text;
  bool found = GetConfigFilePath(path, sizeof path, "oconf.bar") >= 0 && ArcnetReadSmallFile(path, &text);
  // Every line of the file ends with its line end: without one the file may be cut short.
  if (found && !text.empty() && text.back() != '\n')
    RX_DEBUG_OUT("oconf.bar: the last line has no line end; the file may be cut short\n");
  // A missing file is parsed as empty text, so defaults replace whatever settings were in force
  // before.
  ArcnetSettings settings = Parse(found ? text : std::string(), path);
  std::lock_guard<std::mutex> guard(s_lock);
  s_current = settings;
  return found;
}

// The whole text is compared, port included: "h.example" does not cover "h.example:8080". Case is
// ignored, as Parse() stores the names in lower case.
bool ArcnetSettings::IsArcplayHostAllowed(const std::string& host) const {
  std::string wanted = LowerAscii(host);
  for (const std::string& allowed : arcplayHosts) {
    if (allowed == wanted) return true;
  }
  return false;
}

std::string ArcnetPercentEncode(const std::string& value) { return host::FormEncode(value); }

bool ArcnetIsHeaderSafe(const char* text) {
  if (!text) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p <= ' ' || *p == 0x7F) return false;
  }
  return true;
}

bool ArcnetSplitURL(const char* url, std::string* host, std::string* path) {
  host->clear();
  path->clear();
  char field[256];
  int start = RX_API_PARSE_DATA(url, field, 2, '/', sizeof field);
  if (start < 0) return false;
  std::string rest = url + start;
  size_t slash = rest.find('/');
  std::string h = rest.substr(0, slash);
  std::string p = slash == std::string::npos ? std::string() : rest.substr(slash);
  if (h.empty() || rest.size() > 255) return false;
  *host = h;
  *path = p;
  return true;
}
