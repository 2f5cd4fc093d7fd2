// The HUD's pictures: flat shapes in distinct colours, so that a player tells the controls apart
// at a glance and a test can find each one by its colour.
//
// Bank 60, frames (centred on their origin unless said otherwise; layout 27 places them):
//   1 the swipe area's zone (rectangle only)    2 the swipe area's own picture
//   3 the action button's zone                  4, 5 action button body and icon
//   6 the row-15 button's icon                  7, 8 action button highlighted
//   9, 10 action button while the stick leans   11 the row-15 button's body (and zone)
//   14, 15 orb panel box and orb (from 0, 0; marker 0 the number)
//   16 counter panel box (from 0, 0; marker 0 between label and value)
//   19 soft glow of a held stick or swipe area  20 the buttons' glow
//   24, 25 stick base (rectangle 0 the zone) and knob
//   26..33 swipe effects (arrows, charge ring, flight spark, ride and path rings)
//   34 the interaction highlight (a broken ring, so its spin shows)
//   36, 37 health gauge loss and gain, 42 target gauge loss
//   40, 41 health gauge background and fill (from 0, 0; rectangles 0..2 the fill per upgrade)
//   44, 45 magic gauge background and fill, 43 target gauge fill, 54 target gauge background
//   55 the finishing-move sign's ring, 56 the skip button (rectangle 0 its zone)
//   57 the sliding panel (from 0, 0), 58 the trophy popup's plate (from 0, 0)
//   120..126 weapon-set icons (animation 5 shows set n at its n-th frame)
//   130 weapon-set panel (from 0, 0; rectangle 0 the zone, marker 0 the icon, 1..5 the dots)
//   131 the sign button's zone, 132 the panel's arrows, 133, 134 page dots, 135 the sign
//   60, 61 a plain menu button (normal, pressed; from 0, 0)
//   141..150 target icons, 165, 166 the portrait ring (hero, target), 167, 168 gauge shine
// Animations: 0, 1, 2 the swipe direction effects (up, sideways, down), 4 the charge (looped),
// 5 the weapon-set icons, 22 the flight spark, 35 the direction effect at rest, 36 riding,
// 37 path, 39 the gauge shine, 40 and 41 the plain button (normal, pressed), 42 to 53 the hint
// popup's icons (170 its fingertip).
#include "tools/bake/commands/DemoHud.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace bake {
namespace {

using namespace art;

// Shelf packing of modules into the bank's image.
class Packer {
 public:
  Packer(Canvas& c, SpriteWriter& s) : m_c(c), m_s(s) {}
  // A module of w x h; its top-left corner in the image comes back in x, y.
  uint16_t Module(int w, int h, int* x, int* y) {
    if (m_x + w > m_c.Width()) {
      m_x = 0;
      m_y += m_shelf + 2;
      m_shelf = 0;
    }
    *x = m_x;
    *y = m_y;
    m_x += w + 2;
    m_shelf = std::max(m_shelf, h);
    m_s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(*x), static_cast<uint16_t>(*y),
                                           static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
    return static_cast<uint16_t>(m_s.modules.size() - 1);
  }
  bool Fits() const { return m_y + m_shelf <= m_c.Height(); }

