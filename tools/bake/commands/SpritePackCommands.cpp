// Demo step "sprites": the "sprites" pack (and its "sprites@2x" twin) the boot and the loading
// screen read, drawn here from shapes, gradients and lettering rasterised by FreeType from
// DejaVu Sans Bold:
//   banks 40 to 44  combo and input-history icons, gauges, the menu's title panel;
//   bank 46         the signs, their ring and the screens' pieces (DemoScreens.cpp);
//   bank 54         a menu frame and the menu screens' buttons;
//   bank 48         the language buttons (normal and pressed look of each of the eight);
//   bank 50         the splash (animation 19, a wipe over the title), the button glow (frame 20),
//                   the finishing-move icon (51), the chord's success flash (137), its miss
//                   (animation 38) and the loading bar (frames 138 background, 139 fill);
//   bank 52         the tap prompt (frame 20) and the quick-time prompts (time bar, tap
//                   meters, chord buttons);
//   bank 60         the in-game HUD (DemoHud.cpp);
//   bank 62         the pause menu's and the dialogs' panel, buttons and slider
//                   (DemoMenuDialogSprites.cpp);
//   banks 84 to 90  the menu level's loading images (86 and 90 for Korean), 90 and up at 960 x 640;
//   banks 2n, 2n+90 level n's loading image, n = 1..16, at 480 x 320 and 960 x 640.
// A bank is its sprite data at an even entry and its image (a PVR) at the next one.
#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <string>
#include <vector>

#include "game/interface/sprites/Font.h"
#include "tools/bake/Command.h"
#include "tools/bake/commands/DemoHud.h"
#include "tools/bake/commands/SpriteCanvas.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/MovieWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/PvrWriter.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace bake {
namespace {

using namespace art;

// Bank 40: the combo list's gesture icons (tap, four swipes) in 24 x 24 cells.
bool ComboIcons(std::vector<std::string>* e, std::string* error) {
  Canvas c(128, 24);
  SpriteWriter s;
  for (int i = 0; i < 5; ++i) {
    const float cx = i * 24 + 12.0f, cy = 12.0f;
    c.Disc(cx, cy, 11, Rgba{40, 60, 110, 255}, false);
    c.Ring(cx, cy, 11, 2, kGold);
    if (i == 0) {
      c.Disc(cx, cy, 4, kWhite, false);
    } else {
      // An arrow: a shaft and a head, turned a quarter per icon.
      for (int t = -6; t <= 6; ++t)
        for (int w = -1; w <= 1; ++w) {
          const int head = t >= 2 ? 6 - t : -1;
          for (int h = -head; h <= head; ++h) {
            const int u = t, v = w + h;
            const int x = i == 1 ? v : i == 2 ? -v : i == 3 ? u : -u;
            const int y = i == 1 ? -u : i == 2 ? u : i == 3 ? v : -v;
            c.Set(static_cast<int>(cx) + x, static_cast<int>(cy) + y, kWhite);
          }
        }
    }
    s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(i * 24), 0, 24, 24});
    s.frames.push_back(ModuleFrame(static_cast<uint16_t>(i), 0, 0, s.modules.back()));
  }
  // The input history's event icons (press 14, tap 7, held 8, up 9, down 11, sideways 13) and
  // its cursor (10), from the same pictures.
  s.frames.resize(15);
  static const int kHistoryIcons[7][2] = {{7, 0}, {8, 0}, {14, 0}, {9, 1}, {11, 2}, {13, 3}, {10, 4}};
  for (const auto& pair : kHistoryIcons) s.frames[static_cast<size_t>(pair[0])] = s.frames[static_cast<size_t>(pair[1])];
  return PutBank(e, 40, s, c, 18, error);
}

