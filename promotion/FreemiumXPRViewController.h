// The freemium promotion window: a small framed window over the running game with a dimmed
// backdrop, the header picture of the player's language, a close button and a web view on the
// maker's freemium page. The entry button opens it (buttonPressed:); a load watchdog closes it
// with a time-out alert when the page has not loaded in time (13 s with a network, 2.5 s
// without). Main thread only; its views are the host's native view tree.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/ui/Views.h"

namespace host {
class RunLoop;
}

class FreemiumXPRViewController : public host::ui::WebViewDelegate {
 public:
  // Timers run on `loop` (the main thread's unless given).
  explicit FreemiumXPRViewController(host::RunLoop* loop = nullptr);
  ~FreemiumXPRViewController() override;

  void LoadView();
  // buttonPressed: with the freemium language (0..9): opens the window, or only notes the
  // language when it is open.
  void ButtonPressed(int language);
  void XprLandscapeLeft();
  void XprLandscapeRight();
  // drawXPRTDBrowserWindow:: - lays the window out for orientation code o, shifted up by a.
  void DrawXPRTDBrowserWindow(int orientation, int shift);
  // quitXPRTD: - closes the window (refused while the keyboard is up).
  void QuitXPRTD();
  // targetMethod: - the load watchdog.
  void TargetMethod();
  // connectedToNetwork - a quick check of the network (the promotion's network state).
  bool ConnectedToNetwork() const;

  // Module-wide tables by freemium language (0..9).
  static const char* LanguageCode(int language);
  static const char* HeaderPicture(int language);
  // The time-out message: once the cross-promotion screen has started in this process, entries
  // 0..5 are its no-network texts.
  static std::string TimeOutMessage(int language);
  static const char* AlertButton(int language);
  static void SetPromotionScreenStarted(bool started);
  // The freemium page's address on the ad server.
  static std::string FreemiumAddress(int language);

  bool IsShown() const { return !b_is_in_mm; }
  int Orientation() const { return screenOrientation; }
  int Language() const;
  bool ConnectionWasOk() const { return connection_was_ok; }
  int TimerInterval() const { return m_timerInterval; }
  // The window and its views (tests, screenshots); null while closed.
  host::ui::Window* GetWindow() const { return m_window.get(); }
  host::ui::WebView* WebView() const { return xpr_td_webView.get(); }
  host::ui::Button* CloseButton() const { return m_backButton.get(); }
  host::ui::ImageView* Header() const { return m_headerView.get(); }
  void SetKeyboardShown(bool shown) { keyboard_is_shown = shown; }
  // Called when the window closes (the shell gives the game back).
  void SetClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }
  // The shell's freemiumViewShown flag.
  void SetShownHandler(std::function<void(bool)> handler) { m_shownChanged = std::move(handler); }

  // The web view's delegate.
  bool ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) override;
  void DidStartLoad(host::ui::WebView* view) override;
  void DidFinishLoad(host::ui::WebView* view) override;
  void DidFailLoad(host::ui::WebView* view, const std::string& error) override;

 private:
  void CloseViews();
  void StopTimer();
  host::ui::ImageRef Picture(const std::string& name) const;

  host::RunLoop* m_loop;
  std::unique_ptr<host::ui::Window> m_window;
  std::unique_ptr<host::ui::View> m_pageLayer;  // m_subVC's view
  std::unique_ptr<host::ui::WebView> xpr_td_webView;
  std::unique_ptr<host::ui::ActivityIndicator> activityIndicator;
  std::unique_ptr<host::ui::ImageView> m_headerView;
  std::unique_ptr<host::ui::Button> m_backButton;
  std::unique_ptr<host::ui::ImageView> my_image2;
  bool b_drawing_done = false;
  std::atomic<int> screenOrientation{4};  // also set from the views' loop (the button's turn)
  bool b_is_in_mm = true;
  bool connection_was_ok = false;
  bool keyboard_is_shown = false;
  int xprtimer = 0;
  int m_timerInterval = 0;
  int xpr_td_display_mode = 2;
  int xpr_td_SHADOW_X = 0, xpr_td_SHADOW_Y = 0;
  std::function<void()> m_closed;
  std::function<void(bool)> m_shownChanged;
};
