// The application delegate's launch sequence and lifecycle messages, and the shell state.
#include "platform/AppController.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "platform/Bridges.h"
#include "platform/EAGLView.h"
#include "platform/GameThread.h"
#include "platform/MoviePlayer.h"
#include "platform/RemoteNotifications.h"
#include "promotion/PromoServices.h"
#include "host/AppHost.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"

namespace {
std::atomic<AppController*> s_sharedDelegate{nullptr};
std::atomic<host::AppObject*> s_theApplication{nullptr};
std::atomic<const host::View*> s_theGLView{nullptr};
std::atomic<bool> s_inBackground{true};
std::atomic<int> s_gameOrientation{3};
std::atomic<float> s_screenScale{1.0f};
std::atomic<bool> s_multitaskingSupported{false};
std::atomic<bool> s_osAtLeast32{false};
std::atomic<bool> s_osAtLeast40{false};
std::atomic<bool> s_windowInteraction{true};
std::mutex s_versionMutex;
std::string s_systemVersion = "4.3";  // a desktop answers like a current system

// major * 10 + minor of "M.m" (minor 0 when missing); -1 when not even a major is there.
int ParseVersion(const std::string& text) {
  int major = 0, minor = 0;
  int n = std::sscanf(text.c_str(), "%d.%d", &major, &minor);
  if (n < 1) return -1;
  if (n < 2) minor = 0;
  return major * 10 + minor;
}
}  // namespace

AppController::AppController() = default;

AppController::~AppController() {
  RequestQuit();
  AppController* self = this;
  s_sharedDelegate.compare_exchange_strong(self, nullptr);
  s_theGLView = nullptr;
}

AppController* AppController::SharedInstance() { return s_sharedDelegate; }
bool AppController::InBackground() { return s_inBackground; }
void AppController::SetInBackground(bool background) { s_inBackground = background; }
int AppController::GameOrientation() { return s_gameOrientation; }
void AppController::SetGameOrientation(int orientation) {
  s_gameOrientation = orientation;
  host::SetInputOrientation(orientation);
}
float AppController::ScreenScale() { return s_screenScale; }
bool AppController::MultitaskingSupported() { return s_multitaskingSupported; }
bool AppController::OsAtLeast32() { return s_osAtLeast32; }
bool AppController::OsAtLeast40() { return s_osAtLeast40; }
const host::View* AppController::GLView() { return s_theGLView; }
host::AppObject* AppController::TheApplication() { return s_theApplication; }
void AppController::SetSystemVersion(const char* version) {
  std::lock_guard<std::mutex> lock(s_versionMutex);
  s_systemVersion = version ? version : "";
}
void AppController::SetWindowInteraction(bool enabled) { s_windowInteraction = enabled; }
bool AppController::WindowInteractionEnabled() { return s_windowInteraction; }
void AppController::SetStatusBarOrientation(int orientation) {
  if (host::AppObject* app = s_theApplication.load()) app->statusBarOrientation = orientation;
}

bool AppController::DidFinishLaunching(host::AppObject* application) {
  std::string version;
  {
    std::lock_guard<std::mutex> lock(s_versionMutex);
    version = s_systemVersion;
  }
  const int v = ParseVersion(version);
  // 1. Remote notifications (badge, sound, alert) on systems from 3.0.
  if (v >= 30) {
    application->remoteNotificationTypes = 7;
    Log("notifications: no push service reaches this platform; no device token will arrive");
  }
  // Players see the boot trailer; a headless run only when asked (--trailer), so scripted
  // runs keep their timings.
  SetMoviesEnabled(!host::CurrentRunOptions().headless || host::CurrentRunOptions().trailer);
  // Nobody can answer an alert of a run without native screens (a headless run, a desktop
  // without GTK): each is answered with its first button, so none waits for ever.
  if (auto* recording = dynamic_cast<host::ui::RecordingBackend*>(&host::ui::CurrentBackend()))
    recording->SetAnswersAlerts(true);
  // 2-3. The banner container and the ads; the game starts unpaused.
  m_adContainer = std::make_unique<host::View>(host::Rect{0, 0, 320, 50});
  m_adContainer->SetHidden(true);
  s_sharedDelegate = this;
  LoadAds();
  // 4. The application's look.
  s_theApplication = application;
  application->idleTimerDisabled = true;
  application->statusBarHidden = true;
  application->statusBarOrientation = 3;
  // 5. System version flags.
  s_osAtLeast32 = v >= 32;
  s_osAtLeast40 = v >= 40;
  // 6. The display.
  InitDisplay();
  // 7. Device orientation: a desktop has none to report; DidRotate is there for hosts that do.
  // 8. A desktop keeps running applications in the background.
  s_multitaskingSupported = true;
  // 9. The game thread; the game itself starts once the application is active.
  StartGameThread();
  // 10-11. The entry button and the freemium promotion view.
  LoadVButton();
  LoadFreemiumView();
  // 12. A launch from a remote notification.
  if (!application->launchNotification.empty()) HandleLaunchNotification(ParsePayloadLines(application->launchNotification));
  return true;
}

void AppController::InitDisplay() {
  host::Screen& screen = host::MainScreen();
  if (s_osAtLeast40) s_screenScale = screen.scale;
  m_window = std::make_unique<host::Window>(screen.bounds);
  m_window->SetBackgroundColor(0xFF000000u);
  m_glView = std::make_unique<EAGLView>(screen.bounds);
  s_theGLView = m_glView.get();
  m_glView->SetMultipleTouchEnabled(true);
  m_glView->SetExclusiveTouch(true);
  m_window->AddSubview(m_glView.get());
  m_window->MakeKeyAndVisible();
  m_glView->AddSubview(m_adContainer.get());
}

void AppController::LoadAds() {
  // The promotion's and the ads' links and alerts go through the shell's.
  SetPromoLinkOpener([](const std::string& address) { OpenOutside(address); });
  SetPromoAlertPresenter([](const std::string& message, const std::string& button) { ShowShellAlert(message, button); });
  LoadAdsState();
}

void AppController::LoadVButton() {
  m_vButton = std::make_unique<host::View>(host::Rect{260, 420, 55, 55});
  m_vButton->SetTransform(1.5707964f);
  m_vButton->SetHidden(true);
  if (m_glView) m_glView->AddSubview(m_vButton.get());
  LoadVButtonState();
}

void AppController::WillResignActive() {
  PauseGame();
  s_inBackground = true;
}

void AppController::DidBecomeActive() {
  ResumeGame();
  s_inBackground = false;
}

void AppController::DidEnterBackground() {
  if (s_multitaskingSupported) s_inBackground = true;
}

void AppController::WillEnterForeground() {
  if (s_multitaskingSupported) s_inBackground = false;
  if (IsXPROpen()) RefreshXPR();
  // The banner is a view of the picture: the game thread refreshes it.
  host::PerformOn(GameRunLoop(), [] { RefreshBannerOnForeground(); }, false);
}

void AppController::WillTerminate() { RequestQuit(); }

void AppController::DidReceiveMemoryWarning() { SendMemoryWarning(); }

void AppController::DidRotate(int deviceOrientation) { OnDeviceRotated(deviceOrientation); }
