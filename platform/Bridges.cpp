// Bridge state and the main-thread work on the delegate's plain views.
#include "platform/Bridges.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "game/application/ShellBridge.h"
#include "online/arcnet/SendInfoInterface.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetViewController.h"
#include "platform/AppController.h"
#include "promotion/AdViewController.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/XprHtmlViewController.h"
#include "platform/GameThread.h"
#include "platform/MoviePlayer.h"
#include "platform/RemoteNotifications.h"
#include "platform/Shell.h"
#include "platform/ShellViews.h"
#include "host/DeviceId.h"
#include "host/Locale.h"
#include "host/RunLog.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"
#include "host/ui/Views.h"

namespace {
// Keeps the state of the ad banner, the entry button and the promotion screens, and passes calls
// between the game, its run loop and the main thread. Banner and button state sits behind
// s_viewMutex, and functions ending in Locked expect the caller to hold it. Timers on the game's
// run loop do the delayed part of a change, while GetBannerView and GetVButtonView hand out copies
// for drawing and touch tests. Several calls post work to the main thread and leave its argument
// in an atomic, so the work sees the latest value. InstallGameBridge offers these functions to the
// game through ShellBridge.
constexpr float kPi = 3.14159265358979f;

// The banner: the ad controller's view, which is also the container and sharedAdView.
struct Banner {
  bool loaded = false;       // adsLoaded
  bool sharedView = false;   // sharedAdView still known
  bool inWindow = false;     // added to the window (drawn)
  bool hidden = true;
  float centreX = 0, centreY = 0;
  float turn = 0;
  // Timer ids, 0 meaning none is waiting: adsTimer is the 100 ms wait after a refresh or a hide,
  // adsTimer2 the 7400 ms wait of ShowDelayAds. RefreshBannerOnForeground also reads adsTimer to
  // learn whether a refresh is under way.
  int adsTimer = 0;
  int adsTimer2 = 0;
};
struct Button {
  bool loaded = false;
  bool hidden = true;
  float turn = 0;
  float tx = 0, ty = 0;  // translation after the turn
  int timer = 0;
  bool highlighted = false;  // a touch that began on it is on it
};

std::mutex s_viewMutex;  // the views' state: game thread, plus tests and the main thread's reads
Banner s_banner;
Button s_button;
// Whether the game wants the banner, kept apart from s_banner.hidden: HideAds and ReshowAds change
// it, while RefreshAds hides the banner without touching it.
std::atomic<int> s_adsVisible{0};
std::atomic<int> s_adCentreX{24};
std::atomic<int> s_adCentreY{240};
std::atomic<int> s_adRotationDegrees{90};
std::atomic<bool> s_adRefreshEnabled{false};
std::atomic<bool> s_delayedAdsShown{false};
std::atomic<int> s_adsLanguage{0};
std::atomic<bool> s_freemiumViewShown{false};
std::atomic<bool> s_vButtonShown{false};
std::atomic<bool> s_xprReturnsToGame{false};
std::atomic<bool> s_xprOpen{false};
std::atomic<bool> s_bannerPictureShown{false};  // the picture drew a banner last frame
std::atomic<int> s_kinnetOpenArgument{0};

// The ad controller answers on the views' loop, like every view of the picture.
AdViewController& Ads() {
  static AdViewController controller(&GameRunLoop());
  return controller;
}
FreemiumXPRViewController& Freemium() {
  static FreemiumXPRViewController controller(&host::MainRunLoop());
  return controller;
}

// The cross-promotion screen (main thread), its language and its close request.
std::unique_ptr<xprhtmlViewController> s_xprHtmlController;
std::atomic<int> s_xprLanguage{0};
std::atomic<bool> s_xprCloseRequested{false};


host::RunLoop& ViewLoop() { return GameRunLoop(); }

void DelayedAds();

// A one-shot timer on the views' loop; its id.
int StartTimer(int64_t ms, host::RunLoop::Task task) { return ViewLoop().AddTimer(ms, std::move(task)); }


// Places the banner in the upright 320 by 480 frame; orientations other than 4 share the second
// branch. From centre (24, 240) and 90 degrees, orientation 4 gives (296, 240) at 270 degrees,
// which is half a turn about the middle of the frame. A hidden banner keeps its old place, so code
// that reveals it must clear hidden before calling this.
void FlipAdsLocked() {
  if (s_banner.hidden) return;
  const float cx = static_cast<float>(s_adCentreX.load()), cy = static_cast<float>(s_adCentreY.load());
  if (AppController::GameOrientation() == 4) {
    s_banner.centreX = 320 - cx;
    s_banner.centreY = 480 - cy;
    s_banner.turn = 3 * kPi / 2;
  } else {
    s_banner.centreX = cx;
    s_banner.centreY = cy;
    s_banner.turn = static_cast<float>(s_adRotationDegrees.load()) * kPi / 180;
  }
}

// Puts the banner on the side opposite to FlipAdsLocked: with centre (24, 240) and 90 degrees,
// orientation 3 gives (296, 240) at -90 degrees and orientation 4 gives (24, 240) at -270. Once
// ReleaseSharedAdView has run, it does nothing until LoadAdsState sets sharedView again.
void FlipAds2Locked() {
  if (!s_banner.sharedView || s_banner.hidden) return;
  const float cx = static_cast<float>(s_adCentreX.load()), cy = static_cast<float>(s_adCentreY.load());
  if (AppController::GameOrientation() == 4) {
    s_banner.centreX = cx;
    s_banner.centreY = cy;
    s_banner.turn = -3 * kPi / 2;
  } else {
    s_banner.centreX = 320 - cx;
    s_banner.centreY = 480 - cy;
    s_banner.turn = -static_cast<float>(s_adRotationDegrees.load()) * kPi / 180;
  }
}

// The 0.1 s timer of a refresh or a hide, then the delayed banner step.
void StartRefreshTimerLocked() {
  // A timer still waiting is replaced, so several calls in quick succession lead to one
  // DelayedAds, 100 ms after the last of them.
  if (s_banner.adsTimer) ViewLoop().CancelTimer(s_banner.adsTimer);
  s_banner.adsTimer = StartTimer(100, [] { DelayedAds(); });
}

// Restarts the ad controller's banner in the current language and puts the view in the window, but
// leaves hidden alone: after RefreshAds or HideAdsView the banner stays out of sight until
// ReshowAdsDelay or ShowDelayAds clears the flag.
void DelayAdsMainThread() {
  Ads().hideBanner();
  Ads().showBanner2(GetAdsGameLanguage(s_adsLanguage), "STS2");
  std::lock_guard<std::mutex> lock(s_viewMutex);
  FlipAdsLocked();
  // Below the freemium view when it is up, else on top of everything: both are in the window.
  s_banner.inWindow = true;
  // When the 7400 ms timer leads here, a 100 ms one may still be waiting. Its work has just been
  // done, so it is dropped, and the 0 marks that no refresh is pending.
  if (s_banner.adsTimer) ViewLoop().CancelTimer(s_banner.adsTimer);
  s_banner.adsTimer = 0;
  FlipAdsLocked();
}

void DelayedAds() {
  DelayAdsMainThread();
  s_delayedAdsShown = true;
}

void ReshowAdsDelay() {
  Log("Inside reshow ads");
  std::lock_guard<std::mutex> lock(s_viewMutex);
  // Comes before the flip, which returns early for a hidden banner and would leave the position
  // set by ReshowAds unused.
  s_banner.hidden = false;
  FlipAdsLocked();
}

void RefreshAds() {
  if (!s_adRefreshEnabled) return;
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_banner.hidden = true;
  StartRefreshTimerLocked();
}

void HideAdsView() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  // A banner that is already hidden starts no new timer, whereas RefreshAds restarts its timer on
  // each call.
  if (s_banner.hidden) return;
  s_banner.hidden = true;
  StartRefreshTimerLocked();
}

