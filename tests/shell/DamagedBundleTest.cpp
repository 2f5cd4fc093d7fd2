// The demo bundle with one file damaged, one file of each kind: the game plays level 1 to its
// loading screen, ends normally, and its log names the damaged file; a level pack it cannot read
// is refused at the start in a line that names it. A file is cut in half, or damaged in its
// middle: one entry of a pack loses the second half of its bytes (the offsets after it move down,
// so the pack itself stays whole and only that entry's reader can notice).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log line names a file in one of the log's ways: "NAME", .../NAME", pack NAME: or NAME: first.
bool NamesFile(const std::string& log, const std::string& name) {
  for (const std::string& form : {"\"" + name + "\"", "/" + name + "\"", "pack " + name + ":", "\n" + name + ":"})
    if (log.find(form) != std::string::npos) return true;
  return false;
}

// The lines of a log that name a file.
int LinesNaming(const std::string& log, const std::string& name) {
  int n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) n += NamesFile("\n" + line, name) ? 1 : 0;
  return n;
}

enum class Damage { kCutInHalf, kNoDataChunkHeader, kEntryCutShort, kZeroed };

struct Row {
  const char* file;  // in the bundle
  Damage damage;
  int entry = 0;  // the pack entry kEntryCutShort cuts
  bool once = false;  // the file is named on one line only, however often it is used
  int status = 0;  // the run's exit status: 0 plays on; 2 refuses at the start (a level pack it cannot read)
};

