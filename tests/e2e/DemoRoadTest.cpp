// The demo game played end to end by the real program on both OpenGL ES versions, headless, from
// the demo's touch scripts e2e-road.txt and e2e-reload.txt (their comments give the road's
// timeline). A first boot on an empty Documents folder: the language question, the main menu, a
// new game, level 1 with its checkpoint, a death and "Retry", the gauntlet and the finish, the
// boss level it leads on to, won there (the invulnerable boss felled by two stones blocked on the
// hero's guard), and level 3, where the boss level's end leads on. Finishing each level earns a
// trophy: its popup slides in over the level as it ends, and the saves and the social client's
// trophy record hold it. The saves then hold the progress, and a second run reads them: no
// language question, CONTINUE on the main menu, levels 1 and 2 shown done on the carousel.
//
// Screenshots at fixed frames are reduced to a quarter each way and compared with the pictures in
// tests/e2e/refs/ within a per-channel tolerance. A failing comparison leaves the reduced shot and
// a difference picture in SS_E2E_OUT_DIR and names them. SS_E2E_WRITE_REFS=1 writes the
// references instead (scripts/e2e-refs, `make e2e-refs`).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "support/DemoBundle.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {
namespace fs = std::filesystem;

const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kTouches = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/";
const std::string kRefs = std::string(SS_SOURCE_DIR) + "/tests/e2e/refs/";
constexpr int kShotEvery = 10;
constexpr int kReduce = 4;
// Off by more than this in any channel of a reduced pixel, the pixel differs; a picture may have
// a few such pixels (a spark, an edge a pixel over) before it fails.
constexpr int kTolerance = 24;
constexpr double kMaxDifferingShare = 0.01;

struct Shot {
  const char* name;
  int frame;
};
// Frames of 40 ms.
const Shot kRoadShots[] = {
    {"language", 10},           {"main-menu", 270},   {"level1", 640},       {"cheat-panel", 740},
    {"retry", 1000},            {"gauntlet", 1280},   {"trophy-popup", 1400}, {"level2-loading", 1520},
    {"boss-fight", 1670},       {"boss-trophy", 1910}, {"level3-loading", 2100}, {"level3", 2240},
};
constexpr int kRoadFrames = 2250;
const Shot kReloadShots[] = {{"reload-main-menu", 260}, {"reload-carousel", 390}};
constexpr int kReloadFrames = 400;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The picture averaged over kReduce x kReduce blocks, opaque.
bool ReadReduced(const std::string& path, int* width, int* height, std::vector<uint8_t>* out) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(path, &w, &h, &rgba) || w < kReduce || h < kReduce) return false;
  *width = w / kReduce;
  *height = h / kReduce;
  out->assign(static_cast<size_t>(*width) * *height * 4, 255);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kReduce; ++dy)
          for (int dx = 0; dx < kReduce; ++dx)
            sum += rgba[((static_cast<size_t>(y) * kReduce + dy) * w + x * kReduce + dx) * 4 + c];
        (*out)[(static_cast<size_t>(y) * *width + x) * 4 + c] = static_cast<uint8_t>(sum / (kReduce * kReduce));
      }
    }
  }
  return true;
}

// The road's dialog (the retry question) stands on a panel whose gold frame passes this point;
// checked on the full shots, so a road that goes astray fails even against references written
// from it.
bool GoldFrameAt(const std::string& path) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(path, &w, &h, &rgba) || w <= 91 || h <= 150) return false;
  const uint8_t* p = &rgba[(static_cast<size_t>(150) * w + 91) * 4];
  return p[0] > 200 && p[1] > 150 && p[2] < 140;
}
const Shot kDialogShots[] = {{"retry", 1000}};

