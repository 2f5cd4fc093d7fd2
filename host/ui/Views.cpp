// The view tree's plain objects, the event queue and the pump.
#include "host/ui/Views.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include "host/Log.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "host/ui/Backend.h"

namespace host {
namespace ui {

namespace {
// These three lists have no lock, so posting, pumping and all window and alert calls belong on one
// thread. The windows and alerts are held as plain pointers; Close and the destructors take them
// out.
std::deque<std::function<void()>>& Events() {
  static std::deque<std::function<void()>> events;
  return events;
}
std::vector<Window*>& Windows() {
  static std::vector<Window*> windows;
  return windows;
}
std::vector<Alert*>& Alerts() {
  static std::vector<Alert*> alerts;
  return alerts;
}
bool s_pumping = false;
}  // namespace

ImageRef LoadImageFile(const std::string& path) {
  auto image = std::make_shared<Image>();
  if (!ReadPng(path, &image->width, &image->height, &image->rgba)) {
    // A missing picture is the caller's to replace; one that is there and does not read is
    // damage the player should hear of, once however often the screen opens.
    static std::mutex lock;
    static std::set<std::string> said;
    struct stat info {};
    std::lock_guard<std::mutex> guard(lock);
    // The order of the tests matters: a missing file fails stat and is not put in the set, so it
    // can still be reported if it turns up damaged later. insert().second is true only the first
    // time a path is added.
    if (stat(path.c_str(), &info) == 0 && said.insert(path).second)
      Log("picture %s is damaged (not a PNG that can be read); not used", LogText(path).c_str());
    return nullptr;
  }
  image->source = path;
  return image;
}

ImageRef MakeImage(int width, int height, std::vector<uint8_t> rgba, const std::string& source) {
  // Four bytes per pixel. The cast makes the whole product size_t; 50000 x 50000 would already
  // overflow an int. A buffer longer than needed is accepted.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return nullptr;
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->rgba = std::move(rgba);
  image->source = source;
  return image;
}

NativePeer::~NativePeer() = default;

// The handle is shared and outlives the view. Holders of a weak handle read its `view`, which the
// destructor sets to null, to learn whether the view still exists.
View::View(const Rect& frame) : m_frame(frame), m_handle(std::make_shared<ViewHandle>()) { m_handle->view = this; }

View::~View() {
  // Cleared first, so whoever looks through the handle during the rest of the teardown finds no
  // view. Subviews are not owned: they are only unlinked, and their owners must destroy them.
  m_handle->view = nullptr;
  for (View* v : m_subviews) v->m_superview = nullptr;
  RemoveFromSuperview();
  m_peer.reset();
}

void View::Changed() {
  // The revision only grows, so a drawer can compare it with the last one it saw. The step goes up
  // one level, not to the root.
  ++m_revision;
  // A parent redraws the order and places of its children.
  if (m_superview) ++m_superview->m_revision;
}

void View::SetFrame(const Rect& frame) {
  // Setting the same frame again must not raise the revision, or callers that set it repeatedly
  // would cause needless redraws.
  if (frame.x == m_frame.x && frame.y == m_frame.y && frame.width == m_frame.width && frame.height == m_frame.height)
    return;
  m_frame = frame;
  Changed();
}

void View::SetCenter(float x, float y) {
  Rect f = m_frame;
  f.x = x - f.width / 2;
  f.y = y - f.height / 2;
  SetFrame(f);
}

void View::SetHidden(bool hidden) {
  if (hidden == m_hidden) return;
  m_hidden = hidden;
  Changed();
}

void View::SetAlpha(float alpha) {
  // Clamped before the comparison, so 1.5 on an opaque view counts as no change.
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  Changed();
}

void View::SetTransform(float radians) {
  if (radians == m_transform) return;
  m_transform = radians;
  Changed();
}

void View::SetBackgroundColor(const Color& color) {
  if (color == m_background) return;
  m_background = color;
  Changed();
}

void View::SetUserInteractionEnabled(bool on) {
  if (on == m_interaction) return;
  m_interaction = on;
  Changed();
}

void View::AddSubview(View* view) {
  // Adding an ancestor would close the tree into a loop, and the walks up through m_superview
  // would never end.
  if (!view || view == this || IsDescendantOf(view)) return;
  // A view has one parent at most. Adding a view that is already a child here moves it to the end
  // of the list, the front.
  view->RemoveFromSuperview();
  m_subviews.push_back(view);
  view->m_superview = this;
  Changed();
}

void View::InsertSubviewAbove(View* view, View* sibling) {
  if (!view || view == this || IsDescendantOf(view)) return;
  view->RemoveFromSuperview();
  // Looked up after the removal, which may shift the list: with [a, b, c], putting a above b first
  // leaves [b, c], then gives [b, a, c]. An unknown sibling puts the view at the front.
  auto at = std::find(m_subviews.begin(), m_subviews.end(), sibling);
  m_subviews.insert(at == m_subviews.end() ? at : at + 1, view);
  view->m_superview = this;
  Changed();
}

void View::BringSubviewToFront(View* view) {
  auto at = std::find(m_subviews.begin(), m_subviews.end(), view);
  if (at == m_subviews.end() || at + 1 == m_subviews.end()) return;
  m_subviews.erase(at);
  m_subviews.push_back(view);
  Changed();
}

void View::RemoveFromSuperview() {
  if (!m_superview) return;
  auto& list = m_superview->m_subviews;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Counted by hand because Changed reaches the parent through m_superview, which is cleared next.
  ++m_superview->m_revision;
  m_superview = nullptr;
  ++m_revision;
}

bool View::IsDescendantOf(const View* ancestor) const {
  // The walk starts at the view itself, so a view counts as its own descendant; the checks in
  // AddSubview rely on no more than that and the parent links.
  for (const View* v = this; v; v = v->m_superview)
    if (v == ancestor) return true;
  return false;
}

Window* View::GetWindow() const {
  const View* v = this;
  while (v->m_superview) v = v->m_superview;
  // Null when the topmost view is not a window, as for a tree not yet put in one.
  return v->Kind() == ViewKind::kWindow ? static_cast<Window*>(const_cast<View*>(v)) : nullptr;
}

bool View::IsVisible() const {
  const View* v = this;
  for (; v; v = v->m_superview) {
    if (v->m_hidden || v->m_alpha <= 0.0f) return false;
    // Stops with v at the root instead of running on to null, since the test after the loop needs
    // the root: it must be a window that is shown.
    if (!v->m_superview) break;
  }
  return v && v->Kind() == ViewKind::kWindow && static_cast<const Window*>(v)->IsShown();
}

Rect View::FrameInWindow() const {
  Rect r = m_frame;
  // The loop leaves out the root's own frame, so the result is relative to the window. A view at y
  // 50 in a scroll view at y 100 scrolled by 30 ends at 50 + 100 - 30 = 120. Slide offsets and
  // transforms are not counted.
  for (const View* v = m_superview; v && v->m_superview; v = v->m_superview) {
    r.x += v->m_frame.x;
    r.y += v->m_frame.y;
    if (v->Kind() == ViewKind::kScroll) r.y -= static_cast<const ScrollView*>(v)->OffsetY();
  }
  return r;
}

View* View::Find(const std::string& name) {
  // Depth first, the view itself before its children and those from back to front; with duplicate
  // names the first one met wins.
  if (m_name == name) return this;
  for (View* v : m_subviews)
    if (View* found = v->Find(name)) return found;
  return nullptr;
}

void View::SetPeer(std::unique_ptr<NativePeer> peer) { m_peer = std::move(peer); }

ImageView::ImageView(const Rect& frame, ImageRef image) : View(frame), m_image(std::move(image)) {}

void ImageView::SetImage(ImageRef image) {
  m_image = std::move(image);
  Changed();
}

Label::Label(const Rect& frame, const std::string& text) : View(frame), m_text(text) {}

void Label::SetText(const std::string& text) {
  if (text == m_text) return;
  m_text = text;
  Changed();
}
void Label::SetFont(const Font& font) {
  m_font = font;
  Changed();
}
void Label::SetTextColor(const Color& color) {
  m_color = color;
  Changed();
}
void Label::SetAlignment(TextAlign align) {
  m_align = align;
  Changed();
}
void Label::SetAdjustsFontSizeToFitWidth(bool on) {
  m_shrink = on;
  Changed();
}
void Label::SetNumberOfLines(int lines) {
  // Negative counts become 0.
  m_lines = std::max(0, lines);
  Changed();
}

Button::Button(const Rect& frame) : View(frame) {}

void Button::SetImages(ImageRef normal, ImageRef highlighted) {
  m_normal = std::move(normal);
  m_highlighted = std::move(highlighted);
  Changed();
}
void Button::SetTitle(const std::string& title) {
  m_title = title;
  Changed();
}
void Button::SetTitleFont(const Font& font) {
  m_font = font;
  Changed();
}
void Button::SetTitleColor(const Color& color) {
  m_titleColor = color;
  Changed();
}
void Button::SetEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  Changed();
}
void Button::SetHighlighted(bool on) {
  if (on == m_highlightedNow) return;
  m_highlightedNow = on;
  Changed();
}

bool Button::Press() {
  // True means the press was accepted, even if no action is set. Nothing of the button is touched
  // after SendAction, which may have destroyed it.
  if (!m_enabled || !UserInteractionEnabled() || !IsVisible()) return false;
  SendAction();
  return true;
}

void Button::SendAction() {
  // The action may release the button: keep the callback alive while it runs.
  auto action = m_action;
  if (action) action(this);
}

TextField::TextField(const Rect& frame) : View(frame) {}

void TextField::SetText(const std::string& text) {
  if (text == m_text) return;
  m_text = text;
  Changed();
}
void TextField::SetPlaceholder(const std::string& text) {
  m_placeholder = text;
  Changed();
}
void TextField::SetSecure(bool on) {
  m_secure = on;
  Changed();
}
void TextField::SetFont(const Font& font) {
  m_font = font;
  Changed();
}
void TextField::SetFocused(bool on) {
  if (on == m_focused) return;
  m_focused = on;
  Changed();
  // Called for gaining and losing focus alike, with the new state already in place. The copy keeps
  // the callback alive if it replaces itself or destroys the field.
  auto fn = m_onFocus;
  if (fn) fn(this, on);
}
void TextField::SetMultiline(bool on) {
  m_multiline = on;
  Changed();
}
void TextField::SetEditable(bool on) {
  m_editable = on;
  Changed();
}
void TextField::SetTextColor(const Color& color) {
  m_color = color;
  Changed();
}
void TextField::SetAlignment(TextAlign align) {
  m_align = align;
  Changed();
}
void TextField::SetCornerRadius(float radius) {
  m_radius = radius;
  Changed();
}

void View::SetSlide(float dx, float dy) {
  // The slide is an offset kept apart from the frame, so layout code reading the frame sees the
  // final place throughout.
  if (dx == m_slideX && dy == m_slideY) return;
  m_slideX = dx;
  m_slideY = dy;
  Changed();
}

namespace {
// `handle` tells whether the view still lives; `view` serves only for comparing addresses and is
// not dereferenced. fromX and fromY are the offset at the start, which shrinks to zero.
struct Slide {
  std::weak_ptr<ViewHandle> handle;
  const View* view = nullptr;
  float fromX = 0, fromY = 0;
  int64_t start = 0;
  int64_t duration = 1;
  SlideTiming timing = SlideTiming::kEaseOut;
};

// The share of the way still to go at time t (0 to 1).
float Remaining(SlideTiming timing, float t) {
  switch (timing) {
    case SlideTiming::kLinear:
      return 1 - t;
    case SlideTiming::kEaseInOut:
      // Slow at both ends: at t = 0.25 about 0.84 of the way is left, at 0.5 exactly half.
      return 1 - t * t * (3 - 2 * t);
    case SlideTiming::kEaseOut:
      break;
  }
  // Ease-out, fast at first: at t = 0.5 only a quarter of the way is left.
  return (1 - t) * (1 - t);
}
std::vector<Slide>& Slides() {
  static std::vector<Slide> slides;
  return slides;
}

void AdvanceSlides() {
  auto& slides = Slides();
  if (slides.empty()) return;
  const int64_t now = MainRunLoop().Now();
  for (size_t i = 0; i < slides.size();) {
    Slide& s = slides[i];
    auto h = s.handle.lock();
    View* v = h ? h->view : nullptr;
    // Held within 0 and 1, so a late pump cannot overshoot. SlideIn keeps the duration at 1 or
    // more, so there is no division by zero.
    const float t = std::min(1.0f, std::max(0.0f, static_cast<float>(now - s.start) / static_cast<float>(s.duration)));
    const float left = Remaining(s.timing, t);
    // At t = 1 every timing leaves 0, so the view gets its exact final place before its slide is
    // dropped.
    if (v) v->SetSlide(s.fromX * left, s.fromY * left);
    // Erasing moves the next slide into position i, so i advances only when nothing was erased.
    // `s` must not be used after this.
    if (!v || t >= 1.0f) slides.erase(slides.begin() + static_cast<long>(i));
    else ++i;
  }
}
}  // namespace

void SlideIn(View* view, int direction, int durationMs, SlideTiming timing) {
  if (!view || direction < 1 || direction > 4) return;
  auto& slides = Slides();
  // A new slide replaces one still running for the view; two would set the offset in turn.
  // Comparing addresses also drops an entry left by a destroyed view whose address is used again.
  slides.erase(std::remove_if(slides.begin(), slides.end(), [view](const Slide& s) { return s.view == view; }),
               slides.end());
  const Rect f = view->Frame();
  Slide s;
  s.handle = view->Handle();
  s.view = view;
  // Direction 1 starts one width to the right, 2 one width to the left, 3 one height up, 4 one
  // height down. A view 320 wide with direction 2 starts at -320.
  s.fromX = direction == 1 ? f.width : direction == 2 ? -f.width : 0;
  s.fromY = direction == 3 ? -f.height : direction == 4 ? f.height : 0;
  s.start = MainRunLoop().Now();
  s.duration = std::max(1, durationMs);
  s.timing = timing;
  // Applied at once, so the view is not drawn in its final place before the next pump moves it.
  view->SetSlide(s.fromX, s.fromY);
  slides.push_back(s);
}

bool IsSliding(const View* view) {
  for (const Slide& s : Slides())
    if (s.view == view && !s.handle.expired()) return true;
  return false;
}

ScrollView::ScrollView(const Rect& frame) : View(frame) {}

void ScrollView::SetContentSize(float width, float height) {
  m_contentWidth = width;
  m_contentHeight = height;
  // Clamps the old offset to the new size: in a frame 400 high, an offset of 600 becomes 100 when
  // the content shrinks to 500.
  SetOffsetY(m_offsetY);
  Changed();
}

void ScrollView::SetOffsetY(float y) {
  // Content shorter than the frame gives 0, so it cannot be scrolled at all.
  const float most = std::max(0.0f, m_contentHeight - Frame().height);
  y = std::min(std::max(0.0f, y), most);
  if (y == m_offsetY) return;
  m_offsetY = y;
  Changed();
}

void ScrollView::SetScrollEnabled(bool on) {
  m_scrollEnabled = on;
  Changed();
}

bool ScrollView::TapByUser() {
  if (!UserInteractionEnabled() || !IsVisible()) return false;
  auto fn = m_onTap;
  if (fn) fn(this);
  // Tells whether there was a handler. It reads the local copy, as the handler may have destroyed
  // the view.
  return static_cast<bool>(fn);
}

bool ScrollView::ScrollByUser(float dy) {
  if (!m_scrollEnabled || !IsVisible()) return false;
  const float before = m_offsetY;
  SetOffsetY(m_offsetY + dy);
  // False at either end, where clamping left the offset unchanged.
  return m_offsetY != before;
}
void TextField::Type(const std::string& text) { EditedByUser(m_text + text); }

void TextField::EditedByUser(const std::string& text) {
  // Unlike SetText, which changes the text silently, this path calls m_onChange. A handler that
  // corrects the text with SetText therefore does not call itself again.
  if (text == m_text) return;
  m_text = text;
  Changed();
  auto fn = m_onChange;
  if (fn) fn(this);
}

void TextField::Submit() {
  auto fn = m_onSubmit;
  if (fn) fn(this);
}

ActivityIndicator::ActivityIndicator(const Rect& frame) : View(frame) { SetHidden(true); }

void ActivityIndicator::StartAnimating() {
  m_animating = true;
  SetHidden(false);
  Changed();
}

void ActivityIndicator::StopAnimating() {
  m_animating = false;
  SetHidden(true);
  Changed();
}

WebViewDelegate::~WebViewDelegate() = default;
bool WebViewDelegate::ShouldStartLoad(WebView*, const WebRequest&) { return true; }
void WebViewDelegate::DidStartLoad(WebView*) {}
void WebViewDelegate::DidFinishLoad(WebView*) {}
void WebViewDelegate::DidFailLoad(WebView*, const std::string&) {}

WebEngine::~WebEngine() = default;

WebView::WebView(const Rect& frame, WebData data) : View(frame), m_data(data) {
  // Made last, since the engine may ask for the view's handle, as the recording one does. With no
  // back end change reaching existing views, this engine stays for the view's life.
  m_engine = CurrentBackend().MakeWebEngine(this);
}

WebView::~WebView() {
  // Cleared first, so nothing the engine reports while stopping reaches a delegate from a
  // half-destroyed view.
  m_delegate = nullptr;
  if (m_engine) m_engine->Stop();
}

void WebView::LoadUrl(const std::string& url) { LoadRequest(WebRequest{url, NavigationType::kOther, "GET", ""}); }

void WebView::LoadRequest(const WebRequest& request) {
  // Holds the address asked for, set at once and whether or not the load is allowed; PageUrl asks
  // the engine for the page on show.
  m_loadedUrl = request.url;
  if (m_engine) m_engine->Load(request);
}

void WebView::PostForm(const std::string& url, const std::string& body) {
  LoadRequest(WebRequest{url, NavigationType::kFormSubmitted, "POST", body});
}

void WebView::LoadHtml(const std::string& html, const std::string& baseUrl) {
  m_loadedUrl = baseUrl;
  if (m_engine) m_engine->LoadHtml(html, baseUrl);
}

void WebView::Reload() {
  if (m_engine) m_engine->Reload();
}

void WebView::StopLoading() {
  if (m_engine) m_engine->Stop();
}

bool WebView::IsLoading() const { return m_engine && m_engine->IsLoading(); }

std::string WebView::Evaluate(const std::string& expression) {
  std::string text;
  // An empty result may mean no engine, no value or a value that is empty; callers cannot tell
  // these apart.
  if (!m_engine || !m_engine->Evaluate(expression, &text)) return std::string();
  return text;
}

std::string WebView::PageUrl() const { return m_engine ? m_engine->PageUrl() : std::string(); }

bool WebView::AskPolicy(const WebRequest& request) { return m_delegate ? m_delegate->ShouldStartLoad(this, request) : true; }

void WebView::NotifyStarted() {
  if (m_delegate) m_delegate->DidStartLoad(this);
}

void WebView::NotifyFinished() {
  if (m_delegate) m_delegate->DidFinishLoad(this);
}

void WebView::NotifyFailed(const std::string& error) {
  if (m_delegate) m_delegate->DidFailLoad(this, error);
}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() { Close(); }

void Window::SetTitle(const std::string& title) {
  m_title = title;
  Changed();
}

void Window::Show() {
  if (m_shown) return;
  m_shown = true;
  // Listed before the back end is told, so ShownWindows already includes the window during that
  // call.
  Windows().push_back(this);
  Changed();
  CurrentBackend().WindowShown(this);
}

void Window::Close() {
  if (!m_shown) return;
  // Cleared first, so a nested Close returns at once. The peer is released only after the back end
  // has heard of the closing.
  m_shown = false;
  auto& list = Windows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  CurrentBackend().WindowClosed(this);
  SetPeer(nullptr);
}

void Window::RequestClose() {
  auto fn = m_onCloseRequest;
  // A handler takes over the decision: the window stays open unless the handler closes it. The
  // copy lets it destroy the window.
  if (fn) fn();
  else Close();
}

const std::vector<Window*>& ShownWindows() { return Windows(); }

Alert::Alert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
             std::function<void(int)> onAnswer)
    : m_title(title), m_message(message), m_buttons(std::move(buttons)) {
  if (onAnswer) m_onAnswer.push_back(std::move(onAnswer));
}