void MoveVButtonRightLocked() {
  s_button.turn = 3 * kPi / 2;
  s_button.tx = 420;
  s_button.ty = -260;
  Log("RIGHT!");
}

void MoveVButtonLeftLocked() {
  s_button.turn = kPi / 2;
  s_button.tx = 0;
  s_button.ty = 0;
  Log("LEFT!");
}

// Turns the freemium view and the button together for orientations 4 and 3; other values leave
// both as they were. The freemium calls run with s_viewMutex held, so they must not lead back into
// a function that locks it: std::mutex is not recursive.
void FlipVButtonLocked() {
  const int orientation = AppController::GameOrientation();
  if (orientation == 4) {
    Freemium().XprLandscapeRight();
    MoveVButtonRightLocked();
  } else if (orientation == 3) {
    Freemium().XprLandscapeLeft();
    MoveVButtonLeftLocked();
  }
}

void DelayedVButton() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  FlipVButtonLocked();
  // The wish is read when the timer fires, not when it was started. If a show and a hide come so
  // close that both timers fire afterwards, each of them leaves the button hidden.
  s_button.hidden = !s_vButtonShown.load();
  s_button.timer = 0;
}
}  // namespace

void LoadAdsState() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_banner = Banner{};
  s_banner.loaded = true;
  s_banner.sharedView = true;
  s_adsVisible = 0;
  s_adRefreshEnabled = false;
  s_delayedAdsShown = false;
  s_adCentreX = 24;
  s_adCentreY = 240;
  s_adRotationDegrees = 90;
  Ads().init();
  Ads().loadView();
  Ads().viewDidLoad();
  Ads().showBanner(GetAdsGameLanguage(s_adsLanguage), "STS2", 0, 0, 1, AppController::GameOrientation());
  s_banner.hidden = true;
}