// Bank 42: the health and mana gauges, frame and fill.
bool Gauges(std::vector<std::string>* e, std::string* error) {
  Canvas c(128, 40);
  c.Fill(0, 0, 128, 10, Rgba{20, 20, 20, 220});
  c.Frame(0, 0, 128, 10, 1, kGold);
  c.Gradient(0, 12, 124, 6, Rgba{255, 90, 70, 255}, Rgba{150, 20, 20, 255});
  c.Gradient(0, 20, 124, 6, Rgba{90, 170, 255, 255}, Rgba{20, 50, 160, 255});
  SpriteWriter s;
  s.modules = {{0, 0, 0, 128, 10}, {0, 0, 12, 124, 6}, {0, 0, 20, 124, 6}};
  s.frames = {ModuleFrame(0, 0, 0, s.modules[0]), ModuleFrame(1, 2, 2, s.modules[1]), ModuleFrame(2, 2, 2, s.modules[2])};
  return PutBank(e, 42, s, c, 18, error);
}

// Bank 44: the main menu's title panel.
bool MenuTitle(std::vector<std::string>* e, std::string* error) {
  Canvas c(320, 64);
  c.Gradient(0, 0, 320, 64, Rgba{50, 70, 130, 230}, Rgba{10, 12, 30, 230});
  c.Frame(0, 0, 320, 64, 2, kGold);
  c.TextCentred(160, 18, "STORMSPEAR 2", 4, kGold);
  SpriteWriter s;
  s.SetWholeImage(320, 64);
  return PutBank(e, 44, s, c, 18, error);
}

