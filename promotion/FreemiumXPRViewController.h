// The freemium promotion window as the shell knows it: what the entry button opens. Its pages
// come with the promotion; until then it has nothing to show, so opening it closes it again at
// once, through the handler the shell gives (which resumes the game the button paused).
#pragma once
#include <functional>

class FreemiumXPRViewController {
 public:
  void LoadView() { m_loaded = true; }
  // buttonPressed: with the freemium window's language (0 to 9).
  void ButtonPressed(int language);
  void XprLandscapeLeft() { m_orientation = 3; }
  void XprLandscapeRight() { m_orientation = 4; }
  bool IsShown() const { return m_shown; }
  int Orientation() const { return m_orientation; }
  int Language() const { return m_language; }
  // Called when the window closes.
  void SetClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

 private:
  bool m_loaded = false;
  bool m_shown = false;
  int m_orientation = 3;
  int m_language = 0;
  std::function<void()> m_closed;
};
