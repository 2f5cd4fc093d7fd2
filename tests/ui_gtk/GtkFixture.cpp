// The GTK back end for the test program.
#include "GtkFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "host/Surface.h"
#include "host/View.h"
#include "host/ui/gtk/GtkBackend.h"

namespace ss_test {

namespace {
class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    auto backend = host::ui::MakeGtkBackend(&why);
    ASSERT_TRUE(backend) << why;
    host::ui::SetBackend(std::move(backend));
  }
  void TearDown() override { host::ui::SetBackend(nullptr); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);
}  // namespace

bool RunUntil(const std::function<bool()>& done, LoopbackServer* server, int boundMs) {
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(boundMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > until) return false;
    if (server) server->Step();
    host::ui::Pump();
    // Waits for GTK's next event (a page's answer, a draw) or a millisecond for the server.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

ScriptedReply Page(const std::string& html) {
  ScriptedReply reply;
  reply.pieces.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
  return reply;
}

std::string ShotPath(const std::string& name) {
  const char* env = std::getenv("SS_SHOTS_DIR");
  const std::string dir = env && *env ? env : std::string(SS_BINARY_DIR) + "/shots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

void Click(host::ui::View* view, float x, float y) {
  auto* peer = view->Peer();
  ASSERT_NE(peer, nullptr) << "the view is not on screen";
  host::ui::Pump();
  // The peer's widget: find it through the toplevel of the view's window.
  const host::ui::Rect r = view->FrameInWindow();
  const float s = std::max(1.0f, host::MainScreen().scale);
  const int px = static_cast<int>((r.x + (x < 0 ? r.width / 2 : x)) * s);
  const int py = static_cast<int>((r.y + (y < 0 ? r.height / 2 : y)) * s);
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* window = nullptr;
  for (GList* l = toplevels; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && GTK_IS_WINDOW(l->data) &&
        gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL && !GTK_IS_DIALOG(l->data))
      window = GTK_WIDGET(l->data);
  g_list_free(toplevels);
  ASSERT_NE(window, nullptr);
  GdkWindow* gdk = gtk_widget_get_window(window);
  // The deepest GDK window under the point gets the events, as the display server would pick it.
  int wx = 0, wy = 0;
  GdkWindow* target = gdk;
  for (;;) {
    GdkWindow* child = nullptr;
    GList* children = gdk_window_peek_children(target);
    int cx = px - wx, cy = py - wy;
    for (GList* l = g_list_last(children); l; l = l->prev) {
      auto* c = GDK_WINDOW(l->data);
      if (!gdk_window_is_visible(c)) continue;
      int ox, oy;
      gdk_window_get_position(c, &ox, &oy);
      if (cx >= ox && cy >= oy && cx < ox + gdk_window_get_width(c) && cy < oy + gdk_window_get_height(c)) {
        child = c;
        wx += ox, wy += oy;
        break;
      }
    }
    if (!child) break;
    target = child;
  }
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.x = px - wx;
    event->button.y = py - wy;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

long PixelAt(const std::string& png, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(png, &w, &h, &rgba)) return -1;
  const float s = std::max(1.0f, host::MainScreen().scale);
  const int px = static_cast<int>(x * s), py = static_cast<int>(y * s);
  if (px < 0 || py < 0 || px >= w || py >= h) return -1;
  const uint8_t* p = &rgba[(static_cast<size_t>(py) * w + px) * 4];
  return (static_cast<long>(p[0]) << 16) | (p[1] << 8) | p[2];
}

}  // namespace ss_test