 private:
  Canvas& m_c;
  SpriteWriter& m_s;
  int m_x = 0, m_y = 0, m_shelf = 0;
};

SpriteFrameDesc& At(SpriteWriter& s, size_t frame) {
  if (s.frames.size() <= frame) s.frames.resize(frame + 1);
  return s.frames[frame];
}

// The module's picture with its origin at (ox, oy) inside it; rectangle 0 the picture.
void Place(SpriteWriter& s, size_t frame, uint16_t module, int ox, int oy) {
  const SpriteModuleDesc& m = s.modules[module];
  At(s, frame).parts.push_back(SpritePartDesc{module, static_cast<int16_t>(-ox), static_cast<int16_t>(-oy), 0});
  At(s, frame).rects.push_back(SpriteRectDesc{static_cast<int16_t>(-ox), static_cast<int16_t>(-oy), m.width, m.height});
}
void Centred(SpriteWriter& s, size_t frame, uint16_t module) {
  Place(s, frame, module, s.modules[module].width / 2, s.modules[module].height / 2);
}
void Rect(SpriteWriter& s, size_t frame, int x, int y, int w, int h) {
  At(s, frame).rects.push_back(SpriteRectDesc{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                              static_cast<uint16_t>(h)});
}
void Marker(SpriteWriter& s, size_t frame, uint16_t markerModule, int x, int y) {
  At(s, frame).parts.push_back(SpritePartDesc{markerModule, static_cast<int16_t>(x), static_cast<int16_t>(y), 0});
}
SpriteAnimDesc Anim(std::initializer_list<int> frames, uint8_t ticks) {
  SpriteAnimDesc a;
  for (int f : frames) a.frames.push_back(SpriteAnimFrameDesc{static_cast<uint8_t>(f), ticks, 0, 0, 0});
  return a;
}

// A filled disc drawn into a new module of its diameter (plus a rim), centred on the frame.
uint16_t DiscModule(Packer& p, Canvas& c, int radius, Rgba fill, bool soft, Rgba rim = Rgba{0, 0, 0, 0}) {
  int x = 0, y = 0;
  const int d = 2 * radius + 2;
  const uint16_t m = p.Module(d, d, &x, &y);
  c.Disc(x + d / 2.0f, y + d / 2.0f, static_cast<float>(radius), fill, soft);
  if (rim.a) c.Ring(x + d / 2.0f, y + d / 2.0f, static_cast<float>(radius), 3, rim);
  return m;
}

// A bar: background with a gold rim, or a vertical gradient fill.
uint16_t BoxModule(Packer& p, Canvas& c, int w, int h, Rgba top, Rgba bottom, Rgba rim = Rgba{0, 0, 0, 0}) {
  int x = 0, y = 0;
  const uint16_t m = p.Module(w, h, &x, &y);
  c.Gradient(x, y, w, h, top, bottom);
  if (rim.a) c.Frame(x, y, w, h, 1, rim);
  return m;
}

// An arrow pointing up (turn 0), right (1), down (2) or left (3) in a size x size module.
uint16_t ArrowModule(Packer& p, Canvas& c, int size, int turn, Rgba colour) {
  int x = 0, y = 0;
  const uint16_t m = p.Module(size, size, &x, &y);
  const int h = size / 2;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      const int u = i - h, v = j - h;  // up arrow in (u, v), then turned
      int a = u, b = v;
      if (turn == 1) a = v, b = -u;
      if (turn == 2) a = u, b = -v;
      if (turn == 3) a = v, b = u;
      const bool head = b < 0 && std::abs(a) <= (b + h);
      const bool shaft = b >= 0 && b < h && std::abs(a) <= size / 8;
      if (head || shaft) c.Set(x + i, y + j, colour);
    }
  return m;
}

SpriteAnimDesc Moving(int frame, uint8_t ticks, std::initializer_list<std::pair<int, int>> offsets) {
  SpriteAnimDesc a;
  for (const auto& at : offsets)
    a.frames.push_back(SpriteAnimFrameDesc{static_cast<uint8_t>(frame), ticks, static_cast<int16_t>(at.first),
                                           static_cast<int16_t>(at.second), 0});
  return a;
}

// The hint popup's icons (layouts 31 to 44 name them): the controls, and a fingertip that taps,
// holds or swipes on them.
void AddHintAnims(SpriteWriter& s) {
  if (s.anims.size() < 54) s.anims.resize(54, Anim({31}, 1));
  s.anims[42] = Anim({24}, 10);                                       // the stick's base
  s.anims[43] = Moving(25, 4, {{0, 0}, {0, -6}, {0, -12}, {0, -12}, {0, -6}});  // its knob pushed
  s.anims[44] = Moving(170, 4, {{0, 0}, {0, 0}, {0, 3}, {0, 3}});    // a tap
  s.anims[45] = Moving(170, 3, {{0, 24}, {0, 12}, {0, 0}, {0, -12}, {0, -24}, {0, -24}});  // a swipe up
  s.anims[46] = Moving(170, 3, {{0, -24}, {0, -12}, {0, 0}, {0, 12}, {0, 24}, {0, 24}});  // a swipe down
  s.anims[47] = Anim({170}, 10);                                      // a finger held down
  s.anims[48] = Anim({4, 7}, 5);                                      // the action button, blinking
  s.anims[49] = Anim({2}, 10);                                        // the swipe area
  s.anims[50] = Moving(170, 3, {{-24, 0}, {-12, 0}, {0, 0}, {12, 0}, {24, 0}, {24, 0}});  // a swipe right
  s.anims[51] = Moving(170, 3, {{24, 0}, {12, 0}, {0, 0}, {-12, 0}, {-24, 0}, {-24, 0}});  // a swipe left
  s.anims[52] = Anim({11}, 10);                                       // the weapon-set button
  s.anims[53] = Moving(25, 3, {{0, 0}, {0, -10}, {0, -20}, {0, -24}, {0, -24}, {0, -10}});  // pushed far
}

}  // namespace

