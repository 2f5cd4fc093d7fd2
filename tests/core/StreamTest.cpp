// Memory stream growth and seek rules, the caller-block bound, CopyFrom, string readers, file
// paths and modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "host/Paths.h"
#include "support/TempDir.h"

namespace {

// Exercises streams from the buffer up: MemoryStream over its own storage and over a caller's
// block, copying between streams, the string and typed readers on top, and last files on disk. An
// owned stream grows in whole steps of 65536 bytes, so 70000 bytes need two, 131072. A caller's
// block never grows, which is why reads, writes and seeks on it are cut short or ignored. The
// readers keep no position of their own but move the stream beneath them.
TEST(MemoryStream, OwnedStreamGrowsIn64KStepsAndShrinksBackOnClose) {
  MemoryStream s;
  s.Open(MemoryStream::kModeWrite, 0, nullptr);
  std::vector<uint8_t> bytes(70000, 0xAB);
  EXPECT_EQ(s.Write(bytes.data(), 70000), 70000);
  EXPECT_EQ(s.Capacity(), 131072);
  EXPECT_EQ(s.GetLength(), 70000);
  EXPECT_EQ(s.Tell(), 70000);
  EXPECT_FALSE(s.UsesInlineBuffer());
  EXPECT_EQ(s.Data()[69999], 0xAB);
  s.Close();
  EXPECT_TRUE(s.UsesInlineBuffer());
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.Capacity(), 65536);
}

TEST(MemoryStream, OpenWithoutDataHasTheAskedSizeAtOnce) {
  MemoryStream s;
  s.Open(MemoryStream::kModeWrite, 65536, nullptr);
  EXPECT_EQ(s.GetLength(), 65536);
  EXPECT_EQ(s.Capacity(), 65536);
  EXPECT_TRUE(s.UsesInlineBuffer());
  s.Open(MemoryStream::kModeWrite, 65537, nullptr);
  EXPECT_EQ(s.Capacity(), 131072);
  EXPECT_TRUE(std::all_of(s.Data(), s.Data() + s.Capacity(), [](uint8_t b) { return b == 0; }));
  // A grown block keeps what was written and is zero past it, whatever the allocator hands out.
  const uint8_t mark[3] = {7, 8, 9};
  s.Seek(0, 0);
  s.Write(mark, 3);
  s.Seek(0, 2);
  s.Seek(200000, 0);  // grows; the position stays at the end of the data
  // Three steps hold only 196608 bytes, so reaching 200000 takes four.
  EXPECT_EQ(s.Capacity(), 262144);
  EXPECT_EQ(s.Data()[2], 9);
  EXPECT_TRUE(std::all_of(s.Data() + 3, s.Data() + s.Capacity(), [](uint8_t b) { return b == 0; }));
  // Opened again over its own buffer, it shows zeros, not what it held before.
  std::vector<uint8_t> bytes(100, 0xAB);
  s.Open(MemoryStream::kModeWrite, 0, nullptr);
  s.Write(bytes.data(), 100);
  s.Open(MemoryStream::kModeRead, 100, nullptr);
  // Filled with 0xFF so that the zeros checked below can only have come from Read.
  std::vector<uint8_t> read(100, 0xFF);
  EXPECT_EQ(s.Read(read.data(), 100), 100);
  EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0; }));
}

// A target before the start is clamped to 0. Past the end the owner of the buffer decides: a
// caller's block leaves the position alone, an owned writable one goes to the end of its data.
// Neither makes the data longer.
TEST(MemoryStream, SeekRules) {
  uint8_t block[16] = {};
  MemoryStream readOnly;
  readOnly.Open(MemoryStream::kModeRead, 16, block);
  readOnly.Seek(-5, kSeekSet);
  EXPECT_EQ(readOnly.Tell(), 0);
  readOnly.Seek(4, kSeekSet);
  readOnly.Seek(16 + 10, kSeekSet);  // beyond the end of a caller's block: ignored
  EXPECT_EQ(readOnly.Tell(), 4);
  readOnly.Seek(-2, kSeekEnd);
  EXPECT_EQ(readOnly.Tell(), 14);
  readOnly.Seek(3, 7);  // unknown origin
  EXPECT_EQ(readOnly.Tell(), 14);

  MemoryStream owned;
  owned.Open(MemoryStream::kModeWrite, 0, nullptr);
  owned.Write("abcd", 4);
  owned.Seek(1, kSeekSet);
  owned.Seek(4 + 10, kSeekSet);  // owned and writable: goes to the end of the data
  EXPECT_EQ(owned.Tell(), 4);
  EXPECT_EQ(owned.GetLength(), 4);
  owned.Seek(200000, kSeekSet);  // beyond the capacity: the buffer grows to hold it
  EXPECT_GE(owned.Capacity(), 200000);
  EXPECT_EQ(owned.Tell(), 4);
}

