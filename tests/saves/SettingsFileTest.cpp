// "savesettings": the fresh-install file byte for byte, round trips, bad files replaced by the
// defaults, and every value bounded on the way in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/application/GameApp.h"
#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {
using saves_test::LogCapture;
using saves_test::SavesTest;

// Builds the expected file image field by field, 22 bytes in all: version at offset 0, rotate at
// 4, music at 5, effects at 9, language at 13, option at 17, difficulty at 18. The cuts and
// offsets in the tests below count on this layout.
std::string SettingsBytes(int32_t version, uint8_t rotate, float music, float effects, int32_t language,
                          uint8_t option, int32_t difficulty) {
  bake::ByteWriter w;
  w.S32(version).U8(rotate).F32(music).F32(effects).S32(language).U8(option).S32(difficulty);
  return w.AsString();
}

TEST_F(SavesTest, AFreshInstallWritesTheDefaultSettings) {
  // The argument is the system language, which becomes the stored default; the result is 0 because
  // nothing complete was read.
  EXPECT_EQ(LoadSettings(2), 0);
  EXPECT_EQ(ReadFile("savesettings"), SettingsBytes(3, 1, 1.0f, 1.0f, 2, 1, 0));
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 1.0f);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(2), 1.0f);

  // An unsupported system language is stored as -1; the difficulty in force is kept.
  SaveStream::DeleteFile("savesettings");
  // A nonzero value shows the difference: it comes back as the last field, where a reset to the
  // default would write 0.
  g_difficulty = 1;
  EXPECT_EQ(LoadSettings(-1), 0);
  EXPECT_EQ(ReadFile("savesettings"), SettingsBytes(3, 1, 1.0f, 1.0f, -1, 1, 1));
}

TEST_F(SavesTest, SettingsRoundTrip) {
  // Each value after the version differs from what a fresh LoadSettings(0) would store, so a
  // default can't pass for a value read. 0.25 and 0.5 are exact in binary, which allows plain
  // equality.
  const std::string stored = SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 2);
  WriteFile("savesettings", stored);
  EXPECT_EQ(LoadSettings(0), 1);
  EXPECT_EQ(g_settings.autoRotate, 0);
  EXPECT_EQ(g_settings.language, 5);
  EXPECT_EQ(g_settings.option, 0);
  EXPECT_EQ(g_difficulty, 2);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 0.25f);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(2), 0.5f);
  // With the file gone, the bytes compared below can only come from SaveSettings.
  SaveStream::DeleteFile("savesettings");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile("savesettings"), stored);
}

