// Preferred language from the locale environment.
#include "host/Locale.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace host {
namespace {
// Reduces the first usable locale variable to a language code, unless an override is set. The
// mutex guards only the override and is released before the environment is read.
std::mutex s_mutex;
std::string s_override;
}  // namespace

// Letters are read up to the first separator, then a region up to the next non-letter:
// "zh_HK.UTF-8" gives "zh" and "HK", so "zh-Hant". "C.UTF-8" stops at the dot with "c" and becomes
// "en".
std::string LanguageFromLocale(const std::string& locale) {
  std::string lang, region;
  size_t i = 0;
  while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])) && lang.size() < 8)
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++])));
  if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
    ++i;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])) && region.size() < 8)
      region += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++])));
  }
  if (lang.empty() || lang == "c" || lang == "posix") return "en";
  if (lang == "zh") return (region == "TW" || region == "HK" || region == "MO" || region == "HANT") ? "zh-Hant" : "zh-Hans";
  return lang;
}

void SetPreferredLanguageOverride(const std::string& language) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_override = language;
}

std::string PreferredLanguage() {
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_override.empty()) return s_override;
  }
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string first(value);
    size_t colon = first.find(':');  // LANGUAGE is a list
    if (colon != std::string::npos) first.resize(colon);
    // A list that starts with a colon, such as ":fr", has an empty first entry; the next variable
    // is tried, not "fr".
    if (!first.empty()) return LanguageFromLocale(first);
  }
  return "en";
}
}  // namespace host