Alert::~Alert() {
  auto& list = Alerts();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Alert* Alert::Show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                   std::function<void(int)> onAnswer) {
  // A second time-out or failure while the first is still up says nothing new: one alert,
  // answered for both.
  for (Alert* open : Alerts()) {
    // All three texts must match. Both callers then hold the same pointer, so a Close by one also
    // drops the other's callback.
    if (open->m_title == title && open->m_message == message && open->m_buttons == buttons) {
      if (onAnswer) open->m_onAnswer.push_back(std::move(onAnswer));
      return open;
    }
  }
  Alert* alert = new Alert(title, message, std::move(buttons), std::move(onAnswer));
  // Listed before the back end hears, because IsAlertOpen and the merging above go by this list.
  Alerts().push_back(alert);
  Log("alert: %s%s%s", LogText(title).c_str(), title.empty() ? "" : ": ", LogText(message).c_str());
  CurrentBackend().AlertShown(alert);
  return alert;
}

void Alert::Answer(int index) {
  // The callbacks are taken out before the alert is deleted, and run after it has left the list. A
  // callback that shows the same alert again thus gets a new one instead of joining the one just
  // answered.
  auto callbacks = std::move(m_onAnswer);
  delete this;
  for (auto& fn : callbacks)
    if (fn) fn(index);
}

