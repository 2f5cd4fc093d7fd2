// The demo sprite banks' drawing kit: an RGBA canvas with shapes, gradients and lettering
// rasterised by FreeType from DejaVu Sans Bold, and the helpers that turn a canvas and its sprite
// description into a bank's two pack entries.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/PvrWriter.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace bake {
namespace art {

// Draws pictures in memory and packs them as sprite banks. A bank builder paints a Canvas,
// describes rectangles of it as modules, frames and animations in a SpriteWriter, and hands both
// to PutBank last. The drawing operations end in Canvas::Set, which clips and overwrites; only
// Blend, used for lettering, takes the pixel underneath into account. Text gets its glyphs from
// Letters, a cache shared by all canvases, and draws nothing when the typeface cannot be
// rasterised.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Linear per channel, alpha included: 200 towards 100 at t = 0.25 gives 175. The bytes promote to
// int, so q - p may be negative; t has to stay within 0..1 for the result to fit a byte.
inline Rgba Mix(Rgba x, Rgba y, float t) {
  auto m = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::lround(p + (q - p) * t)); };
  return {m(x.r, y.r), m(x.g, y.g), m(x.b, y.b), m(x.a, y.a)};
}

// Printable ASCII rasterised once per size; glyph 0 is the space.
struct LetterSet {
  std::vector<GlyphImage> glyphs;
};
inline constexpr const char* kLetteringFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The index follows the order in which Letters() lists its codes: 'A' (0x41) is 33. Control
// characters and bytes from 0x7F up give 0, so each byte of a multi-byte UTF-8 character becomes a
// space.
inline int Glyph(unsigned char ch) { return ch > 0x20 && ch < 0x7F ? ch - 0x20 : 0; }

// Returns the cached glyphs for a scale, rasterising them at 8 * scale pixels on first use, or
// nullptr when that fails. A failure is not cached, so the next call tries again.
inline const LetterSet* Letters(int scale) {
  static std::deque<LetterSet> sets;  // stable addresses
  // Runs parallel to sets: scales[i] is the scale of sets[i], so both must grow together.
  static std::vector<int> scales;
  for (size_t i = 0; i < scales.size(); ++i)
    if (scales[i] == scale) return &sets[i];
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  LetterSet set;
  FontMetrics metrics;
  int missing = 0;
  std::string error;
  if (!RasteriseGlyphs(kLetteringFace, 8 * scale, codes, &set.glyphs, &metrics, &missing, &error)) {
    // Each piece of text asks for its letters again, so the message is limited to one per run.
    static bool told = false;
    if (!told) std::fprintf(stderr, "bake sprites: %s; the pictures carry no lettering\n", error.c_str());
    told = true;
    return nullptr;
  }
  scales.push_back(scale);
  sets.push_back(std::move(set));
  return &sets.back();
}

// An RGBA picture with the few drawing operations the art needs.
class Canvas {
 public:
  // Zero bytes make the canvas start fully transparent. The cast comes first so that the product
  // is computed in size_t.
  Canvas(int width, int height) : m_w(width), m_h(height), m_px(static_cast<size_t>(width) * height * 4, '\0') {}

