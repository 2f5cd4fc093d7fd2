// What the game asks of the application shell above it: the ad banner, the social client's entry
// button, the cross-promotion's open mode, movies, the device's texts, the status bar, and
// clearing a frame no render driver draws. The game declares it, the shell implements it and installs it at start;
// until then the game talks to a quiet bridge that shows nothing and answers empty texts.
#pragma once
#include <cstddef>
#include <cstdint>

class ShellBridge {
 public:
  virtual ~ShellBridge() = default;

  // Ads: hide the banner, or show it with its top-left corner at (x, y); the ads' language.
  virtual void HideAds() = 0;
  virtual void ReshowAds(int x, int y) = 0;
  virtual void SetAdsLanguage(int languageIndex) = 0;
  // The shared banner view is dropped and made again; banners refresh on their own again.
  virtual void ReleaseSharedAdView() = 0;
  virtual void EnableAdRefresh() = 0;

  // The social client's entry button.
  virtual void ShowVButton() = 0;
  virtual void HideVButton() = 0;

  // Cross-promotion: true, opening the view later returns to the game; false, it pauses it.
  virtual void SetXPROpenMode(bool returnsToGame) = 0;

  // Movies: whether a player exists; a playing movie is suspended and resumed with the game.
  virtual bool IsMovieActive() = 0;
  virtual void SuspendMovie() = 0;
  virtual void ResumeMovieAfterSuspend() = 0;
  // The intro movie, loaded, started and stopped on the main thread.
  virtual void LoadMovieOnMainThread() = 0;
  virtual void StartMovieOnMainThread() = 0;
  virtual void StopMovieOnMainThread() = 0;
  virtual bool IsMovieLoading() = 0;
  virtual bool IsMoviePlaying() = 0;

  // The game-information report, sent once with the game's language.
  virtual void SendGameInfo(int languageIndex) = 0;
  // The status bar's wanted visibility.
  virtual void SetStatusBar(bool visible) = 0;

  // The first preferred language ("en", "zh-Hans", ...) into a 10-byte buffer.
  virtual void GetSystemLanguage(char* buffer) = 0;
  // The device language as a number: 1 fr, 2 de, 3 es, 4 it, 5 ja, 6 br, 7 zh, 8 ko, 9 ru, 0 other.
  virtual int GetDeviceLanguage() = 0;
  // The install's device identifier into a 256-byte buffer; empty when there is none.
  virtual void GetDeviceUDID(char* buffer) = 0;
  // The push device token into a buffer of size bytes; empty before one arrives.
  virtual void GetDeviceToken(char* buffer, size_t size) = 0;

  // Clears the game's surface to an ARGB colour, for frames no render driver draws.
  virtual void ClearFrame(uint32_t argb) = 0;
  // Draws the shell's views in the picture (a playing movie with its overlay, the banner, the
  // entry button) over the finished frame; without a shell there are none.
  virtual void DrawShellViews() {}
  // The Twitter page (through the redirect server) in a social-client language index.
  virtual void RequestTwitter(int socialLanguage) { (void)socialLanguage; }
  // Opens the social client in a game language; tells it of an unlocked trophy.
  virtual void ShowKinnet(int language) { (void)language; }
  virtual void SendTrophyNotification(int trophy) { (void)trophy; }
  // The cross-promotion pages over the game in a game language; a shell without them says so.
  virtual void StartXPROnMainThread(int languageIndex);
  // The bundle lacks what the game needs to go on (a level the road asks for): the player is
  // told so and the game ends with a failure status. A shell without a player only logs it.
  virtual void QuitForMissingContent(const char* message);
};

// The bridge of a game without a shell (tests, tools): shows nothing, answers empty texts. Tests
// derive from it to note the few calls they watch.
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

// The installed bridge, never null (the quiet one when none is installed).
ShellBridge* GetShellBridge();
// Installs the shell's bridge; null puts the quiet one back. The bridge outlives the game.
void SetShellBridge(ShellBridge* bridge);