bool HudBank(std::vector<std::string>* entries, std::string* error) {
  Canvas c(512, 512);
  SpriteWriter s;
  Packer p(c, s);
  const Rgba none{0, 0, 0, 0};
  s.modules.push_back(SpriteModuleDesc{0xFD, 0, 0, 0, 0});
  const uint16_t marker = 0;

  // Zones the layout reads: the swipe area (frame 1), the action button (3).
  Rect(s, 1, -110, -100, 220, 200);
  Rect(s, 3, -28, -28, 56, 56);
  // The swipe area: a faint disc with four arrow ticks.
  {
    int x = 0, y = 0;
    const uint16_t m = p.Module(66, 66, &x, &y);
    c.Disc(x + 33.0f, y + 33.0f, 32, Rgba{200, 220, 255, 60}, false);
    c.Ring(x + 33.0f, y + 33.0f, 32, 2, Rgba{200, 220, 255, 140});
    for (int k = 0; k < 4; ++k) {
      const int dx = k == 1 ? 22 : k == 3 ? -22 : 0, dy = k == 0 ? -22 : k == 2 ? 22 : 0;
      c.Disc(x + 33.0f + dx, y + 33.0f + dy, 4, Rgba{230, 240, 255, 200}, false);
    }
    Centred(s, 2, m);
  }
  // The action button: blue body, white hand; gold while highlighted; violet while the stick leans.
  Centred(s, 4, DiscModule(p, c, 26, Rgba{50, 70, 150, 230}, false, Rgba{150, 170, 230, 255}));
  Centred(s, 5, DiscModule(p, c, 8, kWhite, false));
  Centred(s, 7, DiscModule(p, c, 26, Rgba{230, 180, 40, 240}, false, kWhite));
  Centred(s, 8, DiscModule(p, c, 8, kNight, false));
  Centred(s, 9, DiscModule(p, c, 26, Rgba{110, 50, 150, 230}, false, Rgba{200, 150, 240, 255}));
  Centred(s, 10, DiscModule(p, c, 8, Rgba{255, 220, 255, 255}, false));
  // The row-15 button: green body, a white shield; its body's rectangle is its zone.
  Centred(s, 11, DiscModule(p, c, 26, Rgba{40, 140, 70, 230}, false, Rgba{150, 230, 170, 255}));
  {
    int x = 0, y = 0;
    const uint16_t m = p.Module(16, 20, &x, &y);
    c.Fill(x, y, 16, 12, kWhite);
    for (int j = 0; j < 8; ++j) c.Fill(x + j, y + 12 + j, 16 - 2 * j, 1, kWhite);
    Centred(s, 6, m);
  }
  // Orb panel and counter panel, from their top-left corner.
  {
    const uint16_t box = BoxModule(p, c, 96, 24, Rgba{40, 50, 110, 255}, Rgba{10, 15, 50, 255});
    Place(s, 14, box, 0, 0);
    Marker(s, 14, marker, 58, 12);
    const uint16_t orb = DiscModule(p, c, 9, Rgba{80, 220, 255, 255}, false, kWhite);
    Place(s, 15, orb, -4, -2);
    const uint16_t counter = BoxModule(p, c, 110, 24, Rgba{120, 60, 20, 255}, Rgba{50, 20, 5, 255});
    Place(s, 16, counter, 0, 0);
    Marker(s, 16, marker, 62, 12);
  }
  // Glows: soft white discs, drawn additively.
  Centred(s, 19, DiscModule(p, c, 44, Rgba{160, 200, 255, 200}, true));
  Centred(s, 20, DiscModule(p, c, 30, Rgba{255, 240, 180, 255}, true));
  // The stick: base ring (its rectangle 0 the zone) and knob.
  {
    const uint16_t base = DiscModule(p, c, 40, Rgba{60, 80, 130, 150}, false, Rgba{170, 190, 230, 255});
    At(s, 24).parts.push_back(SpritePartDesc{base, -41, -41, 0});
    Rect(s, 24, -80, -100, 160, 180);
    Centred(s, 25, DiscModule(p, c, 16, Rgba{215, 225, 240, 255}, false, Rgba{120, 130, 160, 255}));
  }
  // Swipe effects.
  Centred(s, 26, ArrowModule(p, c, 32, 0, Rgba{255, 255, 160, 255}));
  Centred(s, 27, ArrowModule(p, c, 32, 1, Rgba{255, 255, 160, 255}));
  Centred(s, 28, ArrowModule(p, c, 32, 2, Rgba{255, 255, 160, 255}));
  {
    int x = 0, y = 0;
    const uint16_t a = p.Module(70, 70, &x, &y);
    c.Ring(x + 35.0f, y + 35.0f, 34, 4, Rgba{255, 160, 60, 255});
    Centred(s, 29, a);
  }
  Centred(s, 31, DiscModule(p, c, 10, Rgba{255, 250, 200, 255}, true));
  Centred(s, 32, DiscModule(p, c, 30, Rgba{255, 230, 60, 120}, false, Rgba{255, 230, 60, 255}));
  Centred(s, 33, DiscModule(p, c, 30, Rgba{60, 230, 255, 120}, false, Rgba{60, 230, 255, 255}));
  // The interaction highlight: a ring with a gap.
  {
    int x = 0, y = 0;
    const uint16_t m = p.Module(66, 66, &x, &y);
    for (int j = 0; j < 66; ++j)
      for (int i = 0; i < 66; ++i) {
        const float dx = i - 33.0f, dy = j - 33.0f, d = std::hypot(dx, dy);
        if (d <= 32 && d >= 27 && !(dx > 0 && std::fabs(dy) < 8)) c.Set(x + i, y + j, kWhite);
      }
    Centred(s, 34, m);
  }
  // Gauges: a dark backing with a gold rim, fills in red (health), blue (magic), orange (target);
  // loss in yellow, gain in green. The fill grows with upgrades: rectangles 0 to 2.
  {
    const uint16_t back = BoxModule(p, c, 130, 12, Rgba{20, 20, 20, 230}, Rgba{20, 20, 20, 230}, kGold);
    const auto fill = [&](size_t frame, Rgba top, Rgba bottom) {
      const uint16_t m = BoxModule(p, c, 124, 8, top, bottom);
      At(s, frame).parts.push_back(SpritePartDesc{m, 3, 2, 0});
      for (int w : {84, 104, 124}) Rect(s, frame, 3, 2, w, 8);
    };
    for (size_t f : {size_t{40}, size_t{44}, size_t{54}}) Place(s, f, back, 0, 0);
    fill(41, Rgba{255, 70, 60, 255}, Rgba{200, 20, 20, 255});
    fill(45, Rgba{70, 130, 255, 255}, Rgba{30, 60, 220, 255});
    fill(43, Rgba{255, 160, 40, 255}, Rgba{230, 110, 10, 255});
    fill(36, Rgba{255, 235, 90, 255}, Rgba{255, 235, 90, 255});
    fill(42, Rgba{255, 235, 90, 255}, Rgba{255, 235, 90, 255});
    fill(37, Rgba{70, 240, 90, 255}, Rgba{40, 200, 60, 255});
    fill(167, Rgba{255, 255, 255, 110}, Rgba{255, 255, 255, 0});
    fill(168, Rgba{255, 255, 255, 110}, Rgba{255, 255, 255, 0});
  }
  // The finishing-move sign (135) in its ring (55); its button's zone (131).
  {
    int x = 0, y = 0;
    const uint16_t m = p.Module(34, 34, &x, &y);
    c.Disc(x + 17.0f, y + 17.0f, 16, Rgba{40, 0, 0, 230}, false);
    for (int dy = -11; dy <= 11; ++dy) c.Fill(x + 17 - (11 - std::abs(dy)), y + 17 + dy, 2 * (11 - std::abs(dy)) + 1, 1, Rgba{235, 30, 30, 255});
    Centred(s, 135, m);
    Centred(s, 55, DiscModule(p, c, 19, none, false, kGold));
    Rect(s, 131, -20, -20, 40, 40);
  }
  // The skip button: its picture is its zone.
  Centred(s, 56, BoxModule(p, c, 80, 26, Rgba{60, 60, 60, 220}, Rgba{30, 30, 30, 220}, kWhite));
  // The sliding panel.
  Place(s, 57, BoxModule(p, c, 240, 30, Rgba{30, 50, 110, 230}, Rgba{10, 20, 60, 230}, kGold), 0, 0);
  // The trophy popup's plate: dark bronze with a gold rim, room for two lines and the medal.
  Place(s, 58, BoxModule(p, c, 232, 48, Rgba{70, 50, 20, 235}, Rgba{25, 15, 5, 235}, kGold), 0, 0);
  // Weapon-set icons: a coloured tile with the set's number.
  static const Rgba kSetColours[7] = {{200, 200, 210, 255}, {230, 80, 40, 255}, {80, 160, 255, 255}, {240, 210, 60, 255},
                                      {150, 90, 230, 255},  {60, 200, 110, 255}, {240, 120, 190, 255}};
  for (int k = 0; k < 7; ++k) {
    int x = 0, y = 0;
    const uint16_t m = p.Module(20, 20, &x, &y);
    c.Fill(x, y, 20, 20, kSetColours[k]);
    c.Frame(x, y, 20, 20, 1, kNight);
    c.TextCentred(x + 10, y + 2, std::to_string(k + 1), 2, kNight);
    Centred(s, static_cast<size_t>(120 + k), m);
  }
  // The weapon-set panel, its arrows and page dots.
  {
    const uint16_t panel = BoxModule(p, c, 64, 30, Rgba{20, 30, 70, 220}, Rgba{10, 15, 40, 220}, kGold);
    Place(s, 130, panel, 0, 0);
    Marker(s, 130, marker, 15, 15);
    for (int i = 0; i < 5; ++i) Marker(s, 130, marker, 34 + 6 * i, 22);
    const uint16_t left = ArrowModule(p, c, 8, 3, kGold), right = ArrowModule(p, c, 8, 1, kGold);
    At(s, 132).parts.push_back(SpritePartDesc{left, -9, 11, 0});
    At(s, 132).parts.push_back(SpritePartDesc{right, 65, 11, 0});
    Centred(s, 133, BoxModule(p, c, 4, 4, Rgba{110, 110, 130, 255}, Rgba{110, 110, 130, 255}));
    Centred(s, 134, BoxModule(p, c, 4, 4, kWhite, kWhite));
  }
  // Target icons: a face per enemy kind.
  for (int k = 0; k < 10; ++k) {
    const Rgba skin{static_cast<uint8_t>(90 + 16 * k), static_cast<uint8_t>(200 - 12 * k), 90, 255};
    int x = 0, y = 0;
    const uint16_t m = p.Module(24, 24, &x, &y);
    c.Disc(x + 12.0f, y + 12.0f, 11, skin, false);
    c.Fill(x + 7, y + 9, 3, 3, kNight);
    c.Fill(x + 14, y + 9, 3, 3, kNight);
    Centred(s, static_cast<size_t>(141 + k), m);
  }
  // The portrait ring: gold for the hero, red around a target.
  {
    const uint16_t hero = DiscModule(p, c, 24, Rgba{20, 25, 45, 200}, false, kGold);
    const uint16_t foe = DiscModule(p, c, 24, Rgba{45, 15, 15, 200}, false, Rgba{230, 40, 40, 255});
    Centred(s, 165, hero);
    Centred(s, 166, foe);
  }
  // A plain menu button (its label is the layout's text): normal and pressed, from (0, 0).
  Place(s, 60, BoxModule(p, c, 150, 30, Rgba{60, 90, 160, 255}, Rgba{20, 30, 70, 255}, kGold), 0, 0);
  Place(s, 61, BoxModule(p, c, 150, 30, Rgba{255, 220, 120, 255}, Rgba{200, 130, 30, 255}, kWhite), 0, 0);
  // The hint popup's fingertip: a pale pad with a dark rim.
  Centred(s, 170, DiscModule(p, c, 10, Rgba{250, 225, 200, 235}, false, Rgba{90, 60, 40, 255}));
  if (!p.Fits()) {
    *error = "the HUD bank's pictures overflow its image";
    return false;
  }
  s.anims.assign(42, Anim({31}, 1));
  s.anims[0] = Anim({26, 26}, 4);
  s.anims[1] = Anim({27, 27}, 4);
  s.anims[2] = Anim({28, 28}, 4);
  s.anims[4] = Anim({29}, 3);
  s.anims[5] = Anim({120, 121, 122, 123, 124, 125, 126}, 1);
  s.anims[22] = Anim({31}, 6);
  s.anims[35] = Anim({27}, 4);
  s.anims[36] = Anim({32, 32}, 3);
  s.anims[37] = Anim({33, 33}, 3);
  s.anims[39] = Anim({167}, 2);
  s.anims[40] = Anim({60}, 1);
  s.anims[41] = Anim({61}, 1);
  AddHintAnims(s);
  return PutBank(entries, kHudBank, s, c, 18, error);
}

