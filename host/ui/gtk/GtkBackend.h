// The GTK 3 back end of the view tree: each shown window is a GTK window of its frame's size at
// the screen scale; views are drawn by GTK widgets (one fixed-layout widget per view, drawing its
// colour, picture or text beneath its subviews), text fields are GTK entries, web views are
// WebKitGTK views, alerts are GTK message dialogs. A page value is read by evaluating the bare
// expression in the page and waiting for its text; navigation questions are answered by the web
// view's delegate at the next pump. Programs get it from its module (MakeNativeBackend); tests
// that drive the widgets link it in.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/ui/Backend.h"

typedef struct _GtkWidget GtkWidget;

namespace host {
namespace ui {

// Null (and why) when GTK cannot open the display.
std::unique_ptr<Backend> MakeGtkBackend(std::string* error);
// The GTK widget that shows a view (null before the view is first shown).
GtkWidget* NativeWidget(const View* view);
// The microsecond clock that bounds GTK's share of the main thread in each update (a few
// milliseconds); tests replace it. Null: the monotonic clock.
void SetGtkUpdateClock(std::function<int64_t()> clock);

}  // namespace ui
}  // namespace host

// The same, as the native-screens module exports it (host/ui/Backend.h opens it).
extern "C" host::ui::Backend* stormspear_make_gtk_backend(std::string* error);