// Bank 54: the menu screens' frames and buttons. Frame 0 is a panel; then each button kind in its
// normal and pressed look (frames 1 + 2k and 2 + 2k, played by animations 2k and 2k + 1): 0 wide
// (120 x 36), 1 left arrow, 2 right arrow, 3 minus, 4 plus (36 x 36 each), 5 medium (100 x 28).
// The buttons carry no lettering: their labels are texts of the layouts, in the player's language.
// Frame 13 is the carousel's "can be played" badge, 14 its "not completed yet" badge, 15 the title
// plate of the menu screens (240 x 40).
bool MenuFrame(std::vector<std::string>* e, std::string* error) {
  const Rgba kPressedTop{180, 110, 20, 255}, kPressedBottom{110, 55, 5, 255};
  struct Kind {
    int x, y, w, h;
    const char* mark;
  };
  static const Kind kKinds[6] = {{0, 64, 120, 36, ""},   {0, 104, 36, 36, "<"},  {80, 104, 36, 36, ">"},
                                 {160, 104, 36, 36, "-"}, {240, 104, 36, 36, "+"}, {0, 144, 100, 28, ""}};
  Canvas c(512, 256);
  c.Gradient(0, 0, 128, 64, Rgba{30, 40, 80, 200}, Rgba{10, 10, 30, 200});
  c.Frame(0, 0, 128, 64, 2, Rgba{200, 160, 60, 255});
  SpriteWriter s;
  s.modules.push_back(SpriteModuleDesc{0, 0, 0, 128, 64});
  s.frames.push_back(ModuleFrame(0, 0, 0, s.modules[0]));
  auto add = [&](int x, int y, int w, int h) {
    s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                                         static_cast<uint16_t>(h)});
    s.frames.push_back(ModuleFrame(static_cast<uint16_t>(s.modules.size() - 1), 0, 0, s.modules.back()));
  };
  for (const Kind& k : kKinds) {
    for (int pressed = 0; pressed < 2; ++pressed) {
      const int x = k.x + pressed * (k.w > 40 ? 128 : 40), y = k.y;
      // Pressed: deep amber, dark enough under a white label.
      if (pressed) c.Gradient(x, y, k.w, k.h, kPressedTop, kPressedBottom);
      else c.Gradient(x, y, k.w, k.h, Rgba{60, 90, 160, 255}, Rgba{20, 30, 70, 255});
      c.Frame(x, y, k.w, k.h, 2, pressed ? kWhite : kGold);
      if (*k.mark) c.TextCentred(x + k.w / 2, y + 4, k.mark, 3, pressed ? kNight : kWhite);
      add(x, y, k.w, k.h);
      s.anims.push_back(OneFrameAnim(static_cast<uint8_t>(s.frames.size() - 1), 1));
    }
  }
  // The badges: a green disc with a play mark (the level can be played on this difficulty), a
  // grey one with a padlock (it is still to be won on it).
  c.Disc(20, 196, 19, Rgba{40, 150, 60, 255}, false);
  c.Ring(20, 196, 19, 2, kWhite);
  for (int row = 0; row < 20; ++row) c.Fill(14, 186 + row, row < 10 ? row : 20 - row, 1, kWhite);
  add(0, 176, 40, 40);
  c.Disc(68, 196, 19, Rgba{90, 90, 100, 255}, false);
  c.Ring(68, 196, 19, 2, kGold);
  c.Ring(68, 190, 7, 3, kWhite);
  c.Fill(58, 190, 20, 14, kWhite);
  c.Fill(66, 194, 4, 6, Rgba{90, 90, 100, 255});
  add(48, 176, 40, 40);
  // The title plate.
  c.Gradient(128, 176, 240, 40, Rgba{50, 70, 130, 220}, Rgba{10, 12, 30, 220});
  c.Frame(128, 176, 240, 40, 2, kGold);
  add(128, 176, 240, 40);
  return PutBank(e, 54, s, c, 18, error);
}

}  // namespace
// The achievement highlight under the language buttons, the showcase's panel, and the signs'
// and screens' banks (DemoScreens.cpp).
void AddAchievementHighlight(art::Canvas& c, SpriteWriter& s, int y);
void AddShowcasePanelToPromptBank(SpriteWriter& s);
bool DemoScreenSprites(std::vector<std::string>* entries, std::string* error);
namespace {

// A name lettered by FreeType from a typeface, centred on cx with its top at y; false with a
// reason when the typeface cannot be read or lacks one of its characters.
bool LetterName(Canvas& c, int cx, int y, const std::string& name, const char* typeface, int pixels, Rgba colour,
                std::string* error) {
  std::vector<uint32_t> codePoints;
  for (const char* p = name.c_str(); *p;) codePoints.push_back(DecodeUtf8(p));
  std::vector<uint32_t> list{' '};
  list.insert(list.end(), codePoints.begin(), codePoints.end());
  std::vector<GlyphImage> glyphs;
  FontMetrics metrics;
  int missing = 0;
  if (!RasteriseGlyphs(typeface, pixels, list, &glyphs, &metrics, &missing, error)) return false;
  if (missing > 0) {
    *error = std::string(typeface) + " lacks a character of \"" + name + "\"";
    return false;
  }
  int width = 0;
  for (size_t i = 1; i < glyphs.size(); ++i) width += glyphs[i].width;
  for (int pass = 0; pass < 2; ++pass) {  // a one-pixel shadow, then the letters
    int x = cx - width / 2 + (pass == 0 ? 1 : 0);
    const Rgba ink = pass == 0 ? Rgba{0, 0, 0, 200} : colour;
    for (size_t i = 1; i < glyphs.size(); ++i) {
      const GlyphImage& g = glyphs[i];
      for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col)
          if (const uint8_t v = g.coverage[static_cast<size_t>(row) * g.width + col])
            c.Blend(x + col, y + row + (pass == 0 ? 1 : 0), ink, v);
      x += g.width;
    }
  }
  return true;
}

