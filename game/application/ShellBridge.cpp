// The installed shell bridge and the quiet one the game uses without a shell (tests, tools).
#include "game/application/ShellBridge.h"

#include <atomic>

#include "core/Platform.h"

namespace {

class QuietShellBridge : public ShellBridge {
 public:
  void HideAds() override {}
  void ReshowAds(int, int) override {}
  void SetAdsLanguage(int) override {}
  void ReleaseSharedAdView() override {}
  void EnableAdRefresh() override {}
  void ShowVButton() override {}
  void HideVButton() override {}
  void SetXPROpenMode(bool) override {}
  bool IsMovieActive() override { return false; }
  void SuspendMovie() override {}
  void ResumeMovieAfterSuspend() override {}
  void LoadMovieOnMainThread() override {}
  void StartMovieOnMainThread() override {}
  void StopMovieOnMainThread() override {}
  bool IsMovieLoading() override { return false; }
  bool IsMoviePlaying() override { return false; }
  void SendGameInfo(int) override {}
  void SetStatusBar(bool) override {}
  void GetSystemLanguage(char* buffer) override {
    if (buffer) buffer[0] = '\0';
  }
  int GetDeviceLanguage() override { return 0; }
  void GetDeviceUDID(char* buffer) override {
    if (buffer) buffer[0] = '\0';
  }
  void GetDeviceToken(char* buffer, size_t size) override {
    if (buffer && size > 0) buffer[0] = '\0';
  }
  void ClearFrame(uint32_t) override {}
};

QuietShellBridge s_quiet;
std::atomic<ShellBridge*> s_bridge{nullptr};

}  // namespace

void ShellBridge::StartXPROnMainThread(int languageIndex) {
  Log("shell: no cross-promotion pages to open (language %d)", languageIndex);
}

void ShellBridge::QuitForMissingContent(const char* message) {
  Log("shell: cannot go on: %s", message ? message : "");
}

ShellBridge* GetShellBridge() {
  ShellBridge* bridge = s_bridge.load();
  return bridge ? bridge : &s_quiet;
}

void SetShellBridge(ShellBridge* bridge) { s_bridge = bridge; }
