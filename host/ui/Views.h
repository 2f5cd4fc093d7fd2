// The native view tree: plain objects (frame, hidden, alpha, transform, text, images, the address
// a web view loaded, delegates) that the client code builds and changes like the phone's views.
// A back end (host/ui/Backend.h) puts them on screen: the recording one draws nothing and lets
// tests press, type, finish loads and answer page values; the GTK one shows a real window with
// WebKit web views. Everything here is used on the main thread only. What a back end reports
// (a click, a finished load, a policy question) is queued and handed to the views and their
// delegates by Pump(), so a delegate never runs inside another delegate.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float CentreX() const { return x + width / 2; }
  float CentreY() const { return y + height / 2; }
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct Color {
  float r = 0, g = 0, b = 0, a = 0;  // a = 0: clear
  static Color Rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
  static Color White() { return {1, 1, 1, 1}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color Clear() { return {}; }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

// A decoded picture (RGBA, straight alpha) and the file it came from.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  std::string source;
  bool Empty() const { return width <= 0 || height <= 0; }
};
using ImageRef = std::shared_ptr<const Image>;
// Reads a PNG file; null when it cannot be read.
ImageRef LoadImageFile(const std::string& path);
// A picture made in memory (width x height RGBA bytes).
ImageRef MakeImage(int width, int height, std::vector<uint8_t> rgba, const std::string& source = "");

class View;
class Window;
// What a back end attaches to a view it shows; destroyed with the view.
class NativePeer {
 public:
  virtual ~NativePeer();
};

// A weak handle on a view: events queued for a view that is gone are dropped.
struct ViewHandle {
  View* view = nullptr;
};

enum class ViewKind { kView, kImage, kLabel, kButton, kTextField, kSpinner, kWebView, kWindow, kScroll };

class View {
 public:
  explicit View(const Rect& frame = Rect());
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual ViewKind Kind() const { return ViewKind::kView; }

  const Rect& Frame() const { return m_frame; }
  void SetFrame(const Rect& frame);
  // Moves the view so that its centre is (x, y) in its parent.
  void SetCenter(float x, float y);
  Rect Bounds() const { return {0, 0, m_frame.width, m_frame.height}; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden);
  float Alpha() const { return m_alpha; }
  void SetAlpha(float alpha);
  // Where the view is drawn, moved from its frame while it slides in (points).
  float SlideX() const { return m_slideX; }
  float SlideY() const { return m_slideY; }
  void SetSlide(float dx, float dy);
  // Rotation in radians about the view's centre.
  float Transform() const { return m_transform; }
  void SetTransform(float radians);
  const Color& BackgroundColor() const { return m_background; }
  void SetBackgroundColor(const Color& color);
  bool UserInteractionEnabled() const { return m_interaction; }
  // A view that takes no presses lets them through to what lies beneath it.
  void SetUserInteractionEnabled(bool on);
  // A name for logs, tests and the screen dump.
  const std::string& Name() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  int Tag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }

  // A view holds no ownership of its subviews; the last added is in front.
  void AddSubview(View* view);
  void InsertSubviewAbove(View* view, View* sibling);
  void BringSubviewToFront(View* view);
  void RemoveFromSuperview();
  const std::vector<View*>& Subviews() const { return m_subviews; }
  View* Superview() const { return m_superview; }
  bool IsDescendantOf(const View* ancestor) const;
  // The window the view is in, or null.
  Window* GetWindow() const;
  // On screen: in a window that is shown, neither it nor any ancestor hidden.
  bool IsVisible() const;
  // The frame in window coordinates.
  Rect FrameInWindow() const;
  // The first view of the subtree (itself included) with this name, or null.
  View* Find(const std::string& name);

  std::weak_ptr<ViewHandle> Handle() const { return m_handle; }
  NativePeer* Peer() const { return m_peer.get(); }
  void SetPeer(std::unique_ptr<NativePeer> peer);
  // Bumped by every change a back end shows.
  uint64_t Revision() const { return m_revision; }

 protected:
  void Changed();

 private:
  Rect m_frame;
  bool m_hidden = false;
  float m_alpha = 1.0f;
  float m_transform = 0.0f;
  float m_slideX = 0.0f;
  float m_slideY = 0.0f;
  Color m_background;
  bool m_interaction = true;
  std::string m_name;
  int m_tag = 0;
  std::vector<View*> m_subviews;
  View* m_superview = nullptr;
  std::shared_ptr<ViewHandle> m_handle;
  std::unique_ptr<NativePeer> m_peer;
  uint64_t m_revision = 1;
};