  void Set(int x, int y, Rgba c) {
    // Pixels outside are dropped, so shapes and letters may overhang the edges.
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    char* p = &m_px[(static_cast<size_t>(y) * m_w + x) * 4];
    p[0] = static_cast<char>(c.r), p[1] = static_cast<char>(c.g), p[2] = static_cast<char>(c.b), p[3] = static_cast<char>(c.a);
  }
  // c over the pixel with coverage v (0..255).
  void Blend(int x, int y, Rgba c, uint8_t v) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    const char* p = &m_px[(static_cast<size_t>(y) * m_w + x) * 4];
    const Rgba under{static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2]),
                     static_cast<uint8_t>(p[3])};
    Rgba top = c;
    top.a = 255;
    Rgba out = Mix(under, top, (v / 255.0f) * (c.a / 255.0f));
    // Alpha takes the larger of the two values instead of being mixed: a shadow of alpha 200
    // leaves an opaque pixel at 255, and gives a clear one 200 at full coverage.
    out.a = std::max(under.a, static_cast<uint8_t>(v * c.a / 255));
    Set(x, y, out);
  }
  void Fill(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  // Top colour to bottom colour.
  void Gradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
    // Dividing by h - 1 makes the last row exactly the bottom colour; a single row takes the top
    // colour and avoids dividing by zero.
    for (int j = 0; j < h; ++j) Fill(x, y + j, w, 1, Mix(top, bottom, h > 1 ? static_cast<float>(j) / (h - 1) : 0.0f));
  }
  // The border of thickness t lies inside the rectangle. Corners are painted twice, which does not
  // show because Fill overwrites.
  void Frame(int x, int y, int w, int h, int t, Rgba c) {
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
  }
  // A disc whose alpha falls off towards its rim when soft.
  void Disc(float cx, float cy, float radius, Rgba c, bool soft) {
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
      for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
        const float d = std::hypot(x - cx, y - cy);
        if (d > radius) continue;
        Rgba p = c;
        // At half the radius, an alpha of 255 becomes 127. The pixel is replaced, not blended, so
        // a soft disc also wipes what was drawn beneath it.
        if (soft) p.a = static_cast<uint8_t>(c.a * (1.0f - d / radius));
        Set(x, y, p);
      }
  }
  void Ring(float cx, float cy, float radius, float width, Rgba c) {
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
      for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
        const float d = std::hypot(x - cx, y - cy);
        if (d <= radius && d >= radius - width) Set(x, y, c);
      }
  }
  // Lettering `scale` x 8 pixels tall, with a one-pixel dark shadow.
  static int TextWidth(const std::string& text, int scale) {
    const LetterSet* letters = Letters(scale);
    if (!letters) return 0;
    int w = 0;
    for (unsigned char ch : text) w += letters->glyphs[Glyph(ch)].width;
    return w;
  }
  void Text(int x, int y, const std::string& text, int scale, Rgba c, bool shadow) {
    // The shadow goes first so that the letters cover it. Its offset grows with the lettering: 4
    // pixels right and down at scale 4.
    if (shadow) Text(x + scale, y + scale, text, scale, Rgba{0, 0, 0, 200}, false);
    const LetterSet* letters = Letters(scale);
    if (!letters) return;
    for (unsigned char ch : text) {
      const GlyphImage& g = letters->glyphs[Glyph(ch)];
      for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col) {
          const uint8_t v = g.coverage[static_cast<size_t>(row) * g.width + col];
          if (v) Blend(x + col, y + row, c, v);
        }
      x += g.width;
    }
  }
  void TextCentred(int cx, int y, const std::string& text, int scale, Rgba c) {
    Text(cx - TextWidth(text, scale) / 2, y, text, scale, c, true);
  }

  // format 18 RGBA8888 or 19 RGB565.
  std::string Pvr(uint32_t format, std::string* error) const {
    PvrWriter pvr(format, static_cast<uint32_t>(m_w), static_cast<uint32_t>(m_h));
    if (!pvr.AddSurfaceRGBA(m_px, false, error)) return std::string();
    return pvr.Build();
  }
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  // RGBA bytes, row by row.
  const std::string& Pixels() const { return m_px; }

 private:
  int m_w = 0;
  int m_h = 0;
  std::string m_px;
};

inline const Rgba kGold{255, 200, 80, 255};
inline const Rgba kWhite{255, 255, 255, 255};
inline const Rgba kNight{16, 22, 44, 255};

// Places one module at (x, y) and gives the frame a single rectangle of the same place and size. m
// must describe the module that the index names. For a 48 x 48 module, an offset of -24, -24
// centres it on the drawing point.
inline SpriteFrameDesc ModuleFrame(uint16_t module, int16_t x, int16_t y, const SpriteModuleDesc& m) {
  SpriteFrameDesc f;
  f.parts.push_back(SpritePartDesc{module, x, y, 0});
  f.rects.push_back(SpriteRectDesc{x, y, m.width, m.height});
  return f;
}

inline SpriteAnimDesc OneFrameAnim(uint8_t frame, uint8_t ticks) {
  SpriteAnimDesc a;
  a.frames.push_back(SpriteAnimFrameDesc{frame, ticks, 0, 0, 0});
  return a;
}

// Stores a bank at entries k (data) and k + 1 (image).
inline bool PutBank(std::vector<std::string>* entries, size_t k, const SpriteWriter& data, const Canvas& image, uint32_t format,
             std::string* error) {
  // Only ever grows the list, so banks can be stored in any order without losing later ones.
  if (entries->size() < k + 2) entries->resize(k + 2);
  (*entries)[k] = data.Build(error);
  (*entries)[k + 1] = image.Pvr(format, error);
  // Both builders report failure as an empty string; the fallback text covers one that gave no
  // reason.
  if ((*entries)[k].empty() || (*entries)[k + 1].empty()) {
    if (error->empty()) *error = "bank " + std::to_string(k) + " could not be made";
    return false;
  }
  return true;
}

}  // namespace art
}  // namespace bake
