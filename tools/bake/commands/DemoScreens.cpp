// The demo's pieces of the game's further screens, drawn into the "sprites" pack:
//   bank 46  the twelve sign icons (frames 16 to 27, played by animations 2 to 13), the sign ring
//            (7), the sign flash (115, animation 14 of frames 28 to 31), the upgrade rings,
//            segments and fills (107 to 113), the Korean credits logo (120); the weapon screen's
//            ring wheel (50, markers 1 and 2 its band, rectangle 0 an icon's place, rectangle 1
//            the remove zone), upgrade slots (51, rectangles 0 to 2), gauges (52 to 56), set
//            arrows (57, 58), panel (59), summary markers (60), the slot and selection glows
//            (80, 81) and the weapon-set pictures of the help (69 to 71); the achievement grid
//            (40, rectangle 0 the grid and 1 to 12 its cells) and the page dots (41, 42);
//   bank 48  the achievement highlight (frame 50), beside the language buttons;
//   bank 52  the showcase's text panel (frame 42);
//   banks 124, 126  the presentation's picture at 960 x 640 and 480 x 320.
#include <cmath>
#include <string>
#include <vector>

#include "tools/bake/commands/SpriteCanvas.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace bake {
namespace {

using namespace art;

constexpr float kPi = 3.14159265f;
const Rgba kKindColours[4] = {{220, 70, 50, 255}, {60, 130, 230, 255}, {70, 190, 90, 255}, {200, 150, 240, 255}};

class Bank {
 public:
  explicit Bank(SpriteWriter& s) : m_s(s) {}
  uint16_t Module(int x, int y, int w, int h) {
    m_s.modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                                           static_cast<uint16_t>(h)});
    return static_cast<uint16_t>(m_s.modules.size() - 1);
  }
  uint16_t Marker() {
    if (m_marker < 0) {
      m_s.modules.push_back(SpriteModuleDesc{0xFD, 0, 0, 0, 0});
      m_marker = static_cast<int>(m_s.modules.size() - 1);
    }
    return static_cast<uint16_t>(m_marker);
  }
  SpriteFrameDesc& At(size_t frame) {
    if (m_s.frames.size() <= frame) m_s.frames.resize(frame + 1);
    return m_s.frames[frame];
  }
  // The picture at (x, y, w, h) as frame f with its origin at its centre (or top left), and its
  // box as rectangle 0.
  void Frame(size_t f, int x, int y, int w, int h, bool centred) {
    const int16_t ox = static_cast<int16_t>(centred ? -w / 2 : 0), oy = static_cast<int16_t>(centred ? -h / 2 : 0);
    At(f).parts.push_back(SpritePartDesc{Module(x, y, w, h), ox, oy, 0});
    At(f).rects.push_back(SpriteRectDesc{ox, oy, static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
  }
  void AddMarker(size_t f, int x, int y) {
    At(f).parts.push_back(SpritePartDesc{Marker(), static_cast<int16_t>(x), static_cast<int16_t>(y), 0});
  }
  void AddRect(size_t f, int x, int y, int w, int h) {
    At(f).rects.push_back(SpriteRectDesc{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                         static_cast<uint16_t>(h)});
  }
  void Anim(size_t a, std::vector<uint8_t> frames, uint8_t ticks) {
    if (m_s.anims.size() <= a) m_s.anims.resize(a + 1, OneFrameAnim(0, 1));
    SpriteAnimDesc anim;
    for (uint8_t f : frames) anim.frames.push_back(SpriteAnimFrameDesc{f, ticks, 0, 0, 0});
    m_s.anims[a] = anim;
  }

 private:
  SpriteWriter& m_s;
  int m_marker = -1;
};

// A sign: a disc in its kind's colour with its numeral.
void SignIcon(Canvas& c, int x, int y, int size, int sign) {
  const float r = size / 2.0f;
  c.Disc(x + r, y + r, r - 1, Rgba{20, 20, 30, 255}, false);
  c.Disc(x + r, y + r, r - 3, kKindColours[sign / 3], false);
  c.Ring(x + r, y + r, r - 1, 2, kGold);
  c.TextCentred(x + size / 2, y + size / 2 - 8, std::to_string(sign + 1), 2, kWhite);
}

bool SignsBank(std::vector<std::string>* e, std::string* error) {
  Canvas c(512, 1024);
  SpriteWriter s;
  Bank b(s);
  // The sign ring: a medallion with twelve notches.
  c.Disc(128, 128, 126, Rgba{30, 26, 50, 220}, false);
  c.Ring(128, 128, 126, 6, kGold);
  c.Ring(128, 128, 90, 3, Rgba{200, 160, 60, 255});
  for (int k = 0; k < 12; ++k) {
    const float a = k * kPi / 6;
    c.Disc(128 + 108 * std::cos(a), 128 + 108 * std::sin(a), 6, kKindColours[k / 3], false);
  }
  b.Frame(7, 0, 0, 256, 256, true);
  for (int i = 0; i < 12; ++i) {
    const int x = 256 + (i % 6) * 36, y = (i / 6) * 36;
    SignIcon(c, x, y, 32, i);
    b.Frame(static_cast<size_t>(16 + i), x, y, 32, 32, true);
    b.Anim(static_cast<size_t>(i + 2), {static_cast<uint8_t>(16 + i)}, 1);
  }
  // The flash: a ring that grows and fades, and a soft white disc.
  for (int k = 0; k < 4; ++k) {
    const int x = 256 + k * 44;
    c.Ring(x + 20.0f, 96, 8.0f + 4 * k, 3, Rgba{255, 255, 220, static_cast<uint8_t>(255 - 50 * k)});
    b.Frame(static_cast<size_t>(28 + k), x, 76, 40, 40, true);
  }
  b.Anim(14, {28, 29, 30, 31}, 2);
  c.Disc(456, 96, 19, kWhite, true);
  b.Frame(115, 436, 76, 40, 40, true);
  c.Disc(280, 144, 23, Rgba{255, 220, 120, 255}, true);
  b.Frame(80, 256, 120, 48, 48, true);
  c.Disc(332, 144, 23, Rgba{140, 200, 255, 255}, true);
  b.Frame(81, 308, 120, 48, 48, true);
  // The upgrade rings (health red, magic blue) and the segments.
  c.Ring(80, 336, 78, 5, Rgba{230, 70, 60, 255});
  b.Frame(113, 0, 256, 160, 160, true);
  c.Ring(240, 336, 78, 5, Rgba{70, 130, 240, 255});
  b.Frame(112, 160, 256, 160, 160, true);
  const Rgba kSegment[5] = {{30, 30, 40, 230}, {250, 120, 110, 255}, {120, 170, 255, 255}, {230, 40, 30, 255}, {40, 90, 230, 255}};
  const size_t kSegmentFrames[5] = {111, 110, 108, 109, 107};
  for (int k = 0; k < 5; ++k) {
    const int x = 320 + k * 18;
    if (k == 1 || k == 2) c.Frame(x, 256, 16, 24, 2, kSegment[k]);
    else c.Fill(x + (k ? 3 : 0), 256 + (k ? 3 : 0), k ? 10 : 16, k ? 18 : 24, kSegment[k]);
    b.Frame(kSegmentFrames[k], x, 256, 16, 24, true);
  }
  // The logo of the credits in Korean.
  c.Gradient(320, 300, 160, 60, Rgba{60, 40, 90, 255}, Rgba{20, 10, 40, 255});
  c.Frame(320, 300, 160, 60, 2, kGold);
  c.TextCentred(400, 318, "STORMSPEAR", 2, kGold);
  b.Frame(120, 320, 300, 160, 60, false);
  b.At(120).parts[0].x = -80;
  b.At(120).rects[0].x = -80;
  // The weapon screen's ring wheel: an icon sits 74 pixels out, the band runs from 55 to 95.
  c.Disc(90, 510, 89, Rgba{20, 18, 36, 200}, false);
  c.Ring(90, 510, 89, 3, kGold);
  c.Ring(90, 510, 57, 3, Rgba{200, 160, 60, 255});
  c.Disc(90, 510, 38, Rgba{60, 20, 20, 200}, false);
  c.TextCentred(90, 502, "X", 2, Rgba{255, 160, 160, 255});
  for (int k = 0; k < 12; ++k) c.Ring(90 + 74 * std::cos(k * kPi / 6), 510 + 74 * std::sin(k * kPi / 6), 17, 1, Rgba{120, 110, 160, 255});
  b.Frame(50, 0, 420, 180, 180, true);
  b.At(50).rects.clear();
  b.AddRect(50, 74 - 16, -16, 32, 32);
  b.AddRect(50, -38, -38, 76, 76);
  b.AddMarker(50, 0, 0);
  b.AddMarker(50, 55, 0);
  b.AddMarker(50, 95, 0);
  // Three upgrade slots side by side.
  for (int k = 0; k < 3; ++k) {
    c.Fill(180 + k * 56, 420, 44, 44, Rgba{20, 20, 30, 200});
    c.Frame(180 + k * 56, 420, 44, 44, 2, kGold);
  }
  b.Frame(51, 180, 420, 156, 44, false);
  b.At(51).rects.clear();
  for (int k = 0; k < 3; ++k) b.AddRect(51, k * 56, 0, 44, 44);
  // Gauges: damage and magic fills, their back, the orbs' upright fill and back.
  c.Gradient(180, 470, 160, 12, Rgba{255, 120, 80, 255}, Rgba{170, 30, 20, 255});
  b.Frame(52, 180, 470, 160, 12, false);
  c.Gradient(180, 486, 160, 12, Rgba{120, 190, 255, 255}, Rgba{30, 60, 190, 255});
  b.Frame(53, 180, 486, 160, 12, false);
  c.Frame(180, 502, 164, 16, 2, kGold);
  b.Frame(55, 180, 502, 164, 16, false);
  b.At(55).parts[0].x = b.At(55).parts[0].y = -2;
  c.Gradient(350, 420, 12, 100, Rgba{255, 240, 140, 255}, Rgba{220, 140, 20, 255});
  b.Frame(54, 350, 420, 12, 100, false);
  c.Frame(366, 420, 16, 104, 2, kGold);
  b.Frame(56, 366, 420, 16, 104, false);
  b.At(56).parts[0].x = b.At(56).parts[0].y = -2;
  // The set arrows.
  for (int k = 0; k < 2; ++k) {
    const int x = 390 + k * 40;
    c.Disc(x + 18.0f, 438, 17, Rgba{40, 60, 120, 230}, false);
    c.Ring(x + 18.0f, 438, 17, 2, kGold);
    c.TextCentred(x + 18, 430, k ? ">" : "<", 2, kWhite);
    b.Frame(static_cast<size_t>(57 + k), x, 420, 36, 36, false);
  }
  // The screen's panel behind the ring.
  c.Gradient(0, 620, 190, 320, Rgba{25, 30, 60, 210}, Rgba{8, 8, 20, 210});
  c.Frame(0, 620, 190, 320, 2, kGold);
  b.Frame(59, 0, 620, 190, 320, false);
  // The upgrade summary's three places.
  for (int k = 0; k < 3; ++k) b.AddMarker(60, k * 60, 0);
  // The weapon sets as the help shows them.
  static const char* const kSetNames[3] = {"SWORD", "AXE", "SPEAR"};
  for (int k = 0; k < 3; ++k) {
    const int y = 620 + k * 70;
    c.Gradient(200, y, 96, 64, Rgba{60, 60, 80, 255}, Rgba{20, 20, 30, 255});
    c.Fill(216, y + 30, 64, 4, Rgba{220, 220, 235, 255});
    c.Fill(210, y + 26, 6, 12, kGold);
    c.TextCentred(248, y + 44, kSetNames[k], 1, kWhite);
    b.Frame(static_cast<size_t>(69 + k), 200, y, 96, 64, false);
  }
  // The achievement grid: four by three cells of 56 with gaps of 8.
  c.Frame(200, 840, 248, 184, 1, Rgba{200, 160, 60, 160});
  for (int k = 0; k < 12; ++k) c.Frame(200 + (k % 4) * 64, 840 + (k / 4) * 64, 56, 56, 1, Rgba{120, 120, 160, 200});
  b.Frame(40, 200, 840, 248, 184, false);
  for (int k = 0; k < 12; ++k) b.AddRect(40, (k % 4) * 64, (k / 4) * 64, 56, 56);
  c.Disc(465, 475, 4, Rgba{120, 120, 140, 255}, false);
  b.Frame(41, 460, 470, 10, 10, true);
  b.AddMarker(41, 16, 0);
  c.Disc(479, 475, 5, kGold, false);
  b.Frame(42, 474, 470, 10, 10, true);
  return PutBank(e, 46, s, c, 18, error);
}

// The presentation's picture: a moonlit ridge with a title.
bool PresentationPicture(std::vector<std::string>* e, size_t bank, int scale, std::string* error) {
  const int w = 480 * scale, h = 320 * scale;
  Canvas c(w, h);
  c.Gradient(0, 0, w, h, Rgba{20, 24, 60, 255}, Rgba{120, 70, 90, 255});
  c.Disc(360.0f * scale, 80.0f * scale, 36.0f * scale, Rgba{250, 245, 220, 255}, false);
  for (int x = 0; x < w; ++x) {
    const float u = static_cast<float>(x) / scale;
    const int ridge = static_cast<int>((230 + 25 * std::sin(u * 0.03f) + 10 * std::sin(u * 0.11f)) * scale);
    c.Fill(x, ridge, 1, h - ridge, Rgba{10, 10, 18, 255});
  }
  SpriteWriter s;
  s.SetWholeImage(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  return PutBank(e, bank, s, c, 19, error);
}

}  // namespace

void AddAchievementHighlight(Canvas& c, SpriteWriter& s, int y) {
  c.Ring(32, y + 32.0f, 30, 4, Rgba{255, 220, 120, 255});
  c.Disc(32, y + 32.0f, 26, Rgba{255, 220, 120, 90}, true);
  Bank b(s);
  b.Frame(50, 0, y, 64, 64, true);
}

void AddShowcasePanelToPromptBank(SpriteWriter& s) {
  // The reward panel doubles as the showcase's text panel, drawn stretched.
  if (s.frames.size() <= 42) s.frames.resize(43);
  s.frames[42] = s.frames[6];
}

bool DemoScreenSprites(std::vector<std::string>* entries, std::string* error) {
  return SignsBank(entries, error) && PresentationPicture(entries, 124, 2, error) &&
         PresentationPicture(entries, 126, 1, error);
}

}  // namespace bake