// Scaled to fill its frame.
class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect(), ImageRef image = nullptr);
  ViewKind Kind() const override { return ViewKind::kImage; }
  const ImageRef& GetImage() const { return m_image; }
  void SetImage(ImageRef image);

 private:
  ImageRef m_image;
};

enum class TextAlign { kLeft, kCenter, kRight };

struct Font {
  float size = 17;
  bool bold = false;
  bool operator==(const Font& o) const { return size == o.size && bold == o.bold; }
};

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect(), const std::string& text = "");
  ViewKind Kind() const override { return ViewKind::kLabel; }
  const std::string& Text() const { return m_text; }
  void SetText(const std::string& text);
  const Font& GetFont() const { return m_font; }
  void SetFont(const Font& font);
  const Color& TextColor() const { return m_color; }
  void SetTextColor(const Color& color);
  TextAlign Alignment() const { return m_align; }
  void SetAlignment(TextAlign align);
  // Shrinks the font until the text fits the width (one line).
  bool AdjustsFontSizeToFitWidth() const { return m_shrink; }
  void SetAdjustsFontSizeToFitWidth(bool on);
  // 1: one line, cut at the tail; 0: as many as the height takes.
  int NumberOfLines() const { return m_lines; }
  void SetNumberOfLines(int lines);

 private:
  std::string m_text;
  Font m_font;
  Color m_color = Color::Black();
  TextAlign m_align = TextAlign::kLeft;
  bool m_shrink = false;
  int m_lines = 1;
};

// Sends its action on a press (the touch lifted inside it). A press reaches a button through
// the views in front of it that take no presses themselves (a badge on a tab button).
class Button : public View {
 public:
  explicit Button(const Rect& frame = Rect());
  ViewKind Kind() const override { return ViewKind::kButton; }
  const ImageRef& NormalImage() const { return m_normal; }
  const ImageRef& HighlightedImage() const { return m_highlighted; }
  void SetImages(ImageRef normal, ImageRef highlighted = nullptr);
  const std::string& Title() const { return m_title; }
  void SetTitle(const std::string& title);
  const Font& TitleFont() const { return m_font; }
  void SetTitleFont(const Font& font);
  const Color& TitleColor() const { return m_titleColor; }
  void SetTitleColor(const Color& color);
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  bool IsHighlighted() const { return m_highlightedNow; }
  void SetHighlighted(bool on);
  void SetAction(std::function<void(Button*)> action) { m_action = std::move(action); }
  // A press as the user makes it: false (nothing sent) when the button is not visible,
  // disabled, or takes no presses.
  bool Press();
  // Sends the action whatever the button's state (what a badge forwards).
  void SendAction();

 private:
  ImageRef m_normal;
  ImageRef m_highlighted;
  std::string m_title;
  Font m_font{15, true};
  Color m_titleColor = Color::White();
  bool m_enabled = true;
  bool m_highlightedNow = false;
  std::function<void(Button*)> m_action;
};

class TextField : public View {
 public:
  explicit TextField(const Rect& frame = Rect());
  ViewKind Kind() const override { return ViewKind::kTextField; }
  const std::string& Text() const { return m_text; }
  // Set by the program: no change callback.
  void SetText(const std::string& text);
  const std::string& Placeholder() const { return m_placeholder; }
  void SetPlaceholder(const std::string& text);
  bool IsSecure() const { return m_secure; }
  void SetSecure(bool on);
  const Font& GetFont() const { return m_font; }
  void SetFont(const Font& font);
  bool IsFocused() const { return m_focused; }
  void SetFocused(bool on);
  // Typing as the user does: the text changes and the change callback runs.
  void Type(const std::string& text);
  // The return key.
  void Submit();
  void SetOnChange(std::function<void(TextField*)> fn) { m_onChange = std::move(fn); }
  void SetOnSubmit(std::function<void(TextField*)> fn) { m_onSubmit = std::move(fn); }
  // Editing began (the field took the keyboard) or ended (it gave it up), by the program or
  // the user.
  void SetOnFocus(std::function<void(TextField*, bool focused)> fn) { m_onFocus = std::move(fn); }
  // A back end's edit: the new text of the field.
  void EditedByUser(const std::string& text);
  // Several lines, wrapped at the width (a text view); the return key then breaks the line.
  bool IsMultiline() const { return m_multiline; }
  void SetMultiline(bool on);
  bool IsEditable() const { return m_editable; }
  void SetEditable(bool on);
  const Color& TextColor() const { return m_color; }
  void SetTextColor(const Color& color);
  TextAlign Alignment() const { return m_align; }
  void SetAlignment(TextAlign align);
  // Rounded corners (points; 0: square).
  float CornerRadius() const { return m_radius; }
  void SetCornerRadius(float radius);