void LoadVButtonState() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_button = Button{};
  s_vButtonShown = false;
  s_button.loaded = true;
  s_button.turn = kPi / 2;
  s_button.hidden = true;
}

void LoadFreemiumView() {
  Freemium().SetShownHandler([](bool shown) { SetFreemiumViewShown(shown); });
  Freemium().LoadView();
}

void HideAds() {
  s_adsVisible = 0;
  HideAdsView();
}

void ReshowAds(int x, int y) {
  s_adsVisible = 1;
  s_adCentreX = x;
  s_adCentreY = y;
  // Performed on the views' thread: the game thread itself.
  ReshowAdsDelay();
}

bool AreAdsVisible() { return s_adsVisible != 0; }
void GetBannerPosition(int* x, int* y) {
  if (x) *x = s_adCentreX;
  if (y) *y = s_adCentreY;
}

void SetAdsLanguage(int languageIndex) {
  // Stored before the refresh because DelayedAds asks for the banner in whatever language it finds
  // when it runs. Until EnableAdRefresh has been called, RefreshAds does nothing and the new
  // language waits for the next request to the ad controller.
  s_adsLanguage = languageIndex;
  RefreshAds();
}
int GetAdsLanguage() { return s_adsLanguage; }

// Swaps 3 and 4 and turns 6 into 8; other values pass unchanged, so 6 and 8 both end as 8. The ad
// controller gets the converted number, while ShowXPR hands s_adsLanguage to the freemium view as
// it is.
int GetAdsGameLanguage(int gameLanguage) {
  switch (gameLanguage) {
    case 3: return 4;
    case 4: return 3;
    case 6: return 8;
    default: return gameLanguage;
  }
}

void ShowDelayAds() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  if (s_banner.adsTimer2) ViewLoop().CancelTimer(s_banner.adsTimer2);
  // Clearing hidden is not enough for a banner that is out of the window, since GetBannerView also
  // asks for inWindow. After ReleaseSharedAdView that flag comes back when DelayedAds runs, at the
  // latest 7.4 s from here if the timer is left alone.
  s_banner.hidden = false;
  s_banner.adsTimer2 = StartTimer(7400, [] {
    {
      // The lock ends with this block because DelayedAds takes the same mutex; holding it across
      // that call would deadlock.
      std::lock_guard<std::mutex> inner(s_viewMutex);
      s_banner.adsTimer2 = 0;
    }
    DelayedAds();
  });
}

bool DelayedAdsShown() { return s_delayedAdsShown; }

