// What the GTK back end's two files share: the scale helpers, the native peers of views and
// alerts, and the WebKitGTK engine of a web view (GtkWebEngine.cpp).
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/View.h"
#include "host/ui/Backend.h"

namespace host {
namespace ui {
namespace gtkui {

inline float Scale() { return std::max(1.0f, MainScreen().scale); }
inline int Px(float points) { return static_cast<int>(std::lround(points * Scale())); }

inline View* Alive(const std::weak_ptr<ViewHandle>& handle) {
  auto h = handle.lock();
  return h ? h->view : nullptr;
}

// The widget of a view (a fixed-layout widget with its own window, or the web view's widget).
class GtkPeer : public NativePeer {
 public:
  ~GtkPeer() override {
    if (surface) cairo_surface_destroy(surface);
    for (GtkWidget* w : order) g_object_unref(w);
    if (css) g_object_unref(css);
    if (inner) g_object_unref(inner);
    if (widget && owned) {
      gtk_widget_destroy(widget);
      g_object_unref(widget);
    }
    if (toplevel) gtk_widget_destroy(toplevel);
  }
  GtkWidget* widget = nullptr;    // what the parent places
  GtkWidget* inner = nullptr;     // an entry or a spinner inside it
  GtkWidget* toplevel = nullptr;  // windows
  bool owned = true;
  std::weak_ptr<ViewHandle> handle;
  // What the widget shows now.
  int x = -1, y = -1, w = -1, h = -1;
  bool visible = false;
  float alpha = -1;
  uint64_t drawnRevision = 0;
  const Image* surfaceImage = nullptr;
  cairo_surface_t* surface = nullptr;
  std::vector<GtkWidget*> order;
  bool settingText = false;
  GtkCssProvider* css = nullptr;  // a text field's colours
  float offsetY = 0;              // a scroll view's offset the children were placed at
  bool modelFocused = false;      // a text field's focus as the view last had it
  bool wantFocus = false;         // the field took the focus; given once its widget is in a window
};

class GtkAlertPeer : public NativePeer {
 public:
  ~GtkAlertPeer() override {
    if (dialog) {
      gtk_widget_destroy(dialog);
      g_object_unref(dialog);
    }
  }
  GtkWidget* dialog = nullptr;
};

// The web context of the views that keep their data. Its website data (local storage, HSTS,
// media keys, the HTTP cache) lives in the saves folder, Documents/webkit/data and
// Documents/webkit/cache.
WebKitWebContext* GameWebContext();
// The context of the views that keep nothing: an ephemeral one, whose cookies, storage and cache
// live in memory only and end with the process.
WebKitWebContext* EphemeralWebContext();
// Empties the ephemeral context's page cache and keeps it to the smallest one from now on.
void EmptyWebPageCache();

class GtkWebEngine : public WebEngine {
 public:
  explicit GtkWebEngine(WebView* view);
  ~GtkWebEngine() override;
  void Load(const WebRequest& request) override;
  void LoadHtml(const std::string& html, const std::string& baseUrl) override;
  void Reload() override { webkit_web_view_reload(m_web); }
  void Stop() override { webkit_web_view_stop_loading(m_web); }
  bool Evaluate(const std::string& expression, std::string* text) override;
  bool IsLoading() const override { return webkit_web_view_is_loading(m_web); }
  std::string PageUrl() const override { return m_pageUrl; }
  GtkWidget* Widget() const { return GTK_WIDGET(m_web); }

 private:
  static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  // A page that declares more than a page may hold is refused before its body comes.
  bool RefuseLargePage(WebKitPolicyDecision* decision);

  WebKitWebView* m_web = nullptr;
  std::weak_ptr<ViewHandle> m_handle;
  std::string m_pageUrl;
  bool m_failed = false;
  bool m_refusedLarge = false;  // the failure that follows the refusal was already told
};

}  // namespace gtkui
}  // namespace ui
}  // namespace host