 private:
  std::string m_text;
  std::string m_placeholder;
  bool m_secure = false;
  bool m_focused = false;
  bool m_multiline = false;
  bool m_editable = true;
  Color m_color = Color::Black();
  TextAlign m_align = TextAlign::kLeft;
  float m_radius = 0;
  std::function<void(TextField*, bool)> m_onFocus;
  Font m_font{15, false};
  std::function<void(TextField*)> m_onChange;
  std::function<void(TextField*)> m_onSubmit;
};

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(const Rect& frame = Rect());
  ViewKind Kind() const override { return ViewKind::kSpinner; }
  bool IsAnimating() const { return m_animating; }
  // Starting shows the indicator, stopping hides it.
  void StartAnimating();
  void StopAnimating();

 private:
  bool m_animating = false;
};

// Shows a part of its content: the subviews' frames are in content coordinates, and the view
// shows them moved by minus the content offset, cut at its bounds.
class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = Rect());
  ViewKind Kind() const override { return ViewKind::kScroll; }
  float ContentWidth() const { return m_contentWidth; }
  float ContentHeight() const { return m_contentHeight; }
  void SetContentSize(float width, float height);
  float OffsetY() const { return m_offsetY; }
  // Kept within the content (0 when the content is not taller than the view).
  void SetOffsetY(float y);
  bool ScrollEnabled() const { return m_scrollEnabled; }
  void SetScrollEnabled(bool on);
  // A drag or the wheel, as the user makes it: nothing while scrolling is off. False when
  // nothing moved.
  bool ScrollByUser(float dy);
  // A touch that ends on the view itself (not on a subview that takes presses) without a drag.
  void SetOnTap(std::function<void(ScrollView*)> fn) { m_onTap = std::move(fn); }
  bool TapByUser();

 private:
  std::function<void(ScrollView*)> m_onTap;
  float m_contentWidth = 0;
  float m_contentHeight = 0;
  float m_offsetY = 0;
  bool m_scrollEnabled = true;
};

// Web views.
enum class NavigationType { kLinkClicked, kFormSubmitted, kBackForward, kReload, kFormResubmitted, kOther };

struct WebRequest {
  std::string url;
  NavigationType type = NavigationType::kOther;
  std::string method = "GET";
  std::string body;  // application/x-www-form-urlencoded, for POST
};

// What a web view's pages may leave behind: cookies, local storage and the HTTP cache kept in
// the saves folder, or nothing at all, on disk or past the process (pages that carry a login).
enum class WebData { kKept, kNone };

// A page whose declared size is past this is refused before its body comes: no real page of
// the social service or the promotion comes near it.
constexpr unsigned long long kMaxPageBytes = 32ull << 20;

class WebView;
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate();
  // False refuses the load (the page stays as it is).
  virtual bool ShouldStartLoad(WebView* view, const WebRequest& request);
  virtual void DidStartLoad(WebView* view);
  virtual void DidFinishLoad(WebView* view);
  virtual void DidFailLoad(WebView* view, const std::string& error);
};

// What a back end gives a web view: the page engine.
class WebEngine {
 public:
  virtual ~WebEngine();
  virtual void Load(const WebRequest& request) = 0;
  virtual void LoadHtml(const std::string& html, const std::string& baseUrl) = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  // The text of a bare JavaScript expression evaluated in the page; false when it has no value
  // (undefined, null, an error, no page).
  virtual bool Evaluate(const std::string& expression, std::string* text) = 0;
  virtual bool IsLoading() const = 0;
  // The address of the page on show (committed), empty before the first.
  virtual std::string PageUrl() const = 0;
};

class WebView : public View {
 public:
  explicit WebView(const Rect& frame = Rect(), WebData data = WebData::kKept);
  ~WebView() override;
  ViewKind Kind() const override { return ViewKind::kWebView; }
  WebData Data() const { return m_data; }

