// The save stream: chunk lengths and ends, bounded reads, whole-file loads and atomic saves
// that leave the previous file intact when the write fails or the process dies mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/application/SaveStream.h"
#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {
using saves_test::SavesTest;

// Exercises the stream in memory first and then on disk. While writing, BeginChunk leaves room for
// a four-byte length and EndChunk fills it in; after StartReading the same pair reads the length
// and moves to the chunk's end, so reader and writer must nest their calls alike. The file tests
// take their folder from SavesTest and judge SaveToFile by the bytes, inode or mode it leaves.
// Failing writes run in a forked child, which keeps the size limit and the signal away from the
// test process.
TEST(SaveStreamChunks, LengthCountsTheBytesAfterItAndEndChunkLandsAtTheEnd) {
  SaveStream s;
  std::vector<uint8_t> pad(100, 0xAB);
  ASSERT_TRUE(s.Write(pad.data(), 100));
  // The return value depends on the mode: the position of the length field while writing, here
  // 100, but the length itself while reading, as the 10 below.
  EXPECT_EQ(s.BeginChunk(), 100);
  ASSERT_TRUE(s.Write("0123456789", 10));
  s.EndChunk();
  EXPECT_EQ(s.Tell(), 114);
  int32_t stored = 0;
  std::memcpy(&stored, s.Data() + 100, 4);
  EXPECT_EQ(stored, 10);

  s.StartReading();
  s.Seek(100);
  EXPECT_EQ(s.BeginChunk(), 10);
  char six[6];
  ASSERT_TRUE(s.Read(six, 6));
  // Six of the ten bytes were read; EndChunk skips the other four, so a reader that takes less
  // than the chunk holds still lands on what follows.
  s.EndChunk();
  EXPECT_EQ(s.Tell(), 114);
}

TEST(SaveStreamChunks, NestedChunksPairUpThroughTheStack) {
  SaveStream s;
  s.BeginChunk();
  WriteS32(s.GetStream(), 7);
  s.BeginChunk();
  s.Write("abc", 3);
  s.EndChunk();
  s.EndChunk();
  WriteS32(s.GetStream(), 99);
  bake::ByteWriter want;
  // The outer 11 is 4 for the 7, 4 for the inner length and 3 for "abc". The 99 after them shows
  // that filling in the lengths puts the position back at the end.
  want.S32(11).S32(7).S32(3).Bytes("abc").S32(99);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), static_cast<size_t>(s.Tell())), want.AsString());

  s.StartReading();
  EXPECT_EQ(s.BeginChunk(), 11);
  int32_t seven = 0;
  ASSERT_TRUE(ReadS32(s.GetStream(), seven));
  EXPECT_EQ(seven, 7);
  EXPECT_EQ(s.BeginChunk(), 3);
  s.EndChunk();  // "abc" left unread
  s.EndChunk();
  int32_t after = 0;
  ASSERT_TRUE(ReadS32(s.GetStream(), after));
  EXPECT_EQ(after, 99);
}

TEST(SaveStreamChunks, LengthsFromDataAreCappedAtTheBytesRemaining) {
  struct Case {
    int32_t length;
    int32_t expected;
  };
  // Six bytes follow the length, so 1000 and INT32_MAX are cut to 6 and -5 is raised to 0. The end
  // then lies at 10 or 4, never before the chunk's data or past the stream.
  for (Case c : {Case{1000, 6}, Case{-5, 0}, Case{INT32_MAX, 6}, Case{6, 6}}) {
    SCOPED_TRACE(c.length);
    SaveStream s;
    WriteS32(s.GetStream(), c.length);
    s.Write("abcdef", 6);
    s.StartReading();
    EXPECT_EQ(s.BeginChunk(), c.expected);
    s.EndChunk();
    EXPECT_EQ(s.Tell(), 4 + c.expected);
  }
  SaveStream empty;
  empty.StartReading();
  // With no bytes to hold a length the result is -1, which tells a missing chunk from an empty
  // one.
  EXPECT_EQ(empty.BeginChunk(), -1);
  empty.EndChunk();
  empty.EndChunk();  // unmatched: ignored
  EXPECT_EQ(empty.Tell(), 0);
}

TEST(SaveStreamReads, AShortReadReportsFailureAndLeavesTypedValuesAlone) {
  SaveStream s;
  s.Write("\x01\x02", 2);
  s.StartReading();
  int32_t v = 42;
  EXPECT_FALSE(ReadS32(s.GetStream(), v));
  EXPECT_EQ(v, 42);
  char buf[4] = {};
  s.Seek(0);
  // The raw read fails too but, unlike ReadS32, hands over the two bytes there were, so a caller
  // must check the result before using the buffer.
  EXPECT_FALSE(s.Read(buf, 4));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 2);
}

TEST(SaveStreamReads, GrowsPastTheInlineBuffer) {
  SaveStream s;
  std::vector<uint8_t> big(MemoryStream::kInlineSize + 10, 0x5A);
  ASSERT_TRUE(s.Write(big.data(), static_cast<int32_t>(big.size())));
  EXPECT_EQ(s.Tell(), static_cast<int32_t>(big.size()));
}

