// Pack archives from arbitrary bytes: open, read the name table and every entry.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"

static void Quiet(const char*, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz_pack_XXXXXX";
    std::string d = mkdtemp(tmpl);
    host::SetBundleDir(d);
    SetPrintSink(Quiet);
    return d;
  }();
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
