// Atomic writes reach the disk: the new file's bytes are flushed before the rename, and the
// folder after it (or a power loss can bring the old file back); a failed flush fails the write
// and leaves the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Paths.h"
#include "support/TempDir.h"

namespace {
// Puts a recording function in place of the sync call that host::WriteFileAtomic makes, then
// checks what was flushed, in which order, and what a failed flush leaves behind. RecordSync notes
// the device and inode behind each descriptor. That pair stays the same when a file is renamed, so
// a flush made under the temporary name can be matched to the final path afterwards.
struct Synced {
  dev_t device;
  ino_t inode;
  bool folder;
};
std::vector<Synced> s_synced;
bool s_failFileSync = false;

int RecordSync(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return -1;
  s_synced.push_back({info.st_dev, info.st_ino, S_ISDIR(info.st_mode)});
  // Fails regular files only, and sets errno as a real fsync would; folders still sync.
  if (s_failFileSync && S_ISREG(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  return fsync(fd);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_synced.clear();
    s_failFileSync = false;
    host::SetSyncFunctionForTests(RecordSync);
  }
  // The hook lives outside the fixture, so it is taken out before other tests write files.
  void TearDown() override { host::SetSyncFunctionForTests(nullptr); }
  std::string m_dir = ss_test::TempDir("atomic");
};

TEST_F(AtomicWriteTest, TheFileThenItsFolderAreFlushed) {
  const std::string path = m_dir + "/statistics0";
  ASSERT_TRUE(host::WriteFileAtomic(path, "old", 3));
  // Drops the first write's records, so the count of two below belongs to the replacing write
  // alone.
  s_synced.clear();
  ASSERT_TRUE(host::WriteFileAtomic(path, "new bytes", 9));
  struct stat file {}, folder {};
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  ASSERT_EQ(stat(m_dir.c_str(), &folder), 0);
  ASSERT_EQ(s_synced.size(), 2u);
  EXPECT_TRUE(!s_synced[0].folder && s_synced[0].device == file.st_dev && s_synced[0].inode == file.st_ino)
      << "the new file's bytes, before it replaces the old";
  EXPECT_TRUE(s_synced[1].folder && s_synced[1].device == folder.st_dev && s_synced[1].inode == folder.st_ino)
      << "the folder, so the rename lasts";
}

TEST_F(AtomicWriteTest, AFailedFlushFailsTheWriteAndKeepsTheOldFile) {
  const std::string path = m_dir + "/savegame";
  ASSERT_TRUE(host::WriteFileAtomic(path, "old", 3));
  // Set after the first write, so that there is an old file to keep.
  s_failFileSync = true;
  EXPECT_FALSE(host::WriteFileAtomic(path, "new bytes", 9));
  EXPECT_EQ(Read(path), "old");
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file left";
}

}  // namespace
