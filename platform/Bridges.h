// The game's bridges to the delegate's services: the ad banner, the entry button, the
// cross-promotion view, movies (platform/MoviePlayer.h) and the languages of the device. The
// game reaches them through the ShellBridge it declares (game/application/ShellBridge.h),
// which the shell installs at start; the shell calls them directly. What fills the banner and
// what the entry button opens belong to the promotion and ad services; until those exist the
// views are placed and drawn, and the log says once what they could not open.
#pragma once
#include <string>
#include <cstddef>
#include <cstdint>

namespace host {
struct AdPicture;
}

// Ads: the banner is one view (the ad controller's, filled by the ad mediation) placed by its
// centre in the window's portrait points and turned by quarter turns to the landscape picture.
// Its timers run on the game thread's loop, like every view of the picture.
void HideAds();
// Shows the banner centred at (x, y).
void ReshowAds(int x, int y);
// The game's wish, and the centre it gave.
bool AreAdsVisible();
void GetBannerPosition(int* x, int* y);
void SetAdsLanguage(int languageIndex);
int GetAdsLanguage();
// The ad controller's language index of a game language index.
int GetAdsGameLanguage(int gameLanguage);
// Shows the banner now and runs the delayed banner step 7.4 s later (movie start).
void ShowDelayAds();
// The delayed banner step has run at least once.
bool DelayedAdsShown();
// The two placements of the banner for the game's orientation (nothing while it is hidden).
void FlipAds();
void FlipAds2();
// The freemium promotion view is on screen: the banner goes below it.
void SetFreemiumViewShown(bool shown);
// The delegate's placement of the banners and the entry button after a rotation (game thread).
void FlipBannerAndButton();
// The return to the foreground: the banner is refreshed and shown again when the game wants it.
void RefreshBannerOnForeground();

// The entry button of the freemium promotion: shown and hidden through a 0-second timer, so
// the last request before it fires wins; turned for the game's orientation.
void ShowVButton();
void HideVButton();
bool IsVButtonHidden();
// The button's extra translation (after its turn), in portrait points.
void GetVButtonTranslation(float* x, float* y);
// The button's target: pauses the game (or returns from the overlay in menu mode) and opens
// the freemium promotion.
void ShowXPR();
// True when the touch (portrait view points) lands on the shown entry button.
bool VButtonContains(float viewX, float viewY);
// The button shows its highlighted picture while a touch that began on it lies on it.
void SetVButtonHighlighted(bool highlighted);
// Whether a point of the game view (portrait points) lies on the banner while a banner picture
// is drawn there; a tap on it goes to the ad mediator (BannerTapped, on the views' loop).
bool BannerContains(float viewX, float viewY);
void BannerTapped();
// True while the social client is on screen (the game thread then skips frames).
bool IsInKinnet();
// Opens the social client in the language (main thread, not waited for).
void ShowKinnet(int language);

// Cross-promotion: set, opening the view later returns through GameApp::PauseIfPlaying;
// clear, opening it pauses the game.
void SetXPROpenMode(bool returnsToGame);
bool GetXPROpenMode();
// True while the promotion page view is open (touches then go to it, not to the game).
bool IsXPROpen();
// Opens the promotion page view in the promotion language (0..5) on the main thread.
void StartXPROnMainThread(int language);
// The game thread's turn while the view is open: once it asked to close, releases it (on the
// main thread), clears the flags and restores the status bar. True when it did.
bool ServeXPRClose();
// The return to the foreground: the open view reloads its start page.
void RefreshXPR();
// The open view's controller (main thread), null when none.
class xprhtmlViewController;
xprhtmlViewController* XPRController();
// The freemium promotion window the entry button opens (main thread).
class FreemiumXPRViewController;
FreemiumXPRViewController* FreemiumView();

// The ad layer: releases the shared ad view; lets the ad layer refresh its banners.
void ReleaseSharedAdView();
void EnableAdRefresh();
bool IsAdRefreshEnabled();
// Sends the game-information report for the promotion language (from the main thread), with
// the bundle's version text.
void SendGameInfo(int languageIndex);
// The bundle's version text as the last SendGameInfo read it, and the promotion language it set.
std::string BundleVersionText();
int XprLanguage();

// The platform's first preferred language ("en", "fr", "zh-Hans", ...) into a 10-byte buffer,
// cut to 9 characters.
void GetSystemLanguage(char* buffer);
// The device language as a number, by exact comparison of the first preferred language: 1 "fr",
// 2 "de", 3 "es", 4 "it", 5 "ja", 6 "br", 7 "zh", 8 "ko", 9 "ru", 0 anything else ("zh-Hans"
// and "pt" included).
int GetDeviceLanguage();
int DeviceLanguageOf(const char* preferredLanguage);
// The install's device identifier into a 256-byte buffer (empty when none could be made).
void GetDeviceUDID(char* buffer);
// The push device token text kept from the notification registration, into a buffer of size
// bytes; empty before one arrives (no push service in this build).
void GetDeviceToken(char* buffer, size_t size);
void SetDeviceToken(const char* token);

// Launch steps of the delegate: the banner's first place and turn, the entry button's view.
void LoadAdsState();
void LoadVButtonState();
// The freemium promotion view the entry button opens (launch step).
void LoadFreemiumView();

// What the picture draws: the banner view and the entry button, each by its centre in the
// window's portrait points and its turn in radians.
struct BannerView {
  bool shown = false;  // in the window and not hidden
  bool hidden = true;
  float centreX = 0, centreY = 0, turn = 0;
  bool belowFreemium = false;
};
BannerView GetBannerView();
// The picture the ad mediator has on screen (null when none), with a serial that changes
// whenever it does (game thread).
const host::AdPicture* BannerPicture(int* serial);
struct ButtonView {
  bool shown = false;
  bool highlighted = false;
  float centreX = 0, centreY = 0, turn = 0;
};
ButtonView GetVButtonView();
constexpr float kBannerWidth = 320.0f;
constexpr float kBannerHeight = 50.0f;
constexpr float kVButtonSize = 55.0f;

// Installs the shell's implementation of the game's ShellBridge, which forwards to the
// functions above and to ClearFrame (platform/Shell.h).
void InstallGameBridge();
// The status bar's wanted visibility, hidden until the game asks for it (no status bar is drawn
// on this platform; the application object keeps its state, set on the main thread).
void SetStatusBar(bool visible);
bool IsStatusBarVisible();

// Social client: the game reports each unlocked trophy (its trophy number) on the game thread;
// the client records it in its trophy record, created on first use.
void SendTrophyNotification(int trophy);

// The bundle lacks what the game needs (a level the road asks for): one line on standard error,
// then the run ends with kMissingContentStatus, once the player has answered the dialog in a
// window, at once without one (game thread).
constexpr int kMissingContentStatus = 3;
void QuitForMissingContent(const char* message);
