// Bridge state and the main-thread work on the delegate's plain views.
#include "platform/Bridges.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "platform/AppController.h"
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

bool IsMovieActive() { return false; }
void SuspendMovie() {}
void ResumeMovieAfterSuspend() {}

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
std::atomic<bool> s_statusBarVisible{true};
}  // namespace

void SetStatusBar(bool visible) { s_statusBarVisible = visible; }
bool IsStatusBarVisible() { return s_statusBarVisible.load(); }
