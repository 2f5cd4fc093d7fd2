// The game information report: one GET of the redirect service's "/redir/iphoneloading.php"
// with the game, country, language, device, system, install identifier, install date and game
// version in its query, fetched on a thread of its own; the reply is ignored. The service's
// address is the "RedirURL" setting of "oconf.bar"; without it nothing is sent. The install
// date is the first report's date, kept in Documents as "dateI".
#pragma once
#include <string>

class sendInfoInterface {
 public:
  // Builds the report for the promotion language 0..5 (EN, FR, DE, IT, SP, JP; others EN) and
  // starts its fetch. versionText is not used. One report at a time: a call before the
  // previous fetch has taken its address replaces that address.
  static void XPRSendGameInfo(int languageIndex, const char* versionText);
  // The fetching thread's body: fetches the kept address, if any.
  static void sendInfo();
  // The report's address. False when no redirect service is configured.
  static bool BuildGameInfoURL(int languageIndex, std::string* url);
  // Whether a fetch is running or waiting to run.
  static bool IsSending();
  // Blocks until no fetch is running (shutdown, tests).
  static void WaitUntilSent();
  // Before the program exits: ends a running fetch at once, waits for its thread, and sends
  // nothing more.
  static void StopSending();
};

// The install date "yyyy-MM-dd_HH:mm:ss": read from "dateI" in Documents, written there (once)
// with the local date and time now when the file is missing.
std::string ArcnetInstallDate();
// The two-letter country of the current locale ($LC_ALL, else $LANG), "XX" when there is none.
std::string ArcnetCountryCode();
// out = name; with inDocuments, the name's path in Documents; else, for a relative name, its
// path in the bundle when the file is there. Returns 1, or 0 (out empty) when it does not fit.
int ResolveFilePath(const char* name, int inDocuments, char* out, int outSize);