void AddHudFramesToSplashBank(Canvas& c, SpriteWriter& s) {
  // The glow's soft disc (module 12) doubles as the highlight.
  if (s.frames.size() < 62) s.frames.resize(62);
  s.frames[19] = s.frames[20];
  // The corner button: two white bars on a dark disc; pressed, dark bars on gold.
  for (int pressed = 0; pressed < 2; ++pressed) {
    const int x = 330 + pressed * 44, y = 60;
    c.Disc(x + 20.0f, y + 20.0f, 18, pressed ? kGold : Rgba{20, 25, 45, 230}, false);
    c.Ring(x + 20.0f, y + 20.0f, 18, 2, pressed ? kWhite : kGold);
    const Rgba bar = pressed ? kNight : kWhite;
    c.Fill(x + 13, y + 11, 5, 18, bar);
    c.Fill(x + 22, y + 11, 5, 18, bar);
    s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 40, 40});
    s.frames[static_cast<size_t>(13 + pressed)] = ModuleFrame(static_cast<uint16_t>(s.modules.size() - 1), -20, -20, s.modules.back());
  }
  // Four marker sets: the flight ends 60 pixels up, down, left or right of the swipe centre.
  const uint16_t marker = static_cast<uint16_t>(s.modules.size());
  s.modules.push_back(SpriteModuleDesc{0xFD, 0, 0, 0, 0});
  static const int16_t kEnds[4][2] = {{0, -60}, {0, 60}, {-60, 0}, {60, 0}};
  for (const auto& end : kEnds) s.frames[61].parts.push_back(SpritePartDesc{marker, end[0], end[1], 0});
  // The checkpoint effect: the success flash, then the glow fading out with it.
  if (s.anims.size() < 11) s.anims.resize(11);
  SpriteAnimDesc checkpoint;
  for (uint8_t f : {137, 20, 137, 20}) checkpoint.frames.push_back(SpriteAnimFrameDesc{f, 6, 0, 0, 0});
  s.anims[10] = checkpoint;
}

