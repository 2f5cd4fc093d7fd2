// The cross-promotion screen: its window and page layer, the start page, the web view's
// delegate, the timers that poll the first-run copy and the update, and quitting.
#include <memory>

#include "host/Log.h"
#include "host/RunLoop.h"
#include "promotion/FreemiumXPRViewController.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"

namespace {
namespace ui = host::ui;

// Runs the promotion screen on the run loop. startXprHtmlWithLanguage opens the window and starts
// the cache copy; verifySaveDone polls for its end and calls startXprHtml, which builds the views
// and loads the page. The second finished load starts the update thread, whose states
// verifyUpdateDesignEnded answers, reloading the page once new design files are in. quitXprHtml
// takes everything down, so the next start makes a new window. s_initDone and s_webView are shared
// by all controllers; the other state belongs to one.
bool s_initDone = false;
// The page's web view: made once, shared by every screen, dropped when a screen quits.
std::unique_ptr<ui::WebView> s_webView;

ui::Rect R(float x, float y, float w, float h) { return ui::Rect{x, y, w, h}; }
}  // namespace

host::ui::WebView* xprhtmlViewController::SharedWebView() { return s_webView.get(); }

// Takes the field's address so that the id is zeroed too; 0 means no timer, which makes a repeated
// cancel harmless.
void xprhtmlViewController::CancelTimer(int* id) {
  if (*id) m_loop->CancelTimer(*id);
  *id = 0;
}

void xprhtmlViewController::loadView() {
  if (!s_initDone) xprHtmlInit();
  // Lets startXprHtml build the views once for this window: it clears the flag, and a later call
  // returns early.
  b_is_in_mm = true;
  webview_load_times = 0;
  m_window = std::make_unique<ui::Window>(R(0, 0, 320, 480));
  m_window->SetTitle("STS2");
  m_window->SetBackgroundColor(ui::Color::Rgb(1.0f, 0.5f, 0.0f));
  m_window->SetCloseRequestHandler([this] { quitXprHtml(); });
  keyboard_is_shown = false;
}

void xprhtmlViewController::xprHtmlInit() {
  s_initDone = true;
  m_loop->AddTimer(5000, [] { NetworkWatchdog(); });
  StartNetworkCheck();
  // From now on the freemium window's time-out alert speaks with this screen's texts.
  FreemiumXPRViewController::SetPromotionScreenStarted(true);
}

void xprhtmlViewController::startXprHtmlWithLanguage(int language) {
  b_xpr_is_active = true;
  if (!s_initDone) xprHtmlInit();
  SetLanguage(language);
  // Cleared before the copy thread starts, or verifySaveDone could take the end of an earlier run
  // for this one.
  b_thread_done = false;
  if (!m_window) loadView();
  m_window->SetBackgroundColor(ui::Color::Rgb(0.5f, 0.5f, 0.5f));
  copyResToDocumentsFolderIndicator = std::make_unique<ui::ActivityIndicator>(R(0, 440, 32, 32));
  copyResToDocumentsFolderIndicator->StartAnimating();
  m_window->AddSubview(copyResToDocumentsFolderIndicator.get());
  m_window->Show();
  // Comes before the copy starts because it finds the cache path and detects the first run.
  getDefaultDocumentsPath();
  StartCopyThread();
  CancelTimer(&xprhtml_timer);
  CancelTimer(&update_end_timer);
  xprhtml_timer = m_loop->AddTimer(200, [this] { verifySaveDone(); }, 200);
  SetUpdateDone(kUpdateIdle);
  update_end_timer = m_loop->AddTimer(200, [this] { verifyUpdateDesignEnded(); }, 200);
  SetUpdateDone(kUpdateIdle);
}

// Polls instead of waiting, so the loop keeps running during the copy and the views are built on
// its thread.
void xprhtmlViewController::verifySaveDone() {
  if (!b_thread_done) return;
  CancelTimer(&xprhtml_timer);
  if (copyResToDocumentsFolderIndicator) copyResToDocumentsFolderIndicator->StopAnimating();
  startXprHtml();
}

