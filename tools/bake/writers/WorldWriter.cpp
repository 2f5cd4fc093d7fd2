// Noise, painted textures and the demo world's shapes.
#include "tools/bake/writers/WorldWriter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

constexpr float kPi = 3.14159265358979f;

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

struct Rgb {
  float r, g, b;
};

Rgb FromArgb(uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF), static_cast<float>(c & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

uint32_t ToArgb(Rgb c, float alpha = 1.0f) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v)) + 0.5f); };
  return (byte(alpha * 255.0f) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Grass with worn, earthy patches and speckles of light and shade.
uint32_t PaintGrass(const ValueNoise& n, float u, float v) {
  const float broad = n.TiledFbm(u * 4, v * 4, 4, 4);
  const float fine = n.TiledFbm(u * 32, v * 32, 32, 2);
  const float patch = Clamp01((n.TiledFbm(u * 3 + 17, v * 3 + 5, 3, 3) - 0.15f) * 3.0f);
  Rgb grass = Mix(FromArgb(0x3F6B2A), FromArgb(0x6E8F36), Clamp01(0.5f + broad));
  Rgb earth = Mix(FromArgb(0x6B5236), FromArgb(0x8A7050), Clamp01(0.5f + fine));
  Rgb c = Mix(grass, earth, patch * 0.8f);
  return ToArgb(Scale(c, 0.85f + 0.3f * (0.5f + 0.5f * fine)));
}

// Courses of rough blocks: each block its own shade, dark mortar between them.
uint32_t PaintStone(const ValueNoise& n, float u, float v) {
  const int rows = 4;
  const float rowF = v * rows;
  const int row = static_cast<int>(rowF);
  const float shift = (row & 1) ? 0.25f : 0.0f;
  const float colF = (u + shift) * 2.0f;
  const int col = static_cast<int>(std::floor(colF));
  const float fu = colF - std::floor(colF), fv = rowF - std::floor(rowF);
  const float edge = std::min(std::min(fu, 1.0f - fu) * 2.0f, std::min(fv, 1.0f - fv));
  const uint32_t h = Hash(static_cast<uint32_t>(row * 31 + (col & 1) * 7 + 1234));
  const float tone = static_cast<float>(h & 0xFF) / 255.0f;
  const float grit = n.TiledFbm(u * 16, v * 16, 16, 3);
  Rgb block = Mix(FromArgb(0x7D766C), FromArgb(0xA39A8A), tone);
  block = Scale(block, 0.85f + 0.25f * grit);
  const Rgb mortar = FromArgb(0x3A3630);
  const float m = Clamp01((edge - 0.04f) * 18.0f);
  return ToArgb(Mix(mortar, block, m));
}

// From the pale horizon (v 1) to a deep zenith (v 0), with soft clouds that wrap around.
uint32_t PaintSky(const ValueNoise& n, float u, float v) {
  const Rgb zenith = FromArgb(0x3A64A8), horizon = FromArgb(0x98A8C4);
  Rgb c = Mix(zenith, horizon, std::pow(Clamp01(v), 1.6f));
  const float cloud = n.TiledFbm(u * 8, v * 3, 8, 5);
  const float cover = Clamp01((cloud + 0.05f) * 2.2f) * Clamp01((v - 0.15f) * 2.0f) * Clamp01((1.02f - v) * 8.0f);
  c = Mix(c, FromArgb(0xF4F6FA), cover * 0.85f);
  return ToArgb(c);
}

// A blob shadow's face, drawn multiplied into what lies under it: dark grey in the middle,
// lightening smoothly to white (no change) at the rim.
uint32_t PaintBlob(float u, float v) {
  const float dx = u * 2 - 1, dy = v * 2 - 1;
  const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
  const float edge = Clamp01((r - 0.55f) / 0.45f);
  return ToArgb(Mix(FromArgb(0x3A4038), FromArgb(0xFFFFFF), edge * edge * (3.0f - 2.0f * edge)));
}

uint32_t PaintRock(const ValueNoise& n, float u, float v) {
  const float a = n.TiledFbm(u * 6, v * 6, 6, 5);
  const float crack = std::fabs(n.TiledFbm(u * 10 + 3, v * 10 + 9, 10, 3));
  Rgb c = Mix(FromArgb(0x5E5A55), FromArgb(0x8E877C), Clamp01(0.5f + a));
  c = Scale(c, crack < 0.03f ? 0.55f : 1.0f);
  return ToArgb(c);
}

// A wooden crate's face: planks inside a dark frame, nail heads at the corners.
uint32_t PaintCrate(const ValueNoise& n, float u, float v) {
  const float border = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
  const float grain = n.TiledFbm(u * 2, v * 24, 2, 3);
  const float plank = std::fmod(v * 4.0f, 1.0f);
  Rgb c = Mix(FromArgb(0x9A6A38), FromArgb(0xC08A50), Clamp01(0.5f + grain));
  if (plank < 0.05f) c = Scale(c, 0.55f);
  if (border < 0.1f) c = Mix(FromArgb(0x4A3018), FromArgb(0x6A4422), Clamp01(0.5f + grain));
  const float cu = std::fabs(u - 0.5f), cv = std::fabs(v - 0.5f);
  if (std::fabs(cu - 0.45f) < 0.025f && std::fabs(cv - 0.45f) < 0.025f) c = FromArgb(0x303030);
  return ToArgb(c);
}

// Square floor tiles, four a side, each its own shade of sandstone, set in dark grout.
uint32_t PaintFloorTiles(const ValueNoise& n, float u, float v) {
  const int tiles = 4;
  const float tu = u * tiles, tv = v * tiles;
  const int col = static_cast<int>(tu), row = static_cast<int>(tv);
  const float fu = tu - std::floor(tu), fv = tv - std::floor(tv);
  const float edge = std::min(std::min(fu, 1.0f - fu), std::min(fv, 1.0f - fv));
  const float tone = static_cast<float>(Hash(static_cast<uint32_t>(row * 17 + col * 5 + 77)) & 0xFF) / 255.0f;
  const float grit = n.TiledFbm(u * 12, v * 12, 12, 3);
  Rgb tile = Mix(FromArgb(0x9C8E76), FromArgb(0xC2B498), tone);
  tile = Scale(tile, 0.88f + 0.22f * grit);
  // A worn, darker rim inside each tile before the grout.
  tile = Scale(tile, 0.8f + 0.2f * Clamp01(edge * 12.0f));
  const float m = Clamp01((edge - 0.025f) * 40.0f);
  return ToArgb(Mix(FromArgb(0x2E2A24), tile, m));
}

// A dark slate carved with a row of runes inlaid in gold across its middle: the stone the
// scrolling and glowing materials move over.
uint32_t PaintRuneStone(const ValueNoise& n, float u, float v) {
  const float grit = n.TiledFbm(u * 10, v * 10, 10, 3);
  Rgb c = Scale(Mix(FromArgb(0x3C424C), FromArgb(0x5A626E), Clamp01(0.5f + grit)), 0.9f + 0.2f * grit);
  const float band = std::fabs(v - 0.5f);
  if (band < 0.2f) {
    // Each rune fills a cell of a quarter: strokes chosen by the cell's hash.
    const float cu = u * 4.0f;
    const int cell = static_cast<int>(cu);
    const float x = cu - std::floor(cu), y = (v - 0.3f) / 0.4f;
    const uint32_t h = Hash(static_cast<uint32_t>(cell * 13 + 5));
    const float w = 0.07f;
    bool stroke = std::fabs(x - 0.5f) < w && y > 0.1f && y < 0.9f;                        // the stem
    if (h & 1) stroke = stroke || (std::fabs(y - x) < w && x > 0.2f && x < 0.8f);         // a slash
    if (h & 2) stroke = stroke || (std::fabs(y - (1.0f - x)) < w && x > 0.2f && x < 0.8f);  // a back slash
    if (h & 4) stroke = stroke || (std::fabs(y - 0.2f) < w && x > 0.25f && x < 0.75f);    // a bar
    if (stroke) c = Mix(FromArgb(0xC89A30), FromArgb(0xF0D070), Clamp01(0.5f + grit));
  }
  // Two thin gold lines frame the row.
  if (std::fabs(band - 0.24f) < 0.012f) c = FromArgb(0xB08828);
  return ToArgb(c);
}

uint32_t PaintMetal(const ValueNoise& n, float u, float v) {
  const float streak = n.TiledFbm(u * 2, v * 48, 2, 3);
  Rgb c = Mix(FromArgb(0x8C949E), FromArgb(0xD8DEE6), Clamp01(0.55f + streak + (1.0f - v) * 0.2f));
  return ToArgb(c);
}

uint32_t PaintWood(const ValueNoise& n, float u, float v) {
  const float grain = std::sin((u * 24 + n.TiledFbm(u * 3, v * 3, 3, 3) * 4) * kPi);
  Rgb c = Mix(FromArgb(0x5A3A1E), FromArgb(0x8A5A30), 0.5f + 0.5f * grain);
  return ToArgb(c);
}

// The characters' atlas: four columns (skin, cloth, leather, metal) over two rows (plain, and
// face, hair, trousers, trim). `palette` gives the eight colours.
uint32_t PaintAtlas(const ValueNoise& n, const uint32_t palette[8], float u, float v) {
  const int col = std::min(3, static_cast<int>(u * 4)), row = v < 0.5f ? 0 : 1;
  const float lu = u * 4 - static_cast<float>(col), lv = (v - 0.5f * static_cast<float>(row)) * 2;
  const float grain = n.TiledFbm(u * 32, v * 32, 32, 3);
  Rgb c = FromArgb(palette[row * 4 + col]);
  c = Scale(c, 0.9f + 0.2f * grain);
  if (col == 1 && row == 0 && std::fabs(lv - 0.8f) < 0.05f) c = FromArgb(palette[7]);  // the tunic's hem
  if (row == 1 && col == 0) {
    // The face: two eyes and a mouth on the front half (u 0.25..0.75 of the region).
    auto dot = [&](float cu, float cv, float r) { return (lu - cu) * (lu - cu) + (lv - cv) * (lv - cv) < r * r; };
    if (dot(0.4f, 0.4f, 0.05f) || dot(0.6f, 0.4f, 0.05f)) c = FromArgb(0x181818);
    if (std::fabs(lv - 0.68f) < 0.025f && lu > 0.42f && lu < 0.58f) c = Scale(c, 0.5f);
  }
  return ToArgb(c);
}

}  // namespace

