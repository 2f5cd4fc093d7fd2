// TextTable: loading the language's entries from the "texts" pack and the id lookup.
#include "game/interface/sprites/TextTable.h"

#include <cstring>

#include "core/Platform.h"
#include "game/interface/sprites/ResourcePack.h"

namespace {
// Keeps the texts of one language in per-table blocks and finds them by id. A load empties the
// tables, then checks and copies each pack entry into its own offsets and block, so nothing points
// into the pack once it is closed. Lookups then trust the offsets. The constructor registers the
// object here, and the destructor clears the pointer only if a newer table has not replaced it.
TextTable* g_textTable = nullptr;

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

TextTable::TextTable(int32_t languageCount, int32_t tableCount)
    : m_languageCount(languageCount > 0 ? languageCount : 1),
      m_tableCount(tableCount > 0 ? tableCount : 0) {
  // The trailing () zeroes the arrays: FreeTables and LoadEntry may delete a slot that was never
  // filled, and a count of 0 makes every lookup in it fail.
  m_counts = new int32_t[m_tableCount]();
  m_offsets = new uint32_t*[m_tableCount]();
  m_blocks = new char*[m_tableCount]();
  g_textTable = this;
}

TextTable::~TextTable() {
  Destroy();
  if (g_textTable == this) g_textTable = nullptr;
}

TextTable* TextTable::GetInstance() { return g_textTable; }

void TextTable::FreeTables() {
  for (int32_t t = 0; t < m_tableCount && m_counts; ++t) {
    delete[] m_offsets[t];
    m_offsets[t] = nullptr;
    delete[] m_blocks[t];
    m_blocks[t] = nullptr;
    m_counts[t] = 0;
  }
}

void TextTable::Destroy() {
  FreeTables();
  delete[] m_counts;
  m_counts = nullptr;
  delete[] m_offsets;
  m_offsets = nullptr;
  delete[] m_blocks;
  m_blocks = nullptr;
  // With the count at 0 a second call, such as the destructor's after an explicit Destroy, touches
  // no slot, and LoadEntry refuses every table.
  m_tableCount = 0;
}

bool TextTable::LoadLanguage(int32_t language) { return LoadLanguageFrom("texts", language); }

bool TextTable::LoadLanguageFrom(const char* packName, int32_t language) {
  if (language < 0 || language >= m_languageCount) language = 0;
  m_language = language;
  // The old texts go before the pack is opened, so a failed open leaves all tables empty, and
  // pointers handed out by GetText are dead after any load.
  FreeTables();
  ResourcePack pack;
  if (!pack.Open(packName)) {
    Log("TextTable: cannot open the text pack \"%s\"", packName ? packName : "");
    return false;
  }
  for (int32_t j = 0; j < kPackTablesPerLanguage; ++j) {
    // Slot 3 of language 2 is entry 3 + 22 * 2 = 47.
    int32_t entry = j + kPackTablesPerLanguage * language;
    int32_t size = pack.GetEntrySize(entry);
    const uint8_t* data = pack.ReadEntry(entry, false);
    if (!data) continue;  // no such table in this language
    if (!LoadEntry(data, size)) Log("TextTable: entry %d of \"%s\" skipped", entry, packName);
  }
  pack.Close();
  return true;
}

bool TextTable::LoadEntry(const uint8_t* data, int32_t size) {
  if (!data || size < 5) {
    Log("TextTable: entry of %d bytes is shorter than its header", size);
    return false;
  }
  int32_t table = data[0];
  if (table >= m_tableCount) {
    Log("TextTable: entry names table %d of %d", table, m_tableCount);
    return false;
  }
  uint32_t count = ReadLE32(data + 1);
  if (count > static_cast<uint32_t>(kMaxStrings)) count = kMaxStrings;
  int64_t headerBytes = 5 + 4 * static_cast<int64_t>(count);
  if (headerBytes > size) {
    Log("TextTable: table %d claims %u strings, more than its %d bytes hold", table, count, size);
    return false;
  }
  // One more offset than strings, zeroed, so string i spans offsets[i] to offsets[i + 1] without a
  // special case for the first. Ends 3, 3, 7 give bytes 0-2, an empty string, and bytes 3-6.
  uint32_t* offsets = new uint32_t[count + 1]();
  // The last end is also the block's length. With 3 strings it is read at byte 13, the third of
  // the ends that start at byte 5.
  uint32_t blockSize = count ? ReadLE32(data + 1 + 4 * count) : 0;
  bool ok = blockSize <= static_cast<uint64_t>(size - headerBytes);
  for (uint32_t i = 0; ok && i < count; ++i) {
    offsets[i + 1] = ReadLE32(data + 5 + 4 * i);
    // Ends must climb and stay inside the block, or a string would reach outside it.
    ok = offsets[i + 1] >= offsets[i] && offsets[i + 1] <= blockSize;
  }
  if (!ok) {
    Log("TextTable: table %d has string ends outside its %d-byte entry", table, size);
    delete[] offsets;
    return false;
  }
  char* block = new char[blockSize + 1];
  std::memcpy(block, data + headerBytes, blockSize);
  // Each string ends inside its own span even when the data forgot its terminator.
  for (uint32_t i = 0; i < count; ++i)
    if (offsets[i + 1] > offsets[i]) block[offsets[i + 1] - 1] = '\0';
  block[blockSize] = '\0';
  // The old table is released only after the new one has passed every check. When two entries name
  // the same table, the later one wins.
  delete[] m_offsets[table];
  delete[] m_blocks[table];
  m_offsets[table] = offsets;
  m_blocks[table] = block;
  m_counts[table] = static_cast<int32_t>(count);
  return true;
}

const char* TextTable::GetText(int32_t id) const {
  if (id < 0 || !m_counts) return nullptr;
  // Id 2053 is table 2, string 5.
  int32_t table = id >> 10;
  int32_t string = id & 1023;
  if (table >= m_tableCount || string >= m_counts[table]) return nullptr;
  const uint32_t* offsets = m_offsets[table];
  if (offsets[string] == offsets[string + 1]) return nullptr;
  return m_blocks[table] + offsets[string];
}

int32_t TextTable::GetStringCount(int32_t table) const {
  return m_counts && table >= 0 && table < m_tableCount ? m_counts[table] : 0;
}