// Bank 48: button i's normal look is frame 2i, its pressed look frame 2i + 1, played by the
// animation of the boot's table and the one after it. Each language is named in its own script
// and spelling, lettered from Debian's typefaces (those the fonts are made from).
bool LanguageButtons(std::vector<std::string>* e, std::string* error) {
  static const char* const kNames[8] = {"English", "Español", "Français", "Deutsch",
                                        "Italiano", "日本語", "中文", "한국어"};
  static const char* const kLatinFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  static const char* const kWideFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  static const int kAnims[8] = {33, 41, 49, 57, 65, 73, 138, 146};
  const int w = 112, h = 32;
  Canvas c(256, 512);
  SpriteWriter s;
  for (int i = 0; i < 8; ++i) {
    for (int pressed = 0; pressed < 2; ++pressed) {
      const int x = pressed * 128, y = i * h;
      if (pressed) c.Gradient(x, y, w, h, Rgba{255, 220, 120, 255}, Rgba{200, 130, 30, 255});
      else c.Gradient(x, y, w, h, Rgba{60, 90, 160, 255}, Rgba{20, 30, 70, 255});
      c.Frame(x, y, w, h, 2, pressed ? kWhite : kGold);
      const bool wide = i >= 5;
      if (!LetterName(c, x + w / 2, y + (wide ? 5 : 6), kNames[i], wide ? kWideFace : kLatinFace, wide ? 17 : 15,
                      pressed ? kNight : kWhite, error))
        return false;
      s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), w, h});
      s.frames.push_back(ModuleFrame(static_cast<uint16_t>(s.modules.size() - 1), 0, 0, s.modules.back()));
    }
  }
  // Animations the table does not name show English's normal look.
  s.anims.assign(148, OneFrameAnim(0, 1));
  for (int i = 0; i < 8; ++i) {
    s.anims[static_cast<size_t>(kAnims[i])] = OneFrameAnim(static_cast<uint8_t>(2 * i), 1);
    s.anims[static_cast<size_t>(kAnims[i] + 1)] = OneFrameAnim(static_cast<uint8_t>(2 * i + 1), 1);
  }
  AddAchievementHighlight(c, s, 256);
  return PutBank(e, 48, s, c, 18, error);
}

// Bank 50: the splash title revealed by a wipe (frames 0..9, then the whole title, frame 10)
// played by animation 19 at (240, 80); the button glow (frame 20); the loading bar's
// background (138) and fill (139), drawn by the loading screen at the top-left corner.
bool Splash(std::vector<std::string>* e, std::string* error) {
  const int tw = 320, th = 48;
  Canvas c(512, 128);
  for (int k = 0; k < 12; ++k) c.Fill(k * 27, th - 4, 20, 2, Rgba{255, 200, 80, 160});
  c.TextCentred(tw / 2, 8, "STORMSPEAR 2", 4, kGold);
  c.Fill(0, 64, 204, 14, Rgba{10, 10, 20, 230});
  c.Frame(0, 64, 204, 14, 1, kGold);
  c.Gradient(0, 80, 200, 10, Rgba{255, 210, 90, 255}, Rgba{220, 90, 20, 255});
  // The button glow: a soft halo whose middle stays clear, so the label of a glowing button (a
  // radio button of the settings) still reads.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const float d = std::hypot(x - 23.5f, y - 23.5f), v = 1.0f - std::fabs(d - 20.0f) / 4.0f;
      if (v > 0.0f) c.Set(320 + x, y, Rgba{255, 240, 170, static_cast<uint8_t>(255 * v)});
    }
  // The finishing-move icon: a red diamond in a gold ring.
  c.Disc(396, 20, 19, Rgba{40, 0, 0, 200}, false);
  c.Ring(396, 20, 19, 3, kGold);
  for (int dy = -12; dy <= 12; ++dy) c.Fill(396 - (12 - std::abs(dy)), 20 + dy, 2 * (12 - std::abs(dy)) + 1, 1, Rgba{230, 30, 30, 255});
  c.Disc(444, 24, 23, kWhite, true);
  // The miss: a red cross fading over three frames.
  for (int k = 0; k < 3; ++k) {
    const Rgba red{255, 40, 40, static_cast<uint8_t>(255 - k * 80)};
    for (int t = 4; t < 28; ++t) {
      c.Fill(210 + k * 36 + t, 64 + t, 3, 3, red);
      c.Fill(210 + k * 36 + 28 - t, 64 + t, 3, 3, red);
    }
  }
  SpriteWriter s;
  for (int k = 0; k < 10; ++k)
    s.modules.push_back(SpriteModuleDesc{0, 0, 0, static_cast<uint16_t>((k + 1) * tw / 10), th});
  s.modules.push_back(SpriteModuleDesc{0, 0, 64, 204, 14});    // 10 bar background
  s.modules.push_back(SpriteModuleDesc{0, 0, 80, 200, 10});    // 11 bar fill
  s.modules.push_back(SpriteModuleDesc{0, 320, 0, 48, 48});    // 12 glow
  s.modules.push_back(SpriteModuleDesc{0, 376, 0, 40, 40});    // 13 finishing-move icon
  s.modules.push_back(SpriteModuleDesc{0, 420, 0, 48, 48});    // 14 success flash
  for (uint16_t k = 0; k < 3; ++k) s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(210 + k * 36), 64, 32, 32});
  s.frames.resize(143);
  for (int k = 0; k < 10; ++k) s.frames[static_cast<size_t>(k)] = ModuleFrame(static_cast<uint16_t>(k), -tw / 2, -th / 2, s.modules[k]);
  s.frames[10] = ModuleFrame(9, -tw / 2, -th / 2, s.modules[9]);
  s.frames[20] = ModuleFrame(12, -24, -24, s.modules[12]);
  // The loading bar lies where the loading screen puts it, at (0, 0): its fill rectangle's corner
  // goes there and the fill is cut to that rectangle, so the rectangle starts 6 above and left of
  // the fill's picture and holds it, and the bar sits 4 inside the screen's top-left corner.
  s.frames[139] = ModuleFrame(11, 0, 0, s.modules[11]);
  s.frames[139].rects[0] = SpriteRectDesc{-6, -6, 206, 16};
  s.frames[138] = ModuleFrame(10, -2, -2, s.modules[10]);
  s.frames[51] = ModuleFrame(13, -20, -20, s.modules[13]);
  s.frames[137] = ModuleFrame(14, -24, -24, s.modules[14]);
  for (int k = 0; k < 3; ++k) s.frames[static_cast<size_t>(140 + k)] = ModuleFrame(static_cast<uint16_t>(15 + k), -16, -16, s.modules[static_cast<size_t>(15 + k)]);
  s.anims.assign(39, OneFrameAnim(10, 1));
  SpriteAnimDesc miss;
  for (int k = 0; k < 3; ++k) miss.frames.push_back(SpriteAnimFrameDesc{static_cast<uint8_t>(140 + k), 3, 0, 0, 0});
  s.anims[38] = miss;
  SpriteAnimDesc wipe;
  for (int k = 0; k < 10; ++k) wipe.frames.push_back(SpriteAnimFrameDesc{static_cast<uint8_t>(k), 3, 0, 0, 0});
  wipe.frames.push_back(SpriteAnimFrameDesc{10, 30, 0, 0, 0});
  s.anims[19] = wipe;
  AddHudFramesToSplashBank(c, s);
  return PutBank(e, 50, s, c, 18, error);
}