float ValueNoise::Lattice(int32_t x, int32_t y) const {
  const uint32_t h = Hash(static_cast<uint32_t>(x) * 0x9E3779B1u ^ Hash(static_cast<uint32_t>(y) + m_seed));
  return static_cast<float>(h & 0xFFFF) / 32767.5f - 1.0f;
}

float ValueNoise::At(float x, float y) const {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float a = Lattice(ix, iy), b = Lattice(ix + 1, iy), c = Lattice(ix, iy + 1), d = Lattice(ix + 1, iy + 1);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float ValueNoise::Fbm(float x, float y, int octaves, float lacunarity, float gain) const {
  float sum = 0, amplitude = 0.5f, frequency = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * At(x * frequency + static_cast<float>(i) * 19.1f, y * frequency - static_cast<float>(i) * 7.3f);
    frequency *= lacunarity;
    amplitude *= gain;
  }
  return sum;
}

float ValueNoise::TiledAt(float x, float y, int period) const {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t p = std::max(1, period);
  auto wrap = [p](int32_t v) { return ((v % p) + p) % p; };
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float a = Lattice(wrap(ix), wrap(iy)), b = Lattice(wrap(ix + 1), wrap(iy));
  const float c = Lattice(wrap(ix), wrap(iy + 1)), d = Lattice(wrap(ix + 1), wrap(iy + 1));
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float ValueNoise::TiledFbm(float x, float y, int period, int octaves) const {
  float sum = 0, amplitude = 0.5f;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * TiledAt(x, y, period);
    x *= 2, y *= 2, period *= 2;
    amplitude *= 0.5f;
  }
  return sum;
}

