// `bake dump` as a user meets it: every kind refuses a file of another kind in one line, one
// entry of a pack is dumped by name or index, a huge file costs only what its header asks for,
// `bake --help` lists every command, and languages are taken by code or index.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/TextTableWriter.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so bake runs in
// the test's own environment.
extern char** environ;

namespace {

// A pack laid out by hand: u16 N, N u32 offsets from the data area, a name table as entry 0.
std::string HandPack(const std::vector<std::pair<std::string, std::string>>& entries) {
  bake::ByteWriter names;
  names.U16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) names.Str(e.first);
  std::vector<std::string> data{names.AsString()};
  for (const auto& e : entries) data.push_back(e.second);
  bake::ByteWriter w;
  // N is one more than the number of entries, because the last offset marks the end of the last
  // entry. Three given entries make four with the name table, so N is 5, and the first given entry
  // has index 1.
  w.U16(static_cast<uint32_t>(data.size() + 1));
  uint32_t at = 0;
  w.U32(0);
  for (const std::string& d : data) w.U32(at += static_cast<uint32_t>(d.size()));
  for (const std::string& d : data) w.Bytes(d);
  return w.AsString();
}

// One node record: version 100, name, not a dummy, parent, position, rotation, scale, no pairs.
std::string NodeRecord(const std::string& name, float z) {
  bake::ByteWriter w;
  w.U32(100).Str(name).U8(0).S16(-1);
  // Parent -1 above makes the node a root, so its world position is its own (0, 0, z). After the
  // position come the identity rotation 0, 0, 0, 1 and a scale of 1.
  w.F32(0).F32(0).F32(z).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).U16(0);
  return w.AsString();
}

// The smallest level: no classes, no records, one group of two members, no preloads.
std::string SmallLevel() {
  bake::ByteWriter w;
  // The counts of classes, records and groups are 16 bits wide, that of the preloads 32. Between
  // them stands the group: name, member count 2, members 4 and 9.
  w.U16(0).U16(0).U16(1).Str("squad").U16(2).U16(4).U16(9).U32(0);
  return w.AsString();
}

// A legacy PVR header (52 bytes, "PVR!" at 44) for a 2 x 2 RGB565 texture, and its pixels.
std::string SmallPvr() {
  bake::ByteWriter w;
  // Eleven words put "PVR!" at byte 44, and the word after it completes the 52 bytes. The data
  // size of 8 agrees with 2 x 2 pixels of 16 bits.
  w.U32(52).U32(2).U32(2).U32(0).U32(19).U32(8).U32(16).U32(0xF800).U32(0x07E0).U32(0x001F).U32(0);
  w.Bytes("PVR!").U32(1);
  w.Bytes(std::string(8, '\x11'));
  return w.AsString();
}

std::string SmallWav() {
  bake::ByteWriter w;
  // 40 is 4 for WAVE, 24 for the fmt chunk and 12 for the data chunk.
  w.Bytes("RIFF").U32(40).Bytes("WAVEfmt ").U32(16).U16(1).U16(1).U32(8000).U32(16000).U16(2).U16(16);
  w.Bytes("data").U32(4).U16(0).U16(0);
  return w.AsString();
}

class BakeDumpChecks : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = ss_test::TempDir("bakedumpchecks"); }
  // Returns the path in single quotes, ready for RunBake, which goes through the shell; code that
  // needs the bare path has to strip them or build it from m_dir. EXPECT is used because ASSERT
  // cannot return from a function with a result.
  std::string Write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(ss_test::WriteFile(m_dir + "/" + name, bytes));
    return "'" + m_dir + "/" + name + "'";
  }
  std::string m_dir;
};