void xprhtmlViewController::startXprHtml() {
  connection_was_ok = true;
  if (!b_is_in_mm || !m_window) return;
  m_subVC = std::make_unique<ui::View>(R(0, 0, 320, 480));
  if (!s_webView) s_webView = std::make_unique<ui::WebView>(R(0, 0, 320, 480));
  s_webView->SetName("promotion page");
  s_webView->SetBackgroundColor(ui::Color::Rgb(0.5f, 0.5f, 0.5f));
  m_subVC->AddSubview(s_webView.get());
  // Fills the cache from the bundle before the load below, since StartPageHtml reads the start
  // page from there.
  if (b_running_first_time) makeHTMLFromBoundle(ResponsePath());
  s_webView->SetDelegate(this);
  s_webView->LoadHtml(StartPageHtml(), StartPageAddress());
  activityIndicator = std::make_unique<ui::ActivityIndicator>(R(145, 215, 32, 32));
  activityIndicator->SetHidden(false);
  m_subVC->AddSubview(activityIndicator.get());
  m_window->AddSubview(m_subVC.get());
  b_is_in_mm = false;
  // One black pixel stretched over the screen at 30 % opacity. It is added after the web view, and
  // the label after it, so the text is not dimmed.
  m_imgBlackView = std::make_unique<ui::ImageView>(R(0, 0, 320, 480),
                                                   ui::MakeImage(1, 1, std::vector<uint8_t>{0, 0, 0, 255}, "dim"));
  m_imgBlackView->SetAlpha(0.3f);
  m_imgBlackView->SetHidden(true);
  m_subVC->AddSubview(m_imgBlackView.get());
  m_updateDesignLabel = std::make_unique<ui::Label>(R(0, 200, 320, 50), OverlayText(_gamelanguage));
  m_updateDesignLabel->SetFont(ui::Font{20, true});
  m_updateDesignLabel->SetAdjustsFontSizeToFitWidth(true);
  m_updateDesignLabel->SetAlignment(ui::TextAlign::kCenter);
  m_updateDesignLabel->SetTextColor(ui::Color::White());
  m_updateDesignLabel->SetBackgroundColor(ui::Color::Clear());
  m_updateDesignLabel->SetHidden(true);
  m_subVC->AddSubview(m_updateDesignLabel.get());
}

void xprhtmlViewController::refreshWebView() {
  if (!b_xpr_is_active || !s_webView) return;
  s_webView->LoadHtml(StartPageHtml(), StartPageAddress());
}

void xprhtmlViewController::ShowNoNetworkAlert() {
  ui::Alert::Show("", NoNetworkMessage(_gamelanguage), {AlertButton(_gamelanguage)});
}

bool xprhtmlViewController::ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) {
  // An unknown status (-1) counts as network here; only a finding of none (0) does not.
  const bool network = NetworkStatus() != 0;
  const bool tap = request.type == ui::NavigationType::kLinkClicked;
  switch (LinkPolicy(request.url, tap, network)) {
    case kQuitScreen:
      // Not inside the web view's own callback: the web view goes with the screen.
      ui::PostEvent([this] { quitXprHtml(); });
      return false;
    case kOpenStore:
      OpenPromoLink(request.url);
      return false;
    case kNoNetworkAlert:
      ShowNoNetworkAlert();
      // A tap stays on the current page; a navigation that was not a tap goes ahead behind the
      // alert.
      return !tap;
    case kLoadItself:
      // Sent again as kOther, so the repeat no longer counts as a tap; with the old type it could
      // land in this case again.
      view->LoadRequest(ui::WebRequest{request.url, ui::NavigationType::kOther, "GET", ""});
      return false;
    case kAllowLoad:
      return true;
    case kRefused:
    default:
      PromoLog("promotion: a page asked for an address outside its pages; refused");
      return false;
  }
}

