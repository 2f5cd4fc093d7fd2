// stormspear: the program's entry. Until the game's shell lands this brings up the drawing
// surface in both GLES versions and writes a screenshot of each, proving the bundle and the
// headless context on this machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/Paths.h"
#include "platform/host/Surface.h"
#include "platform/main/FirstLight.h"

int main(int argc, char** argv) {
  std::string shotDir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      std::printf("usage: stormspear [--headless] [--bundle DIR] [--documents DIR] [--screenshot-every N DIR]\n");
      return 0;
    }
    if (!std::strcmp(argv[i], "--screenshot-every") && i + 2 < argc) shotDir = argv[i + 2];
  }
  host::ConfigurePaths(argc, argv);
  if (shotDir.empty()) shotDir = ".";
  std::printf("bundle: %s\n", host::BundleDir().c_str());
  int failures = 0;
  for (int version : {2, 1}) {
    host::SurfaceOptions options;
    options.glesVersion = version;
    auto surface = host::CreateHeadlessSurface(options);
    if (!surface) {
      ++failures;
      continue;
    }
    DrawFirstLight(version);
    std::string path = shotDir + "/gles" + std::to_string(version) + ".png";
    if (!host::WritePng(path, surface->Height(), surface->Width(), surface->ReadLandscape())) ++failures;
    else std::printf("wrote %s\n", path.c_str());
  }
  return failures ? 1 : 0;
}
