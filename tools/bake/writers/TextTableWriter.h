// Writes the "texts" pack: per language and table one entry (u8 table number, u32 string
// count, count u32 end offsets, then the NUL-terminated UTF-8 strings), entry
// table + 22 x language, read by index with no name table. Also the plain indexed pack that
// the "texts" and "fonts" packs share.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bake {

// One table entry. strings[i] is string i; an absent string (empty) takes no bytes and reads
// back as none, any other is stored with its terminating NUL.
std::string BuildTextTableEntry(uint8_t table, const std::vector<std::string>& strings);

class TextTableWriter {
 public:
  static constexpr int kLanguages = 8;
  static constexpr int kTables = 22;

  // Sets text id (table x 1024 + string) of a language. False for an id or language outside
  // the pack's range.
  bool Set(int language, int32_t id, const std::string& text);
  bool HasLanguage(int language) const { return m_texts.count(language) != 0; }
  // Gives every other language `from`'s text wherever it has none of its own, after that
  // language's tag (tags[language]; no tags: the text as it is).
  void FillMissingLanguagesFrom(int from, const char* const* tags = nullptr);
  // Calls fn(id, text) for every text of the language, in id order.
  void ForEachText(int language, const std::function<void(int32_t, const std::string&)>& fn) const;
  // The whole pack: 8 x 22 entries, empty tables included.
  std::string BuildPack() const;

 private:
  // language -> table -> strings
  std::map<int, std::map<int, std::vector<std::string>>> m_texts;
};

}  // namespace bake
