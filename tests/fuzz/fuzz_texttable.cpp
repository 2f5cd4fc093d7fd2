// Text table entries from arbitrary bytes: one entry loaded directly, and the bytes as a whole
// "texts" pack; every id of what loaded is looked up and read to its end.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/Platform.h"
#include "game/interface/sprites/TextTable.h"
#include "host/Paths.h"

static void Quiet(const char*, bool) {}

static size_t ReadAll(const TextTable& table) {
  size_t total = 0;
  for (int32_t t = 0; t < table.GetTableCount(); ++t)
    for (int32_t s = 0; s <= table.GetStringCount(t); ++s)
      if (const char* text = table.GetText(TextTable::MakeId(t, s))) total += std::strlen(text);
  return total;
}

namespace {
// The bundle folder the input is written into, removed when the fuzzer exits.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/fuzz_texttable_XXXXXX";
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
  TextTable table(8, 22);
  table.LoadEntry(data, static_cast<int32_t>(size));
  size_t total = ReadAll(table);
  FILE* f = std::fopen((dir + "/texts").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int32_t language : {0, 1})
    if (table.LoadLanguage(language)) total += ReadAll(table);
  return total == 0xFFFFFFFF ? 0 : 0;
}
