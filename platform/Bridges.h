// The game's bridges to the delegate's services: the ad banner, the social client's entry
// button, the cross-promotion view, movies and the languages of the device. The game reaches
// them through the ShellBridge it declares (game/application/ShellBridge.h), which the shell
// installs at start; the shell calls them directly. The services
// behind the ads, the promotion, the social client and the movies are not in this build yet:
// each bridge keeps the state it is asked to keep, moves the plain views it owns, and says
// once in the log what it could not do.
#pragma once
#include <cstddef>
#include <cstdint>

// Ads: the banner's visible flag and place; shown and hidden on the main thread.
void HideAds();
void ReshowAds(int x, int y);
bool AreAdsVisible();
void GetBannerPosition(int* x, int* y);
void SetAdsLanguage(int languageIndex);
int GetAdsLanguage();
// The delegate's turn of the banners and the entry button after a rotation (main thread).
void FlipBannerAndButton();

// The social client's entry button.
void ShowVButton();
void HideVButton();
bool IsVButtonHidden();
// True while the social client is on screen (the game thread then skips frames).
bool IsInKinnet();

// Cross-promotion: set, opening the view later returns through GameApp::PauseIfPlaying;
// clear, opening it pauses the game.
void SetXPROpenMode(bool returnsToGame);
bool GetXPROpenMode();
// True while the promotion page view is open (touches then go to it, not to the game).
bool IsXPROpen();

// Movies: the intro movie's player. There is no video decoder in this build: a loaded movie
// has no frames, so it loads at once and ends as soon as it starts.
// True while a movie player exists (from its load to its stop).
bool IsMovieActive();
// A playing movie is marked suspended, stopped and released; nothing while its lock is held.
void SuspendMovie();
// Restarts a movie that SuspendMovie stopped.
void ResumeMovieAfterSuspend();
// Load, start or stop the intro movie (waits until done).
void LoadMovieOnMainThread();
void StartMovieOnMainThread();
void StopMovieOnMainThread();
// True while the current movie loads, and when there is none.
bool IsMovieLoading();
// True while it plays; false when there is none.
bool IsMoviePlaying();

// The ad layer: releases the shared ad view; lets the ad layer refresh its banners.
void ReleaseSharedAdView();
void EnableAdRefresh();
bool IsAdRefreshEnabled();
// Sends the game-information report for the promotion language (from the main thread).
void SendGameInfo(int languageIndex);

// The platform's first preferred language ("en", "fr", "zh-Hans", ...) into a 10-byte buffer,
// cut to 9 characters.
void GetSystemLanguage(char* buffer);
// The device language as a number: 1 fr, 2 de, 3 es, 4 it, 5 ja, 6 br, 7 zh, 8 ko, 9 ru,
// 0 any other.
int GetDeviceLanguage();
// The install's device identifier into a 256-byte buffer (empty when none could be made).
void GetDeviceUDID(char* buffer);
// The push device token text kept from the notification registration, into a buffer of size
// bytes; empty before one arrives (no push service in this build).
void GetDeviceToken(char* buffer, size_t size);
void SetDeviceToken(const char* token);

// Installs the shell's implementation of the game's ShellBridge, which forwards to the
// functions above and to ClearFrame (platform/Shell.h).
void InstallGameBridge();
// The status bar's wanted visibility (no status bar is drawn on this platform; the flag is kept
// for whoever asks).
void SetStatusBar(bool visible);
bool IsStatusBarVisible();
