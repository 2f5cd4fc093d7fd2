// The GTK 3 and WebKitGTK back end.
#include "host/ui/gtk/GtkBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "host/Log.h"
#include "host/View.h"
#include "host/ui/gtk/GtkShared.h"

namespace host {
namespace ui {
namespace gtkui {

namespace {

constexpr gint64 kUpdateBudgetUs = 8000;
std::function<int64_t()> s_updateClock;
int64_t UpdateClock() { return s_updateClock ? s_updateClock() : g_get_monotonic_time(); }

// Straight RGBA to the premultiplied native-endian ARGB cairo draws.
cairo_surface_t* MakeSurface(const Image& image) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = &image.rgba[static_cast<size_t>(y) * image.width * 4];
    for (int x = 0; x < image.width; ++x, src += 4) {
      const uint32_t a = src[3];
      const uint32_t r = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

void SetColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// One line or a wrapped block of text in a box, as the views draw it.
void DrawText(cairo_t* cr, const std::string& text, const Font& font, const Color& color, TextAlign align, float width,
              float height, int lines, bool shrink) {
  if (text.empty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text.c_str(), -1);
  float size = font.size;
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, "Sans");
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  for (;;) {
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    if (!shrink || size <= 6) break;
    int w = 0, h = 0;
    pango_layout_set_width(layout, -1);
    pango_layout_get_pixel_size(layout, &w, &h);
    if (w <= width) break;
    size -= 1;
  }
  pango_font_description_free(desc);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_alignment(layout, align == TextAlign::kCenter  ? PANGO_ALIGN_CENTER
                                     : align == TextAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT);
  if (lines == 1) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  SetColor(cr, color);
  cairo_move_to(cr, 0, std::max(0.0f, (height - h) / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

class GtkBackendImpl : public Backend {
 public:
  const char* Name() const override { return "gtk"; }
  std::unique_ptr<WebEngine> MakeWebEngine(WebView* view) override { return std::make_unique<GtkWebEngine>(view); }
  void EmptyPageCache() override {
    Backend::EmptyPageCache();
    EmptyWebPageCache();
  }
  void WindowShown(Window* window) override { SyncWindow(window); }
  void WindowClosed(Window* window) override;
  void AlertShown(Alert* alert) override;
  void Update() override;
  bool Snapshot(Window* window, const std::string& path) override;
  bool ChooseImageFile(Window* parent, const std::string& title,
                       std::function<void(const std::string& path)> done) override;
  ImageRef LoadImage(const std::string& path) override;
  void MeasureText(const std::string& text, const Font& font, float maxWidth, float* width, float* height) override;
  int LineHeight(const Font& font) override;

 private:
  void SyncWindow(Window* window);
  // maxWidth, maxHeight: the room the parent has from the view's place to its right and bottom
  // edges (GTK's containers grow to hold what lies outside them, so a view is cut there).
  GtkPeer* SyncNode(View* view, float maxWidth = 1e9f, float maxHeight = 1e9f);
  GtkPeer* MakePeer(View* view);
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer handle);
  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer handle);
  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer handle);
  static void ApplyInputShape(GtkWidget* widget, View* view);
};

// A view that takes no presses is transparent to the pointer, so the one beneath gets them.
void GtkBackendImpl::ApplyInputShape(GtkWidget* widget, View* view) {
  if (!gtk_widget_get_realized(widget) || view->Kind() == ViewKind::kWindow) return;
  if (view->UserInteractionEnabled()) {
    gtk_widget_input_shape_combine_region(widget, nullptr);
  } else {
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, none);
    cairo_region_destroy(none);
  }
}

View* PeerView(gpointer data) { return Alive(static_cast<GtkPeer*>(data)->handle); }

gboolean GtkBackendImpl::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* peer = static_cast<GtkPeer*>(data);
  View* view = Alive(peer->handle);
  if (!view) return FALSE;
  const float s = Scale();
  const Rect f = view->Frame();
  cairo_save(cr);
  cairo_scale(cr, s, s);
  cairo_translate(cr, std::min(0.0f, view->SlideX()), std::min(0.0f, view->SlideY()));
  if (view->Transform() != 0.0f) {
    cairo_translate(cr, f.width / 2, f.height / 2);
    cairo_rotate(cr, view->Transform());
    cairo_translate(cr, -f.width / 2, -f.height / 2);
  }
  if (view->BackgroundColor().a > 0) {
    SetColor(cr, view->BackgroundColor());
    const float radius = view->Kind() == ViewKind::kTextField
                             ? std::min(static_cast<TextField*>(view)->CornerRadius(), std::min(f.width, f.height) / 2)
                             : 0.0f;
    if (radius > 0) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.width - radius, radius, radius, -M_PI / 2, 0);
      cairo_arc(cr, f.width - radius, f.height - radius, radius, 0, M_PI / 2);
      cairo_arc(cr, radius, f.height - radius, radius, M_PI / 2, M_PI);
      cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
    } else {
      cairo_rectangle(cr, 0, 0, f.width, f.height);
    }
    cairo_fill(cr);
  }
  const Image* image = nullptr;
  if (view->Kind() == ViewKind::kImage) {
    image = static_cast<ImageView*>(view)->GetImage().get();
  } else if (view->Kind() == ViewKind::kButton) {
    auto* b = static_cast<Button*>(view);
    image = (b->IsHighlighted() && b->HighlightedImage() ? b->HighlightedImage() : b->NormalImage()).get();
  }
  if (image && !image->Empty()) {
    if (peer->surfaceImage != image) {
      if (peer->surface) cairo_surface_destroy(peer->surface);
      peer->surface = MakeSurface(*image);
      peer->surfaceImage = image;
    }
    cairo_save(cr);
    cairo_scale(cr, f.width / image->width, f.height / image->height);
    cairo_set_source_surface(cr, peer->surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (view->Kind() == ViewKind::kLabel) {
    auto* l = static_cast<Label*>(view);
    DrawText(cr, l->Text(), l->GetFont(), l->TextColor(), l->Alignment(), f.width, f.height, l->NumberOfLines(),
             l->AdjustsFontSizeToFitWidth());
  } else if (view->Kind() == ViewKind::kButton) {
    auto* b = static_cast<Button*>(view);
    DrawText(cr, b->Title(), b->TitleFont(), b->TitleColor(), TextAlign::kCenter, f.width, f.height, 1, true);
  }
  cairo_restore(cr);
  return FALSE;
}

gboolean GtkBackendImpl::OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  View* view = PeerView(data);
  if (!view || event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (view->Kind() == ViewKind::kScroll) return view->UserInteractionEnabled();
  if (view->Kind() != ViewKind::kButton || !view->UserInteractionEnabled()) return FALSE;
  auto* b = static_cast<Button*>(view);
  if (!b->IsEnabled()) return TRUE;
  b->SetHighlighted(true);
  return TRUE;
}

gboolean GtkBackendImpl::OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  View* view = PeerView(data);
  if (!view || event->button != 1) return FALSE;
  if (view->Kind() == ViewKind::kScroll && view->UserInteractionEnabled()) {
    auto handle = static_cast<GtkPeer*>(data)->handle;
    PostEvent([handle] {
      if (View* v = Alive(handle)) static_cast<ScrollView*>(v)->TapByUser();
    });
    return TRUE;
  }
  if (view->Kind() != ViewKind::kButton || !view->UserInteractionEnabled()) return FALSE;
  auto* b = static_cast<Button*>(view);
  const bool wasDown = b->IsHighlighted();
  b->SetHighlighted(false);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < a.width && event->y < a.height;
  if (wasDown && inside) {
    auto handle = static_cast<GtkPeer*>(data)->handle;
    PostEvent([handle] {
      if (View* v = Alive(handle)) static_cast<Button*>(v)->Press();
    });
  }
  return TRUE;
}

std::string BufferText(GtkTextBuffer* buffer) {
  GtkTextIter from;
  GtkTextIter to;
  gtk_text_buffer_get_bounds(buffer, &from, &to);
  char* raw = gtk_text_buffer_get_text(buffer, &from, &to, FALSE);
  std::string text = raw ? raw : "";
  g_free(raw);
  return text;
}

void OnTextViewChanged(GtkTextBuffer* buffer, gpointer data) {
  auto* peer = static_cast<GtkPeer*>(data);
  if (peer->settingText) return;
  std::string text = BufferText(buffer);
  auto handle = peer->handle;
  PostEvent([handle, text] {
    if (View* v = Alive(handle)) static_cast<TextField*>(v)->EditedByUser(text);
  });
}

GtkPeer* GtkBackendImpl::MakePeer(View* view) {
  auto peer = std::make_unique<GtkPeer>();
  GtkPeer* p = peer.get();
  p->handle = view->Handle();
  if (view->Kind() == ViewKind::kWebView) {
    auto* engine = dynamic_cast<GtkWebEngine*>(static_cast<WebView*>(view)->Engine());
    if (!engine) return nullptr;
    p->widget = engine->Widget();
    p->owned = false;  // the engine's
  } else {
    p->widget = gtk_fixed_new();
    g_object_ref_sink(p->widget);
    gtk_widget_set_has_window(p->widget, TRUE);
    gtk_widget_add_events(p->widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                         GDK_SMOOTH_SCROLL_MASK);
    if (view->Kind() == ViewKind::kScroll)
      g_signal_connect(p->widget, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer d) -> gboolean {
                         double dy = 0;
                         if (event->direction == GDK_SCROLL_UP) dy = -1;
                         else if (event->direction == GDK_SCROLL_DOWN) dy = 1;
                         else if (event->direction == GDK_SCROLL_SMOOTH) gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
                         auto handle = static_cast<GtkPeer*>(d)->handle;
                         PostEvent([handle, dy] {
                           if (View* v = Alive(handle)) static_cast<ScrollView*>(v)->ScrollByUser(static_cast<float>(dy * 40));
                         });
                         return TRUE;
                       }),
                       p);
    g_signal_connect(p->widget, "draw", G_CALLBACK(OnDraw), p);
    g_signal_connect(p->widget, "button-press-event", G_CALLBACK(OnPress), p);
    g_signal_connect(p->widget, "button-release-event", G_CALLBACK(OnRelease), p);
    g_signal_connect_after(p->widget, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer d) {
                             if (View* v = PeerView(d)) ApplyInputShape(w, v);
                           }),
                           p);
    if (view->Kind() == ViewKind::kTextField && static_cast<TextField*>(view)->IsMultiline()) {
      p->inner = gtk_text_view_new();
      g_object_ref_sink(p->inner);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(p->inner), GTK_WRAP_WORD_CHAR);
      gtk_fixed_put(GTK_FIXED(p->widget), p->inner, 0, 0);
      g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(p->inner)), "changed", G_CALLBACK(OnTextViewChanged), p);
      gtk_widget_show(p->inner);
    } else if (view->Kind() == ViewKind::kTextField) {
      p->inner = gtk_entry_new();
      g_object_ref_sink(p->inner);
      // As narrow as the view asks (a chip of a short name), not GTK's default width.
      gtk_entry_set_width_chars(GTK_ENTRY(p->inner), 1);
      gtk_fixed_put(GTK_FIXED(p->widget), p->inner, 0, 0);
      g_signal_connect(p->inner, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer d) {
                         auto* peer = static_cast<GtkPeer*>(d);
                         if (peer->settingText) return;
                         std::string text = gtk_entry_get_text(GTK_ENTRY(e));
                         auto handle = peer->handle;
                         PostEvent([handle, text] {
                           if (View* v = Alive(handle)) static_cast<TextField*>(v)->EditedByUser(text);
                         });
                       }),
                       p);
      g_signal_connect(p->inner, "activate", G_CALLBACK(+[](GtkEntry*, gpointer d) {
                         auto handle = static_cast<GtkPeer*>(d)->handle;
                         PostEvent([handle] {
                           if (View* v = Alive(handle)) static_cast<TextField*>(v)->Submit();
                         });
                       }),
                       p);
      gtk_widget_show(p->inner);
    }
    if (view->Kind() == ViewKind::kTextField) {
      auto focus = +[](GtkWidget*, GdkEvent* event, gpointer d) -> gboolean {
        auto handle = static_cast<GtkPeer*>(d)->handle;
        const bool in = event->type == GDK_FOCUS_CHANGE && event->focus_change.in;
        PostEvent([handle, in] {
          if (View* v = Alive(handle)) static_cast<TextField*>(v)->SetFocused(in);
        });
        return FALSE;
      };
      g_signal_connect(p->inner, "focus-in-event", G_CALLBACK(focus), p);
      g_signal_connect(p->inner, "focus-out-event", G_CALLBACK(focus), p);
      p->css = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(p->inner), GTK_STYLE_PROVIDER(p->css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    } else if (view->Kind() == ViewKind::kSpinner) {
      p->inner = gtk_spinner_new();
      g_object_ref_sink(p->inner);
      gtk_fixed_put(GTK_FIXED(p->widget), p->inner, 0, 0);
      gtk_widget_show(p->inner);
    }
  }
  view->SetPeer(std::move(peer));
  return p;
}