void AddHudFramesToPromptBank(Canvas& c, SpriteWriter& s) {
  if (s.frames.size() < 39) s.frames.resize(39);
  const auto module = [&](int x, int y, int w, int h) {
    s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                                         static_cast<uint16_t>(h)});
    return static_cast<uint16_t>(s.modules.size() - 1);
  };
  // The reward panel: a wide dark plate with a gold rim.
  c.Gradient(192, 100, 64, 40, Rgba{60, 60, 90, 255}, Rgba{20, 20, 40, 255});
  c.Frame(192, 100, 64, 40, 2, kGold);
  Place(s, 6, module(192, 100, 64, 40), 32, 20);
  // Amount icons (drawn at half size): orb, sign, gem.
  static const Rgba kIcons[3] = {{80, 220, 255, 255}, {240, 200, 60, 255}, {230, 60, 160, 255}};
  for (int k = 0; k < 3; ++k) {
    c.Disc(204.0f + k * 20, 162.0f, 9, kIcons[k], false);
    Place(s, static_cast<size_t>(38 - k), module(194 + k * 20, 152, 20, 20), 10, 10);
  }
  // The hint box's backing (scaled to the box) and its lower edge.
  c.Fill(192, 180, 16, 16, Rgba{10, 15, 35, 210});
  Place(s, 19, module(192, 180, 16, 16), 8, 8);
  c.Gradient(212, 180, 32, 4, kGold, Rgba{160, 100, 20, 255});
  Place(s, 29, module(212, 180, 32, 4), 16, 2);
}

}  // namespace bake