void Image::Set(uint32_t x, uint32_t y, uint32_t argb) {
  uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = static_cast<uint8_t>(argb >> 16);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb);
  p[3] = static_cast<uint8_t>(argb >> 24);
}

Image PaintImage(uint32_t size, const std::function<uint32_t(float u, float v)>& paint) {
  Image image;
  image.width = image.height = size;
  image.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      image.Set(x, y, paint((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                            (static_cast<float>(y) + 0.5f) / static_cast<float>(size)));
    }
  }
  return image;
}

Image PaintDemoTexture(const std::string& name, uint32_t size) {
  static const uint32_t kHeroPalette[8] = {0xD9A07A, 0x2F5A9E, 0x6B4424, 0xB8BEC8,
                                           0xD9A07A, 0x3A2A1A, 0x4A4A58, 0xE0B040};
  static const uint32_t kGruntPalette[8] = {0x7E9A5A, 0x8A3A2A, 0x3A2E22, 0x6A6660,
                                            0x7E9A5A, 0x1E1A16, 0x54463A, 0x2A2A2A};
  uint32_t seed = 2166136261u;  // FNV-1a of the name: the same seed wherever it is baked
  for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  const ValueNoise noise(seed);
  if (name == "grass") return PaintImage(size, [&](float u, float v) { return PaintGrass(noise, u, v); });
  if (name == "stone") return PaintImage(size, [&](float u, float v) { return PaintStone(noise, u, v); });
  if (name == "sky") return PaintImage(size, [&](float u, float v) { return PaintSky(noise, u, v); });
  if (name == "blob") return PaintImage(size, [](float u, float v) { return PaintBlob(u, v); });
  if (name == "crate") return PaintImage(size, [&](float u, float v) { return PaintCrate(noise, u, v); });
  if (name == "floor") return PaintImage(size, [&](float u, float v) { return PaintFloorTiles(noise, u, v); });
  if (name == "marker") return PaintImage(size, [&](float u, float v) { return PaintRuneStone(noise, u, v); });
  if (name == "rock") return PaintImage(size, [&](float u, float v) { return PaintRock(noise, u, v); });
  if (name == "metal") return PaintImage(size, [&](float u, float v) { return PaintMetal(noise, u, v); });
  if (name == "wood") return PaintImage(size, [&](float u, float v) { return PaintWood(noise, u, v); });
  if (name == "hero_atlas")
    return PaintImage(size, [&](float u, float v) { return PaintAtlas(noise, kHeroPalette, u, v); });
  if (name == "grunt_atlas")
    return PaintImage(size, [&](float u, float v) { return PaintAtlas(noise, kGruntPalette, u, v); });
  return Image();
}