TEST_F(SavesTest, SaveAndLoadAFileWhole) {
  SaveStream out;
  WriteS32(out.GetStream(), 0x01020304);
  out.Write("xyz", 3);
  ASSERT_TRUE(out.SaveToFile("somefile"));
  EXPECT_EQ(ReadFile("somefile"), std::string("\x04\x03\x02\x01xyz", 7));
  EXPECT_FALSE(Exists("somefile.tmp"));

  SaveStream in;
  ASSERT_TRUE(in.LoadFromFile("somefile"));
  EXPECT_TRUE(in.IsReading());
  EXPECT_EQ(in.Size(), 7);
  in.SeekToEnd();
  EXPECT_EQ(in.Tell(), 7);
  // Saving a loaded stream after SeekToEnd copies it byte for byte.
  ASSERT_TRUE(in.SaveToFile("copy"));
  EXPECT_EQ(ReadFile("copy"), ReadFile("somefile"));

  EXPECT_TRUE(SaveStream::FileExists("somefile"));
  EXPECT_TRUE(SaveStream::DeleteFile("somefile"));
  EXPECT_FALSE(SaveStream::FileExists("somefile"));
  EXPECT_FALSE(SaveStream::DeleteFile("somefile"));
  EXPECT_FALSE(in.LoadFromFile("somefile"));
}

// The same bytes saved again leave the file as it was (no new file renamed over it); other
// bytes, or a file of another mode, are written anew.
TEST_F(SavesTest, SavingTheBytesTheFileHoldsLeavesItAlone) {
  // A save that renames a new file into place changes the inode, so an equal number shows that the
  // file was not replaced. A missing file gives 0, which is ruled out below before any comparison.
  auto inode = [this](const std::string& name) {
    struct stat info {};
    return stat(Path(name).c_str(), &info) == 0 ? info.st_ino : 0;
  };
  SaveStream first;
  first.Write("same", 4);
  ASSERT_TRUE(first.SaveToFile("settings"));
  const auto written = inode("settings");
  ASSERT_NE(written, 0u);
  ASSERT_TRUE(first.SaveToFile("settings"));
  EXPECT_EQ(inode("settings"), written);

  SaveStream other;
  // As long as "same", so a comparison of sizes alone would wrongly skip this write.
  other.Write("sane", 4);
  ASSERT_TRUE(other.SaveToFile("settings"));
  EXPECT_NE(inode("settings"), written);
  EXPECT_EQ(ReadFile("settings"), "sane");

  // The bytes stay equal and only the mode differs, which must be enough to write the file anew
  // with mode 0644.
  ASSERT_EQ(chmod(Path("settings").c_str(), 0600), 0);
  const auto privateCopy = inode("settings");
  ASSERT_TRUE(other.SaveToFile("settings"));
  EXPECT_NE(inode("settings"), privateCopy);
  struct stat info {};
  ASSERT_EQ(stat(Path("settings").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(Exists("settings.tmp"));
}

TEST_F(SavesTest, AFileLargerThanAnySaveIsRefused) {
  std::string huge(static_cast<size_t>(SaveStream::kMaxFileSize) + 1, 'x');
  WriteFile("huge", huge);
  SaveStream s;
  EXPECT_FALSE(s.LoadFromFile("huge"));
  EXPECT_EQ(s.Size(), 0);
}

// Runs a save of 8000 bytes in a child whose file size limit is 1000 bytes: the write fails
// half way (SIGXFSZ ignored) or the process is killed by it (SIGXFSZ's default action).
int SaveUnderFileSizeLimit(bool killed) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The default action of SIGXFSZ dumps core; this keeps the killed child from leaving a core
    // file.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    SaveStream s;
    std::vector<uint8_t> data(8000, 0x77);
    s.Write(data.data(), static_cast<int32_t>(data.size()));
    bool ok = s.SaveToFile("savesettings");
    // The code is turned round: 0 means the save failed, as the test wants. _exit skips the exit
    // handlers and buffered output the child inherited from the test process.
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A folder in the checkpoint's place (a user's mistake, a broken copy) is moved aside, said
// once, the first time the checkpoint is written; the checkpoint then writes.
TEST_F(SavesTest, AFolderInASavesPlaceIsMovedAsideWhenTheSaveIsWritten) {
  ASSERT_EQ(mkdir(Path("savegame").c_str(), 0755), 0);
  WriteFile("savegame/inside", "kept");
  // The first save finds the folder, the second a plain file, so the message must appear at
  // attempt 0 and not again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SaveStream s;
    s.Write("abc", 3);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.SaveToFile("savegame")) << attempt;
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t kept = said.find("saves: " + Path("savegame") + " is not a file; kept as " + Path("savegame.damaged"));
    EXPECT_EQ(kept != std::string::npos, attempt == 0) << said;
  }
  EXPECT_EQ(ReadFile("savegame"), "abc");
  EXPECT_EQ(ReadFile("savegame.damaged/inside"), "kept");
}

TEST_F(SavesTest, AWriteThatFailsHalfWayKeepsThePreviousFile) {
  const std::string previous("previous settings bytes");
  WriteFile("savesettings", previous);
  int status = SaveUnderFileSizeLimit(false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveToFile reported success";
  EXPECT_EQ(ReadFile("savesettings"), previous);
  EXPECT_FALSE(Exists("savesettings.tmp"));
}

TEST_F(SavesTest, AProcessKilledMidWriteKeepsThePreviousFile) {
  const std::string previous("previous settings bytes");
  WriteFile("savesettings", previous);
  int status = SaveUnderFileSizeLimit(true);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // A killed process cannot remove its temporary file, so this test, unlike the one above, asks
  // nothing about it; the name must still lead to the old bytes.
  EXPECT_EQ(ReadFile("savesettings"), previous);
  SaveStream s;
  ASSERT_TRUE(s.LoadFromFile("savesettings"));
  EXPECT_EQ(s.Size(), static_cast<int32_t>(previous.size()));
}

}  // namespace