GtkPeer* GtkBackendImpl::SyncNode(View* view, float maxWidth, float maxHeight) {
  auto* p = dynamic_cast<gtkui::GtkPeer*>(view->Peer());
  if (!p) p = MakePeer(view);
  if (!p) return nullptr;
  const Rect f = view->Frame();
  // A sliding view shows only its part inside its place (GTK's containers grow to hold what
  // lies outside them): the widget is cut to that part and its content moved within it.
  const float sx = view->SlideX(), sy = view->SlideY();
  const float shownW = std::min(f.width - std::fabs(sx), maxWidth), shownH = std::min(f.height - std::fabs(sy), maxHeight);
  const int w = std::max(0, Px(shownW)), h = std::max(0, Px(shownH));
  // Shown before it is sized, and sized only while shown: GTK keeps the size a hidden widget had
  // before it was hidden, whatever was asked of it meanwhile (a badge back with more digits).
  const bool visible = !view->IsHidden();
  if (visible && (!p->visible || !gtk_widget_get_visible(p->widget))) {
    gtk_widget_set_visible(p->widget, true);
    p->visible = true;
  }
  if (visible && (w != p->w || h != p->h)) {
    gtk_widget_set_size_request(p->widget, w, h);
    if (p->inner) gtk_widget_set_size_request(p->inner, w, h);
    p->w = w, p->h = h;
  }
  if (view->Alpha() != p->alpha) {
    gtk_widget_set_opacity(p->widget, view->Alpha());
    p->alpha = view->Alpha();
  }
  if (p->drawnRevision != view->Revision()) {
    p->drawnRevision = view->Revision();
    if (view->Kind() == ViewKind::kTextField) {
      auto* t = static_cast<TextField*>(view);
      if (GTK_IS_TEXT_VIEW(p->inner)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(p->inner));
        if (t->Text() != BufferText(buffer)) {
          p->settingText = true;
          gtk_text_buffer_set_text(buffer, t->Text().c_str(), -1);
          p->settingText = false;
        }
        gtk_text_view_set_editable(GTK_TEXT_VIEW(p->inner), t->IsEditable());
      } else {
        if (t->Text() != gtk_entry_get_text(GTK_ENTRY(p->inner))) {
          p->settingText = true;
          gtk_entry_set_text(GTK_ENTRY(p->inner), t->Text().c_str());
          p->settingText = false;
        }
        gtk_entry_set_placeholder_text(GTK_ENTRY(p->inner), t->Placeholder().c_str());
        gtk_entry_set_visibility(GTK_ENTRY(p->inner), !t->IsSecure());
        gtk_editable_set_editable(GTK_EDITABLE(p->inner), t->IsEditable());
        gtk_entry_set_alignment(GTK_ENTRY(p->inner), t->Alignment() == TextAlign::kCenter  ? 0.5f
                                                     : t->Alignment() == TextAlign::kRight ? 1.0f
                                                                                           : 0.0f);
      }
      // The field's own colour and corners are drawn beneath it: the widget shows only the text.
      const Color& c = t->TextColor();
      char css[256];
      std::snprintf(css, sizeof css,
                    "* { color: rgba(%d,%d,%d,%.2f); background: transparent; border: none; box-shadow: none; "
                    "font-size: %.0fpx; min-height: 0; padding: 0 2px; }",
                    static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255), c.a,
                    t->GetFont().size * Scale());
      gtk_css_provider_load_from_data(p->css, css, -1, nullptr);
      // A field that takes the focus often does so before its widget is in a window (a field
      // made and focused at once): the focus is given below, once it is.
      if (t->IsFocused() != p->modelFocused) {
        p->modelFocused = t->IsFocused();
        p->wantFocus = t->IsFocused();
        if (!t->IsFocused() && gtk_widget_is_focus(p->inner)) {
          GtkWidget* top = gtk_widget_get_toplevel(p->inner);
          if (GTK_IS_WINDOW(top)) gtk_window_set_focus(GTK_WINDOW(top), nullptr);
        }
      }
    } else if (view->Kind() == ViewKind::kSpinner) {
      if (static_cast<ActivityIndicator*>(view)->IsAnimating()) gtk_spinner_start(GTK_SPINNER(p->inner));
      else gtk_spinner_stop(GTK_SPINNER(p->inner));
    }
    if (view->Kind() != ViewKind::kWebView) {
      ApplyInputShape(p->widget, view);
      gtk_widget_queue_draw(p->widget);
    }
  }
  // Subviews: placed in order (the last in front), moved where their frames say (less a scroll
  // view's offset).
  const float shift = (view->Kind() == ViewKind::kScroll ? static_cast<ScrollView*>(view)->OffsetY() : 0.0f) -
                      std::min(0.0f, sy);
  const float shiftX = -std::min(0.0f, sx);
  std::vector<GtkWidget*> order;
  for (View* child : view->Subviews()) {
    const Rect cf = child->Frame();
    const float px = cf.x - shiftX + std::max(0.0f, child->SlideX());
    const float py = cf.y - shift + std::max(0.0f, child->SlideY());
    GtkPeer* c = view->Kind() == ViewKind::kWindow ? SyncNode(child)
                                                   : SyncNode(child, std::max(0.0f, shownW - px), std::max(0.0f, shownH - py));
    if (c) order.push_back(c->widget);
  }
  if (view->Kind() != ViewKind::kWebView) {
    if (order != p->order) {
      for (GtkWidget* old : p->order)
        if (gtk_widget_get_parent(old) == p->widget) gtk_container_remove(GTK_CONTAINER(p->widget), old);
      for (size_t i = 0; i < order.size(); ++i) {
        GtkWidget* cw = order[i];
        if (GtkWidget* parent = gtk_widget_get_parent(cw)) gtk_container_remove(GTK_CONTAINER(parent), cw);
        auto* cp = dynamic_cast<GtkPeer*>(view->Subviews()[i]->Peer());
        const View* sub = view->Subviews()[i];
        const Rect cf = sub->Frame();
        const int x = Px(cf.x - shiftX + std::max(0.0f, sub->SlideX())), y = Px(cf.y - shift + std::max(0.0f, sub->SlideY()));
        gtk_fixed_put(GTK_FIXED(p->widget), cw, x, y);
        if (cp) cp->x = x, cp->y = y;
        // A field put back lost GTK's focus on the way out: one that has the focus takes it again.
        if (cp && sub->Kind() == ViewKind::kTextField && static_cast<const TextField*>(sub)->IsFocused())
          cp->wantFocus = true;
      }
      // Held while listed: a subview's widget may be destroyed before this list is next read.
      for (GtkWidget* w : order) g_object_ref(w);
      for (GtkWidget* w : p->order) g_object_unref(w);
      p->order = order;
    }
    for (View* child : view->Subviews()) {
      auto* cp = dynamic_cast<GtkPeer*>(child->Peer());
      if (!cp) continue;
      const int x = Px(child->Frame().x - shiftX + std::max(0.0f, child->SlideX()));
      const int y = Px(child->Frame().y - shift + std::max(0.0f, child->SlideY()));
      if (x != cp->x || y != cp->y) {
        gtk_fixed_move(GTK_FIXED(p->widget), cp->widget, x, y);
        cp->x = x, cp->y = y;
      }
    }
  }
  if (!visible && (p->visible || gtk_widget_get_visible(p->widget))) {
    gtk_widget_set_visible(p->widget, false);
    p->visible = false;
  }
  if (p->wantFocus && p->inner && gtk_widget_is_toplevel(gtk_widget_get_toplevel(p->inner))) {
    p->wantFocus = false;
    if (!gtk_widget_is_focus(p->inner)) {
      // The keys go to the field from now on; an entry keeps its text unselected.
      if (GTK_IS_ENTRY(p->inner)) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(p->inner));
      else gtk_widget_grab_focus(p->inner);
    }
  }
  return p;
}