// Each level's end earns a trophy ("Chapter One", "Chapter Two"): its popup shows over the level
// at the bottom left, a plate with a gold rim (8, 254) 232 x 48 holding its medal, caption and
// name.
bool TrophyPopupAt(const std::string& path) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(path, &w, &h, &rgba) || w < 480 || h < 320) return false;
  int rim = 0;
  for (int y = 254; y < 302; ++y) {
    for (int x = 8; x < 240; ++x) {
      if (y != 254 && y != 301 && x != 8 && x != 239) continue;
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      rim += p[0] > 200 && p[1] > 140 && p[2] < 130 ? 1 : 0;
    }
  }
  return rim > 400;
}
const Shot kTrophyShots[] = {{"trophy-popup", 1400}, {"boss-trophy", 1910}};
// "Chapter One" (achievement 38) and "Chapter Two" (39), finishing levels 1 and 2, are trophies
// 11 and 12.
constexpr int kLevelOneTrophy = 11;
constexpr int kLevelTwoTrophy = 12;

class DemoRoadTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_outDir = std::string(SS_E2E_OUT_DIR) + "/gles" + std::to_string(GetParam());
    fs::remove_all(m_outDir);
    fs::create_directories(m_outDir);
    m_writeRefs = std::getenv("SS_E2E_WRITE_REFS") && std::string(std::getenv("SS_E2E_WRITE_REFS")) == "1";
    if (m_writeRefs) fs::create_directories(kRefs);
  }

  // Runs the program headless with no language of the system's, so the saved settings or the
  // language question decide it. Its terminal output goes to the output folder.
  void Run(const std::string& name, const std::string& documents, const std::string& touches, int frames,
           const std::string& shots) {
    const std::string log = m_outDir + "/" + name + ".txt";
    const std::string command = "env -u LANG -u LC_ALL -u LC_MESSAGES LANGUAGE=xx " + kProgram +
                                " --headless --gles " + std::to_string(GetParam()) + " --bundle " +
                                ss_test::DemoBundle() + " --documents " + documents + " --touches " + kTouches +
                                touches + " --frames " + std::to_string(frames) + " --screenshot-every " +
                                std::to_string(kShotEvery) + " " + shots + " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFile(log);
  }

  // Compares (or, writing references, keeps) each shot; a differing one leaves NAME.png and
  // NAME-diff.png (the difference, eight times brighter; red where a pixel is past the
  // tolerance) in the output folder.
  void Compare(const std::string& shots, const Shot* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Shot& shot = list[i];
      const std::string name = "gles" + std::to_string(GetParam()) + "-" + shot.name;
      int w = 0, h = 0;
      std::vector<uint8_t> actual;
      ASSERT_TRUE(ReadReduced(ss_test::ShotPath(shots, shot.frame), &w, &h, &actual)) << "no screenshot " << shot.name;
      if (m_writeRefs) {
        ASSERT_TRUE(host::WritePng(kRefs + name + ".png", w, h, actual));
        continue;
      }
      int rw = 0, rh = 0;
      std::vector<uint8_t> expected;
      const std::string ref = kRefs + name + ".png";
      const bool haveRef = host::ReadPng(ref, &rw, &rh, &expected);
      std::vector<uint8_t> diff(actual.size(), 255);
      size_t differing = 0;
      if (haveRef && rw == w && rh == h) {
        for (size_t p = 0; p < actual.size(); p += 4) {
          bool off = false;
          for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int{actual[p + c]} - int{expected[p + c]});
            off = off || d > kTolerance;
            diff[p + c] = static_cast<uint8_t>(std::min(255, d * 8));
          }
          if (off) {
            ++differing;
            diff[p] = 255;
            diff[p + 1] = diff[p + 2] = 0;
          }
        }
      }
      const size_t pixels = static_cast<size_t>(w) * h;
      const bool same = haveRef && rw == w && rh == h && differing <= pixels * kMaxDifferingShare;
      if (same) continue;
      const std::string kept = m_outDir + "/" + name + ".png";
      const std::string diffPath = m_outDir + "/" + name + "-diff.png";
      host::WritePng(kept, w, h, actual);
      if (haveRef && rw == w && rh == h) host::WritePng(diffPath, w, h, diff);
      ADD_FAILURE() << shot.name << " (frame " << shot.frame << ") differs from " << ref << ": "
                    << (haveRef ? std::to_string(differing) + " of " + std::to_string(pixels) + " pixels"
                                : std::string("no reference picture"))
                    << "; the shot is " << kept << (haveRef ? ", the difference " + diffPath : std::string());
    }
  }

  std::string m_outDir;
  bool m_writeRefs = false;
};

