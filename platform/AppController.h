// The application delegate: the launch sequence (display, game thread, ads and button views),
// and the lifecycle messages turned into calls on the game (pause, resume, quit, memory
// warning, rotation). It also keeps the shell state the rest of the shell reads: the window,
// the OpenGL view, whether the application is in the background, the game's orientation and
// the screen scale. Main thread only; the shared state is atomic.
#pragma once
#include <memory>

#include "host/AppHost.h"
#include "host/View.h"

class EAGLView;

class AppController : public host::AppDelegate {
 public:
  AppController();
  ~AppController() override;

  static AppController* SharedInstance();

  bool DidFinishLaunching(host::AppObject* application) override;
  void DidBecomeActive() override;
  void WillResignActive() override;
  void WillHide() { WillResignActive(); }
  void DidEnterBackground() override;
  void WillEnterForeground() override;
  void WillTerminate() override;
  void DidReceiveMemoryWarning() override;
  void DidRotate(int deviceOrientation) override;

  // Builds the window and the OpenGL view.
  void InitDisplay();
  void LoadAds();
  void LoadVButton();

  host::Window* GetWindow() const { return m_window.get(); }
  EAGLView* GetGLView() const { return m_glView.get(); }
  host::View* AdContainer() const { return m_adContainer.get(); }
  host::View* VButton() const { return m_vButton.get(); }

  // Shell state.
  static bool InBackground();
  static void SetInBackground(bool background);
  static int GameOrientation();
  static void SetGameOrientation(int orientation);
  static float ScreenScale();
  static bool MultitaskingSupported();
  static bool OsAtLeast32();
  static bool OsAtLeast40();
  static const host::View* GLView();
  static host::AppObject* TheApplication();
  static void SetStatusBarOrientation(int orientation);
  // The window's user interaction: off, no touch reaches the game or the views in its picture.
  static void SetWindowInteraction(bool enabled);
  static bool WindowInteractionEnabled();
  // "3.2", "4.0", ...: the system version the launch compares (the host's own).
  static void SetSystemVersion(const char* version);

 private:
  std::unique_ptr<host::Window> m_window;
  std::unique_ptr<EAGLView> m_glView;
  std::unique_ptr<host::View> m_adContainer;
  std::unique_ptr<host::View> m_vButton;
};