// Closes without an answer: no callback runs.
void Alert::Close() { delete this; }

bool IsAlertOpen(const Alert* alert) {
  const auto& list = Alerts();
  // Compares addresses only, so it may be asked about an alert already deleted.
  return std::find(list.begin(), list.end(), alert) != list.end();
}

// Each Close removes its alert from the list through the destructor, so the loop takes the last
// one afresh each time instead of holding an iterator.
void CloseOpenAlerts() {
  while (!Alerts().empty()) Alerts().back()->Close();
}

const std::vector<Alert*>& OpenAlerts() { return Alerts(); }

void PostEvent(std::function<void()> event) { Events().push_back(std::move(event)); }

bool HasPendingEvents() { return !Events().empty(); }

void Pump() {
  // An event that calls Pump itself returns here, so events do not nest.
  if (s_pumping) return;
  s_pumping = true;
  // Slides move before the first Update, so that it draws this pump's positions.
  AdvanceSlides();
  CurrentBackend().Update();
  // Events queued by the events themselves wait for the next pump, so one pump ends.
  size_t n = Events().size();
  // With three events queued and the first posting another, three run now and one waits.
  while (n-- > 0 && !Events().empty()) {
    auto event = std::move(Events().front());
    // Taken off the queue before it runs, so the event can post others freely.
    Events().pop_front();
    event();
  }
  // Shows what the events changed without waiting for the next pump.
  CurrentBackend().Update();
  s_pumping = false;
}

