// The GTK back end for the test program.
#include "GtkFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/Keychain.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "host/View.h"
#include "host/ui/gtk/GtkBackend.h"
#include "support/TempDir.h"

// JavaScriptCore releases its shared pointers through the program's copy of the standard
// library's release code, the first one linked. This file (built without the vptr check, whose
// test cannot see the library's objects) is linked ahead of the libraries in both GTK programs:
// it carries that copy.
template class std::shared_ptr<int>;

namespace ss_test {

namespace {
// Gives the GTK test program its back end and the helpers that act as a user in front of it. The
// environment installs one back end before the first test and removes it after the last. Click,
// TypeKeys and PressDialogButton pump or wait until the widgets are on screen, then hand made-up
// GDK events straight to GTK, so GTK's own event handling is tested too. Their effects may need
// more turns of the loops, which RunUntil gives; PixelAt reads the colours of a saved screenshot.
class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The social client stores secrets: never in the keyring of whoever runs the tests.
    host::KeychainUseFiles();
    // Keys typed by the tests go through GTK's own input method, whatever the desktop's is.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    // On failure the ASSERT leaves SetUp before SetBackend, with the back end's reason in the
    // message.
    std::string why;
    auto backend = host::ui::MakeGtkBackend(&why);
    ASSERT_TRUE(backend) << why;
    host::ui::SetBackend(std::move(backend));
  }
  void TearDown() override { host::ui::SetBackend(nullptr); }
};
// Registered during static initialisation, before main runs the tests. GoogleTest owns the object
// and deletes it, so it must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);
}  // namespace

// done is asked before the clock, so a condition that already holds returns true without a single
// turn of the loops. server may be null when no page is served.
bool RunUntil(const std::function<bool()>& done, LoopbackServer* server, int boundMs) {
  // The clock counts microseconds: 60000 ms become 60,000,000. The cast comes before the
  // multiplication, so a long bound does not overflow an int.
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(boundMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > until) return false;
    if (server) server->Step();
    host::MainRunLoop().RunOnce(0);
    host::ui::Pump();
    // Waits for GTK's next event (a page's answer, a draw) or a millisecond for the server.
    g_main_context_iteration(nullptr, FALSE);
    // The iteration above does not block, so without this pause the loop would spin and take
    // processor time from WebKit's processes.
    g_usleep(1000);
  }
  return true;
}

// demo should be an absolute path: a relative link target is resolved from the link's own folder,
// not from the working directory.
std::string BundleWithSocialConfig(const std::string& demo, const std::string& oconf) {
  namespace fs = std::filesystem;
  const std::string dir = TempDir("social-bundle");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(demo, error)) {
    const fs::path to = fs::path(dir) / entry.path().filename();
    if (entry.path().filename() != "KINNET_RES") {
      fs::create_symlink(entry.path(), to, error);
      // Checked at once, because the next successful filesystem call clears the error.
      if (error) return std::string();
      continue;
    }
    // A real folder rather than a link: writing "oconf.bar" through a linked folder would change
    // the shared demo bundle.
    fs::create_directory(to, error);
    for (const auto& inner : fs::directory_iterator(entry.path(), error))
      if (inner.path().filename() != "oconf.bar") fs::create_symlink(inner.path(), to / inner.path().filename(), error);
  }
  if (error || !WriteFile(dir + "/KINNET_RES/oconf.bar", oconf)) return std::string();
  return dir;
}

ScriptedReply Page(const std::string& html) {
  ScriptedReply reply;
  // Content-Length counts bytes, which is what size() gives for UTF-8 text as well.
  reply.pieces.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
  return reply;
}