TEST_F(BakeDumpChecks, EveryKindRefusesAFileOfAnotherKind) {
  const std::string pack = Write("some.pack", HandPack({{"a", NodeRecord("A", 1)}, {"b", SmallLevel()}}));
  const std::string pvr = Write("t.pvr", SmallPvr());
  const std::string wav = Write("s.wav", SmallWav());
  const std::string xml = Write("t.xml", "<technique name=\"x\"/>\n");
  const std::string text = Write("oconf.bar", "QID 7\n");
  const std::string zeros = Write("zeros.bin", std::string(4096, '\0'));
  const std::string empty = Write("empty.bin", "");
  struct Row {
    const char* kind;
    std::string file;
    // A fragment of the message, looked for anywhere in the output.
    const char* says;
  };
  // A file of zeros has no signature to go by, so its counts decide: a level's take 2 + 2 + 2 + 4
  // = 10 bytes, and as they are all zero the content ends there, far short of 4096.
  const Row rows[] = {
      {"anim", pack, "is a pack, not an animation"},
      {"anim", zeros, "not an animation: its counts end at byte 2 of 4096"},
      {"anim", empty, "is empty, not an animation"},
      {"model", pack, "is a pack, not a model"},
      {"model", wav, "is a sound file, not a model"},
      {"level", pack, "is a pack, not a level file"},
      {"level", zeros, "not a level file: its counts end at byte 10 of 4096"},
      {"nodes", pvr, "is a PVR texture, not a list of node records"},
      {"pvr", pack, "is a pack, not a PVR texture"},
      {"pvr", zeros, "is not a PVR texture"},
      {"sprite", wav, "is a sound file, not sprite data"},
      {"sprite", pack, "is a pack without sprite data"},
      {"technique", pvr, "is a PVR texture, not a technique file"},
      {"sound", xml, "is an XML document, not a WAV"},
      {"oconf", pack, "is a pack, not an oconf.bar"},
      {"pack", text, "is a text file, not a pack"},
      {"texts", pvr, "is a PVR texture, not a text pack"},
      {"texts", pack, "without a text table"},
      {"gui", xml, "is an XML document, not a layout pack"},
      {"gui", pack, "without a readable layout"},
      {"fonts", wav, "is a sound file, not a fonts pack"},
      {"fonts", pack, "without a readable font"},
  };
  for (const Row& row : rows) {
    auto r = ss_test::RunBake(std::string("dump ") + row.kind + " " + row.file);
    // Exit code 1 stands for a refused file; the tests below expect 2 for a wrong command line.
    EXPECT_EQ(r.exitCode, 1) << row.kind << " " << row.file << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("bake dump ") + row.kind + ": "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << row.kind << " " << row.file << "\n" << r.out;
  }
  // Something that is not a file at all.
  auto r = ss_test::RunBake("dump anim '" + m_dir + "'");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("is not a file"), std::string::npos) << r.out;
}

TEST_F(BakeDumpChecks, DumpsOneEntryOfAPackByNameOrIndex) {
  const std::string pack = Write("mixed", HandPack({{"Root.nodes", NodeRecord("Root", 5)}, {"tiny.level", SmallLevel()},
                                                    {"t", SmallPvr()}}));
  struct Row {
    std::string args;
    std::string says;
  };
  // Names match without regard to case. The message shows the path bare, hence the substr that
  // takes the quotes off.
  const Row rows[] = {
      {"dump nodes " + pack + " Root.nodes", "nodes " + pack.substr(1, pack.size() - 2) + " entry Root.nodes (1): 1\n"},
      {"dump nodes " + pack + " root.NODES", "world position (0, 0, 5)"},
      {"dump nodes " + pack + " 1", "world position (0, 0, 5)"},
      {"dump level " + pack + " tiny.level", "0 classes, 0 records, 1 groups, 0 preloaded animations"},
      {"dump level " + pack + " 2", "group \"squad\": 4 9"},
      {"dump pvr " + pack + " t", "size 2 x 2"},
  };
  for (const Row& row : rows) {
    auto r = ss_test::RunBake(row.args);
    EXPECT_EQ(r.exitCode, 0) << row.args << "\n" << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << row.args << "\n" << r.out;
  }
  // The name table counts as entry 0, so three given entries make indices 0 to 3 and 4 is refused.
  // Entry 1 exists but holds a node record, not a level.
  const Row refused[] = {
      {"dump nodes " + pack + " missing", "has no entry named missing"},
      {"dump nodes " + pack + " 4", "has 4 entries (0..3), not entry 4"},
      {"dump level " + pack + " 1", "not a readable level file"},
      {"dump anim " + Write("plain", NodeRecord("X", 0)) + " 1", "is not a pack, so it has no entry 1"},
  };
  for (const Row& row : refused) {
    auto r = ss_test::RunBake(row.args);
    EXPECT_EQ(r.exitCode, 1) << row.args << "\n" << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << row.args << "\n" << r.out;
  }
}