void FlipAds() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  FlipAdsLocked();
}

void FlipAds2() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  FlipAds2Locked();
}

// Only writes an atomic, so the freemium view's shown handler can run it even while s_viewMutex is
// held.
void SetFreemiumViewShown(bool shown) { s_freemiumViewShown = shown; }

void FlipBannerAndButton() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  // The second flip overwrites the first while sharedView is set and the banner is visible. After
  // ReleaseSharedAdView the placement of the first one stays.
  if (s_banner.loaded) FlipAdsLocked();
  if (s_banner.sharedView) FlipAds2Locked();
  FlipVButtonLocked();
}

void RefreshBannerOnForeground() {
  Log("hideBanner and ShowBanner2");
  Ads().hideBanner();
  Ads().showBanner2(GetAdsGameLanguage(s_adsLanguage), "STS2");
  bool reshow = false;
  {
    std::lock_guard<std::mutex> lock(s_viewMutex);
    // A waiting 100 ms timer means the banner was hidden for a refresh, so it is not revealed
    // here, and neither is one the game has hidden. The answer is copied out because
    // ReshowAdsDelay locks the mutex itself.
    reshow = s_adsVisible && s_banner.adsTimer == 0;
  }
  if (reshow) {
    Log("ads is visible so reshow");
    ReshowAdsDelay();
  }
}

const host::AdPicture* BannerPicture(int* serial) {
  if (serial) *serial = Ads().PictureSerial();
  const host::AdPicture* picture = Ads().VisiblePicture();
  // Read by BannerContains, so a banner without a picture takes no touch even when its state says
  // it is shown.
  s_bannerPictureShown = picture != nullptr;
  return picture;
}

bool BannerContains(float viewX, float viewY) {
  const BannerView v = GetBannerView();
  if (!v.shown || !s_bannerPictureShown) return false;
  // The point in the banner's own frame: turned back about its centre.
  const float dx = viewX - v.centreX, dy = viewY - v.centreY;
  const float c = std::cos(v.turn), s = std::sin(v.turn);
  // Turns the offset back by the banner's angle. With centre (24, 240) and a turn of 90 degrees,
  // the point (24, 340) has dx 0 and dy 100, which becomes x 100 and y 0: 100 along the banner's
  // width.
  const float x = c * dx + s * dy, y = -s * dx + c * dy;
  return std::fabs(x) <= kBannerWidth / 2 && std::fabs(y) <= kBannerHeight / 2;
}

void BannerTapped() {
  host::PerformOn(ViewLoop(), [] { Ads().bannerTapped(); }, false);
}

BannerView GetBannerView() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  BannerView v;
  v.shown = s_banner.inWindow && !s_banner.hidden;
  v.hidden = s_banner.hidden;
  v.centreX = s_banner.centreX;
  v.centreY = s_banner.centreY;
  v.turn = s_banner.turn;
  v.belowFreemium = s_freemiumViewShown;
  return v;
}

void ShowVButton() {
  // The exchange lets only a change from not shown to shown start a timer; repeated calls end
  // here. The id is stored under the mutex, so DelayedVButton, which locks it too, cannot reset
  // the field before it has been written.
  if (s_vButtonShown.exchange(true)) return;
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_button.timer = StartTimer(0, [] { DelayedVButton(); });
}

void HideVButton() {
  Log("hide the entry button");
  if (!s_vButtonShown.exchange(false)) return;
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_button.timer = StartTimer(0, [] { DelayedVButton(); });
}

bool IsVButtonHidden() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  return s_button.hidden;
}

void GetVButtonTranslation(float* x, float* y) {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  if (x) *x = s_button.tx;
  if (y) *y = s_button.ty;
}

ButtonView GetVButtonView() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  ButtonView v;
  v.shown = s_button.loaded && !s_button.hidden;
  v.highlighted = v.shown && s_button.highlighted;
  // The frame (260, 420, 55, 55) turned about its centre, then moved by the translation in
  // the turned frame.
  const float c = std::cos(s_button.turn), s = std::sin(s_button.turn);
  // Turned left, with no translation, the centre is (287.5, 447.5). Turned right, cosine is 0,
  // sine is -1 and the translation is (420, -260), so x is 287.5 - 260 and y is 447.5 - 420, both
  // 27.5.
  v.centreX = 260 + 27.5f + c * s_button.tx - s * s_button.ty;
  v.centreY = 420 + 27.5f + s * s_button.tx + c * s_button.ty;
  v.turn = s_button.turn;
  return v;
}

