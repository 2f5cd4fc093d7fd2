// Writes PVR texture files (legacy header, version 2) in every uncompressed format the loader
// accepts, with mip chains and cube maps. Pixels come either ready in the target format, level
// by level, or as RGBA8888 that the writer converts and shrinks into a mip chain.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

class PvrWriter {
 public:
  // Format codes: 1/17 RGBA5551, 16 RGBA4444, 18 RGBA8888, 19 RGB565, 21 RGB888, 22 I8, 23 AI88.
  PvrWriter(uint32_t format, uint32_t width, uint32_t height);

  // Bytes per pixel of an uncompressed accepted format; 0 for any other code.
  static uint32_t BytesPerPixel(uint32_t format);
  static bool IsWritable(uint32_t format) { return BytesPerPixel(format) != 0; }
  // Bytes of level n (width and height halved n times, at least 1).
  uint64_t LevelBytes(uint32_t level) const;

  void SetCubeMap(bool cube) { m_cube = cube; }
  // Adds one surface: its levels from level 0, each exactly LevelBytes(level) long, already
  // in the target format. All surfaces must have the same level count. False with a reason.
  bool AddSurface(const std::vector<std::string>& levels, std::string* error);
  // Adds one surface from RGBA8888 pixels of level 0 (width x height x 4 bytes); with
  // mipmaps, every level down to 1 x 1 is made by 2 x 2 averaging.
  bool AddSurfaceRGBA(const std::string& rgba, bool mipmaps, std::string* error);

  // The whole file (header, then surfaces). Empty when no surface was added.
  std::string Build() const;
  bool WriteTo(const std::string& path) const;

  // One RGBA8888 pixel in a format's bytes (little-endian 16-bit words).
  static std::string ConvertPixel(uint32_t format, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

 private:
  uint32_t m_format = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  bool m_cube = false;
  std::vector<std::vector<std::string>> m_surfaces;
};

}  // namespace bake
