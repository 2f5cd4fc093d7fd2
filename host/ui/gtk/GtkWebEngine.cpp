// The WebKitGTK engine of a web view: loads (a POST becomes a submitted form), page values
// evaluated in the page, navigation questions posted to the view's delegate, load events.
#include <cstdio>

#include "host/Log.h"
#include "host/Paths.h"
#include "host/net/HttpFetch.h"
#include "host/ui/gtk/GtkShared.h"

namespace host {
namespace ui {
namespace gtkui {

namespace {

// Drives one WebKitWebView on behalf of a host view. Requests go in through Load, LoadHtml and
// Evaluate; WebKit answers through signal handlers that get the engine as their user data. The
// handlers do not call the view directly: they post events that carry its handle and look the view
// up again with Alive, as it may be gone by then. m_pageUrl, set when a load commits, tells
// whether there is a page to run script in. m_failed and m_refusedLarge, cleared when a load
// starts, keep a failed load from also being reported as finished or failing twice.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Load may place the script inside an HTML script element, where a closing script tag in a
      // field value would end it early. The escape gives the same character back in JavaScript.
      case '<': out += "\\u003c"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Filled by OnEvaluated and read by Evaluate. done ends the wait; ok says that text holds a value,
// so after a timeout both are still false.
struct Evaluation {
  bool done = false;
  bool ok = false;
  std::string text;
};

// A script error gives no value, and undefined or null count as no value: in these cases ok stays
// false. done is set on every path, or Evaluate would wait for its full deadline.
void OnEvaluated(GObject* object, GAsyncResult* result, gpointer data) {
  auto* ev = static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value) {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* text = jsc_value_to_string(value);
      ev->text = text ? text : "";
      ev->ok = true;
      g_free(text);
    }
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  ev->done = true;
}

// Does nothing on purpose: its timer exists to make a blocking main loop iteration return. It has
// to continue, because Evaluate removes the source by its id afterwards.
gboolean WakeUp(gpointer) { return G_SOURCE_CONTINUE; }

NavigationType FromWebKit(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::kLinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::kReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::kFormResubmitted;
    default: return NavigationType::kOther;
  }
}

}  // namespace

// Built on the first call and then shared by the views that may keep data, so the folder is read
// from DocumentsDir() once.
WebKitWebContext* GameWebContext() {
  // Without folders of its own WebKit writes under ~/.local/share and ~/.cache.
  static WebKitWebContext* const context = [] {
    const std::string root = DocumentsDir() + "/webkit";
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", (root + "/data").c_str(), "base-cache-directory",
                                        (root + "/cache").c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so the one from creation is given up
    // here.
    g_object_unref(manager);
    return made;
  }();
  return context;
}

// Keeps website data in memory, not on disk. Views made with WebData::kNone share this one
// context, and so share that data while the process runs.
WebKitWebContext* EphemeralWebContext() {
  static WebKitWebContext* const context = webkit_web_context_new_ephemeral();
  return context;
}

// The cache model is changed first, so that pages loaded afterwards are not kept either. The
// clearing runs asynchronously with no callback: it may still be under way on return. Just the two
// cache types are named, so cookies stay.
void EmptyWebPageCache() {
  WebKitWebContext* context = EphemeralWebContext();
  // The document-viewer model keeps no page, in memory or on disk.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context),
                                    static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                        WEBKIT_WEBSITE_DATA_DISK_CACHE),
                                    0, nullptr, nullptr, nullptr);
}

GtkWebEngine::GtkWebEngine(WebView* view) : m_handle(view->Handle()) {
  WebKitSettings* settings = webkit_settings_new();
  // Xvfb and remote displays have no GL worth asking for.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  m_web = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                   view->Data() == WebData::kNone ? EphemeralWebContext() : GameWebContext(), "settings", settings,
                   nullptr));
  g_object_unref(settings);
  // A new widget starts with a floating reference. Sinking it makes it the engine's own, which the
  // destructor releases; a parent container holds another.
  g_object_ref_sink(m_web);
  webkit_web_view_set_zoom_level(m_web, Scale());
  // The handlers get a raw pointer to this engine, which is why the destructor has to disconnect
  // them.
  g_signal_connect(m_web, "decide-policy", G_CALLBACK(OnPolicy), this);
  g_signal_connect(m_web, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(m_web, "load-failed", G_CALLBACK(OnLoadFailed), this);
}