void SetVButtonHighlighted(bool highlighted) {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  s_button.highlighted = highlighted;
}

bool VButtonContains(float viewX, float viewY) {
  const ButtonView v = GetVButtonView();
  // An upright box is enough because the button is square and is turned by quarter turns. The far
  // edges are left out: with the centre at x 287.5, 260 is a hit and 315 is not.
  return v.shown && viewX >= v.centreX - 27.5f && viewX < v.centreX + 27.5f && viewY >= v.centreY - 27.5f &&
         viewY < v.centreY + 27.5f;
}

void ShowXPR() {
  const bool returns = s_xprReturnsToGame;
  if (returns) ReturnFromOverlay();
  else PauseGame();
  // Closing the window gives the game back the same way, by the open mode at that moment.
  Freemium().SetClosedHandler([] {
    if (s_xprReturnsToGame) ReturnFromOverlay();
    else ResumeGame();
  });
  if (AppController::GameOrientation() == 3) Freemium().XprLandscapeLeft();
  else Freemium().XprLandscapeRight();
  Freemium().ButtonPressed(s_adsLanguage);
}

bool IsInKinnet() { return kinnetViewController::sharedSingleton()->IsInKinnet(); }

void ShowKinnet(int language) {
  Log("ShowKinnet: language %d", language);
  // The posted work captures nothing and reads the language from here, so if two calls come before
  // it runs, both open with the later language.
  s_kinnetOpenArgument = language;
  Log("Perform Selector on main thread");
  host::PerformOnMainThread(
      [] {
        Log("StartKinnet");
        AppController* d = AppController::SharedInstance();
        kinnetViewController::sharedSingleton()->SetLinkOpener(OpenOutside);
        kinnetViewController::sharedSingleton()->StartKINNET(s_kinnetOpenArgument, d ? d->GetWindow() : nullptr,
                                                             AppController::TheApplication());
      },
      false);
  Log("ShowKinnet: asked");
}


void SetXPROpenMode(bool returnsToGame) { s_xprReturnsToGame = returnsToGame; }
bool GetXPROpenMode() { return s_xprReturnsToGame; }
bool IsXPROpen() { return s_xprOpen; }

void StartXPROnMainThread(int language) {
  // Without a window to show it in (a headless run, no display) the screen could never be
  // closed, and the game waits for it: it is not opened.
  if (std::string(host::ui::CurrentBackend().Name()) == "recording") {
    Log("promotion: the cross-promotion pages need a window; not opened in this run");
    return;
  }
  s_xprLanguage = language;
  AppController::SetStatusBarOrientation(0);
  // Cleared before the new screen is asked for, so a request left over from an earlier one cannot
  // close it. s_xprOpen is set here as well, which makes IsXPROpen true before the main thread has
  // built the controller.
  s_xprCloseRequested = false;
  s_xprOpen = true;
  host::PerformOnMainThread(
      [] {
        // startXPR: the screen over the game, in the promotion language.
        s_xprHtmlController = std::make_unique<xprhtmlViewController>(&host::MainRunLoop());
        s_xprHtmlController->SetCloseRequestHandler([] { s_xprCloseRequested = true; });
        s_xprHtmlController->loadView();
        s_xprHtmlController->startXprHtmlWithLanguage(s_xprLanguage);
      },
      false);
}

bool ServeXPRClose() {
  // The close handler merely sets a flag, and the controller is destroyed by a separate task
  // posted from here, not from inside its own callback. Both flags are cleared below, so one close
  // yields true once.
  if (!s_xprOpen || !s_xprCloseRequested) return false;
  // The controller and its views belong to the main thread.
  host::PerformOnMainThread([] { s_xprHtmlController.reset(); }, false);
  s_xprCloseRequested = false;
  s_xprOpen = false;
  AppController::SetStatusBarOrientation(AppController::GameOrientation());
  return true;
}

