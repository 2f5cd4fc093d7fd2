// Bridge state and the main-thread work on the delegate's plain views.
#include "platform/Bridges.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "game/application/ShellBridge.h"
#include "online/arcnet/SendInfoInterface.h"
#include "platform/AppController.h"
#include "platform/Shell.h"
#include "host/DeviceId.h"
#include "host/Locale.h"
#include "host/RunLoop.h"

namespace {
std::atomic<bool> s_adsVisible{false};
std::atomic<int> s_bannerX{0};
std::atomic<int> s_bannerY{0};
std::atomic<int> s_adsLanguage{0};
std::atomic<bool> s_vButtonHidden{true};
std::atomic<bool> s_xprReturnsToGame{false};
std::atomic<bool> s_xprOpen{false};

// Each missing service is named once, not at every call.
void SayOnce(std::atomic<bool>& said, const char* text) {
  if (!said.exchange(true)) Log("%s", text);
}
std::atomic<bool> s_saidAds{false};
std::atomic<bool> s_saidButton{false};

void ApplyBanner() {
  host::PerformOnMainThread(
      [] {
        AppController* d = AppController::SharedInstance();
        if (!d || !d->AdContainer()) return;
        host::View* banner = d->AdContainer();
        host::Rect frame = banner->Frame();
        frame.x = static_cast<float>(s_bannerX.load());
        frame.y = static_cast<float>(s_bannerY.load());
        banner->SetFrame(frame);
        banner->SetHidden(!s_adsVisible.load());
      },
      false);
}
}  // namespace

void HideAds() {
  s_adsVisible = false;
  SayOnce(s_saidAds, "ads: no ad networks in this build; the banner place is kept, nothing is shown");
  ApplyBanner();
}

void ReshowAds(int x, int y) {
  s_bannerX = x;
  s_bannerY = y;
  s_adsVisible = true;
  SayOnce(s_saidAds, "ads: no ad networks in this build; the banner place is kept, nothing is shown");
  ApplyBanner();
}

bool AreAdsVisible() { return s_adsVisible; }
void GetBannerPosition(int* x, int* y) {
  if (x) *x = s_bannerX;
  if (y) *y = s_bannerY;
}
void SetAdsLanguage(int languageIndex) { s_adsLanguage = languageIndex; }
int GetAdsLanguage() { return s_adsLanguage; }

void FlipBannerAndButton() {
  // The banner and the button follow the game's landscape orientation.
  AppController* d = AppController::SharedInstance();
  if (!d) return;
  const float turn = AppController::GameOrientation() == 4 ? -1.5707964f : 1.5707964f;
  if (d->AdContainer()) d->AdContainer()->SetTransform(turn);
  if (d->VButton()) d->VButton()->SetTransform(turn);
}

void ShowVButton() {
  s_vButtonHidden = false;
  SayOnce(s_saidButton, "social: the social client is not in this build; its entry button is a plain view");
  host::PerformOnMainThread(
      [] {
        if (AppController* d = AppController::SharedInstance())
          if (d->VButton()) d->VButton()->SetHidden(s_vButtonHidden.load());
      },
      false);
}

void HideVButton() {
  s_vButtonHidden = true;
  host::PerformOnMainThread(
      [] {
        if (AppController* d = AppController::SharedInstance())
          if (d->VButton()) d->VButton()->SetHidden(s_vButtonHidden.load());
      },
      false);
}

bool IsVButtonHidden() { return s_vButtonHidden; }
bool IsInKinnet() { return false; }

void SetXPROpenMode(bool returnsToGame) { s_xprReturnsToGame = returnsToGame; }
bool GetXPROpenMode() { return s_xprReturnsToGame; }
bool IsXPROpen() { return s_xprOpen; }

namespace {
// The intro movie's player; its state is guarded by one mutex (suspending only tries it).
struct MoviePlayer {
  bool exists = false;
  bool loading = false;
  bool playing = false;
  bool suspended = false;
};
std::mutex s_movieMutex;
MoviePlayer s_movie;
std::atomic<bool> s_saidMovie{false};
std::atomic<bool> s_adRefresh{false};
}  // namespace

bool IsMovieActive() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  return s_movie.exists;
}

void SuspendMovie() {
  std::unique_lock<std::mutex> lock(s_movieMutex, std::try_to_lock);
  if (!lock.owns_lock() || !s_movie.playing) return;
  s_movie.suspended = true;
  s_movie.playing = false;
}

void ResumeMovieAfterSuspend() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  if (!s_movie.suspended) return;
  s_movie.suspended = false;
  // Without frames a restarted movie ends at once, as it did the first time.
}

void LoadMovieOnMainThread() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  s_movie = MoviePlayer{};
  s_movie.exists = true;
  // No decoder: the movie has no frames to load.
  s_movie.loading = false;
  SayOnce(s_saidMovie, "movie: no video decoder in this build; the intro movie has no frames");
}

void StartMovieOnMainThread() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  // A movie without frames ends in the same instant it starts.
  s_movie.playing = false;
}

void StopMovieOnMainThread() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  s_movie = MoviePlayer{};
}

bool IsMovieLoading() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  return !s_movie.exists || s_movie.loading;
}

bool IsMoviePlaying() {
  std::lock_guard<std::mutex> lock(s_movieMutex);
  return s_movie.exists && s_movie.playing;
}

void ReleaseSharedAdView() { SayOnce(s_saidAds, "ads: no ad network in this build; the banner is a plain view"); }
void EnableAdRefresh() { s_adRefresh = true; }
bool IsAdRefreshEnabled() { return s_adRefresh; }

void SendGameInfo(int languageIndex) {
  host::PerformOnMainThread([languageIndex] { sendInfoInterface::XPRSendGameInfo(languageIndex, nullptr); }, false);
}

void GetSystemLanguage(char* buffer) {
  if (!buffer) return;
  std::snprintf(buffer, 10, "%s", host::PreferredLanguage().c_str());
}

int GetDeviceLanguage() {
  const std::string lang = host::PreferredLanguage();
  static const struct {
    const char* prefix;
    int number;
  } kLanguages[] = {{"fr", 1}, {"de", 2}, {"es", 3}, {"it", 4}, {"ja", 5},
                    {"pt", 6}, {"zh", 7}, {"ko", 8}, {"ru", 9}};
  for (const auto& l : kLanguages)
    if (lang.compare(0, 2, l.prefix) == 0) return l.number;
  return 0;
}

void GetDeviceUDID(char* buffer) {
  if (!buffer) return;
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
  std::snprintf(s_deviceToken, sizeof s_deviceToken, "%s", token ? token : "");
}

namespace {
// The game's view of the bridges above.
class GameBridge : public ShellBridge {
 public:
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
};
GameBridge s_gameBridge;
}  // namespace

void InstallGameBridge() { SetShellBridge(&s_gameBridge); }

namespace {
std::atomic<bool> s_statusBarVisible{true};
}  // namespace

void SetStatusBar(bool visible) { s_statusBarVisible = visible; }
bool IsStatusBarVisible() { return s_statusBarVisible.load(); }
