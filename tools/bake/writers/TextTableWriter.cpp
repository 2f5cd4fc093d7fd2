// Text table entries and the indexed pack around them.
#include "tools/bake/writers/TextTableWriter.h"

#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/ByteWriter.h"

namespace bake {

std::string BuildTextTableEntry(uint8_t table, const std::vector<std::string>& strings) {
  ByteWriter header;
  header.U8(table).U32(static_cast<uint32_t>(strings.size()));
  std::string block;
  for (const std::string& s : strings) {
    if (!s.empty()) {
      block += s;
      block.push_back('\0');
    }
    header.U32(static_cast<uint32_t>(block.size()));
  }
  return header.AsString() + block;
}

bool TextTableWriter::Set(int language, int32_t id, const std::string& text) {
  int table = id >> 10;
  int string = id & 1023;
  if (language < 0 || language >= kLanguages || id < 0 || table >= kTables) return false;
  std::vector<std::string>& strings = m_texts[language][table];
  if (static_cast<int>(strings.size()) <= string) strings.resize(string + 1);
  strings[string] = text;
  return true;
}

void TextTableWriter::FillMissingLanguagesFrom(int from, const char* const* tags) {
  auto source = m_texts.find(from);
  if (source == m_texts.end()) return;
  const auto copy = source->second;
  for (int l = 0; l < kLanguages; ++l) {
    if (l == from) continue;
    for (const auto& [table, strings] : copy) {
      std::vector<std::string>& target = m_texts[l][table];
      if (target.size() < strings.size()) target.resize(strings.size());
      for (size_t s = 0; s < strings.size(); ++s)
        if (target[s].empty() && !strings[s].empty()) target[s] = (tags && tags[l] ? tags[l] : "") + strings[s];
    }
  }
}

std::string TextTableWriter::BuildPack() const {
  std::vector<std::string> entries;
  for (int l = 0; l < kLanguages; ++l) {
    auto lang = m_texts.find(l);
    for (int t = 0; t < kTables; ++t) {
      std::vector<std::string> none;
      const std::vector<std::string>* strings = &none;
      if (lang != m_texts.end()) {
        auto table = lang->second.find(t);
        if (table != lang->second.end()) strings = &table->second;
      }
      entries.push_back(BuildTextTableEntry(static_cast<uint8_t>(t), *strings));
    }
  }
  return PackWriter::BuildIndexed(entries);
}

void TextTableWriter::ForEachText(int language,
                                  const std::function<void(int32_t, const std::string&)>& fn) const {
  auto found = m_texts.find(language);
  if (found == m_texts.end()) return;
  for (const auto& [table, strings] : found->second)
    for (size_t s = 0; s < strings.size(); ++s)
      if (!strings[s].empty()) fn(table * 1024 + static_cast<int32_t>(s), strings[s]);
}

}  // namespace bake