TEST_P(DemoRoadTest, FirstBootToTheBossLevelAndASecondRunThatReloadsTheProgress) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("e2e");
  const std::string documents = temp.Path() + "/documents";
  const std::string road = temp.Path() + "/road";
  const std::string reload = temp.Path() + "/reload";
  fs::create_directories(road);
  fs::create_directories(reload);

  Run("road", documents, "e2e-road.txt", kRoadFrames, road);
  for (const Shot& dialog : kDialogShots)
    EXPECT_TRUE(GoldFrameAt(ss_test::ShotPath(road, dialog.frame))) << "no " << dialog.name << " dialog at frame " << dialog.frame;
  for (const Shot& trophy : kTrophyShots)
    EXPECT_TRUE(TrophyPopupAt(ss_test::ShotPath(road, trophy.frame))) << "no trophy popup at frame " << trophy.frame;
  Compare(road, kRoadShots, std::size(kRoadShots));

  // The progress: level 1 completed on the easy difficulty (the completion masks of any
  // difficulty and of difficulty 0; bit 0 is level 1), the saved game naming level 3, where the
  // boss level led on to, the settings with the language chosen, the profile.
  const std::string masks = ReadFile(documents + "/saveachievements");
  EXPECT_TRUE(Word(masks, 0) & 1u) << "level 1 done";
  EXPECT_TRUE(Word(masks, 4) & 1u) << "level 1 done on the easy difficulty";
  EXPECT_TRUE(Word(masks, 0) & 2u) << "the boss level done";
  EXPECT_EQ(Word(ReadFile(documents + "/savegame"), 0), 3u) << "the saved game is level 3's";
  EXPECT_FALSE(ReadFile(documents + "/savesettings").empty());
  EXPECT_FALSE(ReadFile(documents + "/statistics0").empty());
  // The trophies earned by play: recorded for the social client in "trophy.sav" (its header, no
  // account yet, a flag byte per trophy), and completed in "saveachievements" (the masks, then a
  // pending byte and a progress word per definition: some definitions are no longer pending).
  const std::string trophies = ReadFile(documents + "/trophy.sav");
  ASSERT_EQ(trophies.size(), 1024u);
  EXPECT_EQ(trophies.substr(0, 15), "_Trophy_Header_");
  EXPECT_EQ(Word(trophies, 15), 0xFFFFFFFFu);
  EXPECT_EQ(trophies[19 + kLevelOneTrophy], 1) << "level 1's trophy";
  EXPECT_EQ(trophies[19 + kLevelTwoTrophy], 1) << "the boss level's trophy";
  ASSERT_GT(masks.size(), 16u);
  ASSERT_EQ((masks.size() - 16) % 5, 0u);
  int completed = 0;
  for (size_t at = 16; at < masks.size(); at += 5) completed += masks[at] == 0 ? 1 : 0;
  EXPECT_GE(completed, 2) << "achievements completed";
  for (const auto& entry : fs::directory_iterator(documents))
    EXPECT_NE(entry.path().extension(), ".damaged") << entry.path() << ": the game found a save damaged";

  Run("reload", documents, "e2e-reload.txt", kReloadFrames, reload);
  Compare(reload, kReloadShots, std::size(kReloadShots));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, DemoRoadTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "Gles" + std::to_string(info.param); });

}  // namespace
