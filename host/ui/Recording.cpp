// The recording back end: web views that load when told, with the values a page source gives.
#include "host/ui/Backend.h"

#include "host/Log.h"

namespace host {
namespace ui {

namespace {
// A function-local static, so it is ready whenever another file's start-up code calls in. An empty
// function means no source was set.
std::function<PageValues(const std::string&, const WebRequest&)>& PageSource() {
  static std::function<PageValues(const std::string&, const WebRequest&)> source;
  return source;
}
}  // namespace

std::unique_ptr<WebEngine> RecordingBackend::MakeWebEngine(WebView* view) {
  return std::make_unique<RecordingWebEngine>(view);
}

void RecordingBackend::AlertShown(Alert* alert) {
  if (!m_answersAlerts) return;
  // Answer deletes the alert, and Alert::Show still returns the pointer after AlertShown, so the
  // answer waits for an event. By then somebody else may have closed the alert, hence the
  // IsAlertOpen check before the pointer is used.
  PostEvent([alert] {
    if (!IsAlertOpen(alert)) return;
    Log("alert: nobody can answer it in this run; answered with \"%s\"",
        alert->Buttons().empty() ? "" : LogText(alert->Buttons()[0]).c_str());
    alert->Answer(alert->Buttons().empty() ? -1 : 0);
  });
}

bool RecordingBackend::ChooseImageFile(Window*, const std::string& title, std::function<void(const std::string&)> done) {
  m_choice = std::move(done);
  m_choiceTitle = title;
  return true;
}

bool RecordingBackend::AnswerFileChoice(const std::string& path) {
  if (!m_choice) return false;
  auto done = std::move(m_choice);
  // A moved-from std::function has no defined state, so it is emptied explicitly; HasFileChoice
  // then says false, and a second answer is refused.
  m_choice = nullptr;
  PostEvent([done, path] { done(path); });
  return true;
}

RecordingWebEngine::RecordingWebEngine(WebView* view) : m_view(view), m_handle(view->Handle()) {}

void RecordingWebEngine::SetPageSource(std::function<PageValues(const std::string&, const WebRequest&)> source) {
  PageSource() = std::move(source);
}

RecordingWebEngine* RecordingWebEngine::Of(WebView* view) {
  return view ? dynamic_cast<RecordingWebEngine*>(view->Engine()) : nullptr;
}

void RecordingWebEngine::Navigate(const WebRequest& request) {
  // The event carries the weak handle and not `this`: the view may be destroyed, and its engine
  // with it, before the pump. The engine is then found again through the view.
  auto handle = m_handle;
  PostEvent([handle, request] {
    auto h = handle.lock();
    if (!h || !h->view) return;
    WebView* view = static_cast<WebView*>(h->view);
    auto* engine = RecordingWebEngine::Of(view);
    if (!engine || !view->AskPolicy(request)) return;
    // The delegate may have dropped the view while answering.
    if (!h->view) return;
    // A refused request never gets here, so Loads lists allowed ones only. The state is set before
    // NotifyStarted so that a delegate calling FinishLoad or Stop from there finds the load under
    // way.
    engine->m_loading = true;
    engine->m_pending = request;
    engine->m_loads.push_back(request);
    view->NotifyStarted();
  });
}

void RecordingWebEngine::Load(const WebRequest& request) { Navigate(request); }

void RecordingWebEngine::LoadHtml(const std::string& html, const std::string& baseUrl) {
  m_html = html;
  Navigate(WebRequest{baseUrl.empty() ? "about:blank" : baseUrl, NavigationType::kOther, "GET", ""});
}

void RecordingWebEngine::Reload() {
  if (!m_pageUrl.empty()) Navigate(WebRequest{m_pageUrl, NavigationType::kReload, "GET", ""});
}

void RecordingWebEngine::Stop() { m_loading = false; }

bool RecordingWebEngine::Evaluate(const std::string& expression, std::string* text) {
  // Recorded before the lookup, so expressions without a value are listed too.
  m_evaluated.push_back(expression);
  auto it = m_values.find(expression);
  if (it == m_values.end()) return false;
  *text = it->second;
  return true;
}

void RecordingWebEngine::TapLink(const std::string& url) {
  Navigate(WebRequest{url, NavigationType::kLinkClicked, "GET", ""});
}

void RecordingWebEngine::ScriptNavigate(const std::string& url) {
  Navigate(WebRequest{url, NavigationType::kOther, "GET", ""});
}

bool RecordingWebEngine::FinishLoad() {
  if (!m_loading) return false;
  m_loading = false;
  m_pageUrl = m_pending.url;
  // Replaced before the delegate hears, so it evaluates against the new page. Without a source the
  // values become empty; none of the previous page's remain.
  m_values = PageSource() ? PageSource()(m_pending.url, m_pending) : PageValues();
  m_view->NotifyFinished();
  return true;
}

bool RecordingWebEngine::FailLoad(const std::string& error) {
  if (!m_loading) return false;
  // Address and values stay those of the page shown before.
  m_loading = false;
  m_view->NotifyFailed(error);
  return true;
}

void RecordingWebEngine::SetValue(const std::string& expression, const std::string& text) { m_values[expression] = text; }

}  // namespace ui
}  // namespace host
