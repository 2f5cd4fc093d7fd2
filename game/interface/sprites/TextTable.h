// TextTable: every localised text of the current language, read from the "texts" pack and
// returned by 32-bit text id (table = id >> 10, string = id & 1023). Pack entry
// table + 22 x language fills one table: u8 table number, u32 count, count u32 end offsets,
// then the UTF-8 block in which string i spans from the end of string i - 1 to its own end.
#pragma once
#include <cstdint>

class TextTable {
 public:
  static constexpr int32_t kMaxStrings = 1024;
  // Pack entries per language: the pack's stride whatever tables the reader keeps.
  static constexpr int32_t kPackTablesPerLanguage = 22;

  static constexpr int32_t MakeId(int32_t table, int32_t string) { return table * 1024 + string; }

  // Empty tables; the newest one is the global one that menus and the HUD read.
  TextTable(int32_t languageCount, int32_t tableCount);
  virtual ~TextTable();
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  // The table registered last, or null.
  static TextTable* GetInstance();

  // Replaces every table with the language's from the "texts" pack (a language outside
  // 0..count-1 loads 0). False (logged) when the pack is missing; entries that are missing or
  // malformed leave their table empty.
  bool LoadLanguage(int32_t language);
  // The same from a pack of another name (the baker's dump).
  bool LoadLanguageFrom(const char* packName, int32_t language);
  // Fills the table the entry names; false (logged, table unchanged) when it is malformed.
  bool LoadEntry(const uint8_t* data, int32_t size);

  // The string's first byte, or null for an empty or unknown string.
  const char* GetText(int32_t id) const;
  // Frees every table and the per-table arrays; the object then holds nothing.
  void Destroy();

  int32_t GetLanguage() const { return m_language; }
  int32_t GetLanguageCount() const { return m_languageCount; }
  int32_t GetTableCount() const { return m_tableCount; }
  int32_t GetStringCount(int32_t table) const;

 private:
  void FreeTables();

  int32_t m_language = 0;
  int32_t m_languageCount = 0;
  int32_t m_tableCount = 0;
  int32_t* m_counts = nullptr;
  uint32_t** m_offsets = nullptr;  // per table: count + 1 offsets, a leading 0 then the ends
  char** m_blocks = nullptr;       // per table: the text block and one guard NUL
};
