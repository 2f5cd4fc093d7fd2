// The user's preferred language as the phone reports it ("en", "fr", "zh-Hans", ...), taken
// from the locale environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); "en" when none is set.
// Tests replace it.
#pragma once
#include <string>

namespace host {
std::string PreferredLanguage();
// An empty text restores the environment's answer.
void SetPreferredLanguageOverride(const std::string& language);
// The phone's form of one POSIX locale name ("fr_FR.UTF-8" -> "fr", "zh_TW" -> "zh-Hant").
std::string LanguageFromLocale(const std::string& locale);
}  // namespace host