void GtkBackendImpl::SyncWindow(Window* window) {
  auto* p = dynamic_cast<GtkPeer*>(window->Peer());
  if (!p) {
    p = MakePeer(window);
    p->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(p->toplevel), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(p->toplevel), TRUE);
    // The window keeps its frame's size whatever its views ask for: a layout (whose size is its
    // own, not its children's) holds the tree.
    GtkWidget* holder = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_size_request(holder, Px(window->Frame().width), Px(window->Frame().height));
    gtk_layout_put(GTK_LAYOUT(holder), p->widget, 0, 0);
    gtk_widget_show(holder);
    gtk_container_add(GTK_CONTAINER(p->toplevel), holder);
    g_signal_connect(p->toplevel, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       auto handle = static_cast<GtkPeer*>(d)->handle;
                       PostEvent([handle] {
                         if (View* v = Alive(handle)) static_cast<Window*>(v)->RequestClose();
                       });
                       return TRUE;
                     }),
                     p);
  }
  gtk_window_set_title(GTK_WINDOW(p->toplevel), window->Title().c_str());
  SyncNode(window);
  gtk_widget_show(p->toplevel);
}

void GtkBackendImpl::AlertShown(Alert* alert) {
  GtkWindow* parent = nullptr;
  if (!ShownWindows().empty())
    if (auto* p = dynamic_cast<GtkPeer*>(ShownWindows().back()->Peer())) parent = GTK_WINDOW(p->toplevel);
  // Not destroyed with its window: a window often closes right after its alert opens (a
  // time-out), and the alert stays until the user answers it.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                             "%s", alert->Title().empty() ? alert->Message().c_str() : alert->Title().c_str());
  g_object_ref_sink(dialog);
  if (!alert->Title().empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert->Message().c_str());
  for (size_t i = 0; i < alert->Buttons().size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), alert->Buttons()[i].c_str(), static_cast<int>(i));
  // Over the game's window too, which is not a GTK one.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  auto peer = std::make_unique<GtkAlertPeer>();
  peer->dialog = dialog;
  auto answer = +[](GtkDialog*, gint response, gpointer d) {
    auto* a = static_cast<Alert*>(d);
    PostEvent([a, response] {
      // Answered once: an alert already gone is not in the list.
      if (IsAlertOpen(a)) a->Answer(response >= 0 ? response : -1);
    });
  };
  g_signal_connect(dialog, "response", G_CALLBACK(answer), alert);
  alert->SetPeer(std::move(peer));
  gtk_widget_show(dialog);
}