std::string ImagePvr(const Image& image, uint32_t format) {
  if (image.width == 0) return std::string();
  PvrWriter writer(format, image.width, image.height);
  std::string error;
  const std::string rgba(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
  if (!writer.AddSurfaceRGBA(rgba, true, &error)) return std::string();
  return writer.Build();
}

SubMeshRecord MakeHeightField(float half, int cells, float tile, const std::function<float(float, float)>& height,
                              const std::string& material, const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  const int n = cells + 1;
  const float step = 2.0f * half / static_cast<float>(cells);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const float x = -half + step * static_cast<float>(i), y = -half + step * static_cast<float>(j);
      const float z = height(x, y);
      const float dx = height(x + step * 0.5f, y) - height(x - step * 0.5f, y);
      const float dy = height(x, y + step * 0.5f) - height(x, y - step * 0.5f);
      float nx = -dx / step, ny = -dy / step, nz = 1.0f;
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      sub.positions.insert(sub.positions.end(), {x, y, z});
      sub.normals.insert(sub.normals.end(), {nx / len, ny / len, nz / len});
      sub.uv0.insert(sub.uv0.end(), {x / tile, y / tile});
    }
  }
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const uint16_t a = static_cast<uint16_t>(j * n + i), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
      sub.indices.insert(sub.indices.end(), {a, b, d, a, d, c});
    }
  }
  sub.vertexCount = static_cast<uint16_t>(n * n);
  return sub;
}

void DropTrianglesAtHeight(SubMeshRecord* sub, float z) {
  std::vector<uint16_t> kept;
  for (size_t t = 0; t + 2 < sub->indices.size(); t += 3) {
    bool flat = true;
    for (size_t k = 0; k < 3; ++k) flat = flat && sub->positions[sub->indices[t + k] * 3u + 2] == z;
    if (!flat) kept.insert(kept.end(), sub->indices.begin() + static_cast<long>(t), sub->indices.begin() + static_cast<long>(t + 3));
  }
  sub->indices = std::move(kept);
}