GtkWebEngine::~GtkWebEngine() {
  // Must come first: stopping a load can emit load-failed, which would otherwise reach an engine
  // being destroyed.
  g_signal_handlers_disconnect_by_data(m_web, this);
  webkit_web_view_stop_loading(m_web);
  gtk_widget_destroy(GTK_WIDGET(m_web));
  g_object_unref(m_web);
}

// Methods other than POST load as a plain address. For a POST, the body is split into fields that
// become hidden inputs, and the page encodes them again when it submits. The body "a=1&&b" gives a
// with "1" and b with an empty value; the empty piece between the two & is skipped.
void GtkWebEngine::Load(const WebRequest& request) {
  if (request.method != "POST") {
    webkit_web_view_load_uri(m_web, request.url.c_str());
    return;
  }
  // WebKitGTK loads no request bodies: the page submits a form of the same fields.
  std::string script = "(function(){var f=document.createElement('form');f.method='post';f.action=" +
                       JsString(request.url) + ";f.enctype='application/x-www-form-urlencoded';";
  size_t start = 0;
  const std::string& body = request.body;
  // The last piece sets end to the body's size, so start becomes size + 1 and the loop stops. An
  // empty body runs once with an empty pair and adds no field.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      // Without '=', eq is npos and the whole pair is the name. The first '=' splits, so "a=b=c"
      // gives the value "b=c".
      const std::string name = FormDecode(pair.substr(0, eq));
      const std::string value = eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
      script += "var i=document.createElement('input');i.type='hidden';i.name=" + JsString(name) +
                ";i.value=" + JsString(value) + ";f.appendChild(i);";
    }
    start = end + 1;
  }
  script += "(document.body||document.documentElement).appendChild(f);f.submit();})()";
  // With no page committed yet there is no document to hold the form, so a small page is loaded to
  // run the script, with the request's address as its base. Otherwise the current page submits it.
  if (m_pageUrl.empty()) {
    webkit_web_view_load_html(m_web, ("<html><body><script>" + script + "</script></body></html>").c_str(),
                              request.url.c_str());
  } else {
    webkit_web_view_evaluate_javascript(m_web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void GtkWebEngine::LoadHtml(const std::string& html, const std::string& baseUrl) {
  webkit_web_view_load_html(m_web, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

// Waits up to five seconds for the page. Returns false and leaves text alone when no page has
// committed, on a timeout, on a script error, and for undefined or null.
bool GtkWebEngine::Evaluate(const std::string& expression, std::string* text) {
  if (m_pageUrl.empty()) return false;
  auto ev = std::make_shared<Evaluation>();
  // The callback may come after a timeout: it keeps its own reference.
  auto* keep = new std::shared_ptr<Evaluation>(ev);
  webkit_web_view_evaluate_javascript(
      m_web, expression.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* o, GAsyncResult* r, gpointer d) {
        auto* held = static_cast<std::shared_ptr<Evaluation>*>(d);
        OnEvaluated(o, r, held->get());
        // Frees the holder allocated in Evaluate. The result itself goes with its last reference,
        // here if Evaluate has already given up.
        delete held;
      },
      keep);
  // The page answers through the main loop; events meanwhile are queued, not delivered.
  const guint wake = g_timeout_add(20, WakeUp, nullptr);
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!ev->done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  if (!ev->done) Log("web view: no answer from the page for a value");
  if (!ev->ok) return false;
  *text = ev->text;
  return true;
}

// Returns whether the decision was settled here; false leaves it to WebKit. The declared length is
// what counts: exactly kMaxPageBytes still passes, and so does a missing response, taken as 0.
bool GtkWebEngine::RefuseLargePage(WebKitPolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  const guint64 declared = response ? webkit_uri_response_get_content_length(response) : 0;
  if (declared <= kMaxPageBytes) return false;
  webkit_policy_decision_ignore(decision);
  // A frame inside the page goes without a word; the page itself fails.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
    return true;
  // Ignoring the main response makes WebKit report a failed load. m_refusedLarge tells
  // OnLoadFailed to stay quiet, so the view gets the message below instead of a second one.
  m_failed = true;
  m_refusedLarge = true;
  const std::string message = "refused: the page declares " + std::to_string(declared) + " bytes, more than the " +
                              std::to_string(kMaxPageBytes) + " a page may have";
  auto handle = m_handle;
  PostEvent([handle, message] {
    if (View* v = Alive(handle)) static_cast<WebView*>(v)->NotifyFailed(message);
  });
  return true;
}

// Returning TRUE tells WebKit that the answer comes later. The reference taken on the decision
// keeps it alive until the posted event calls use or ignore and releases it.
gboolean GtkWebEngine::OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self) {
  auto* engine = static_cast<GtkWebEngine*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return engine->RefuseLargePage(decision);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
  WebRequest request;
  const char* uri = webkit_uri_request_get_uri(uriRequest);
  request.url = uri ? uri : "";
  const char* method = webkit_uri_request_get_http_method(uriRequest);
  request.method = method ? method : "GET";
  request.type = FromWebKit(webkit_navigation_action_get_navigation_type(action));
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  g_object_ref(decision);
  auto handle = engine->m_handle;
  PostEvent([handle, decision, request, newWindow] {
    View* view = Alive(handle);
    // If the view is gone, allow is false and the navigation is dropped, but the decision still
    // gets its answer.
    bool allow = view && static_cast<WebView*>(view)->AskPolicy(request);
    // Alive is asked again because the delegate behind AskPolicy may have closed the view.
    if (allow && newWindow && Alive(handle)) {
      // Pages open no windows of their own: the address loads in this view.
      static_cast<WebView*>(Alive(handle))->LoadUrl(request.url);
      allow = false;
    }
    if (allow) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  });
  return TRUE;
}

void GtkWebEngine::OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer self) {
  auto* engine = static_cast<GtkWebEngine*>(self);
  auto handle = engine->m_handle;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      engine->m_failed = false;
      engine->m_refusedLarge = false;
      PostEvent([handle] {
        if (View* v = Alive(handle)) static_cast<WebView*>(v)->NotifyStarted();
      });
      break;
    // The address is read at commit because redirects may have changed it since the start, and
    // until then the previous page is still in place.
    case WEBKIT_LOAD_COMMITTED: {
      const char* uri = webkit_web_view_get_uri(web);
      engine->m_pageUrl = uri ? uri : "";
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // WebKit also sends the finished event after a failure, so m_failed holds it back.
      if (!engine->m_failed) {
        PostEvent([handle] {
          if (View* v = Alive(handle)) static_cast<WebView*>(v)->NotifyFinished();
        });
      }
      break;
    default: break;
  }
}

// Returning TRUE keeps WebKit from showing its own error page. After an oversized page was
// refused, the flag is used up and nothing more is posted.
gboolean GtkWebEngine::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  auto* engine = static_cast<GtkWebEngine*>(self);
  engine->m_failed = true;
  if (engine->m_refusedLarge) {
    engine->m_refusedLarge = false;
    return TRUE;
  }
  auto handle = engine->m_handle;
  std::string message = error && error->message ? error->message : "failed";
  PostEvent([handle, message] {
    if (View* v = Alive(handle)) static_cast<WebView*>(v)->NotifyFailed(message);
  });
  return TRUE;
}

}  // namespace gtkui
}  // namespace ui
}  // namespace host
