// Packs written byte by byte: entry sizes and names, case-insensitive lookup, seek tracking, and
// packs whose tables disagree with the file.
#include <gtest/gtest.h>

#include <string>

#include "core/PackArchive.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

// Builds small packs in a temporary folder and reads them back through PackArchive. SetUp makes
// that folder the bundle directory, so Put has to write a file there before Open can find it by
// its bare name. Some packs come from PackWriter; others are laid out by hand, where a test needs
// exact offsets or a broken table. Entry 0 of a pack is its name table, so the first named entry
// has index 1.
class PackArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("packs");
    host::SetBundleDir(m_dir);
  }
  // A failed ASSERT here leaves only Put, not the test that called it; the test runs on and fails
  // later at Open.
  void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ss_test::WriteFile(m_dir + "/" + name, bytes)); }
  std::string m_dir;
};

// N = 3 offsets {0, 10, 25}: the name table (10 bytes: one name "Tex") and one 15-byte entry.
std::string ThreeOffsetPack() {
  bake::ByteWriter w;
  // Offsets count from the end of the offset table. That table takes 2 + 3 * 4 = 14 bytes, so
  // offset 10 is byte 24 of the file.
  w.U16(3).U32(0).U32(10).U32(25);
  w.U16(1).Str("Tex").Zeros(3);  // 2 + 5 + 3 padding = 10
  w.Bytes("fifteen bytes!!");
  return w.AsString();
}

TEST_F(PackArchiveTest, EntriesSizesAndNamesOfAHandWrittenPack) {
  Put("tiny", ThreeOffsetPack());
  PackArchive pack;
  ASSERT_EQ(pack.Open("tiny"), 1);
  EXPECT_EQ(pack.Open("tiny"), 1);  // already open: nothing changes
  EXPECT_EQ(pack.GetCount(), 3);
  EXPECT_EQ(pack.GetEntrySize(0), 10);
  EXPECT_EQ(pack.GetEntrySize(1), 15);
  // An entry's size is the next offset minus its own. The last offset only marks the end of the
  // data, so index 2 is counted but has no size and no name.
  EXPECT_EQ(pack.GetEntrySize(2), 0);
  EXPECT_EQ(pack.GetEntrySize(-1), 0);
  // Names keep the spelling that first entered the pool: read them before looking up.
  EXPECT_STREQ(pack.GetEntryName(1).c_str(), "Tex");
  EXPECT_EQ(pack.FindEntry("tEX"), 1);
  EXPECT_TRUE(pack.GetEntryName(0).IsNull());
  EXPECT_TRUE(pack.GetEntryName(2).IsNull());
  EXPECT_EQ(pack.FindEntry("nothing"), -1);

  MemoryStream entry;
  ASSERT_EQ(pack.OpenEntry("TEX", entry), 1);
  EXPECT_EQ(entry.GetLength(), 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.Data()), 15), "fifteen bytes!!");
}

TEST_F(PackArchiveTest, ClosedPackReportsNothing) {
  PackArchive pack;
  EXPECT_EQ(pack.Open("missing"), 0);
  // A count of -1 marks a pack that is not open.
  EXPECT_EQ(pack.GetCount(), -1);
  EXPECT_EQ(pack.GetEntrySize(0), 0);
  EXPECT_TRUE(pack.GetEntryName(1).IsNull());
  EXPECT_EQ(pack.FindEntry("Tex"), -1);
  MemoryStream s;
  EXPECT_EQ(pack.OpenEntry("Tex", s), 0);
  EXPECT_FALSE(s.IsStreamOpen());
}

TEST_F(PackArchiveTest, EmptyEntryCannotBeOpened) {
  bake::PackWriter writer;
  writer.Add("empty", "");
  writer.Add("full", "x");
  Put("p", writer.Build());
  PackArchive pack;
  ASSERT_EQ(pack.Open("p"), 1);
  MemoryStream s;
  EXPECT_EQ(pack.OpenEntry("empty", s), 0);
  EXPECT_EQ(pack.OpenEntry("full", s), 1);
}

TEST_F(PackArchiveTest, ReadOrderDoesNotChangeTheBytes) {
  bake::PackWriter writer;
  for (int i = 1; i <= 10; ++i) writer.Add("e" + std::to_string(i), std::string(static_cast<size_t>(i) * 7, static_cast<char>('a' + i)));
  Put("ordered", writer.Build());
  // The caller owns the array from ReadEntryData and frees it with delete[].
  auto readAll = [](std::initializer_list<int> order) {
    PackArchive pack;
    pack.Open("ordered");
    std::string out;
    for (int i : order) {
      uint8_t* data = pack.ReadEntryData(i);
      out += std::string(reinterpret_cast<char*>(data), static_cast<size_t>(pack.GetEntrySize(i))) + "|";
      delete[] data;
    }
    return out;
  };
  // Entry i holds 7 * i bytes, plus the bar. The first order steps back from 5 to 2 and the second
  // only moves forward, so entry 5 starts at 0 in a and at 14 + 1 = 15 in b.
  std::string a = readAll({5, 2, 9});
  std::string b = readAll({2, 5, 9});
  EXPECT_EQ(a.substr(0, 36), b.substr(15, 36));  // entry 5 (35 bytes + '|')
  EXPECT_EQ(a.substr(a.size() - 64), b.substr(b.size() - 64));  // entry 9
}

TEST_F(PackArchiveTest, MalformedPacksAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  bake::ByteWriter backwards, pastEnd, shortTable, lyingNames;
  backwards.U16(3).U32(0).U32(10).U32(5).Zeros(10);
  pastEnd.U16(2).U32(0).U32(1000).Zeros(10);
  shortTable.U16(50).U32(0);
  lyingNames.U16(2).U32(0).U32(4).U16(900).U16(2);  // 900 names declared in 4 bytes
  Case cases[] = {
      {"empty file", "", false},
      {"one byte", "\x01", false},
      {"offsets backwards", backwards.AsString(), false},
      {"offset past the end", pastEnd.AsString(), false},
      {"table longer than the file", shortTable.AsString(), false},
      {"name table lies about its count", lyingNames.AsString(), true},
  };
  for (auto& c : cases) {
    Put("bad", c.bytes);
    // A fresh pack for each case, since Open on an open one returns 1 without reading the new
    // file.
    PackArchive pack;
    EXPECT_EQ(pack.Open("bad"), c.opens ? 1 : 0) << c.name;
    if (c.opens) {
      EXPECT_EQ(pack.GetNameCount(), 0) << c.name;  // the truncated name is dropped
      EXPECT_EQ(pack.FindEntry("x"), -1);
    }
  }
}

}  // namespace