SubMeshRecord MakeDome(float radius, float below, int segments, int rings, const std::string& material,
                       const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  // Ring 0 sits `below` under the horizon; rings 1..rings climb from the horizon to the zenith.
  for (int r = 0; r <= rings + 1; ++r) {
    const float elevation = r == 0 ? -std::asin(std::min(1.0f, below / radius))
                                   : 0.5f * kPi * static_cast<float>(r - 1) / static_cast<float>(rings);
    const float v = r == 0 ? 1.0f : 1.0f - static_cast<float>(r - 1) / static_cast<float>(rings);
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float cx = std::cos(a) * std::cos(elevation), cy = std::sin(a) * std::cos(elevation);
      const float cz = std::sin(elevation);
      sub.positions.insert(sub.positions.end(), {cx * radius, cy * radius, cz * radius});
      sub.normals.insert(sub.normals.end(), {-cx, -cy, -cz});
      sub.uv0.insert(sub.uv0.end(), {static_cast<float>(s) / static_cast<float>(segments), v});
    }
  }
  const int n = segments + 1;
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const uint16_t a = static_cast<uint16_t>(r * n + s), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
      // Wound to face the middle.
      sub.indices.insert(sub.indices.end(), {a, d, b, a, c, d});
    }
  }
  sub.vertexCount = static_cast<uint16_t>(sub.positions.size() / 3);
  return sub;
}

SubMeshRecord MakeDisc(float radius, int segments, const std::string& material,
                       const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  sub.positions = {0, 0, 0};
  sub.normals = {0, 0, 1};
  sub.uv0 = {0.5f, 0.5f};
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    sub.positions.insert(sub.positions.end(), {std::cos(a) * radius, std::sin(a) * radius, 0});
    sub.normals.insert(sub.normals.end(), {0, 0, 1});
    sub.uv0.insert(sub.uv0.end(), {0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a)});
  }
  for (int s = 0; s < segments; ++s) {
    sub.indices.insert(sub.indices.end(),
                       {0, static_cast<uint16_t>(s + 1), static_cast<uint16_t>(s + 2)});
  }
  sub.vertexCount = static_cast<uint16_t>(sub.positions.size() / 3);
  return sub;
}

SubMeshRecord MakePrism(float cx, float cy, float z0, float z1, float rx, float ry, float taper, int sides,
                        const float uvRect[4], const std::string& material, const std::vector<std::string>& textures) {
  SubMeshRecord sub;
  sub.material = material;
  sub.textures = textures;
  const float du = uvRect[2] - uvRect[0], dv = uvRect[3] - uvRect[1];
  auto corner = [&](int s, bool top) {
    // Start at -y so that u 0.5 (the middle of the atlas region) faces +y.
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides) - 0.5f * kPi;
    const float k = top ? taper : 1.0f;
    return std::make_pair(std::cos(a) * rx * k, std::sin(a) * ry * k);
  };
  // Sides: a quad per side, its own vertices so the shading stays faceted.
  for (int s = 0; s < sides; ++s) {
    const uint16_t base = static_cast<uint16_t>(sub.positions.size() / 3);
    const auto b0 = corner(s, false), b1 = corner(s + 1, false), t0 = corner(s, true), t1 = corner(s + 1, true);
    const float mx = (b0.first + b1.first) * 0.5f, my = (b0.second + b1.second) * 0.5f;
    const float len = std::max(1e-6f, std::sqrt(mx * mx + my * my));
    const float u0 = uvRect[0] + du * static_cast<float>(s) / static_cast<float>(sides);
    const float u1 = uvRect[0] + du * static_cast<float>(s + 1) / static_cast<float>(sides);
    const float quad[4][4] = {{b0.first, b0.second, z0, 0}, {b1.first, b1.second, z0, 1},
                              {t1.first, t1.second, z1, 2}, {t0.first, t0.second, z1, 3}};
    for (const auto& q : quad) {
      sub.positions.insert(sub.positions.end(), {cx + q[0], cy + q[1], q[2]});
      sub.normals.insert(sub.normals.end(), {mx / len, my / len, 0});
      const int k = static_cast<int>(q[3]);
      sub.uv0.insert(sub.uv0.end(), {(k == 0 || k == 3) ? u0 : u1, (k < 2) ? uvRect[3] : uvRect[1]});
    }
    sub.indices.insert(sub.indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                           static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  }
  // Caps: a fan each.
  for (int cap = 0; cap < 2; ++cap) {
    const bool top = cap == 1;
    const float z = top ? z1 : z0, nz = top ? 1.0f : -1.0f;
    const uint16_t centre = static_cast<uint16_t>(sub.positions.size() / 3);
    sub.positions.insert(sub.positions.end(), {cx, cy, z});
    sub.normals.insert(sub.normals.end(), {0, 0, nz});
    sub.uv0.insert(sub.uv0.end(), {uvRect[0] + du * 0.5f, uvRect[1] + dv * 0.5f});
    for (int s = 0; s < sides; ++s) {
      const auto c = corner(s, top);
      sub.positions.insert(sub.positions.end(), {cx + c.first, cy + c.second, z});
      sub.normals.insert(sub.normals.end(), {0, 0, nz});
      sub.uv0.insert(sub.uv0.end(), {uvRect[0] + du * 0.5f, uvRect[1] + dv * 0.5f});
    }
    for (int s = 0; s < sides; ++s) {
      const uint16_t a = static_cast<uint16_t>(centre + 1 + s);
      const uint16_t b = static_cast<uint16_t>(centre + 1 + (s + 1) % sides);
      if (top)
        sub.indices.insert(sub.indices.end(), {centre, a, b});
      else
        sub.indices.insert(sub.indices.end(), {centre, b, a});
    }
  }
  sub.vertexCount = static_cast<uint16_t>(sub.positions.size() / 3);
  return sub;
}