uint32_t U32At(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// The pack with entry `entry` keeping only the first half of its bytes; empty when the pack has
// no such entry. Layout: a 16-bit offset count N, N 32-bit offsets into the data area, the data.
std::string CutEntry(const std::string& pack, int entry) {
  if (pack.size() < 2) return std::string();
  const size_t count = static_cast<uint8_t>(pack[0]) | static_cast<uint8_t>(pack[1]) << 8;
  const size_t data = 2 + 4 * count;
  if (entry < 0 || static_cast<size_t>(entry) + 1 >= count || pack.size() < data) return std::string();
  const uint32_t begin = U32At(pack, 2 + 4 * static_cast<size_t>(entry));
  const uint32_t size = U32At(pack, 2 + 4 * (static_cast<size_t>(entry) + 1)) - begin;
  const uint32_t cut = size - size / 2;
  std::string out = pack.substr(0, data + begin + size / 2) + pack.substr(data + begin + size);
  for (size_t i = static_cast<size_t>(entry) + 1; i < count; ++i) {
    const uint32_t moved = U32At(pack, 2 + 4 * i) - cut;
    for (size_t b = 0; b < 4; ++b) out[2 + 4 * i + b] = static_cast<char>(moved >> (8 * b));
  }
  return out;
}

std::string Damaged(const std::string& bytes, const Row& row) {
  if (row.damage == Damage::kCutInHalf) return bytes.substr(0, bytes.size() / 2);
  if (row.damage == Damage::kEntryCutShort) return CutEntry(bytes, row.entry);
  if (row.damage == Damage::kZeroed) return std::string(bytes.size(), '\0');
  // The sound's "data" chunk header zeroed: its samples are still there, unnamed.
  std::string out = bytes;
  const size_t at = out.find("data");
  if (at != std::string::npos) out.replace(at, 8, std::string(8, '\0'));
  return out;
}

class DamagedBundleTest : public ::testing::TestWithParam<Row> {};

TEST_P(DamagedBundleTest, TheGamePlaysOnAndNamesTheDamagedFile) {
  const Row row = GetParam();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("damagedbundle");
  const std::string dir = temp.Path();
  // The bundle as links to the demo's files, the damaged one a file of its own.
  ASSERT_EQ(std::system(("cp -rs '" + ss_test::DemoBundle() + "' '" + dir + "/bundle'").c_str()), 0);
  const std::string target = dir + "/bundle/" + row.file;
  const std::string bytes = Slurp(ss_test::DemoBundle() + "/" + row.file);
  ASSERT_FALSE(bytes.empty()) << row.file;
  const std::string damaged = Damaged(bytes, row);
  ASSERT_FALSE(damaged.empty()) << row.file;
  ASSERT_NE(damaged, bytes);
  ASSERT_EQ(std::remove(target.c_str()), 0);
  ASSERT_TRUE(ss_test::WriteFile(target, damaged));
  std::ofstream(dir + "/touches.txt") << "9000 1 began 240 160\n9100 1 ended 240 160\n";
  const std::string command = kProgram + " --headless --frames 200 --level 1 --bundle " + dir + "/bundle --documents " +
                              dir + "/docs --touches " + dir + "/touches.txt > '" + dir + "/terminal.txt' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << Slurp(dir + "/terminal.txt");
  EXPECT_EQ(WEXITSTATUS(status), row.status) << Slurp(dir + "/terminal.txt");
  if (row.status != 0) {
    EXPECT_TRUE(NamesFile(Slurp(dir + "/terminal.txt"), row.file)) << "the refusal names " << row.file;
    return;
  }
  const std::string log = Slurp(dir + "/docs/stormspear.log");
  EXPECT_NE(log.find("headless run of 200 frames"), std::string::npos) << "the run went on to its end";
  EXPECT_TRUE(NamesFile(log, row.file)) << "no line names " << row.file << ":\n" << log;
  if (row.once) {
    EXPECT_EQ(LinesNaming(log, row.file), 1) << log;
  }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* c = info.param.file; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  switch (info.param.damage) {
    case Damage::kCutInHalf: return name + "_cut";
    case Damage::kNoDataChunkHeader: return name + "_nodata";
    case Damage::kZeroed: return name + "_zeroed";
    case Damage::kEntryCutShort: break;
  }
  return name + "_entry" + std::to_string(info.param.entry);
}

INSTANTIATE_TEST_SUITE_P(
    OneFileOfEachKind, DamagedBundleTest,
    ::testing::Values(Row{"tess", Damage::kCutInHalf, 0, false, 2}, Row{"sprites", Damage::kCutInHalf},
                      Row{"gameTextures", Damage::kCutInHalf}, Row{"states_game", Damage::kCutInHalf},
                      Row{"anims", Damage::kCutInHalf}, Row{"models", Damage::kCutInHalf},
                      Row{"fonts", Damage::kCutInHalf}, Row{"texts", Damage::kCutInHalf},
                      Row{"gui", Damage::kCutInHalf}, Row{"achievements", Damage::kCutInHalf},
                      Row{"uber.xml", Damage::kCutInHalf}, Row{"s/s1", Damage::kCutInHalf},
                      Row{"s/s1", Damage::kNoDataChunkHeader}, Row{"oconf.bar", Damage::kCutInHalf},
                      Row{"version", Damage::kCutInHalf}),
    RowName);

// A shader source every technique includes, cut or zeroed: named once, with its technique,
// though all seven techniques fail with it and every frame asks for their programs.
INSTANTIATE_TEST_SUITE_P(
    NamedOnce, DamagedBundleTest,
    ::testing::Values(Row{"shaders/vertex.glsl", Damage::kCutInHalf, 0, true},
                      Row{"shaders/fragment.glsl", Damage::kZeroed, 0, true}),
    RowName);

// Entries the road to level 1 reads: an animation (asked for on every frame, said once), the
// model and the texture of the hero, a menu bank's sprite data and picture, a font's metrics
// and picture, the first language's main text table, an achievement picture.
INSTANTIATE_TEST_SUITE_P(
    OneEntryOfEachKind, DamagedBundleTest,
    ::testing::Values(Row{"anims", Damage::kEntryCutShort, 9, true}, Row{"models", Damage::kEntryCutShort, 6},
                      Row{"gameTextures", Damage::kEntryCutShort, 11}, Row{"sprites", Damage::kEntryCutShort, 3},
                      Row{"sprites", Damage::kEntryCutShort, 2}, Row{"fonts", Damage::kEntryCutShort, 3},
                      Row{"fonts", Damage::kEntryCutShort, 2}, Row{"texts", Damage::kEntryCutShort, 0},
                      Row{"achievements", Damage::kEntryCutShort, 1}),
    RowName);

}  // namespace
