// Bank 62 of the demo's "sprites" pack: the pause menu's and the dialogs' pieces, drawn here from
// gradients and frames (their labels are the layouts' texts, drawn by the game):
//   frame 0 the panel (300 x 260);
//   frames 1, 2 a wide button, normal and pressed (animations 0 and 1);
//   frames 3, 4 a volume slider's bar and its knob;
//   frames 5, 6 a small button (70 x 30), normal and pressed (animations 2 and 3);
//   frames 7, 8 a medium button (100 x 30), normal and pressed (animations 4 and 5), for the
//   dialogs' answers and labels longer than a small button holds;
//   frame 9 a text panel (380 x 80) that keeps a description readable over the menu level.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bake/writers/PvrWriter.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace bake {
namespace {

struct Pixels {
  int width;
  int height;
  std::string rgba;
  Pixels(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, '\0') {}
  void Fill(int x, int y, int w, int h, uint32_t argb) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        if (i < 0 || j < 0 || i >= width || j >= height) continue;
        char* p = &rgba[(static_cast<size_t>(j) * width + i) * 4];
        p[0] = static_cast<char>(argb >> 16), p[1] = static_cast<char>(argb >> 8), p[2] = static_cast<char>(argb);
        p[3] = static_cast<char>(argb >> 24);
      }
  }
  // Top colour to bottom colour, channel by channel.
  void Gradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom) {
    for (int j = 0; j < h; ++j) {
      uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((top >> shift) & 0xFF), b = static_cast<int>((bottom >> shift) & 0xFF);
        const int v = h > 1 ? a + (b - a) * j / (h - 1) : a;
        c |= static_cast<uint32_t>(v) << shift;
      }
      Fill(x, y + j, w, 1, c);
    }
  }
  void Frame(int x, int y, int w, int h, int t, uint32_t argb) {
    Fill(x, y, w, t, argb);
    Fill(x, y + h - t, w, t, argb);
    Fill(x, y, t, h, argb);
    Fill(x + w - t, y, t, h, argb);
  }
};

constexpr uint32_t kGold = 0xFFFFC850u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void AddPiece(SpriteWriter* s, int x, int y, int w, int h) {
  s->modules.push_back(SpriteModuleDesc{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                                        static_cast<uint16_t>(h)});
  SpriteFrameDesc f;
  f.parts.push_back(SpritePartDesc{static_cast<uint16_t>(s->modules.size() - 1), 0, 0, 0});
  f.rects.push_back(SpriteRectDesc{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
  s->frames.push_back(f);
}

void AddAnim(SpriteWriter* s, uint8_t frame) {
  SpriteAnimDesc a;
  a.frames.push_back(SpriteAnimFrameDesc{frame, 1, 0, 0, 0});
  s->anims.push_back(a);
}

}  // namespace

bool MenuDialogSprites(std::vector<std::string>* entries, std::string* error) {
  constexpr size_t kBank = 62;
  Pixels c(512, 512);
  SpriteWriter s;
  // The panel.
  c.Gradient(0, 0, 300, 260, 0xE8283C78u, 0xE80A0C1Eu);
  c.Frame(0, 0, 300, 260, 3, kGold);
  AddPiece(&s, 0, 0, 300, 260);
  // The wide button, normal and pressed.
  c.Gradient(0, 270, 200, 36, 0xFF3C5AA0u, 0xFF141E46u);
  c.Frame(0, 270, 200, 36, 2, kGold);
  AddPiece(&s, 0, 270, 200, 36);
  c.Gradient(0, 310, 200, 36, 0xFFB46E14u, 0xFF6E3705u);
  c.Frame(0, 310, 200, 36, 2, kWhite);
  AddPiece(&s, 0, 310, 200, 36);
  // The slider: a bar (drawn additively) and a knob centred on its value.
  c.Gradient(0, 350, 200, 12, 0xFF5A78C8u, 0xFF1E2850u);
  c.Frame(0, 350, 200, 12, 1, 0xFF8C8C8Cu);
  AddPiece(&s, 0, 350, 200, 12);
  c.Gradient(210, 350, 16, 24, 0xFFFFF0B4u, 0xFFC89632u);
  c.Frame(210, 350, 16, 24, 1, kWhite);
  AddPiece(&s, 210, 350, 16, 24);
  s.frames.back().parts[0].x = -8;
  s.frames.back().parts[0].y = -6;
  // The small button, normal and pressed.
  c.Gradient(0, 380, 70, 30, 0xFF3C5AA0u, 0xFF141E46u);
  c.Frame(0, 380, 70, 30, 2, kGold);
  AddPiece(&s, 0, 380, 70, 30);
  c.Gradient(100, 380, 70, 30, 0xFFB46E14u, 0xFF6E3705u);
  c.Frame(100, 380, 70, 30, 2, kWhite);
  AddPiece(&s, 100, 380, 70, 30);
  // The medium button, normal and pressed.
  c.Gradient(200, 380, 100, 30, 0xFF3C5AA0u, 0xFF141E46u);
  c.Frame(200, 380, 100, 30, 2, kGold);
  AddPiece(&s, 200, 380, 100, 30);
  c.Gradient(310, 380, 100, 30, 0xFFB46E14u, 0xFF6E3705u);
  c.Frame(310, 380, 100, 30, 2, kWhite);
  AddPiece(&s, 310, 380, 100, 30);
  // The text panel (frame 9).
  c.Gradient(0, 420, 380, 80, 0xD0283C78u, 0xD00A0C1Eu);
  c.Frame(0, 420, 380, 80, 2, kGold);
  AddPiece(&s, 0, 420, 380, 80);
  AddAnim(&s, 1);
  AddAnim(&s, 2);
  AddAnim(&s, 5);
  AddAnim(&s, 6);
  AddAnim(&s, 7);
  AddAnim(&s, 8);

  if (entries->size() < kBank + 2) entries->resize(kBank + 2);
  (*entries)[kBank] = s.Build(error);
  PvrWriter pvr(18, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height));
  if (!pvr.AddSurfaceRGBA(c.rgba, false, error)) return false;
  (*entries)[kBank + 1] = pvr.Build();
  if ((*entries)[kBank].empty() || (*entries)[kBank + 1].empty()) {
    if (error->empty()) *error = "bank 62 could not be made";
    return false;
  }
  return true;
}

}  // namespace bake