void AppendSubMesh(SubMeshRecord* a, const SubMeshRecord& b) {
  const uint16_t base = a->vertexCount;
  a->positions.insert(a->positions.end(), b.positions.begin(), b.positions.end());
  a->normals.insert(a->normals.end(), b.normals.begin(), b.normals.end());
  a->uv0.insert(a->uv0.end(), b.uv0.begin(), b.uv0.end());
  for (uint16_t i : b.indices) a->indices.push_back(static_cast<uint16_t>(base + i));
  a->vertexCount = static_cast<uint16_t>(a->vertexCount + b.vertexCount);
}

SubMeshRecord MakeAtlasBox(float cx, float cy, float cz, float hx, float hy, float hz, const float uvRect[4],
                           const std::string& material, const std::vector<std::string>& textures) {
  SubMeshRecord box = MakeBox(cx, cy, cz, hx, hy, hz, 1.0f, material, textures);
  for (size_t i = 0; i + 1 < box.uv0.size(); i += 2) {
    box.uv0[i] = uvRect[0] + (uvRect[2] - uvRect[0]) * box.uv0[i];
    box.uv0[i + 1] = uvRect[1] + (uvRect[3] - uvRect[1]) * box.uv0[i + 1];
  }
  return box;
}

SubMeshRecord MakeTiledBox(float cx, float cy, float cz, float hx, float hy, float hz, float tile,
                           const std::string& material, const std::vector<std::string>& textures) {
  SubMeshRecord box = MakeBox(cx, cy, cz, hx, hy, hz, 1.0f, material, textures);
  for (size_t v = 0; v < box.vertexCount; ++v) {
    const float* p = &box.positions[v * 3];
    const float* n = &box.normals[v * 3];
    float u = p[0], w = p[1];
    if (std::fabs(n[0]) > 0.5f) u = p[1], w = -p[2];
    else if (std::fabs(n[1]) > 0.5f) w = -p[2];
    box.uv0[v * 2] = u / tile;
    box.uv0[v * 2 + 1] = w / tile;
  }
  return box;
}

float DemoGroundHeight(float x, float y) {
  static const ValueNoise noise(49);
  const float r = std::max(std::fabs(x), std::fabs(y));
  const float rise = Smooth(Clamp01((r - 16.0f) / 16.0f));
  if (rise <= 0.0f) return 0.0f;
  const float hills = 4.0f + 7.0f * (0.5f + noise.Fbm(x * 0.08f, y * 0.08f, 4));
  return rise * hills;
}

}  // namespace bake
