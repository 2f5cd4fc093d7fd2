// "oconf.bar" from arbitrary bytes: the deployment settings read through the configuration line
// reader, then each setting used as the library uses it (the allowed hosts, the alphabet that
// scrambles requests, the report service's address).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/Paths.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/arcnet/RxApi.h"
#include "online/arcnet/SSEncDec.h"

static void Quiet(const char*) {}

namespace {
// The bundle folder the file is written into, removed when the fuzzer exits.
struct Bundle {
  std::string path;
  Bundle() {
    char pattern[] = "/tmp/fuzz_oconf_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    if (!path.empty()) host::SetBundleDir(path);
    RX_SetDebugSink(Quiet);
  }
  ~Bundle() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bundle bundle;
  if (bundle.path.empty()) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::FILE* f = std::fopen((bundle.path + "/oconf.bar").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The reader on its own: every line it hands on stays within the limits.
  ArcnetForEachConfigLine(text, [](const char* key, const char* value) {
    std::string k = key, v = value;
    if (k.size() > static_cast<size_t>(kArcnetMaxKey) || v.size() > static_cast<size_t>(kArcnetMaxValue)) std::abort();
  });

  ArcnetSettings::Reload();
  const ArcnetSettings settings = ArcnetSettings::Current();
  if (!ArcnetIsValidAlphabet(settings.alphabet)) std::abort();  // an invalid one never replaces the built-in
  for (const std::string& host : settings.arcplayHosts) settings.IsArcplayHostAllowed(host);
  settings.IsArcplayHostAllowed(settings.configHost);
  std::string host, path;
  ArcnetSplitURL(settings.redirectURL.c_str(), &host, &path);
  ArcnetPercentEncode(settings.redirectURL);
  char* blob = SSEncDec_String2Blob("f|1|i|9|v|1.0.3a|");
  delete[] blob;
  return 0;
}
