// Demo step "kinnetart": the social client's chrome pictures in KINNET_RES (header and footer
// bars, header buttons, tab backgrounds and icons, count badges, the loading picture, the
// picker's tick, the composer's send plate and the friend list's close button), drawn
// here with the sprite banks' canvas and lettered through FreeType, written as PNG.
#include <cstdio>
#include <vector>

#include "host/Paths.h"
#include "host/Surface.h"
#include "tools/bake/Command.h"
#include "tools/bake/commands/SpriteCanvas.h"

namespace bake {
namespace {

using art::Canvas;
using art::Rgba;

// Paints a plate row by row, the colour running from top at row 0 to bottom at row h - 1; a plate
// one row high takes top alone, which avoids dividing by zero. Later calls paint over earlier
// ones, as the badges' rims and fills do.
void RoundRect(Canvas* c, int x, int y, int w, int h, int r, Rgba top, Rgba bottom) {
  for (int j = 0; j < h; ++j) {
    const Rgba colour = art::Mix(top, bottom, h > 1 ? static_cast<float>(j) / (h - 1) : 0.0f);
    for (int i = 0; i < w; ++i) {
      // Outside the rounded corners stays clear.
      const int cx = i < r ? r - i : i >= w - r ? i - (w - r - 1) : 0;
      const int cy = j < r ? r - j : j >= h - r ? j - (h - r - 1) : 0;
      if (cx * cx + cy * cy > r * r) continue;
      c->Set(x + i, y + j, colour);
    }
  }
}

// The bytes are copied because the canvas keeps its pixels in a string and the PNG writer is given
// a byte vector. The directory must exist by now; a failure is reported here, so callers only
// carry the result on.
bool Write(const std::string& dir, const std::string& name, const Canvas& c) {
  const std::string& px = c.Pixels();
  std::vector<uint8_t> rgba(px.begin(), px.end());
  if (host::WritePng(dir + "/" + name, c.Width(), c.Height(), rgba)) return true;
  std::fprintf(stderr, "bake demo: cannot write %s/%s\n", dir.c_str(), name.c_str());
  return false;
}

// A header button: a rounded plate with its word, pressed a shade darker.
bool Button(const std::string& dir, const std::string& stem, int w, int h, const std::string& word, Rgba top, Rgba bottom) {
  // Both states are written even if the first fails, since Write stands before "&& ok" and so is
  // not short-circuited.
  bool ok = true;
  for (int pressed = 0; pressed < 2; ++pressed) {
    Canvas c(w, h);
    // Three tenths of the way to black, so a red of 200 becomes about 140.
    const Rgba t = pressed ? art::Mix(top, Rgba{0, 0, 0, 255}, 0.3f) : top;
    const Rgba b = pressed ? art::Mix(bottom, Rgba{0, 0, 0, 255}, 0.3f) : bottom;
    // The inset leaves a margin of 3 at the sides and 4 above and below: a 70 x 35 picture holds a
    // 64 x 27 plate.
    RoundRect(&c, 3, 4, w - 6, h - 8, 6, t, b);
    if (!word.empty()) c.TextCentred(w / 2, (h - 12) / 2, word, 1, art::kWhite);
    ok = Write(dir, stem + (pressed ? "_on.png" : ".png"), c) && ok;
  }
  return ok;
}

// The assets path is unused, as everything is drawn from the constants below. One failed picture
// makes the step fail, but the remaining ones are still attempted.
bool DemoKinnetArt(const std::string&, const std::string& bundle) {
  const std::string dir = bundle + "/KINNET_RES";
  if (!host::MakeDirs(dir)) return false;
  bool ok = true;
  const Rgba navy{30, 52, 84, 255}, steel{70, 104, 140, 255}, slate{44, 50, 60, 255}, coal{18, 20, 26, 255};
  {
    Canvas c(320, 44);
    c.Gradient(0, 0, 320, 44, steel, navy);
    // Drawn after the gradient, which would otherwise cover this dark last row.
    c.Fill(0, 43, 320, 1, coal);
    ok = Write(dir, "header.png", c) && ok;
  }
  {
    Canvas c(320, 62);
    c.Gradient(0, 0, 320, 62, slate, coal);
    c.Fill(0, 0, 320, 1, Rgba{90, 98, 110, 255});
    ok = Write(dir, "footer.png", c) && ok;
  }
  {
    Canvas c(320, 374);
    c.Fill(0, 0, 320, 374, Rgba{110, 148, 166, 255});
    c.TextCentred(160, 180, "Loading...", 2, art::kWhite);
    ok = Write(dir, "background_loading.png", c) && ok;
  }
  const Rgba blueTop{96, 140, 196, 255}, blueBottom{40, 76, 130, 255};
  ok = Button(dir, "back", 70, 35, "Close", Rgba{200, 80, 70, 255}, Rgba{140, 40, 34, 255}) && ok;
  // The empty word leaves this plate without lettering.
  ok = Button(dir, "interact", 70, 35, "", blueTop, blueBottom) && ok;
  ok = Button(dir, "add", 70, 35, "+ Add", blueTop, blueBottom) && ok;
  ok = Button(dir, "inbox-new_msg", 70, 35, "New", blueTop, blueBottom) && ok;
  ok = Button(dir, "info", 70, 35, "Info", blueTop, blueBottom) && ok;
  ok = Button(dir, "recommend", 61, 34, "Share", Rgba{90, 170, 90, 255}, Rgba{40, 110, 40, 255}) && ok;
  ok = Button(dir, "interact_new", 61, 34, "More", blueTop, blueBottom) && ok;
  // The back button: a plate with a point on its left.
  for (int pressed = 0; pressed < 2; ++pressed) {
    Canvas c(72, 33);
    const Rgba t = pressed ? Rgba{40, 60, 90, 255} : blueTop, b = pressed ? Rgba{20, 36, 60, 255} : blueBottom;
    RoundRect(&c, 10, 3, 60, 27, 6, t, b);
    for (int j = 0; j < 27; ++j) {
      // The point's reach goes from 0 at the plate's top row to 13 at the middle row (j = 13) and
      // back to 0 at j = 26. Dividing j by 26 gives the same shade as RoundRect uses for that row,
      // so point and plate join without a seam.
      const int reach = 13 - std::abs(j - 13);
      for (int i = 0; i < reach; ++i) c.Set(10 - i, 3 + j, art::Mix(t, b, j / 26.0f));
    }
    ok = Write(dir, pressed ? "back_button_on.png" : "back_button.png", c) && ok;
  }
  {
    Canvas c(62, 56);
    c.Gradient(0, 0, 62, 56, Rgba{36, 40, 48, 255}, Rgba{22, 24, 30, 255});
    ok = Write(dir, "unselected.png", c) && ok;
    Canvas s(62, 56);
    RoundRect(&s, 2, 2, 58, 52, 8, Rgba{92, 110, 134, 255}, Rgba{56, 70, 92, 255});
    ok = Write(dir, "selected.png", s) && ok;
  }
  // Tab icons, 30 x 24: a house, an envelope, two heads, a game pad.
  {
    const Rgba ink{230, 236, 244, 255};
    Canvas home(30, 24);
    // The roof widens by one pixel on each side per row, from a single pixel at x = 15 to 21
    // pixels (5 to 25) in row 10, overhanging the walls (6 to 23).
    for (int j = 0; j < 11; ++j) home.Fill(15 - j, j, 2 * j + 1, 1, ink);
    home.Fill(6, 11, 18, 12, ink);
    // A clear fill cuts the door out of the walls, so it must follow them and needs Fill to
    // replace pixels, not blend them.
    home.Fill(13, 15, 5, 8, Rgba{0, 0, 0, 0});
    ok = Write(dir, "home.png", home) && ok;
    Canvas inbox(30, 24);
    inbox.Fill(2, 4, 26, 17, ink);
    // The flap's two edges start at the envelope's upper corners and drop 7 rows in 12 steps,
    // meeting at x = 14 and 15 in row 11.
    for (int i = 0; i < 13; ++i) {
      inbox.Set(2 + i, 4 + i * 8 / 13, Rgba{60, 70, 90, 255});
      inbox.Set(27 - i, 4 + i * 8 / 13, Rgba{60, 70, 90, 255});
    }
    ok = Write(dir, "inbox.png", inbox) && ok;
    Canvas friends(30, 24);
    friends.Disc(10, 7, 5, ink, false);
    friends.Disc(21, 8, 4.5f, ink, false);
    // The bodies are discs centred near the bottom edge, so just their upper parts lie in the
    // picture and read as shoulders.
    friends.Disc(10, 21, 9, ink, false);
    friends.Disc(21, 21, 7, ink, false);
    ok = Write(dir, "friends.png", friends) && ok;
    Canvas games(30, 24);
    RoundRect(&games, 1, 5, 28, 15, 7, ink, ink);
    games.Fill(6, 11, 7, 3, Rgba{60, 70, 90, 255});
    games.Fill(8, 9, 3, 7, Rgba{60, 70, 90, 255});
    games.Disc(21, 10, 1.8f, Rgba{60, 70, 90, 255}, false);
    games.Disc(24, 14, 1.8f, Rgba{60, 70, 90, 255}, false);
    ok = Write(dir, "games.png", games) && ok;
  }
  // Count badges: one, two and three digits wide.
  const int widths[3] = {20, 27, 34};
  for (int k = 0; k < 3; ++k)
    for (int red = 0; red < 2; ++red) {
      Canvas c(widths[k], 20);
      const Rgba rim{255, 255, 255, 255};
      // The white pill goes down first; the coloured one, inset by 2 with its radius cut from 10
      // to 8, leaves an even rim.
      RoundRect(&c, 0, 0, widths[k], 20, 10, rim, rim);
      RoundRect(&c, 2, 2, widths[k] - 4, 16, 8, red ? Rgba{236, 70, 60, 255} : Rgba{70, 130, 230, 255},
                red ? Rgba{170, 20, 16, 255} : Rgba{24, 70, 170, 255});
      // Red is the plain name: k = 0 gives badge1.png, and badge1_blue.png for blue.
      ok = Write(dir, "badge" + std::to_string(k + 1) + (red ? ".png" : "_blue.png"), c) && ok;
    }
  // The contact picker's tick: a blue check mark, three points thick.
  {
    Canvas c(24, 24);
    const Rgba blue{40, 96, 210, 255};
    auto dot = [&c, &blue](int x, int y) {
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) c.Set(x + i, y + j, blue);
    };
    // The short stroke falls from (4, 12) to (9, 17) and the long one climbs from there to (20,
    // 6). Both stamp the shared corner, so the mark has no gap.
    for (int x = 4; x <= 9; ++x) dot(x, 12 + (x - 4));
    for (int x = 9; x <= 20; ++x) dot(x, 17 - (x - 9));
    ok = Write(dir, "selected_check.png", c) && ok;
  }
  // The message composer's send plate and the friend list's close button.
  {
    Canvas c(55, 23);
    RoundRect(&c, 0, 0, 55, 23, 6, Rgba{90, 160, 90, 255}, Rgba{40, 110, 40, 255});
    ok = Write(dir, "send_butt.png", c) && ok;
  }
  for (int pressed = 0; pressed < 2; ++pressed) {
    Canvas c(45, 30);
    const Rgba top = pressed ? Rgba{150, 30, 30, 255} : Rgba{220, 60, 60, 255};
    RoundRect(&c, 2, 2, 41, 26, 8, top, art::Mix(top, Rgba{0, 0, 0, 255}, 0.3f));
    c.TextCentred(22, 9, "X", 1, art::kWhite);
    ok = Write(dir, pressed ? "close_but_on.png" : "close_but.png", c) && ok;
  }
  return ok;
}

// Constructing this static object registers the step, so nothing here calls DemoKinnetArt
// directly. The promotion pages also register with 47; the two steps write to different folders
// and neither reads the other's output.
Registrar kinnetArtStep(47, "kinnetart", DemoKinnetArt);

}  // namespace
}  // namespace bake