void xprhtmlViewController::DidStartLoad(host::ui::WebView*) {
  if (activityIndicator) activityIndicator->StartAnimating();
}

void xprhtmlViewController::DidFinishLoad(host::ui::WebView* view) {
  if (activityIndicator) activityIndicator->StopAnimating();
  connection_was_ok = true;
  // Equality, not >=: loads 3, 4 and later, such as the reload after a new design, start no
  // further update.
  if (++webview_load_times == 2) StartUpdateThread();
  if (view->Evaluate("page").size() > 3) {
    StartNetworkCheck();
    if (NetworkStatus() == 0) ShowNoNetworkAlert();
  }
  if (view->Evaluate("IsVideoButtonPlayed") == "true") {
    if (ui::Button* button = findButtonInView(view)) button->SendAction();
  }
}

void xprhtmlViewController::DidFailLoad(host::ui::WebView*, const std::string& error) {
  PromoLog("promotion: the page did not load (%s)", host::LogText(error).c_str());
}

// Depth-first with the parent before its children, so the first match in subview order wins. The
// Kind check is what makes the cast valid.
host::ui::Button* xprhtmlViewController::findButtonInView(host::ui::View* view) {
  if (!view) return nullptr;
  if (view->Kind() == ui::ViewKind::kButton) return static_cast<ui::Button*>(view);
  for (ui::View* sub : view->Subviews())
    if (ui::Button* button = findButtonInView(sub)) return button;
  return nullptr;
}

// Moves 1 to 2 and 3 to 4 and ignores the other states. The widgets change before the new state is
// posted, so a thread that sees it runs after that step. They may be null, because this poll
// starts before startXprHtml has built them.
void xprhtmlViewController::verifyUpdateDesignEnded() {
  const int state = UpdateDone();
  if (state == kUpdateWantsOverlay) {
    if (m_imgBlackView) m_imgBlackView->SetHidden(false);
    if (m_updateDesignLabel) m_updateDesignLabel->SetHidden(false);
    SetUpdateDone(kOverlayShown);
  } else if (state == kDesignCopied) {
    if (m_imgBlackView) m_imgBlackView->SetHidden(true);
    if (m_updateDesignLabel) m_updateDesignLabel->SetHidden(true);
    SetUpdateDone(kOverlayHidden);
    CancelTimer(&update_end_timer);
    // The new design shows at once.
    refreshWebView();
  }
}

void xprhtmlViewController::removeAllWidgetsFromSuperview() {
  if (activityIndicator) activityIndicator->RemoveFromSuperview();
  activityIndicator.reset();
  if (s_webView) {
    // Cut first, so that stopping the load cannot call back into a controller that is being taken
    // down.
    s_webView->SetDelegate(nullptr);
    s_webView->StopLoading();
    s_webView->RemoveFromSuperview();
  }
  s_webView.reset();
  m_imgBlackView.reset();
  m_updateDesignLabel.reset();
  if (m_subVC) m_subVC->RemoveFromSuperview();
  m_subVC.reset();
  copyResToDocumentsFolderIndicator.reset();
}

// While the keyboard is shown, a quit only clears the active flag, which stops refreshWebView, and
// the screen stays. Otherwise the timers go first, because their callbacks use the views freed
// next.
void xprhtmlViewController::quitXprHtml() {
  b_xpr_is_active = false;
  if (keyboard_is_shown) return;
  PromoLog("Quitting XPR...n");
  CancelTimer(&xprhtml_timer);
  CancelTimer(&update_end_timer);
  removeAllWidgetsFromSuperview();
  webview_load_times = 0;
  b_is_in_mm = true;
  if (m_window) m_window->Close();
  m_window.reset();
  SetDontParse();
  // Runs last, so the handler finds the window gone and this method touches no member afterwards.
  if (m_closeRequested) m_closeRequested();
}