TEST(MemoryStream, ReadReturnsWhatRemains) {
  char block[] = "0123456789";
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, 10, block);
  s.Seek(6, kSeekSet);
  char out[10] = {};
  // Asking for more than is left is not an error: from position 6 of 10 the count is 4, and at the
  // end it is 0.
  EXPECT_EQ(s.Read(out, 10), 4);
  EXPECT_EQ(std::string(out, 4), "6789");
  EXPECT_EQ(s.Read(out, 10), 0);
}

TEST(MemoryStream, WriteOverCallerBlockCopiesOnlyWhatFits) {
  // Guard bytes around the block catch a write past its end.
  uint8_t storage[12];
  std::memset(storage, 0xEE, sizeof storage);
  MemoryStream s;
  // The stream covers storage[2] to storage[9]. Position 5 is storage[7], so only three of the
  // seven bytes fit, and storage[10] and storage[11] stay as guards.
  s.Open(MemoryStream::kModeWrite, 8, storage + 2);
  s.Seek(5, kSeekSet);
  EXPECT_EQ(s.Write("ABCDEFG", 7), 3);
  EXPECT_EQ(s.Tell(), 8);
  EXPECT_EQ(storage[10], 0xEE);
  EXPECT_EQ(storage[11], 0xEE);
  EXPECT_EQ(std::memcmp(storage + 7, "ABC", 3), 0);
  EXPECT_EQ(s.Write("X", 1), 0);
}

// The returned pointer lies inside the caller's block, so nothing is copied and nothing must be
// freed. A length of 0 gives the current place, not null; a length that does not fit gives null
// and leaves the position unchanged.
TEST(MemoryStream, ReadInPlacePointsIntoTheBuffer) {
  char block[] = "abcdef";
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, 6, block);
  const uint8_t* p = s.ReadInPlace(2);
  EXPECT_EQ(p, reinterpret_cast<uint8_t*>(block));
  EXPECT_EQ(s.Tell(), 2);
  EXPECT_EQ(s.ReadInPlace(0), reinterpret_cast<uint8_t*>(block + 2));
  EXPECT_EQ(s.ReadInPlace(5), nullptr);  // only 4 remain
  EXPECT_EQ(s.Tell(), 2);
}

// A source that records chunk sizes and can run dry early.
class CountingSource : public Stream {
 public:
  explicit CountingSource(int32_t available) : m_left(available) {}
  int32_t Read(void* buffer, int32_t length) override {
    int32_t n = std::min(length, m_left);
    std::memset(buffer, 'x', static_cast<size_t>(n));
    m_left -= n;
    // Records the length asked for, not the length delivered, so the test sees the chunk sizes
    // chosen by CopyFrom.
    chunks.push_back(length);
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  void Seek(int32_t, int) override {}
  int32_t Tell() override { return 0; }
  std::vector<int32_t> chunks;

 private:
  int32_t m_left;
};

// Drops the data and adds up the lengths. If CopyFrom wrote a full chunk after a short read, the
// total would show it.
class Sink : public Stream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t length) override {
    written += length;
    return length;
  }
  void Seek(int32_t, int) override {}
  int32_t Tell() override { return written; }
  int32_t written = 0;
};

TEST(Stream, CopyFromUsesKilobyteChunksAndStopsAtAShortRead) {
  CountingSource full(5000);
  Sink sink;
  EXPECT_EQ(sink.CopyFrom(full, 2500), 2500);
  EXPECT_EQ(full.chunks, (std::vector<int32_t>{1024, 1024, 452}));

  CountingSource dry(1500);
  Sink sink2;
  // The first chunk gives 1024 bytes and the second only 476, which ends the copy at 1500.
  EXPECT_EQ(sink2.CopyFrom(dry, 4000), 1500);
  EXPECT_EQ(sink2.written, 1500);

  CountingSource dry2(100);
  MemoryStream mem;
  mem.Open(MemoryStream::kModeWrite, 0, nullptr);
  EXPECT_EQ(mem.CopyFrom(dry2, 300), 100);
  EXPECT_EQ(mem.GetLength(), 100);
  EXPECT_EQ(mem.Tell(), 100);
}

