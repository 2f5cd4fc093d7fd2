// Glyph inventories: the ASCII a font's texts use, the language's own script (kana, Hangul
// syllables, ideographs at regular steps) and the full-width punctuation at the end.
#include "game/interface/sprites/FontGlyphTables.h"

#include <vector>

namespace {

void AddAscii(std::vector<uint16_t>& t, const char* skip) {
  for (uint16_t c = 0x20; c < 0x7F; ++c) {
    bool skipped = false;
    for (const char* s = skip; *s; ++s) skipped |= static_cast<uint8_t>(*s) == c;
    if (!skipped) t.push_back(c);
  }
}

void AddRange(std::vector<uint16_t>& t, uint32_t first, uint32_t count, uint32_t step) {
  for (uint32_t i = 0; i < count; ++i) t.push_back(static_cast<uint16_t>(first + i * step));
}

std::vector<uint16_t> Japanese() {
  std::vector<uint16_t> t;
  AddAscii(t, "\"$");
  t.push_back(0x3001);
  t.push_back(0x3002);
  AddRange(t, 0x3041, 83, 1);  // hiragana
  AddRange(t, 0x30A1, 86, 1);  // katakana
  t.push_back(0x30FC);
  AddRange(t, 0x4E00, 388, 50);
  for (uint16_t c : {0x9B54, 0xFF01, 0xFF08, 0xFF09, 0xFF1F}) t.push_back(c);
  return t;  // 658
}

std::vector<uint16_t> Korean() {
  std::vector<uint16_t> t;
  AddAscii(t, "\"");
  AddRange(t, 0xAC00, 512, 20);  // Hangul syllables
  for (uint16_t c : {0xD76C, 0xD788, 0xD798}) t.push_back(c);
  return t;  // 609
}

std::vector<uint16_t> Chinese() {
  std::vector<uint16_t> t;
  AddAscii(t, "\"$&'()*");
  t.push_back(0x3001);
  t.push_back(0x3002);
  AddRange(t, 0x4E00, 860, 23);
  for (uint16_t c : {0xFF0C, 0xFF1A, 0xFF1F}) t.push_back(c);
  return t;  // 953
}

}  // namespace

const uint16_t* GetGlyphTable(int32_t kind, int32_t* count) {
  static const std::vector<uint16_t> kTables[3] = {Japanese(), Korean(), Chinese()};
  if (kind < 1 || kind > 3) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<int32_t>(kTables[kind - 1].size());
  return kTables[kind - 1].data();
}