Backend::~Backend() = default;

bool Backend::ChooseImageFile(Window*, const std::string&, std::function<void(const std::string&)>) { return false; }

ImageRef Backend::LoadImage(const std::string& path) { return LoadImageFile(path); }

// Rounded down: size 16 gives 20, size 13 gives 16.
int Backend::LineHeight(const Font& font) { return static_cast<int>(font.size * 1.25f); }

void Backend::MeasureText(const std::string& text, const Font& font, float maxWidth, float* width, float* height) {
  float widest = 0, line = 0;
  int lines = 1;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length of a UTF-8 character, read from its first byte. Three and four bytes count as
    // wide below, one and two as narrow.
    const int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    i += len;
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    const float w = len >= 3 ? font.size : font.size * 0.5f;
    // Breaks between characters, not words. At size 10 and maxWidth 12, "abcde" takes 5 points a
    // letter, so two fit: three lines, 10 wide and 36 high. `line > 0` keeps a character wider
    // than maxWidth from adding an empty line before itself.
    if (maxWidth > 0 && line + w > maxWidth && line > 0) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    }
    line += w;
  }
  widest = std::max(widest, line);
  // The cap matters when a single character is wider than maxWidth. Empty text measures 0 wide and
  // one line high.
  if (width) *width = maxWidth > 0 ? std::min(widest, maxWidth) : widest;
  if (height) *height = static_cast<float>(lines * LineHeight(font));
}

namespace {
std::unique_ptr<Backend>& Current() {
  // Made on first use, so views work even if SetBackend was never called.
  static std::unique_ptr<Backend> backend = std::make_unique<RecordingBackend>();
  return backend;
}
}  // namespace

Backend& CurrentBackend() { return *Current(); }

void SetBackend(std::unique_ptr<Backend> backend) {
  // The previous back end is destroyed here, so a reference kept from CurrentBackend must not be
  // used afterwards.
  Current() = backend ? std::move(backend) : std::make_unique<RecordingBackend>();
}

}  // namespace ui
}  // namespace host
