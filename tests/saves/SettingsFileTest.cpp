// "savesettings": the fresh-install file byte for byte, round trips, bad files replaced by the
// defaults, and every value bounded on the way in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/application/GameApp.h"
#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {
using saves_test::LogCapture;
using saves_test::SavesTest;

std::string SettingsBytes(int32_t version, uint8_t rotate, float music, float effects, int32_t language,
                          uint8_t option, int32_t difficulty) {
  bake::ByteWriter w;
  w.S32(version).U8(rotate).F32(music).F32(effects).S32(language).U8(option).S32(difficulty);
  return w.AsString();
}

TEST_F(SavesTest, AFreshInstallWritesTheDefaultSettings) {
  EXPECT_EQ(LoadSettings(2), 0);
  EXPECT_EQ(ReadFile("savesettings"), SettingsBytes(3, 1, 1.0f, 1.0f, 2, 1, 0));
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 1.0f);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(2), 1.0f);

  // An unsupported system language is stored as -1; the difficulty in force is kept.
  SaveStream::DeleteFile("savesettings");
  g_difficulty = 1;
  EXPECT_EQ(LoadSettings(-1), 0);
  EXPECT_EQ(ReadFile("savesettings"), SettingsBytes(3, 1, 1.0f, 1.0f, -1, 1, 1));
}

TEST_F(SavesTest, SettingsRoundTrip) {
  const std::string stored = SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 2);
  WriteFile("savesettings", stored);
  EXPECT_EQ(LoadSettings(0), 1);
  EXPECT_EQ(g_settings.autoRotate, 0);
  EXPECT_EQ(g_settings.language, 5);
  EXPECT_EQ(g_settings.option, 0);
  EXPECT_EQ(g_difficulty, 2);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 0.25f);
  EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(2), 0.5f);
  SaveStream::DeleteFile("savesettings");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile("savesettings"), stored);
}

// A damaged file is said so once and kept beside the new one; a file of another version is an
// older game's, replaced as such.
TEST_F(SavesTest, BadSettingsFilesGiveTheDefaults) {
  const std::string good = SettingsBytes(3, 0, 0.25f, 0.5f, 5, 0, 2);
  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;  // null: not damaged
  };
  const Case cases[] = {
      {"version 2", SettingsBytes(2, 0, 0.25f, 0.5f, 5, 0, 2), nullptr},
      {"cut after the language", good.substr(0, 13), "cut short"},
      {"cut in the version", good.substr(0, 3), "cut short"},
      {"empty", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(Path("savesettings.damaged").c_str());
    g_difficulty = 0;
    WriteFile("savesettings", c.bytes);
    LogCapture log;
    EXPECT_EQ(LoadSettings(4), 0);
    EXPECT_EQ(ReadFile("savesettings"), SettingsBytes(3, 1, 1.0f, 1.0f, 4, 1, 0));
    EXPECT_EQ(g_difficulty, 0);
    if (c.logged) {
      EXPECT_EQ(LogCapture::Count({"\"savesettings\"", c.logged, "\"savesettings.damaged\""}), 1);
      EXPECT_TRUE(Exists("savesettings.damaged"));
      EXPECT_EQ(ReadFile("savesettings.damaged"), c.bytes);
    } else {
      EXPECT_EQ(LogCapture::Count({"version 2"}), 1);
      EXPECT_FALSE(Exists("savesettings.damaged"));
    }
  }
}

TEST_F(SavesTest, AMissingSettingsFileIsNoDamage) {
  LogCapture log;
  EXPECT_EQ(LoadSettings(1), 0);
  EXPECT_EQ(LogCapture::Count({"savesettings"}), 0);
  EXPECT_FALSE(Exists("savesettings.damaged"));
  EXPECT_TRUE(Exists("savesettings"));
}

TEST_F(SavesTest, SettingsValuesAreBoundedWhenRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float music, effects;
    int32_t language, difficulty;
    float wantMusic, wantEffects;
    int32_t wantLanguage, wantDifficulty;
  };
  const Case cases[] = {
      {nan, 2.5f, 99, 7, 1.0f, 1.0f, 7, 2},
      {-1.0f, 0.75f, -5, -1, 0.0f, 0.75f, -1, 0},
      {0.5f, nan, -1, INT32_MIN, 0.5f, 1.0f, -1, 0},
      {std::numeric_limits<float>::infinity(), 0.0f, INT32_MAX, INT32_MAX, 1.0f, 0.0f, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    WriteFile("savesettings", SettingsBytes(3, 1, c.music, c.effects, c.language, 1, c.difficulty));
    EXPECT_EQ(LoadSettings(0), 1);
    EXPECT_EQ(g_settings.musicVolume, c.wantMusic);
    EXPECT_EQ(g_settings.effectsVolume, c.wantEffects);
    EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), c.wantMusic);
    EXPECT_EQ(g_settings.language, c.wantLanguage);
    EXPECT_EQ(g_difficulty, c.wantDifficulty);
  }
}

TEST_F(SavesTest, SetDifficultyWithReloadSavesTheSettingsAndLoadsThatProfile) {
  LoadSettings(0);
  MainCharacter& hero = MakeHero();
  hero.SetOrbs(11);
  ASSERT_TRUE(SaveProfile());  // statistics0
  hero.SetOrbs(0);
  SetDifficulty(1, true);
  EXPECT_EQ(g_difficulty, 1);
  EXPECT_EQ(ReadFile("savesettings").substr(18), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(hero.GetOrbs(), 0);  // no statistics1 yet
  SetDifficulty(0, true);
  EXPECT_EQ(hero.GetOrbs(), 11);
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
  EXPECT_EQ(ReadFile("savesettings"), stored);
}
}  // namespace