std::string ShotPath(const std::string& name) {
  const char* env = std::getenv("SS_SHOTS_DIR");
  const std::string dir = env && *env ? env : std::string(SS_BINARY_DIR) + "/shots";
  // An existing folder makes mkdir fail, which is harmless here. Only the last level is made, so
  // the parent must exist.
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

namespace {
// The front-most view at a point (in v's coordinates) that takes presses, as the pointer finds it.
host::ui::View* HitTest(host::ui::View* v, float x, float y) {
  // A view that fails this test hides its whole subtree from the pointer, even children that reach
  // outside its bounds.
  if (v->IsHidden() || v->Alpha() <= 0.0f || !v->Bounds().Contains(x, y)) return nullptr;
  const auto& children = v->Subviews();
  // Later children lie in front, so they are tried first. Subtracting the child's origin turns the
  // point into the child's coordinates.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (host::ui::View* hit = HitTest(*it, x - (*it)->Frame().x, y - (*it)->Frame().y)) return hit;
  // A view that takes no presses yields null only after its children were tried; the search then
  // goes on to the views behind it and to its parent.
  return v->UserInteractionEnabled() ? v : nullptr;
}
}  // namespace

// A negative x or y means the middle of the view in that direction. A failed ASSERT ends this call
// but not the calling test.
void Click(host::ui::View* view, float x, float y) {
  host::ui::Pump();
  host::ui::Window* window = view->GetWindow();
  ASSERT_NE(window, nullptr) << "the view is in no window";
  const host::ui::Rect r = view->FrameInWindow();
  // A 60 by 30 badge at (100, 0) in a button at (0, 418) is at (100, 418) in the window, so its
  // middle is (130, 433).
  const float wx = r.x + (x < 0 ? r.width / 2 : x), wy = r.y + (y < 0 ? r.height / 2 : y);
  host::ui::View* target = HitTest(window, wx, wy);
  ASSERT_NE(target, nullptr) << "nothing takes presses there";
  GtkWidget* widget = host::ui::NativeWidget(target);
  ASSERT_NE(widget, nullptr) << "the view is not on screen";
  // A widget just put on screen gets its place at GTK's next layout: wait for it (bounded).
  for (int i = 0; i < 2000; ++i) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Before its first layout a GTK widget reports a size of 1 by 1, so only a larger one counts
    // as placed.
    if (gtk_widget_get_mapped(widget) && a.width > 1 && a.height > 1) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  GdkWindow* gdk = gtk_widget_get_window(widget);
  ASSERT_NE(gdk, nullptr);
  const host::ui::Rect t = target->FrameInWindow();
  const float s = std::max(1.0f, host::MainScreen().scale);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    event->button.window = GDK_WINDOW(g_object_ref(gdk));
    // The event is relative to the view that was hit, which may not be the one asked for. If the
    // button at (0, 418) takes the press at (130, 433), the event is at (130, 15), or (260, 30) at
    // scale 2.
    event->button.x = (wx - t.x) * s;
    event->button.y = (wy - t.y) * s;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void TypeKeys(host::ui::Window* window, const std::string& text) {
  host::ui::Pump();
  GtkWidget* widget = host::ui::NativeWidget(window);
  ASSERT_NE(widget, nullptr) << "the window is not on screen";
  // For a widget outside any window this returns its topmost ancestor, hence the check below.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  ASSERT_TRUE(gtk_widget_is_toplevel(top));
  for (int i = 0; i < 2000 && !gtk_widget_get_mapped(top); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  GdkWindow* gdk = gtk_widget_get_window(top);
  ASSERT_NE(gdk, nullptr);
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  for (char c : text) {
    const guint keyval = c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(static_cast<guint32>(c));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Stays 0 when the keymap has no key for the character; the keyval still says what was typed.
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0) code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gdk));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = code;
      // The return key carries a carriage return as its text, not a line feed.
      const char one[2] = {c == '\n' ? '\r' : c, 0};
      // A heap copy, because gdk_event_free frees the string.
      event->key.string = g_strdup(one);
      event->key.length = 1;
      gdk_event_set_device(event, keyboard);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }
  // Runs GTK until a turn finds nothing to do, so the effects of the keys are in place on return.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

bool PressDialogButton(const std::string& message, const std::string& label) {
  GtkWidget* button = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !button; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_mapped(w)) continue;
    gchar* text = nullptr;
    g_object_get(w, "text", &text, nullptr);
    const bool match = text && message == text;
    g_free(text);
    if (!match) continue;
    // Responses are button indices from 0 without gaps, and the first missing one ends the walk.
    // With "OK" and "Cancel", "Cancel" is response 1.
    for (int i = 0; GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), i); ++i) {
      const gchar* shown = GTK_IS_BUTTON(b) ? gtk_button_get_label(GTK_BUTTON(b)) : nullptr;
      if (shown && label == shown) button = b;
    }
  }
  g_list_free(all);
  // A dialog that has not opened yet also ends here, so a caller can repeat the call through
  // RunUntil.
  if (!button) return false;
  for (int i = 0; i < 2000 && !gtk_widget_get_mapped(button); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  GdkWindow* gdk = gtk_button_get_event_window(GTK_BUTTON(button));
  if (!gdk) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(button, &a);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gdk));
    // Relative to the button's own event window and in GTK's units, so neither an offset nor the
    // screen scale is applied.
    event->button.x = a.width / 2.0;
    event->button.y = a.height / 2.0;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return true;
}

long PixelAt(const std::string& png, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(png, &w, &h, &rgba)) return -1;
  const float s = std::max(1.0f, host::MainScreen().scale);
  // Points become pixels: at scale 2, (5, 470) reads pixel (10, 940). A point outside the picture
  // gives -1, which no colour can equal.
  const int px = static_cast<int>(x * s), py = static_cast<int>(y * s);
  if (px < 0 || py < 0 || px >= w || py >= h) return -1;
  // Rows follow each other from the top with four bytes a pixel. The alpha byte is left out of the
  // result.
  const uint8_t* p = &rgba[(static_cast<size_t>(py) * w + px) * 4];
  return (static_cast<long>(p[0]) << 16) | (p[1] << 8) | p[2];
}

}  // namespace ss_test