void GtkBackendImpl::WindowClosed(Window* window) {
  // Alerts over the closing window stay on screen on their own.
  auto* p = dynamic_cast<GtkPeer*>(window->Peer());
  if (!p || !p->toplevel) return;
  for (Alert* alert : OpenAlerts()) {
    auto* a = dynamic_cast<GtkAlertPeer*>(alert->Peer());
    if (a && a->dialog && gtk_window_get_transient_for(GTK_WINDOW(a->dialog)) == GTK_WINDOW(p->toplevel)) {
      gtk_window_set_transient_for(GTK_WINDOW(a->dialog), nullptr);
      gtk_window_set_position(GTK_WINDOW(a->dialog), GTK_WIN_POS_CENTER);
    }
  }
}

void GtkBackendImpl::Update() {
  // A short share of the main thread: its run loop (the game's window, the timers) comes back
  // within a few milliseconds whatever GTK has queued.
  const int64_t until = UpdateClock() + kUpdateBudgetUs;
  while (g_main_context_iteration(nullptr, FALSE) && UpdateClock() < until) {
  }
  for (Window* w : ShownWindows()) SyncWindow(w);
}

bool GtkBackendImpl::Snapshot(Window* window, const std::string& path) {
  auto* p = dynamic_cast<GtkPeer*>(window->Peer());
  if (!p || !p->toplevel) return false;
  // The web pages paint from their own process: give them a moment to reach the screen.
  const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10000);
  }
  GdkWindow* gdk = gtk_widget_get_window(p->toplevel);
  if (!gdk) return false;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (!pixbuf) return false;
  const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