// Bank 52: the tap prompt (frame 20), centred on its point, and the quick-time prompts: the
// time bar (frame 5 with its fill, frame 4, drawn at the bar's marker and clipped to its
// rectangle 1), the tap meters' bars (27 upward, 28 downward; rectangles 0 and 1 the markers'
// travel), markers (30 to 33; rectangle 0 the tap zone about the marker), overlays (34, 35) and
// marker animations 0 to 3, and the chord: button (74, rectangle 0 its zone), ring (75) and the
// six button places as the markers of frame 80 (L1, L2, L3 on the left, R1, R2, R3 on the right).
bool TapPrompt(std::vector<std::string>* e, std::string* error) {
  Canvas c(256, 256);
  c.Ring(32, 32, 30, 3, Rgba{255, 220, 120, 200});
  c.Ring(32, 32, 21, 3, Rgba{255, 220, 120, 255});
  c.Disc(32, 32, 9, kWhite, false);
  c.Gradient(64, 0, 24, 160, Rgba{255, 200, 80, 200}, Rgba{120, 40, 10, 200});
  c.Frame(64, 0, 24, 160, 2, kGold);
  c.Fill(96, 0, 40, 16, kGold);
  c.Frame(96, 0, 40, 16, 2, kWhite);
  c.Fill(96, 16, 40, 16, Rgba{255, 255, 255, 230});
  c.Frame(96, 16, 40, 16, 2, kGold);
  c.Frame(96, 32, 40, 16, 3, Rgba{255, 255, 255, 160});
  c.Disc(104, 56, 7, Rgba{255, 255, 200, 255}, true);
  c.Disc(168, 24, 23, Rgba{40, 70, 140, 230}, false);
  c.Ring(168, 24, 23, 3, kGold);
  c.Ring(168, 72, 18, 3, kWhite);
  c.Fill(0, 200, 204, 14, Rgba{10, 10, 20, 230});
  c.Frame(0, 200, 204, 14, 1, kGold);
  c.Gradient(0, 216, 196, 8, Rgba{120, 230, 255, 255}, Rgba{20, 110, 200, 255});
  SpriteWriter s;
  s.modules = {{0, 0, 0, 64, 64},     {0, 64, 0, 24, 160},  {0, 96, 0, 40, 16},   {0, 96, 16, 40, 16},
               {0, 96, 32, 40, 16},   {0, 96, 48, 16, 16},  {0, 144, 0, 48, 48},  {0, 144, 48, 48, 48},
               {0, 0, 200, 204, 14},  {0, 0, 216, 196, 8},  {0xFD, 0, 0, 0, 0}};
  s.frames.resize(81);
  s.frames[20] = ModuleFrame(0, -32, -32, s.modules[0]);
  // The time bar across the top, its fill two pixels in.
  s.frames[4] = ModuleFrame(9, 0, 0, s.modules[9]);
  s.frames[5] = ModuleFrame(8, 138, 8, s.modules[8]);
  s.frames[5].parts.push_back(SpritePartDesc{10, 140, 11, 0});
  s.frames[5].rects.push_back(SpriteRectDesc{140, 11, 196, 8});
  // The meter at the right edge; both markers travel its height.
  for (int f : {27, 28}) {
    s.frames[static_cast<size_t>(f)] = ModuleFrame(1, 440, 70, s.modules[1]);
    s.frames[static_cast<size_t>(f)].rects.push_back(SpriteRectDesc{440, 70, 24, 160});
  }
  for (int f = 30; f <= 35; ++f) {
    const uint16_t module = f >= 34 ? 4 : (f % 2 == 0 ? 2 : 3);
    SpriteFrameDesc frame;
    frame.parts.push_back(SpritePartDesc{module, 432, -8, 0});
    frame.rects.push_back(SpriteRectDesc{408, -30, 72, 60});
    s.frames[static_cast<size_t>(f)] = frame;
  }
  s.frames[74] = ModuleFrame(6, -24, -24, s.modules[6]);
  s.frames[75] = ModuleFrame(7, -24, -24, s.modules[7]);
  static const int16_t kPlaces[6][2] = {{60, 110}, {60, 180}, {60, 250}, {420, 110}, {420, 180}, {420, 250}};
  for (const auto& place : kPlaces) s.frames[80].parts.push_back(SpritePartDesc{10, place[0], place[1], 0});
  s.frames[21] = ModuleFrame(5, 436, -8, s.modules[5]);
  s.frames[22] = ModuleFrame(5, 452, -8, s.modules[5]);
  for (int a = 0; a < 4; ++a) {
    SpriteAnimDesc glint;
    glint.frames.push_back(SpriteAnimFrameDesc{21, 4, 0, 0, 0});
    glint.frames.push_back(SpriteAnimFrameDesc{22, 4, 0, 0, 0});
    s.anims.push_back(glint);
  }
  AddHudFramesToPromptBank(c, s);
  AddShowcasePanelToPromptBank(s);
  return PutBank(e, 52, s, c, 18, error);
}