// A damaged file is said so once and kept beside the new one; a file cut short keeps the values
// it holds whole, the defaults after the cut.
TEST_F(SavesTest, DamagedSettingsFilesAreKeptAndWhatTheyHoldIsUsed) {
  const std::string good = SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 2);
  // Language 4 is the argument passed to LoadSettings below, distinct from the 5 in the good file.
  const std::string defaults = SettingsBytes(3, 1, 1.0f, 1.0f, 4, 1, 0);
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;
    std::string after;  // the settings file once loaded
  };
  // 13 bytes end right after the effects volume, so language, option and difficulty fall back. 20
  // bytes hold two of the difficulty's four; its low byte already reads 2, yet the expected 0
  // shows that a partial field is dropped whole.
  const Case cases[] = {
      {"version 2", SettingsBytes(2, 0, 0.25f, 0.5f, 5, 0, 2), "is of another version", defaults},
      {"cut after the volumes", good.substr(0, 13), "is cut short", SettingsBytes(3, 0, 0.25f, 0.5f, 4, 1, 0)},
      {"cut in the difficulty", good.substr(0, 20), "is cut short", SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 0)},
      {"cut in the version", good.substr(0, 3), "is cut short", defaults},
      {"empty", "", "is empty", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the copy kept by the previous case could satisfy the check at the end of the
    // loop.
    std::remove(Path("savesettings.damaged").c_str());
    // A load that finds no whole difficulty keeps the one in force, so the expected 0 has to be
    // set beforehand.
    g_difficulty = 0;
    WriteFile("savesettings", c.bytes);
    testing::internal::CaptureStderr();
    // The result is 0 even when some of the values were recovered from the file.
    EXPECT_EQ(LoadSettings(4), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile("savesettings"), c.after);
    EXPECT_EQ(g_difficulty, 0);
    EXPECT_NE(said.find(Path("savesettings") + " " + c.said + "; kept as " + Path("savesettings.damaged")),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile("savesettings.damaged"), c.bytes);
  }
  // A folder in its place is moved aside, so the settings can be saved again.
  std::remove(Path("savesettings").c_str());
  std::remove(Path("savesettings.damaged").c_str());
  // mkdir fails on a name already in use, hence the removal of the last case's file first.
  ASSERT_EQ(mkdir(Path("savesettings").c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(4), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("is unreadable or not a file"), std::string::npos);
  EXPECT_EQ(ReadFile("savesettings"), defaults);
  struct stat info {};
  ASSERT_EQ(stat(Path("savesettings.damaged").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(SavesTest, AMissingSettingsFileIsNoDamage) {
  LogCapture log;
  EXPECT_EQ(LoadSettings(1), 0);
  EXPECT_EQ(LogCapture::Count({"savesettings"}), 0);
  EXPECT_FALSE(Exists("savesettings.damaged"));
  EXPECT_TRUE(Exists("savesettings"));
}

TEST_F(SavesTest, SettingsValuesAreBoundedWhenRead) {
  // NaN compares false with everything, so bounding by comparisons alone could let it through; it
  // must become full volume, 1.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float music, effects;
    int32_t language, difficulty;
    float wantMusic, wantEffects;
    int32_t wantLanguage, wantDifficulty;
  };
  // Volumes end in 0 to 1, languages in -1 to 7, difficulties in 0 to 2: 2.5 becomes 1, 99 becomes
  // 7, -5 becomes -1.
  const Case cases[] = {
      {nan, 2.5f, 99, 7, 1.0f, 1.0f, 7, 2},
      {-1.0f, 0.75f, -5, -1, 0.0f, 0.75f, -1, 0},
      {0.5f, nan, -1, INT32_MIN, 0.5f, 1.0f, -1, 0},
      {std::numeric_limits<float>::infinity(), 0.0f, INT32_MAX, INT32_MAX, 1.0f, 0.0f, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    WriteFile("savesettings", SettingsBytes(3, 1, c.music, c.effects, c.language, 1, c.difficulty));
    // Out-of-range values are corrected without counting as damage, so the load still returns 1.
    EXPECT_EQ(LoadSettings(0), 1);
    EXPECT_EQ(g_settings.musicVolume, c.wantMusic);
    EXPECT_EQ(g_settings.effectsVolume, c.wantEffects);
    EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), c.wantMusic);
    EXPECT_EQ(g_settings.language, c.wantLanguage);
    EXPECT_EQ(g_difficulty, c.wantDifficulty);
  }
}

TEST_F(SavesTest, SetDifficultyWithReloadSavesTheSettingsAndLoadsThatProfile) {
  // Settings must be read first, since SaveSettings refuses to write before that.
  LoadSettings(0);
  MainCharacter& hero = MakeHero();
  hero.SetOrbs(11);
  ASSERT_TRUE(SaveProfile());  // statistics0
  // Clearing the orbs means that the 11 seen later can only come from the stored profile.
  hero.SetOrbs(0);
  SetDifficulty(1, true);
  EXPECT_EQ(g_difficulty, 1);
  // Offset 18 is the difficulty, low byte first. The explicit length 4 keeps the zero bytes, at
  // which a plain C string would end.
  EXPECT_EQ(ReadFile("savesettings").substr(18), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(hero.GetOrbs(), 0);  // no statistics1 yet
  SetDifficulty(0, true);
  EXPECT_EQ(hero.GetOrbs(), 11);
  // 9 is bounded to the highest difficulty, 2.
  SetDifficulty(9, false);
  EXPECT_EQ(g_difficulty, 2);
}

}  // namespace

namespace {
using saves_test::LogCapture;
using saves_test::SavesTest;
TEST_F(SavesTest, ALanguageChosenInGameIsSaved) {
  LoadSettings(0);
  GameApp app;
  app.SetLanguage(4);
  ASSERT_TRUE(SaveSettings());
  // Overwrites the value in memory, so the 4 must come from the file; the system language passed
  // next is 0.
  g_settings.language = -1;
  EXPECT_EQ(LoadSettings(0), 1);
  EXPECT_EQ(g_settings.language, 4);
}
}  // namespace

namespace {
// A quit before the settings were read must not replace the stored ones.
TEST_F(SavesTest, SettingsNotYetReadAreNeverWritten) {
  const std::string stored = SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 2);
  WriteFile("savesettings", stored);
  ForgetSettings();
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(ReadFile("savesettings"), stored);
  EXPECT_EQ(LoadSettings(0), 1);
  EXPECT_TRUE(SaveSettings());
  // Once read, the same values save back to identical bytes, so the earlier refusal hung only on
  // the settings being unread.
  EXPECT_EQ(ReadFile("savesettings"), stored);
}
}  // namespace
