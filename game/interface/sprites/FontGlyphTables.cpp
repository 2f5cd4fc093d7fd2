// Glyph inventories of the Japanese, Korean and Chinese fonts: the ASCII their texts use,
// common characters of the script (kana and frequent kanji; frequent Hangul syllables;
// frequent simplified hanzi) and the full-width punctuation, in code point order.
#include "game/interface/sprites/FontGlyphTables.h"

namespace {
#include "game/interface/sprites/FontGlyphTableData.inc"
}  // namespace

const uint16_t* GetGlyphTable(int32_t kind, int32_t* count) {
  switch (kind) {
    case 1:
      *count = static_cast<int32_t>(sizeof kJapanese / sizeof kJapanese[0]);
      return kJapanese;
    case 2:
      *count = static_cast<int32_t>(sizeof kKorean / sizeof kKorean[0]);
      return kKorean;
    case 3:
      *count = static_cast<int32_t>(sizeof kChinese / sizeof kChinese[0]);
      return kChinese;
    default:
      *count = 0;
      return nullptr;
  }
}
