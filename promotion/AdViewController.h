// The ad mediation controller as the shell knows it: the view the banner lives in and the
// messages that fill it. The ad networks and their order come with the ad mediation; until then
// the controller keeps what it was asked (language, game code, shown or not) and fills nothing.
#pragma once
#include <string>

class AdViewController {
 public:
  // showBanner:::::: (language, game code, x, y, shown, orientation).
  void ShowBanner(int language, const std::string& gameCode, int x, int y, int shown, int orientation);
  void HideBanner();
  // showBanner2:: (language, game code).
  void ShowBanner2(int language, const std::string& gameCode);
  bool IsBannerRequested() const { return m_requested; }
  int Language() const { return m_language; }
  const std::string& GameCode() const { return m_gameCode; }

 private:
  bool m_requested = false;
  int m_language = 0;
  std::string m_gameCode;
};