bool GtkBackendImpl::ChooseImageFile(Window* parent, const std::string& title,
                                     std::function<void(const std::string&)> done) {
  GtkWindow* owner = nullptr;
  if (auto* p = parent ? dynamic_cast<GtkPeer*>(parent->Peer()) : nullptr) owner = GTK_WINDOW(p->toplevel);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Pictures");
  gtk_file_filter_add_pixbuf_formats(filter);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  auto* held = new std::function<void(const std::string&)>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* fn = static_cast<std::function<void(const std::string&)>*>(data);
                     std::string path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         path = file;
                         g_free(file);
                       }
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                     PostEvent([fn, path] {
                       (*fn)(path);
                       delete fn;
                     });
                   }),
                   held);
  gtk_widget_show(dialog);
  return true;
}

ImageRef GtkBackendImpl::LoadImage(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (error) g_error_free(error);
  if (!loaded) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_has_alpha(loaded) ? g_object_ref(loaded) : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) std::memcpy(&rgba[static_cast<size_t>(y) * w * 4], px + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
  g_object_unref(pixbuf);
  return MakeImage(w, h, std::move(rgba), path);
}

namespace {
PangoLayout* MeasuringLayout(const Font& font) {
  static PangoFontMap* map = pango_cairo_font_map_get_default();
  static PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, "Sans");
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  return layout;
}
}  // namespace

