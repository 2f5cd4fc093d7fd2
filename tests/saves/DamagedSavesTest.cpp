// Every save file damaged in each way a disk or a crash leaves it (cut short, another version,
// empty, a folder in its place) while the others are whole: the game's start reads them all and
// saves again as a level start does; the damage is said and the damaged file kept beside the
// new one, the other files keep every value, and the game can save again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "host/DeviceId.h"
#include "online/arcnet/SendInfoInterface.h"
#include "saves/SavesFixture.h"

namespace {
using saves_test::SavesTest;

enum class Damage { kCutShort, kOtherVersion, kEmpty, kFolder };
const char* Name(Damage d) {
  switch (d) {
    case Damage::kCutShort: return "cut short";
    case Damage::kOtherVersion: return "another version";
    case Damage::kEmpty: return "empty";
    case Damage::kFolder: return "a folder";
  }
  return "";
}

class DamagedSavesTest : public SavesTest {
 protected:
  // A game that has been played: chosen settings, a profile with progress, achievements, a
  // device identifier and an install date.
  void PlayAndSave() {
    MainCharacter& hero = MakeHero();
    ASSERT_EQ(LoadSettings(2), 0);
    g_settings.autoRotate = 0;
    g_settings.language = 5;
    SoundMgr::GetInstance()->SetGroupVolume(1, 0.25f);
    ASSERT_TRUE(SaveSettings());
    g_unlockedLevels = 0x1F;
    hero.SetOrbs(777);
    hero.SetWeaponSet(0);
    hero.m_health = 80.0f;
    hero.m_mana = 40.0f;
    SetCompletionMask(0, 0x7);
    ASSERT_TRUE(SaveProfile());
    host::ResetInstallIdCache();
    ASSERT_EQ(host::InstallId().size(), 32u);
    ASSERT_FALSE(ArcnetInstallDate().empty());
  }

  // What a run's start reads, then the saves of a level start.
  void StartTheGame() {
    ForgetSettings();
    host::ResetInstallIdCache();
    LoadSettings(2);
    LoadProfile(true);
    host::InstallId();
    ArcnetInstallDate();
    SaveSettings();
    SaveProfile();
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"savesettings", "statistics0", "saveachievements", "deviceId", "dateI"})
      files[name] = ReadFile(name);
    return files;
  }
};

TEST_F(DamagedSavesTest, EachDamagedFileIsSaidKeptAndReplacedWithoutLosingTheOthers) {
  struct Row {
    const char* file;
    Damage damage;
    std::function<std::string(const std::string&)> damaged;  // null: the folder
    const char* resets = "";  // a file the damage rightly starts afresh
  };
  const auto cut = [](const std::string& b) { return b.substr(0, b.size() - 1); };
  const auto none = [](const std::string&) { return std::string(); };
  const Row rows[] = {
      {"savesettings", Damage::kCutShort, cut},
      {"savesettings", Damage::kOtherVersion, [](std::string b) { return b.replace(0, 1, "\x04"); }},
      {"savesettings", Damage::kEmpty, none},
      {"savesettings", Damage::kFolder, nullptr},
      {"statistics0", Damage::kCutShort, cut},
      // An older game's profile: the progress starts afresh, achievements included.
      {"statistics0", Damage::kOtherVersion, [](std::string b) { return b.replace(8, 1, "\x05"); },
       "saveachievements"},
      {"statistics0", Damage::kEmpty, none},
      {"statistics0", Damage::kFolder, nullptr},
      {"saveachievements", Damage::kCutShort, [](const std::string& b) { return b.substr(0, 6); }},
      {"saveachievements", Damage::kEmpty, none},
      {"saveachievements", Damage::kFolder, nullptr},
      {"deviceId", Damage::kCutShort, cut},
      {"deviceId", Damage::kEmpty, none},
      {"deviceId", Damage::kFolder, nullptr},
      {"dateI", Damage::kEmpty, none},
      {"dateI", Damage::kFolder, nullptr},
  };
  PlayAndSave();
  const std::map<std::string, std::string> whole = Files();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ", " + Name(row.damage));
    for (const auto& [name, bytes] : whole) {
      std::remove(Path(name + ".damaged").c_str());
      rmdir(Path(name + ".damaged").c_str());
      WriteFile(name, bytes);
    }
    std::string bytes;
    if (row.damaged) {
      bytes = row.damaged(whole.at(row.file));
      WriteFile(row.file, bytes);
    } else {
      ASSERT_EQ(std::remove(Path(row.file).c_str()), 0);
      ASSERT_EQ(mkdir(Path(row.file).c_str(), 0755), 0);
    }
    testing::internal::CaptureStderr();
    StartTheGame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Path(row.file) + " "), std::string::npos) << said;
    EXPECT_NE(said.find("kept as " + Path(row.file) + ".damaged"), std::string::npos) << said;
    struct stat info {};
    ASSERT_EQ(stat(Path(std::string(row.file) + ".damaged").c_str(), &info), 0);
    if (row.damaged) {
      EXPECT_EQ(ReadFile(std::string(row.file) + ".damaged"), bytes);
    } else {
      EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    // The damaged file is replaced by a whole one; every other file is as it was.
    ASSERT_EQ(stat(Path(row.file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    for (const auto& [name, before] : Files()) {
      if (name != row.file && name != row.resets) EXPECT_EQ(before, whole.at(name)) << name;
    }
    // Nothing the damaged file held whole is lost.
    if (row.damage == Damage::kCutShort && std::string(row.file) != "deviceId")
      EXPECT_EQ(ReadFile(row.file).substr(0, 4), bytes.substr(0, 4));
    if (std::string(row.file) == "statistics0" && row.damage == Damage::kCutShort) {
      EXPECT_EQ(ReadFile(row.file), whole.at(row.file));
    }
    if (std::string(row.file) == "savesettings" && row.damage == Damage::kCutShort) {
      EXPECT_EQ(g_settings.language, 5);
      EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 0.25f);
    }
  }
}

}  // namespace
