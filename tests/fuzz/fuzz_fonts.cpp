// The "fonts" pack from arbitrary bytes: the glyph byte map and the font sprites of every
// language's set, then measuring, wrapping, number formatting and drawing (without a render
// driver) of texts with the in-text markup through whatever loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Platform.h"
#include "game/interface/sprites/FontSet.h"
#include "host/Paths.h"

static void Quiet(const char*, bool) {}

namespace {
// The bundle folder the pack is written into, removed when the fuzzer exits.
struct Bundle {
  std::string path;
  Bundle() {
    char pattern[] = "/tmp/fuzz_fonts_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    if (!path.empty()) host::SetBundleDir(path);
    SetPrintSink(Quiet);
  }
  ~Bundle() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// Font switches ("#F") are left out: wrapping back over a switch to a slot without a font is a
// known fault of the text layout, not of the pack reader this target is for.
const char* const kTexts[] = {
    "Hello, world",
    "small large none|break\nsecond line \xC3\xA9\xE3\x81\x82\xEA\xB0\x80",
    "#C1 colour #P2 pal #D123 #T99 digits #",
    "a very long line that has to be wrapped several times over the width of the box",
    "\xE6\xBC\xA2\xE5\xAD\x97 \xED\x95\x9C \xF0\x9F\x98\x80 \xFF\xFE",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bundle bundle;
  if (bundle.path.empty() || size > (4u << 20)) return 0;
  std::FILE* f = std::fopen((bundle.path + "/fonts").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  FontSet fonts;
  for (int32_t language : {0, 5, 6, 7}) {
    fonts.LoadFrom("fonts", language);
    for (int32_t slot = 0; slot < FontSet::kSlotCount; ++slot) {
      for (const char* text : kTexts) {
        fonts.GetLineWidth(text, -1, slot);
        fonts.GetTextHeight(text, 7, slot);
        TextLayout layout;
        fonts.WrapText(text, 60, &layout, slot, true, 2);
        fonts.DrawWrappedText(text, 0, 0, 100, FontSet::kHCenter, &layout, slot, 0, 3);
        fonts.DrawString(text, 240, 160, FontSet::kVCenter | FontSet::kRight, slot, 0, true, true);
      }
    }
    fonts.FormatNumber(-1234567, language);
  }
  return 0;
}