TEST(StringReaders, ReadCStringKeepsWhatFitsAndSkipsTheRest) {
  uint8_t bytes[] = {5, 0, 'h', 'e', 'l', 'l', 'o', 2, 0, 'o', 'k'};
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, sizeof bytes, bytes);
  char small[4];
  // Four bytes hold three characters and the terminator. The position still moves past the whole
  // string, 2 + 5 = 7, so the next read starts at a length field.
  EXPECT_STREQ(ReadCString(s, small, sizeof small), "hel");
  EXPECT_EQ(s.Tell(), 7);
  EndianStream e(&s, 0);
  char buf[16];
  EXPECT_STREQ(e.ReadCString(buf, sizeof buf), "ok");
}

// An empty string and a failed read stay distinct: length 0 gives a pooled entry, while a string
// cut off by the end of the data gives the null name.
TEST(StringReaders, ReadStringOfZeroLengthIsThePooledEmptyString) {
  uint8_t bytes[] = {0, 0, 3, 0, 'a', 'b'};
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, sizeof bytes, bytes);
  InternedString empty = ReadString(s);
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty, InternedString(""));
  EXPECT_TRUE(ReadString(s).IsNull());  // length 3, only 2 bytes left
}

TEST(EndianStream, TypedReadsInBothByteOrders) {
  uint8_t bytes[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12};
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, sizeof bytes, bytes);
  // The second argument picks the byte order: 0 reads the low byte first, 1 the high byte first.
  EndianStream le(&s, 0);
  EXPECT_EQ(le.ReadU16(), 0x1234u);
  EXPECT_EQ(le.ReadS16(), -2);
  EXPECT_EQ(le.ReadU32(), 0x12345678u);
  EXPECT_EQ(le.ReadU32(), 0u);  // past the end: what was read, the rest zero
  // Both readers share s, so it must be rewound before the second starts.
  s.Seek(0, kSeekSet);
  EndianStream be(&s, 1);
  EXPECT_EQ(be.ReadU16(), 0x3412u);
  EXPECT_EQ(be.ReadS8(), -2);
}

// The flags choose both mode and folder. 0x100 switches the path from bundle to documents without
// changing the mode, as 0x1 and 0x101 show. In the table 0x8 outranks 0x2, since 0xA still
// appends, and 0x12 truncates where 0x2 alone keeps the contents.
TEST(FileStream, ModesAndPaths) {
  struct Row {
    int flags;
    const char* mode;
  } rows[] = {{0x1, "rb"}, {0x101, "rb"}, {0x120, "wb+"}, {0x2, "r+b"}, {0x3, "r+b"},
              {0x8, "ab"},  {0xA, "ab"},   {0x12, "wb+"},  {0x0, "rb"}};
  for (auto& row : rows) EXPECT_STREQ(FileStream::ModeForFlags(row.flags), row.mode) << row.flags;

  // The trailing slash is deliberate input: the built path must not double it.
  host::SetBundleDir("/some/bundle/");
  host::SetDocumentsDir(ss_test::TempDir("docs"));
  char path[1024];
  ASSERT_TRUE(FileStream::BuildPath("uber.xml", 0x1, path, sizeof path));
  EXPECT_STREQ(path, "/some/bundle/uber.xml");
  ASSERT_TRUE(FileStream::BuildPath("uber.xml", 0x101, path, sizeof path));
  EXPECT_EQ(std::string(path), host::DocumentsDir() + "/uber.xml");
}

TEST(FileStream, WriteReadAndDeleteInDocuments) {
  host::SetDocumentsDir(ss_test::TempDir("docs-rw"));
  {
    // The inner scope destroys the writer before the file is opened for reading.
    FileStream out("savesettings", 0x120);
    ASSERT_TRUE(out.IsOpen());
    EXPECT_EQ(out.Write("hello", 5), 5);
  }
  FileStream in("savesettings", 0x101);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.GetSize(), 5);
  char buf[8] = {};
  EXPECT_EQ(in.Read(buf, 8), 5);
  // Closed before deletion, as some systems refuse to delete an open file.
  in.Close();
  EXPECT_EQ(FileStream::DeleteFile("savesettings"), 1);
  EXPECT_EQ(FileStream::DeleteFile("savesettings"), 0);
  // Opening a missing file for reading does not throw; IsOpen has to be asked.
  FileStream missing("savesettings", 0x101);
  EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
