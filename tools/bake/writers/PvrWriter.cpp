// PVR file building and RGBA8888 conversion for the baker and test fixtures.
#include "tools/bake/writers/PvrWriter.h"

#include "host/Paths.h"
#include "tools/bake/writers/ByteWriter.h"

namespace bake {

namespace {
// Collects a texture's surfaces as one byte string per mip level and lays them out behind a
// 52-byte header. Pixels enter through AddSurface ready-made, or through AddSurfaceRGBA, which
// converts and shrinks them and then hands the chain to AddSurface, so both routes meet the same
// checks. Build takes the level count and data size from the first surface, which is why later
// ones must match it.
constexpr uint32_t kCubeFlag = 0x1000;
}

PvrWriter::PvrWriter(uint32_t format, uint32_t width, uint32_t height)
    : m_format(format), m_width(width), m_height(height) {}

// The sizes here must agree with what ConvertPixel returns for the same code, because AddSurface
// compares converted levels with LevelBytes. The 0 for other codes is what IsWritable tests.
uint32_t PvrWriter::BytesPerPixel(uint32_t format) {
  switch (format) {
    case 1:
    case 16:
    case 17:
    case 19:
    case 23:
      return 2;
    case 18:
      return 4;
    case 21:
      return 3;
    case 22:
      return 1;
    default:
      return 0;
  }
}

// Each side is halved on its own and stops at 1: an 8 x 2 texture in format 19 has a level 2 of 2
// x 1 pixels, 4 bytes.
uint64_t PvrWriter::LevelBytes(uint32_t level) const {
  uint64_t w = m_width;
  uint64_t h = m_height;
  for (uint32_t i = 0; i < level; ++i) {
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  return w * h * BytesPerPixel(m_format);
}

bool PvrWriter::AddSurface(const std::vector<std::string>& levels, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!IsWritable(m_format)) return fail("format " + std::to_string(m_format) + " is not an uncompressed PVR format");
  if (levels.empty()) return fail("a surface needs at least level 0");
  if (!m_surfaces.empty() && m_surfaces[0].size() != levels.size())
    return fail("every surface needs the same number of levels");
  if (m_surfaces.size() >= 6) return fail("at most 6 surfaces");
  // Build writes the levels back to back without lengths, so a single wrong size would shift
  // everything after it.
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].size() != LevelBytes(static_cast<uint32_t>(i)))
      return fail("level " + std::to_string(i) + " has " + std::to_string(levels[i].size()) + " bytes, needs " +
                  std::to_string(LevelBytes(static_cast<uint32_t>(i))));
  }
  m_surfaces.push_back(levels);
  return true;
}

std::string PvrWriter::ConvertPixel(uint32_t format, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto word = [](uint32_t v) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(v & 0xFF);
    s[1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
  };
  switch (format) {
    case 1:
    case 17:
      // Alpha keeps one bit, set from 128 up. Opaque red (255, 0, 0, 255) becomes 0xF801, stored
      // as the bytes 01 F8.
      return word(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >= 128 ? 1 : 0));
    case 16:
      return word(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
    case 18:
      return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
    case 19:
      return word(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    case 21:
      return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    case 22:
      // Only red is kept, so the source should be grey, with equal channels; green, blue and alpha
      // are dropped.
      return std::string(1, static_cast<char>(r));
    case 23:
      return std::string{static_cast<char>(r), static_cast<char>(a)};
    default:
      return std::string();
  }
}

bool PvrWriter::AddSurfaceRGBA(const std::string& rgba, bool mipmaps, std::string* error) {
  if (rgba.size() != static_cast<uint64_t>(m_width) * m_height * 4) {
    if (error) *error = "RGBA pixels: " + std::to_string(rgba.size()) + " bytes, need width x height x 4";
    return false;
  }
  std::vector<std::string> levels;
  std::string current = rgba;
  uint32_t w = m_width;
  uint32_t h = m_height;
  // Each pass converts the current level, then shrinks the RGBA8888 pixels rather than the
  // converted ones, so rounding to a small format does not build up down the chain.
  for (;;) {
    std::string converted;
    converted.reserve(static_cast<size_t>(w) * h * BytesPerPixel(m_format));
    for (size_t p = 0; p + 3 < current.size(); p += 4) {
      converted += ConvertPixel(m_format, static_cast<uint8_t>(current[p]), static_cast<uint8_t>(current[p + 1]),
                                static_cast<uint8_t>(current[p + 2]), static_cast<uint8_t>(current[p + 3]));
    }
    levels.push_back(std::move(converted));
    if (!mipmaps || (w <= 1 && h <= 1)) break;
    uint32_t nw = w / 2 > 0 ? w / 2 : 1;
    uint32_t nh = h / 2 > 0 ? h / 2 : 1;
    std::string next(static_cast<size_t>(nw) * nh * 4, '\0');
    for (uint32_t y = 0; y < nh; ++y) {
      for (uint32_t x = 0; x < nw; ++x) {
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          int n = 0;
          for (uint32_t dy = 0; dy < 2; ++dy) {
            for (uint32_t dx = 0; dx < 2; ++dx) {
              uint32_t sx = x * 2 + dx;
              uint32_t sy = y * 2 + dy;
              // Once one side has reached 1, half of the 2 x 2 block lies outside the image;
              // dividing by n averages just the samples found. A 1 x 2 column of 10 and 21 gives
              // 31 / 2 = 15.
              if (sx >= w || sy >= h) continue;
              sum += static_cast<uint8_t>(current[(static_cast<size_t>(sy) * w + sx) * 4 + static_cast<size_t>(c)]);
              ++n;
            }
          }
          next[(static_cast<size_t>(y) * nw + x) * 4 + static_cast<size_t>(c)] = static_cast<char>(n ? sum / n : 0);
        }
      }
    }
    current = std::move(next);
    w = nw;
    h = nh;
  }
  return AddSurface(levels, error);
}

std::string PvrWriter::Build() const {
  if (m_surfaces.empty()) return std::string();
  uint64_t dataSize = 0;
  for (const std::string& level : m_surfaces[0]) dataSize += level.size();
  uint32_t bpp = BytesPerPixel(m_format) * 8;
  ByteWriter w;
  // Height goes before width, and the last value counts the levels below level 0: an 8 x 8 texture
  // with a full chain of 4 levels writes 3.
  w.U32(52).U32(m_height).U32(m_width).U32(static_cast<uint32_t>(m_surfaces[0].size() - 1));
  w.U32(m_format | (m_cube ? kCubeFlag : 0));
  // The data size covers one surface, not the sum of all; the surface count follows at the end of
  // the header.
  w.U32(static_cast<uint32_t>(dataSize)).U32(bpp);
  w.U32(0).U32(0).U32(0).U32(0);  // channel masks, not read
  w.Bytes("PVR!", 4).U32(static_cast<uint32_t>(m_surfaces.size()));
  for (const auto& surface : m_surfaces) {
    for (const std::string& level : surface) w.Bytes(level);
  }
  return w.AsString();
}

bool PvrWriter::WriteTo(const std::string& path) const {
  std::string bytes = Build();
  return !bytes.empty() && host::WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace bake
