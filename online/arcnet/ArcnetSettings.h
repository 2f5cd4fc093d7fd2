// What a deployment chooses, read from the bundle's "oconf.bar" (lines "key: value"): the game
// id ("QID"), the configuration script's host ("ConfigHost"), the hosts an "ArcplayURL" may
// name ("ArcplayHosts", comma-separated; the configuration host when absent), the scrambling
// alphabet ("Alphabet") and the game information report's service ("RedirURL").
// Also the line reader both "oconf.bar" and "serverConfig.sav" use, and URL helpers.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Keys hold at most 31 characters and values at most 255; longer lines are skipped.
const int kArcnetMaxKey = 31;
const int kArcnetMaxValue = 255;
// Files of this library larger than this are refused.
const int kArcnetMaxConfigFile = 64 * 1024;

// Walks "key: value" lines ('\n', a '\r' before it ignored) up to the first empty line; leading
// blanks of key and value are removed. Returns the number of lines handed to fn. A line that
// is skipped (a NUL byte, a key or value too long) is logged with source (the file's path or
// name) and its line number.
int ArcnetForEachConfigLine(const std::string& text, const std::function<void(const char* key, const char* value)>& fn,
                            const char* source = nullptr);
// Reads a file of at most kArcnetMaxConfigFile bytes. False when missing or too large.
bool ArcnetReadSmallFile(const std::string& path, std::string* out);

// The built-in scrambling alphabet, used when "Alphabet" is absent or invalid.
extern const char kArcnetDefaultAlphabet[];
// 64 characters: every letter and digit once, and two of "-_.~".
bool ArcnetIsValidAlphabet(const std::string& alphabet);

struct ArcnetSettings {
  bool loaded = false;
  int qid = 0;
  std::string configHost;
  std::vector<std::string> arcplayHosts;
  std::string alphabet = kArcnetDefaultAlphabet;
  std::string redirectURL;

  // The settings in force (read from "oconf.bar" on first use).
  static ArcnetSettings Current();
  // Re-reads "oconf.bar" from the bundle. False (defaults in force) when it is missing.
  static bool Reload();
  // Whether the host (with its port, when the URL has one) may serve the online service.
  bool IsArcplayHostAllowed(const std::string& host) const;
};

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - _ . ~).
std::string ArcnetPercentEncode(const std::string& value);
// True when the text has no control character, blank or DEL (safe in a request line or header).
bool ArcnetIsHeaderSafe(const char* text);
// Splits "scheme://host/path" into the host (text between the second and third '/') and the
// path (from the third '/' on). False (both empty) when there is no host or a part is too long.
bool ArcnetSplitURL(const char* url, std::string* host, std::string* path);