// The menu level's title in Korean and the typeface of the Korean fonts (assets/demo/fonts).
constexpr const char* kKoreanTitle = "스톰스피어 2";
constexpr const char* kKoreanTypeface = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A loading image: a night sky in the level's hue, a mountain line, the title. scale 2 for
// the high-resolution banks.
bool LoadingImage(std::vector<std::string>* e, size_t bank, int level, bool korean, int scale, std::string* error) {
  const int w = 480 * scale, h = 320 * scale;
  Canvas c(w, h);
  const float hue = level == 100 ? 0.62f : std::fmod(level * 0.137f, 1.0f);
  auto tint = [hue](float bright) {
    const float r = 0.5f + 0.5f * std::cos(6.2831853f * (hue + 0.0f));
    const float g = 0.5f + 0.5f * std::cos(6.2831853f * (hue + 0.33f));
    const float b = 0.5f + 0.5f * std::cos(6.2831853f * (hue + 0.67f));
    return Rgba{static_cast<uint8_t>(40 + 150 * r * bright), static_cast<uint8_t>(40 + 150 * g * bright),
                static_cast<uint8_t>(40 + 150 * b * bright), 255};
  };
  c.Gradient(0, 0, w, h, tint(0.2f), tint(0.9f));
  for (int x = 0; x < w; ++x) {
    const float u = static_cast<float>(x) / scale;
    const float ridge = 190 + 30 * std::sin(u * 0.021f + level) + 14 * std::sin(u * 0.067f + 2 * level);
    c.Fill(x, static_cast<int>(ridge * scale), 1, h - static_cast<int>(ridge * scale), Rgba{12, 14, 24, 255});
  }
  const std::string title = level == 100 ? "STORMSPEAR 2" : "LEVEL " + std::to_string(level);
  c.TextCentred(w / 2, 70 * scale, title, 6 * scale, kGold);
  if (korean) {
    // The Korean bank letters the title in Hangul under it, from the Korean fonts' typeface.
    std::vector<uint8_t> mask;
    int mw = 0, mh = 0;
    if (!LetteredLine(kKoreanTitle, kKoreanTypeface, 22 * scale, &mask, &mw, &mh)) {
      *error = "the Korean title cannot be lettered from " + std::string(kKoreanTypeface);
      return false;
    }
    const int left = (w - mw) / 2, top = 124 * scale;
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x) c.Blend(left + x, top + y, kWhite, mask[static_cast<size_t>(y) * mw + x]);
  }
  SpriteWriter s;
  s.SetWholeImage(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  return PutBank(e, bank, s, c, 19, error);
}

}  // namespace
// Bank 60, the menus' and dialogs' pieces (DemoMenuDialogSprites.cpp).
bool MenuDialogSprites(std::vector<std::string>* entries, std::string* error);
namespace {

// The whole pack; empty with a reason on failure.
std::string BuildDemoSpritesPack(std::string* error) {
  std::vector<std::string> entries;
  bool ok = ComboIcons(&entries, error) && Gauges(&entries, error) && MenuTitle(&entries, error) &&
            MenuFrame(&entries, error) && LanguageButtons(&entries, error) && Splash(&entries, error) &&
            TapPrompt(&entries, error) && HudBank(&entries, error) &&
            MenuDialogSprites(&entries, error) && DemoScreenSprites(&entries, error);
  ok = ok && LoadingImage(&entries, 84, 100, false, 1, error) && LoadingImage(&entries, 86, 100, true, 1, error) &&
       LoadingImage(&entries, 88, 100, false, 2, error) && LoadingImage(&entries, 90, 100, true, 2, error);
  for (int n = 1; ok && n <= 16; ++n)
    ok = LoadingImage(&entries, static_cast<size_t>(2 * n), n, false, 1, error) &&
         LoadingImage(&entries, static_cast<size_t>(2 * n + 90), n, false, 2, error);
  return ok ? PackWriter::BuildIndexed(entries) : std::string();
}

bool DemoSprites(const std::string& assets, const std::string& bundle) {
  (void)assets;
  std::string error;
  const std::string pack = BuildDemoSpritesPack(&error);
  if (pack.empty()) {
    std::fprintf(stderr, "sprites: %s\n", error.c_str());
    return false;
  }
  // The twin carries the same banks: the high-resolution loading images are banks of their own.
  return WriteWholeFile(bundle + "/sprites", pack) && WriteWholeFile(bundle + "/sprites@2x", pack);
}

Registrar spritesStep(34, "sprites", DemoSprites);

}  // namespace
}  // namespace bake