void RefreshXPR() {
  host::PerformOnMainThread(
      [] {
        if (s_xprHtmlController) s_xprHtmlController->refreshWebView();
      },
      false);
}

// Null while no screen exists. The controller is made and destroyed on the main thread, so use the
// pointer there and do not keep it past the task that ServeXPRClose posts.
xprhtmlViewController* XPRController() { return s_xprHtmlController.get(); }

FreemiumXPRViewController* FreemiumView() { return &Freemium(); }

void ReleaseSharedAdView() {
  std::lock_guard<std::mutex> lock(s_viewMutex);
  // The shared view is the banner itself: out of the window until the delayed step adds it.
  s_banner.sharedView = false;
  s_banner.inWindow = false;
}
void EnableAdRefresh() { s_adRefreshEnabled = true; }
bool IsAdRefreshEnabled() { return s_adRefreshEnabled; }

namespace {
std::mutex s_versionMutex;
std::string s_bundleVersionText;
}  // namespace

// The version is read on the calling thread and kept under its mutex; the posted task takes a copy
// through BundleVersionText, and that temporary lives until the send call returns. The language
// shares s_xprLanguage with StartXPROnMainThread, so the latest writer decides what is sent.
void SendGameInfo(int languageIndex) {
  {
    std::lock_guard<std::mutex> lock(s_versionMutex);
    s_bundleVersionText = ReadBundleVersion();
  }
  s_xprLanguage = languageIndex;
  host::PerformOnMainThread(
      [] { sendInfoInterface::XPRSendGameInfo(s_xprLanguage, BundleVersionText().c_str()); }, false);
}

std::string BundleVersionText() {
  std::lock_guard<std::mutex> lock(s_versionMutex);
  return s_bundleVersionText;
}

int XprLanguage() { return s_xprLanguage; }

void GetSystemLanguage(char* buffer) {
  if (!buffer) return;
  // The buffer must hold at least 10 bytes; a longer language name is cut to 9 characters and the
  // terminator.
  std::snprintf(buffer, 10, "%s", host::PreferredLanguage().c_str());
}

// The whole text must match a code: "it" gives 4, but "it-IT" gives 0, as do null and languages
// outside the table.
int DeviceLanguageOf(const char* preferredLanguage) {
  static const struct {
    const char* code;
    int number;
  } kLanguages[] = {{"fr", 1}, {"de", 2}, {"es", 3}, {"it", 4}, {"ja", 5},
                    {"br", 6}, {"zh", 7}, {"ko", 8}, {"ru", 9}};
  if (!preferredLanguage) return 0;
  for (const auto& l : kLanguages)
    if (!std::strcmp(preferredLanguage, l.code)) return l.number;
  return 0;
}

int GetDeviceLanguage() { return DeviceLanguageOf(host::PreferredLanguage().c_str()); }

void GetDeviceUDID(char* buffer) {
  if (!buffer) return;
  // The buffer must hold 256 bytes, the size promised to CopyInstallId. On failure the caller gets
  // an empty string instead of leftover bytes.
  if (!host::CopyInstallId(buffer, 256)) buffer[0] = '\0';
}

namespace {
std::mutex s_tokenMutex;
char s_deviceToken[256] = "";
}  // namespace

void GetDeviceToken(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  std::lock_guard<std::mutex> lock(s_tokenMutex);
  std::snprintf(buffer, size, "%s", s_deviceToken);
}

void SetDeviceToken(const char* token) {
  std::lock_guard<std::mutex> lock(s_tokenMutex);
  // Keeps at most 255 characters, and null clears the token. The mutex stops GetDeviceToken from
  // copying a half-written one.
  std::snprintf(s_deviceToken, sizeof s_deviceToken, "%s", token ? token : "");
}

