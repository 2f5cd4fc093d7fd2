// TextTable: entries written byte by byte, lookup by id, empty strings, language switching and
// malformed entries that must leave their table empty.
#include "game/interface/sprites/TextTable.h"

#include <cstring>

#include "GuiFixtures.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

// u8 table, u32 count, count u32 ends, then the block.
std::string Entry(uint8_t table, const std::vector<uint32_t>& ends, const std::string& block) {
  // The count comes from ends.size(), so it matches the list that follows; a bad entry has to come
  // from its end values, from its table number or from cutting the result short. Entry(3, {6, 6,
  // 12}, block) with a 12-byte block is 1 + 4 + 12 + 12 = 29 bytes.
  bake::ByteWriter w;
  w.U8(table).U32(static_cast<uint32_t>(ends.size()));
  for (uint32_t e : ends) w.U32(e);
  w.Bytes(block);
  return w.AsString();
}

// 22 entries per language; only the given tables hold strings.
std::vector<std::string> Language(const std::vector<std::pair<uint8_t, std::string>>& filled) {
  std::vector<std::string> entries;
  // An entry's place in the list is its table number, so a table without strings still needs an
  // entry, one with a count of 0. If filled names a table twice, the later bytes win.
  for (uint8_t t = 0; t < 22; ++t) {
    std::string e = Entry(t, {}, "");
    for (const auto& [table, bytes] : filled)
      if (table == t) e = bytes;
    entries.push_back(e);
  }
  return entries;
}

class TextTableTest : public BundleTest {};

TEST_F(TextTableTest, IdsSplitIntoTableAndStringAndEmptyStringsReadAsNone) {
  // The length is given because the text holds zero bytes; built from the bare literal, the string
  // would stop after "hello".
  std::string block("hello\0world\0", 12);
  // String i runs from the end before it, or 0 for the first, to its own end. {6, 6, 12} gives
  // string 0 bytes 0 to 5, string 1 nothing and string 2 bytes 6 to 11.
  std::vector<std::string> en = Language({{3, Entry(3, {6, 6, 12}, block)},
                                          {0, Entry(0, {4}, std::string("abc\0", 4))}});
  Write("texts", IndexedPack(en));
  TextTable table(8, 22);
  ASSERT_TRUE(table.LoadLanguage(0));
  EXPECT_EQ(TextTable::GetInstance(), &table);
  ASSERT_EQ(table.GetStringCount(3), 3);
  // An id is table * 1024 + string, so 0x0C00 = 3072 = 3 * 1024 is string 0 of table 3.
  const char* s0 = table.GetText(0x0C00);
  ASSERT_NE(s0, nullptr);
  EXPECT_STREQ(s0, "hello");
  EXPECT_EQ(table.GetText(0x0C01), nullptr) << "start equals end";
  const char* s2 = table.GetText(0x0C02);
  ASSERT_NE(s2, nullptr);
  EXPECT_STREQ(s2, "world");
  EXPECT_EQ(s2 - s0, 6) << "string 2 starts at offset 6 of the block";
  EXPECT_EQ(table.GetText(TextTable::MakeId(3, 5)), nullptr) << "0x0C05: string 5 of table 3";
  EXPECT_EQ(TextTable::MakeId(3, 5), 0x0C05);
  EXPECT_STREQ(table.GetText(0), "abc");
}

TEST_F(TextTableTest, UnknownIdsAndTablesReadAsNone) {
  Write("texts", IndexedPack(Language({{1, Entry(1, {2}, std::string("x\0", 2))}})));
  TextTable table(8, 22);
  ASSERT_TRUE(table.LoadLanguage(0));
  // In order: a negative id, string 1 of table 1 which holds just string 0, the first table past
  // the end, a table far past it, and string 5 of the empty table 0.
  for (int32_t id : {-1, 1024 + 1, 1024 * 22, 1024 * 40 + 3, 5})
    EXPECT_EQ(table.GetText(id), nullptr) << id;
  EXPECT_STREQ(table.GetText(1024), "x");
}

