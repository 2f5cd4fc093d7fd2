// The 2D pack reader on packs written byte by byte: index ranges, empty entries, the entry
// stream's lifetime, case-insensitive names, and packs that disagree with their file.
#include <gtest/gtest.h>

#include <string>

#include "game/interface/sprites/ResourcePack.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {

class ResourcePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("respack");
    host::SetBundleDir(m_dir);
  }
  void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ss_test::WriteFile(m_dir + "/" + name, bytes)); }
  std::string m_dir;
};

// Offsets {0, 16, 21, 21, 24}: a name table naming "level1.btessa" and "EMPTY", a 5-byte
// entry, an empty entry and a 3-byte entry.
std::string NamedPack() {
  bake::ByteWriter w;
  w.U16(5).U32(0).U32(26).U32(31).U32(31).U32(34);
  w.U16(2).Str("level1.btessa").Str("EMPTY").Zeros(26 - 2 - 15 - 7);
  w.Bytes("hello");
  w.Bytes("abc");
  return w.AsString();
}

TEST_F(ResourcePackTest, ReadsEntriesByIndexAndName) {
  Put("tess", NamedPack());
  ResourcePack pack;
  ASSERT_TRUE(pack.Open("tess"));
  EXPECT_EQ(pack.GetOffsetCount(), 5);
  EXPECT_EQ(pack.FindEntry("LEVEL1.BTESSA"), 1);
  EXPECT_EQ(pack.FindEntry("empty"), 2);
  EXPECT_EQ(pack.FindEntry("level2.btessa"), -1);

  EXPECT_EQ(pack.GetEntrySize(1), 5);
  EXPECT_EQ(pack.GetEntrySize(2), 0);
  EXPECT_EQ(pack.GetEntrySize(4), 0);  // N - 1 is past the last entry
  EXPECT_EQ(pack.GetEntrySize(-1), 0);

  uint8_t* owned = pack.ReadEntry(3, true);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(owned), 3), "abc");
  delete[] owned;
  uint8_t* borrowed = pack.ReadEntry(1, false);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(borrowed), 5), "hello");

  MemoryStream* first = pack.OpenEntryStream(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetLength(), 5);
  MemoryStream* second = pack.OpenEntryStream(3);  // deletes the first (ASan would see a reuse)
  ASSERT_NE(second, nullptr);
  char text[4] = {};
  EXPECT_EQ(second->Read(text, 3), 3);
  EXPECT_STREQ(text, "abc");

  EXPECT_EQ(pack.OpenEntryStream(2), nullptr);   // equal offsets: no empty stream
  EXPECT_EQ(pack.OpenEntryStream(4), nullptr);
  EXPECT_EQ(pack.ReadEntry(-1, true), nullptr);
}

TEST_F(ResourcePackTest, PackWithOneOffsetHoldsNothing) {
  bake::ByteWriter w;
  w.U16(1).U32(0);
  Put("bare", w.AsString());
  ResourcePack pack;
  ASSERT_TRUE(pack.Open("bare"));
  EXPECT_EQ(pack.GetEntrySize(0), 0);
  EXPECT_EQ(pack.OpenEntryStream(0), nullptr);
  EXPECT_EQ(pack.FindEntry("anything"), -1);
}

TEST_F(ResourcePackTest, MissingAndMalformedPacksDoNotOpen) {
  bake::ByteWriter pastEnd;
  pastEnd.U16(2).U32(0).U32(100).Bytes("short");
  Put("pastend", pastEnd.AsString());
  Put("stub", std::string("\x01", 1));

  ResourcePack pack;
  EXPECT_FALSE(pack.Open("missing"));
  EXPECT_FALSE(pack.Open("pastend"));
  EXPECT_FALSE(pack.Open("stub"));
  EXPECT_EQ(pack.OpenEntryStream(0), nullptr);
  EXPECT_EQ(pack.ReadEntry(0, true), nullptr);
  EXPECT_EQ(pack.FindEntry("x"), -1);

  // Reopening another pack drops the previous one's state.
  Put("tess", NamedPack());
  ASSERT_TRUE(pack.Open("tess"));
  ASSERT_NE(pack.OpenEntryStream(1), nullptr);
  ASSERT_TRUE(pack.Open("tess"));
  EXPECT_EQ(pack.FindEntry("empty"), 2);
}

}  // namespace