namespace {
// The game's view of the bridges above.
class GameBridge : public ShellBridge {
 public:
  // The leading :: in these forwards is required: without it the name would find the member
  // itself, and the call would recurse without end.
  void HideAds() override { ::HideAds(); }
  void ReshowAds(int x, int y) override { ::ReshowAds(x, y); }
  void SetAdsLanguage(int languageIndex) override { ::SetAdsLanguage(languageIndex); }
  void ReleaseSharedAdView() override { ::ReleaseSharedAdView(); }
  void EnableAdRefresh() override { ::EnableAdRefresh(); }
  void ShowVButton() override { ::ShowVButton(); }
  void HideVButton() override { ::HideVButton(); }
  void SetXPROpenMode(bool returnsToGame) override { ::SetXPROpenMode(returnsToGame); }
  bool IsMovieActive() override { return ::IsMovieActive(); }
  void SuspendMovie() override { ::SuspendMovie(); }
  void ResumeMovieAfterSuspend() override { ::ResumeMovieAfterSuspend(); }
  void LoadMovieOnMainThread() override { ::LoadMovieOnMainThread(); }
  void StartMovieOnMainThread() override { ::StartMovieOnMainThread(); }
  void StopMovieOnMainThread() override { ::StopMovieOnMainThread(); }
  bool IsMovieLoading() override { return ::IsMovieLoading(); }
  bool IsMoviePlaying() override { return ::IsMoviePlaying(); }
  void SendGameInfo(int languageIndex) override { ::SendGameInfo(languageIndex); }
  void SetStatusBar(bool visible) override { ::SetStatusBar(visible); }
  void GetSystemLanguage(char* buffer) override { ::GetSystemLanguage(buffer); }
  int GetDeviceLanguage() override { return ::GetDeviceLanguage(); }
  void GetDeviceUDID(char* buffer) override { ::GetDeviceUDID(buffer); }
  void GetDeviceToken(char* buffer, size_t size) override { ::GetDeviceToken(buffer, size); }
  void ClearFrame(uint32_t argb) override { ::ClearFrame(argb); }
  void DrawShellViews() override { ::DrawShellViews(); }
  void RequestTwitter(int socialLanguage) override { ::RequestTwitter(socialLanguage); }
  void ShowKinnet(int language) override { ::ShowKinnet(language); }
  void StartXPROnMainThread(int language) override { ::StartXPROnMainThread(language); }
  void SendTrophyNotification(int trophy) override { ::SendTrophyNotification(trophy); }
  void QuitForMissingContent(const char* message) override { ::QuitForMissingContent(message); }
};
GameBridge s_gameBridge;
}  // namespace

void InstallGameBridge() { SetShellBridge(&s_gameBridge); }

namespace {
std::atomic<bool> s_statusBarVisible{false};
}  // namespace

void SetStatusBar(bool visible) {
  s_statusBarVisible = visible;
  host::PerformOnMainThread(
      [] {
        host::AppObject* app = AppController::TheApplication();
        if (!app) return;
        app->statusBarHidden = !s_statusBarVisible;
        // The game's orientation is applied again only when the bar is hidden. The flag is read as
        // this task runs, so of several quick calls the last one decides.
        if (!s_statusBarVisible) app->statusBarOrientation = AppController::GameOrientation();
      },
      false);
}
bool IsStatusBarVisible() { return s_statusBarVisible.load(); }

void SendTrophyNotification(int trophy) {
  if (!KinnetManager::Shared()->NotifyTrophy(trophy)) Log("shell: trophy %d not recorded", trophy);
}

void QuitForMissingContent(const char* message) {
  // Copied because the task posted below runs after this function has returned, when the caller's
  // pointer may no longer be valid; null becomes an empty text.
  const std::string text = message ? message : "";
  host::SayError(("stormspear: " + text).c_str());
  // In a window the player reads it in a dialog and the game ends once it is answered; a headless
  // run (or one without native screens) ends at once.
  if (std::strcmp(host::ui::CurrentBackend().Name(), "gtk") != 0) {
    RequestQuitWithStatus(kMissingContentStatus);
    return;
  }
  host::MainRunLoop().Post([text] {
    host::ui::Alert::Show("Stormspear 2", text, {"Quit"}, [](int) { RequestQuitWithStatus(kMissingContentStatus); });
  });
}