TEST_F(TextTableTest, SwitchingLanguageReplacesEveryTableAndOutOfRangeLoadsEnglish) {
  bake::TextTableWriter writer;
  ASSERT_TRUE(writer.Set(0, TextTable::MakeId(0, 1), "Play"));
  ASSERT_TRUE(writer.Set(0, TextTable::MakeId(5, 0), "Only English"));
  ASSERT_TRUE(writer.Set(2, TextTable::MakeId(0, 1), "Spielen"));
  EXPECT_FALSE(writer.Set(0, TextTable::MakeId(22, 0), "no table 22"));
  Write("texts", writer.BuildPack());
  TextTable table(8, 22);
  ASSERT_TRUE(table.LoadLanguage(0));
  EXPECT_STREQ(table.GetText(1), "Play");
  ASSERT_TRUE(table.LoadLanguage(2));
  EXPECT_EQ(table.GetLanguage(), 2);
  EXPECT_STREQ(table.GetText(1), "Spielen");
  // English filled table 5 a moment ago, so this fails if a switch keeps old strings or falls back
  // to English.
  EXPECT_EQ(table.GetText(TextTable::MakeId(5, 0)), nullptr) << "German has no table 5";
  // With eight languages 8 is the first number out of range. The first pass starts from language
  // 2, so it has to bring the English strings back.
  for (int32_t language : {8, 12, -1}) {
    ASSERT_TRUE(table.LoadLanguage(language));
    EXPECT_EQ(table.GetLanguage(), 0);
    EXPECT_STREQ(table.GetText(TextTable::MakeId(5, 0)), "Only English") << language;
  }
}

TEST_F(TextTableTest, MissingPackFailsAndLeavesTablesEmpty) {
  TextTable table(8, 22);
  EXPECT_FALSE(table.LoadLanguage(0));
  EXPECT_TRUE(Logged("texts"));
  EXPECT_EQ(table.GetText(0), nullptr);
}

TEST_F(TextTableTest, MalformedEntriesAreRefusedAndTheRestLoads) {
  TextTable table(8, 22);
  // The header is 5 bytes, so 3 bytes end inside the count. Three ends would need 12 bytes after
  // it, but the cut at 9 leaves room for one. The last two rows have complete lists whose values
  // don't fit the block or fall from 4 to 2.
  const struct {
    const char* what;
    std::string bytes;
  } kBad[] = {
      {"shorter than its header", std::string("\x02\x01\x00", 3)},
      {"table number 22", Entry(22, {2}, std::string("a\0", 2))},
      {"more ends than bytes", Entry(2, {2, 4, 6}, "").substr(0, 9)},
      {"end past the block", Entry(2, {2, 40}, std::string("a\0b\0", 4))},
      {"ends going backwards", Entry(2, {4, 2}, std::string("abc\0", 4))},
  };
  for (const auto& bad : kBad) {
    EXPECT_FALSE(table.LoadEntry(reinterpret_cast<const uint8_t*>(bad.bytes.data()),
                                 static_cast<int32_t>(bad.bytes.size())))
        << bad.what;
    EXPECT_EQ(table.GetStringCount(2), 0) << bad.what;
  }
  // A string without its terminator still ends inside its own span.
  std::string noNul = Entry(2, {3, 6}, "abcdef");
  // The spans are "abc" and "def". The last byte of each gives way to the terminator, so they read
  // "ab" and "de" and neither runs on into its neighbour or past the block.
  ASSERT_TRUE(table.LoadEntry(reinterpret_cast<const uint8_t*>(noNul.data()),
                              static_cast<int32_t>(noNul.size())));
  EXPECT_STREQ(table.GetText(2048), "ab");
  EXPECT_STREQ(table.GetText(2049), "de");
}

TEST_F(TextTableTest, CountsAboveTheLimitAreClampedTo1024) {
  bake::ByteWriter w;
  // The count says 5000 but 1024 ends follow. The clamp must come before the block is located: the
  // block starts after 1024 * 4 bytes of ends, while 5000 ends would need 20000 bytes and the
  // entry has 6149.
  w.U8(4).U32(5000);
  for (uint32_t i = 1; i <= 1024; ++i) w.U32(2 * i);
  for (uint32_t i = 0; i < 1024; ++i) w.U8('a' + i % 26).U8(0);
  TextTable table(8, 22);
  ASSERT_TRUE(table.LoadEntry(w.Data().data(), static_cast<int32_t>(w.Size())));
  EXPECT_EQ(table.GetStringCount(4), 1024);
  EXPECT_STREQ(table.GetText(TextTable::MakeId(4, 1023)), "j");  // 1023 % 26 = 9
}

}  // namespace
}  // namespace gui_test
