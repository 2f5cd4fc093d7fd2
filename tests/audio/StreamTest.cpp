// Memory and file streams: the seek rule (origin 2 counts back from the last byte), reads at
// the end, end-of-stream on both kinds, data ownership, the directory prefix and the mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AudioTestUtil.h"
#include "TONO/FileSystem.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"

namespace {

using namespace tono;

// position is what Tell must give afterwards; a refused seek leaves it at 10. With 100 bytes,
// origin 2 lands on 99 - offset: 99 gives 0, -1 gives 100, which is still allowed, while 100 and
// -2 fall outside.
struct SeekCase {
  int offset;
  int origin;
  int result;
  int position;
};

// From position 10 of a 100-byte stream.
const SeekCase kSeekTable[] = {
    {0, 2, 0, 99},   {-1, 2, 0, 100}, {101, 0, -1, 10}, {5, 7, 0, 10},  {100, 0, 0, 100},
    {-1, 0, -1, 10}, {5, 1, 0, 15},   {-11, 1, -1, 10}, {99, 2, 0, 0},  {100, 2, -1, 10},
    {-2, 2, -1, 10},
};

// The parameter picks the stream kind: true is a file, false is memory.
class StreamKinds : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; ++i) m_bytes.push_back(static_cast<char>(i));
    if (GetParam()) {
      m_path = audio_test::TempPath("stream100.bin");
      ASSERT_TRUE(audio_test::WriteFile(m_path, m_bytes));
      m_stream = StreamCFileFactory(const_cast<char*>(m_path.c_str()));
    } else {
      StreamMemoryBufferParams p;
      // The stream may refer to these bytes rather than copy them. m_bytes is a member, so it
      // lives until after TearDown has deleted the stream.
      p.data = &m_bytes[0];
      p.size = 100;
      m_stream = StreamMemoryBufferFactory(&p);
    }
    ASSERT_NE(m_stream, nullptr);
    m_cursor = m_stream->CreateNewCursor();
    ASSERT_NE(m_cursor, nullptr);
  }
  void TearDown() override {
    if (m_stream) m_stream->DestroyCursor(m_cursor);
    TonoDelete(m_stream);
  }
  std::string m_bytes;
  std::string m_path;
  StreamInterface* m_stream = nullptr;
  StreamCursorInterface* m_cursor = nullptr;
};

TEST_P(StreamKinds, SeekTable) {
  EXPECT_EQ(m_stream->Size(), 100);
  EXPECT_EQ(m_stream->GetType(), GetParam() ? 1 : 0);
  for (const SeekCase& c : kSeekTable) {
    // Starting again from 10 keeps the rows independent and tells a refused seek from one that
    // moved.
    ASSERT_EQ(m_cursor->Seek(10, 0), 0);
    // Unknown origins fail on a file cursor; the memory cursor keeps its position and succeeds.
    int expected = (c.origin > 2 && GetParam()) ? -1 : c.result;
    EXPECT_EQ(m_cursor->Seek(c.offset, c.origin), expected) << c.offset << " from " << c.origin;
    EXPECT_EQ(m_cursor->Tell(), c.position) << c.offset << " from " << c.origin;
  }
}

TEST_P(StreamKinds, ReadsAndEnd) {
  unsigned char buf[8] = {};
  ASSERT_EQ(m_cursor->Seek(96, 0), 0);
  // Only bytes 96 to 99 are left, so 8 requested give 4, and the next read gives 0 rather than an
  // error.
  EXPECT_EQ(m_cursor->Read(buf, 8), 4);
  EXPECT_EQ(buf[0], 96);
  EXPECT_EQ(buf[3], 99);
  EXPECT_EQ(m_cursor->Read(buf, 8), 0);
  EXPECT_TRUE(m_cursor->EndOfStream());
  ASSERT_EQ(m_cursor->Seek(99, 0), 0);
  // The file cursor counts the last byte as the end; the memory cursor does not.
  EXPECT_EQ(m_cursor->EndOfStream(), GetParam());
  EXPECT_EQ(m_cursor->Read(buf, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StreamKinds, ::testing::Values(false, true));

TEST(StreamMemory, OwnershipAndReference) {
  char data[4] = {1, 2, 3, 4};
  StreamMemoryBufferParams p;
  p.data = data;
  p.size = 4;
  p.copy = false;
  // Without copy the stream borrows the caller's array, which has to outlive it.
  StreamMemoryBuffer referenced(&p);
  EXPECT_EQ(referenced.m_data, reinterpret_cast<unsigned char*>(data));
  EXPECT_FALSE(referenced.m_ownsData);

  p.copy = true;
  StreamMemoryBuffer copied(&p);
  EXPECT_NE(copied.m_data, reinterpret_cast<unsigned char*>(data));
  EXPECT_TRUE(copied.m_ownsData);
  StreamCursorInterface* c = copied.CreateNewCursor();
  unsigned char* ref = nullptr;
  EXPECT_TRUE(c->AllowBufferReference());
  // ReadRef lends a pointer into the stream's own buffer but advances the position as a normal
  // read does.
  EXPECT_EQ(c->ReadRef(ref, 3), 3);
  EXPECT_EQ(ref, copied.m_data);
  EXPECT_EQ(c->Tell(), 3);
  copied.DestroyCursor(c);

  p.size = 0;
  StreamMemoryBuffer empty(&p);
  EXPECT_EQ(empty.m_data, nullptr);
  StreamMemoryBuffer none(nullptr);
  EXPECT_EQ(none.Size(), 0);
}

TEST(StreamFile, MissingFileRefusesCursors) {
  // The factory returns an object even for a missing file; the failure shows as size 0 and a null
  // cursor.
  StreamInterface* s = StreamCFileFactory(const_cast<char*>("/nonexistent/no.wav"));
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(s->CreateNewCursor(), nullptr);
  TonoDelete(s);
}

TEST(FileSystem, DirectoryIsAPlainPrefix) {
  std::string dir = audio_test::TempPath("prefix");
  // No separator is added: the directory string and the name simply join, here ending in
  // prefixname.bin.
  ASSERT_TRUE(audio_test::WriteFile(dir + "name.bin", "abc"));
  FileSystemInterface* fs = FileSystemInterface::GetInstance();
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->PushDirectory(&dir[0]), 0);
  char name[] = "name.bin";
  FileInterface* f = fs->OpenFile(name);
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  EXPECT_EQ(f->Read(buf, 1, 4), 3);
  EXPECT_EQ(fs->CloseFile(f), 0);
  // The prefix is gone after this although the call returns -1, as the failed OpenFile shows.
  EXPECT_EQ(fs->PopDirectory(), -1);
  EXPECT_EQ(fs->OpenFile(name), nullptr);
  EXPECT_EQ(fs->PopDirectory(), -1);
  EXPECT_EQ(fs->PushDirectory(nullptr), -1);
  EXPECT_EQ(fs->CloseFile(nullptr), -1);
  EXPECT_EQ(fs->SetArchive(nullptr), -1);
}

TEST(TonoMutex, TryLockHeldElsewhereFailsAtOnce) {
  Mutex m;
  std::atomic<int> stage{0};
  std::thread holder([&] {
    m.Lock();
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    m.Unlock();
  });
  while (stage != 1) std::this_thread::yield();
  // If TryLock waited here, stage would never become 2 and the holder would never unlock, so the
  // test would hang.
  EXPECT_FALSE(m.TryLock());
  stage = 2;
  // Joining guarantees that the unlock has happened before the second TryLock.
  holder.join();
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
}

}  // namespace
