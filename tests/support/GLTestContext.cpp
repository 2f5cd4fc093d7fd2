// Shared headless contexts, one per GLES version and size, kept for the test program's life.
#include "support/GLTestContext.h"

#include <map>
#include <utility>

namespace ss_test {

// Hands out headless surfaces from a static map keyed by version and size, and reads single pixels
// back. A surface is created on the first request for its key and made current on each request. A
// null result stays in the map too, so a failed creation is not tried again.
host::Surface* GLTestContext::Get(int glesVersion, int width, int height) {
  static std::map<std::pair<int, std::pair<int, int>>, std::unique_ptr<host::Surface>> surfaces;
  auto key = std::make_pair(glesVersion, std::make_pair(width, height));
  auto it = surfaces.find(key);
  if (it == surfaces.end()) {
    host::SurfaceOptions options;
    options.glesVersion = glesVersion;
    options.width = width;
    options.height = height;
    options.color = host::ColorFormat::kRGBA8888;
    it = surfaces.emplace(key, host::CreateHeadlessSurface(options)).first;
  }
  host::Surface* surface = it->second.get();
  if (surface && !surface->MakeCurrent()) return nullptr;
  return surface;
}

std::vector<uint8_t> GLTestContext::Pixel(host::Surface* surface, int x, int y) {
  std::vector<uint8_t> all = surface->ReadPixels();
  // Four bytes a pixel: (2, 1) on a 64-wide surface starts at (64 + 2) * 4 = 264.
  size_t at = (static_cast<size_t>(y) * surface->Width() + x) * 4;
  return std::vector<uint8_t>(all.begin() + at, all.begin() + at + 4);
}

}  // namespace ss_test