  WebViewDelegate* Delegate() const { return m_delegate; }
  void SetDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
  void LoadUrl(const std::string& url);
  void LoadRequest(const WebRequest& request);
  // Posts a form body (name=value pairs joined by '&', values percent-encoded) to url.
  void PostForm(const std::string& url, const std::string& body);
  void LoadHtml(const std::string& html, const std::string& baseUrl = "");
  void Reload();
  void StopLoading();
  bool IsLoading() const;
  // The text of a bare JavaScript expression in the page: empty when it has none.
  std::string Evaluate(const std::string& expression);
  // The last address this view was asked to load.
  const std::string& LoadedUrl() const { return m_loadedUrl; }
  // The address of the page on show.
  std::string PageUrl() const;
  WebEngine* Engine() const { return m_engine.get(); }

  // From the back end (through the event queue).
  bool AskPolicy(const WebRequest& request);
  void NotifyStarted();
  void NotifyFinished();
  void NotifyFailed(const std::string& error);

 private:
  WebViewDelegate* m_delegate = nullptr;
  WebData m_data = WebData::kKept;
  std::unique_ptr<WebEngine> m_engine;
  std::string m_loadedUrl;
};

// A top-level window (portrait 320 x 480 points unless given another frame).
class Window : public View {
 public:
  explicit Window(const Rect& frame = Rect{0, 0, 320, 480});
  ~Window() override;
  ViewKind Kind() const override { return ViewKind::kWindow; }
  const std::string& Title() const { return m_title; }
  void SetTitle(const std::string& title);
  void Show();
  void Close();
  bool IsShown() const { return m_shown; }
  // The user closed the window from the desktop (the window is still shown until Close).
  void SetCloseRequestHandler(std::function<void()> fn) { m_onCloseRequest = std::move(fn); }
  void RequestClose();

 private:
  std::string m_title;
  bool m_shown = false;
  std::function<void()> m_onCloseRequest;
};
// The windows now shown, oldest first.
const std::vector<Window*>& ShownWindows();

// A message with buttons, over a window; the answer is the pressed button's index.
class Alert {
 public:
  Alert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
        std::function<void(int)> onAnswer = nullptr);
  ~Alert();
  const std::string& Title() const { return m_title; }
  const std::string& Message() const { return m_message; }
  const std::vector<std::string>& Buttons() const { return m_buttons; }
  // Puts the alert on screen; it deletes itself once answered or dismissed. While the same
  // alert (title, message and buttons) is open, it is not shown twice: the open one is returned
  // and its answer goes to both callers.
  static Alert* Show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                     std::function<void(int)> onAnswer = nullptr);
  // The answer, as the user gives it (index into Buttons(), -1 when dismissed otherwise).
  void Answer(int index);
  // Takes the alert off the screen without an answer (the program's, not the user's).
  void Close();
  NativePeer* Peer() const { return m_peer.get(); }
  void SetPeer(std::unique_ptr<NativePeer> peer) { m_peer = std::move(peer); }

 private:
  std::string m_title;
  std::string m_message;
  std::vector<std::string> m_buttons;
  std::vector<std::function<void(int)>> m_onAnswer;
  std::unique_ptr<NativePeer> m_peer;
};
// The alerts on screen, oldest first.
const std::vector<Alert*>& OpenAlerts();
// Whether an alert is still open (it may have been answered since it was shown).
bool IsAlertOpen(const Alert* alert);
// Closes every open alert without an answer (the end of a run).
void CloseOpenAlerts();

// How a slide's progress follows its time.
enum class SlideTiming { kLinear, kEaseOut, kEaseInOut };
// Slides a view in from a side of its place (1 from the right, 2 from the left, 3 from the top,
// 4 from the bottom; a whole width or height away) over durationMs of the main run loop's clock,
// with the timing given; each Pump moves it on. A view already sliding starts again. Nothing for
// other directions.
void SlideIn(View* view, int direction, int durationMs = 300, SlideTiming timing = SlideTiming::kEaseOut);
// Whether the view is sliding now.
bool IsSliding(const View* view);

// Queues work for the next Pump (any code on the main thread; back ends use it for events).
void PostEvent(std::function<void()> event);
// Delivers the queued events and lets the back end bring the screen up to date and take its
// input. Called from the main thread's run loop; a nested call does nothing.
void Pump();
// Whether events are waiting.
bool HasPendingEvents();

}  // namespace ui
}  // namespace host
