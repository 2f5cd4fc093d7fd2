// Pack archives from arbitrary bytes: open, read the name table and every entry.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"

static void Quiet(const char*, bool) {}

namespace {
// The bundle folder the input is written into, removed when the fuzzer exits.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/fuzz_pack_XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = made ? made : "";
    if (!path.empty()) host::SetBundleDir(path);
    SetPrintSink(Quiet);
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempFolder folder;
  const std::string& dir = folder.path;
  if (dir.empty()) return 0;
  FILE* f = std::fopen((dir + "/p").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  PackArchive pack;
  if (!pack.Open("p")) return 0;
  int names = pack.GetNameCount();
  for (int i = 1; i <= names; ++i) {
    MemoryStream s;
    pack.OpenEntry(pack.GetEntryName(i), s);
  }
  for (int i = -1; i <= pack.GetCount(); ++i) delete[] pack.ReadEntryData(i);
  return 0;
}
