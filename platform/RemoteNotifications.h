// Remote notifications, web redirects and the alerts they show. No push service reaches a Linux
// desktop, so no notification arrives in a run; the handling is whole all the same, for a
// payload handed in by whoever has one (tests do). The store-page and the Twitter-page links are
// resolved through the redirect server (the "RedirURL" setting of oconf.bar): a GET whose reply
// body is the final address, which the desktop's opener (`xdg-open`, a setting) then opens.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {
class RunLoop;
}

// A notification's payload: its values by key path ("type", "fromQID", "aps.alert.body",
// "aps.alert.action-loc-key", ...). Numbers are given as their text.
using PushPayload = std::map<std::string, std::string>;
// A payload written as "key=value" lines (how a launch hands one over).
PushPayload ParsePayloadLines(const std::string& text);

// An alert as the shell shows it: a title, a message and its buttons (the cancel button first,
// index 0). It goes on screen through the view layer (a dialog in a windowed run); a press of
// one of its buttons there, or PressAlertButton, answers it.
struct ShellAlert {
  int id = 0;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};
// Alerts shown and not yet answered, oldest first.
std::vector<ShellAlert> OpenAlerts();
// Presses button `index` of the alert; false when no such alert is open.
bool PressAlertButton(int alertId, int index);
// Forgets every alert and the notification state (tests, a new run), once every redirect request has ended.
void ResetNotificationState();

// The push device token: each byte as two lower-case hex digits. Logged only by its length.
void DidRegisterForRemoteNotifications(const uint8_t* token, size_t length);
void DidFailToRegisterForRemoteNotifications(const std::string& error);
// A notification while running: a play invitation, a promotion, or a plain message.
void DidReceiveRemoteNotification(const PushPayload& payload);
// The payload of a notification that launched the application.
void HandleLaunchNotification(const PushPayload& payload);

// The game's own identifier in the maker's services (QID of oconf.bar unless set).
void SetGameIdentifier(int id);
int GameIdentifier();
// The user name of the invitation whose alert is up; empty when none.
std::string PlayAlertUser();
std::string PromotedGameCode();
std::string PushCategory();

// Opens an address outside the game. The default runs `xdg-open ADDRESS` without a shell;
// tests put a recorder in its place. Null restores the default.
using LinkOpener = std::function<void(const std::string& address)>;
void SetLinkOpener(LinkOpener opener);
// Opens an address through the opener above (the caller has checked it may be opened).
void OpenOutside(const std::string& address);
// Shows an alert without title with one button (the promotion's and the ads' messages).
void ShowShellAlert(const std::string& message, const std::string& button);
// Address prefixes a redirect reply may open besides http:// and https:// (store links).
void SetStoreLinkPrefixes(const std::vector<std::string>& prefixes);
// Whether a redirect reply's address may be opened: http, https or a store prefix, one line,
// no blanks or control characters.
bool IsOpenableAddress(const std::string& address);

// The redirect server's address ("http://host[:port]"); the RedirURL setting unless set.
void SetRedirectServer(const std::string& address);
std::string RedirectServer();
// Where the redirect replies are handled: the main loop unless set (tests give their own).
void SetRedirectLoop(host::RunLoop* loop);

// Language codes and failure texts of the two links.
const char* StoreLinkLanguageCode(int deviceLanguage);
const char* TwitterLanguageCode(int socialLanguage);
// Message and button of the failure alert: the Twitter table by social index, the store table
// by device index.
void TwitterFailureText(int socialLanguage, std::string* message, std::string* button);
void StoreFailureText(int deviceLanguage, std::string* message, std::string* button);

// The store-page redirect for the device language (a promotion's accept button).
void EnterAppStore(int deviceLanguage);
// The game asks for the Twitter page; the game thread serves it on its next turn.
void RequestTwitter(int socialLanguage);
bool IsTwitterPending();
// The game thread's turn: starts a pending Twitter request (true when it did).
bool ServePendingTwitter();
// The Twitter-page redirect (kind 0 is the only kind; the other values do not change it).
void ButtonEventGet(int kind, int language, const std::string& version, int orientation, int width, int height);
// The two redirect addresses as they are requested (path and query on the redirect server).
std::string StoreRedirectAddress(int deviceLanguage);
std::string TwitterRedirectAddress(int socialLanguage, const std::string& version);
// The bundle's version text: the first line of its "version" file (empty when there is none).
std::string ReadBundleVersion();
// A redirect request is running (the spinner is up, the window takes no input).
bool IsRedirectRunning();
// Whether the redirect's activity indicator is up, and its centre in the window's portrait points.
bool RedirectActivity(float* centreX, float* centreY);
// The last address handed to the opener (empty when none).
std::string LastOpenedAddress();