// Runs bake and returns the largest resident size it reached, in KiB (-1 when it did not run).
long BakePeakKiB(const std::vector<std::string>& args, int* exitCode) {
  const std::string program = std::string(SS_BINARY_DIR) + "/bake";
  // posix_spawn takes pointers to non-const char but does not write through them. They point into
  // program and args, which both outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // No shell stands between, so the process measured is bake itself and paths go in unquoted.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage for children would give the largest
  // over all runs so far. exitCode is written only after a successful wait, so callers set it
  // beforehand.
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return usage.ru_maxrss;
}

TEST_F(BakeDumpChecks, AHugeFileCostsOnlyWhatItsHeaderAsksFor) {
  // A sparse gigabyte of zeros: a reader that took it whole would hold a gigabyte.
  const std::string path = m_dir + "/huge.bin";
  ASSERT_TRUE(ss_test::WriteFile(path, ""));
  // Extending with truncate writes no data, so the file takes hardly any disk space where the file
  // system supports holes.
  ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);
  for (const char* kind : {"level", "anim", "model", "nodes", "pvr"}) {
    int code = -1;
    const long peak = BakePeakKiB({"dump", kind, path}, &code);
    EXPECT_EQ(code, 1) << kind;
    // Catches the -1 of a run that never started, which the upper bound alone would let pass.
    EXPECT_GT(peak, 0) << kind;
    // The bound is 256 MiB, a quarter of the file, so reading it whole cannot pass.
    EXPECT_LT(peak, 256 * 1024) << kind << ": peak resident size " << peak << " KiB";
  }
  // Past what the engine's streams can address, no reading starts at all.
  ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
  auto r = ss_test::RunBake("dump level '" + path + "'");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("more than any game file can"), std::string::npos) << r.out;
}

TEST(BakeHelp, ListsEveryCommandWithWhatItDoes) {
  auto r = ss_test::RunBake("--help");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* command : {"bake pack OUT", "bake demo ASSETS_DIR", "bake dump anim FILE [ENTRY]",
                              "bake dump level FILE [ENTRY]", "bake dump texts FILE [LANGUAGE]", "bake dump sound FILE"}) {
    const size_t at = r.out.find(command);
    ASSERT_NE(at, std::string::npos) << command << "\n" << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    // At least 13 characters must follow the command on its line, padding included, so a bare list
    // of commands fails.
    EXPECT_GT(line.size(), std::string(command).size() + 12) << "no words on what it does: " << line;
  }
  EXPECT_EQ(ss_test::RunBake("").exitCode, 2);
  // No file x is prepared: the kind is what bake has to complain about.
  auto unknown = ss_test::RunBake("dump nosuchkind x");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.out.find("no dump kind 'nosuchkind'"), std::string::npos) << unknown.out;
}

TEST(BakeLanguages, TakenByCodeOrIndex) {
  const std::string dir = ss_test::TempDir("bakelang");
  bake::TextTableWriter writer;
  ASSERT_TRUE(writer.Set(0, 3, "Hello"));
  ASSERT_TRUE(writer.Set(5, 3, "Konnichiwa"));
  // Comes after both Set calls, so language 5 already has its own text and keeps it; the check
  // below that Hello is absent depends on this.
  writer.FillMissingLanguagesFrom(0);
  ASSERT_TRUE(ss_test::WriteFile(dir + "/texts", writer.BuildPack()));
  for (const char* language : {"ja", "JA", "5"}) {
    auto r = ss_test::RunBake("dump texts '" + dir + "/texts' " + language);
    EXPECT_EQ(r.exitCode, 0) << language << "\n" << r.out;
    EXPECT_NE(r.out.find("language 5 (ja)"), std::string::npos) << language << "\n" << r.out;
    EXPECT_NE(r.out.find("Konnichiwa"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Hello"), std::string::npos) << r.out;
  }
  for (const char* language : {"jp", "8", "-1", ""}) {
    // Quoted, unlike in the loop above, so that each value reaches bake as exactly one argument.
    auto r = ss_test::RunBake("dump texts '" + dir + "/texts' '" + language + "'");
    EXPECT_EQ(r.exitCode, 2) << language << "\n" << r.out;
    EXPECT_NE(r.out.find("no language"), std::string::npos) << r.out;
  }
}

}  // namespace
