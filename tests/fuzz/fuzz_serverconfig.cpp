// "serverConfig.sav" from arbitrary bytes: the cached server configuration read back as the
// fallback reads it, the request component configured from it, and a loaded configuration
// written again and read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/Paths.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"
#include "online/arcnet/UserInfoComponent.h"

static void Quiet(const char*) {}

namespace {
// Bundle (with a fixed "oconf.bar") and Documents folders, removed when the fuzzer exits.
struct Folders {
  std::string path;
  Folders() {
    char pattern[] = "/tmp/fuzz_serverconfig_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    if (path.empty()) return;
    host::SetBundleDir(path);
    host::SetDocumentsDir(path + "/docs");
    if (std::FILE* f = std::fopen((path + "/oconf.bar").c_str(), "wb")) {
      std::fputs("QID: 4242\nConfigHost: 127.0.0.1\nArcplayHosts: 127.0.0.1\n", f);
      std::fclose(f);
    }
    RX_SetDebugSink(Quiet);
  }
  ~Folders() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

bool WriteCache(const std::string& file, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  return std::fclose(f) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folders folders;
  if (folders.path.empty()) return 0;
  const std::string cache = host::DocumentsDir() + "/serverConfig.sav";
  if (!WriteCache(cache, data, size)) return 0;

  ArcnetSereverConfig::ResetLoaded();
  ArcnetSereverConfig config("1.0.3a");
  const bool loaded = config.loadConfigFromLocal() == 1;
  const std::string url = ArcnetSereverConfig::GetArcPlayURL();
  const std::string version = ArcnetSereverConfig::GetPhpVer();
  ArcnetSereverConfig::GetValue("type");
  {
    UserInfoComponent user;  // takes its address from the configuration; sends nothing
    (void)user.GetURL();
  }
  if (!loaded) return 0;

  // What the cache gave is written back whole, and reads back the same while it fits a file.
  if (config.SaveServerConfig() != 1) return 0;
  std::string saved;
  if (!ArcnetReadSmallFile(cache, &saved)) return 0;
  ArcnetSereverConfig::ResetLoaded();
  if (config.loadConfigFromLocal() != 1 || url != ArcnetSereverConfig::GetArcPlayURL() ||
      version != ArcnetSereverConfig::GetPhpVer())
    std::abort();
  return 0;
}