void GtkBackendImpl::MeasureText(const std::string& text, const Font& font, float maxWidth, float* width,
                                 float* height) {
  PangoLayout* layout = MeasuringLayout(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  if (maxWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  if (width) *width = static_cast<float>(logical.width) / PANGO_SCALE;
  if (height) *height = static_cast<float>(logical.height) / PANGO_SCALE;
  g_object_unref(layout);
}

int GtkBackendImpl::LineHeight(const Font& font) {
  PangoLayout* layout = MeasuringLayout(font);
  pango_layout_set_text(layout, "Xg", -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return static_cast<int>(logical.height / PANGO_SCALE);
}

}  // namespace gtkui

void SetGtkUpdateClock(std::function<int64_t()> clock) { gtkui::s_updateClock = std::move(clock); }

GtkWidget* NativeWidget(const View* view) {
  auto* p = view ? dynamic_cast<gtkui::GtkPeer*>(view->Peer()) : nullptr;
  return p ? p->widget : nullptr;
}

std::unique_ptr<Backend> MakeGtkBackend(std::string* error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = "GTK cannot open the display";
    return nullptr;
  }
  return std::make_unique<gtkui::GtkBackendImpl>();
}

}  // namespace ui
}  // namespace host

extern "C" host::ui::Backend* stormspear_make_gtk_backend(std::string* error) {
  return host::ui::MakeGtkBackend(error).release();
}
