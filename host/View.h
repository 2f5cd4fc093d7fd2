// Plain stand-ins for the phone's window, views and application object: they keep what was
// asked of them (frame, hidden, transform, subviews, touch settings; the application's idle
// timer and status bar) so the shell's logic runs and tests can read it. Nothing is drawn
// natively; the game's picture reaches the screen through the drawing surface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

class View {
 public:
  explicit View(const Rect& frame = Rect()) : m_frame(frame) {}
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const Rect& Frame() const { return m_frame; }
  void SetFrame(const Rect& frame) { m_frame = frame; }
  Rect Bounds() const { return {0, 0, m_frame.width, m_frame.height}; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  // Rotation in radians about the view's centre (banners and buttons turned to landscape).
  float Transform() const { return m_transform; }
  void SetTransform(float radians) { m_transform = radians; }
  uint32_t BackgroundColor() const { return m_background; }
  void SetBackgroundColor(uint32_t argb) { m_background = argb; }
  bool MultipleTouchEnabled() const { return m_multipleTouch; }
  void SetMultipleTouchEnabled(bool on) { m_multipleTouch = on; }
  bool ExclusiveTouch() const { return m_exclusiveTouch; }
  void SetExclusiveTouch(bool on) { m_exclusiveTouch = on; }
  float ContentScaleFactor() const { return m_contentScale; }
  void SetContentScaleFactor(float scale) { m_contentScale = scale; }

  // The view keeps a reference to each subview; a subview has one superview.
  void AddSubview(View* view);
  void RemoveFromSuperview();
  const std::vector<View*>& Subviews() const { return m_subviews; }
  View* Superview() const { return m_superview; }

 private:
  Rect m_frame;
  bool m_hidden = false;
  float m_transform = 0.0f;
  uint32_t m_background = 0;
  bool m_multipleTouch = false;
  bool m_exclusiveTouch = false;
  float m_contentScale = 1.0f;
  std::vector<View*> m_subviews;
  View* m_superview = nullptr;
};

class Window : public View {
 public:
  explicit Window(const Rect& frame) : View(frame) {}
  void MakeKeyAndVisible() { m_keyAndVisible = true; }
  bool IsKeyAndVisible() const { return m_keyAndVisible; }

 private:
  bool m_keyAndVisible = false;
};

// The application object the delegate is handed.
class AppObject {
 public:
  bool idleTimerDisabled = false;
  bool statusBarHidden = false;
  int statusBarOrientation = 1;  // 1 portrait, 3 and 4 the two landscapes
  int remoteNotificationTypes = 0;
  std::string launchNotification;  // payload ("key=value" lines) of a notification that launched it
};

// The main screen.
struct Screen {
  Rect bounds{0, 0, 320, 480};  // portrait points
  float scale = 1.0f;
};
Screen& MainScreen();

}  // namespace host
