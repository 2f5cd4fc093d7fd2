// Every save file damaged in each way a disk or a crash leaves it (cut short, another version,
// empty, random bytes, a folder in its place) while the others are whole: the game's start reads
// them all and saves again as a level start does; the damage is said once and the damaged file
// kept beside the new one (a checkpoint that cannot be continued is set aside), the files a
// progress reset replaces are kept too, the other files keep every value, and the game can save
// again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/DeviceId.h"
#include "online/arcnet/SendInfoInterface.h"
#include "saves/SavesFixture.h"
#include "support/ChildRun.h"

namespace {
using saves_test::SavesTest;

enum class Damage { kCutShort, kOtherVersion, kEmpty, kFolder, kRandom, kNotADate };
const char* Name(Damage d) {
  switch (d) {
    case Damage::kCutShort: return "cut short";
    case Damage::kOtherVersion: return "another version";
    case Damage::kEmpty: return "empty";
    case Damage::kFolder: return "a folder";
    case Damage::kRandom: return "random bytes";
    case Damage::kNotADate: return "not a date";
  }
  return "";
}

// The same bytes on every run: what a disk's garbage might hold.
std::string RandomBytes(size_t n) {
  std::string bytes;
  uint32_t state = 0x2545F491u;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes += static_cast<char>(state >> 24);
  }
  return bytes;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DamagedSavesTest : public SavesTest {
 protected:
  // A game that has been played: chosen settings, a profile with progress, achievements, a
  // device identifier and an install date.
  void PlayAndSave() {
    MainCharacter& hero = MakeHero();
    // Achievements whose pending bytes and progress tell a save from random bytes.
    for (int i = 0; i < 3; ++i) new AchievementDef();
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
    // A checkpoint of level 2 and its backup.
    g_currentLevel = 2;
    ASSERT_TRUE(CommitCheckpoint());
    host::ResetInstallIdCache();
    ASSERT_EQ(host::InstallId().size(), 32u);
    ASSERT_FALSE(ArcnetInstallDate().empty());
  }

  // What a run's start reads (the main menu asks whether there is a game to continue), then the
  // saves of a level start.
  int32_t StartTheGame() {
    ForgetSettings();
    host::ResetInstallIdCache();
    LoadSettings(2);
    LoadProfile(true);
    host::InstallId();
    ArcnetInstallDate();
    const int32_t continued = ReadSavedGameLevel();
    SaveSettings();
    SaveProfile();
    return continued;
  }

  // Every file as it was whole, folders and kept copies of earlier rows gone.
  void RestoreFiles(const std::map<std::string, std::string>& whole) const {
    for (const auto& [name, bytes] : whole) {
      std::filesystem::remove_all(Path(name));
      for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        if (entry.path().filename().string().rfind(name + ".damaged", 0) == 0)
          std::filesystem::remove_all(entry.path());
      }
      WriteFile(name, bytes);
    }
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* name :
         {"savesettings", "statistics0", "saveachievements", "deviceId", "dateI", "savegame", "savebackup"}) {
      struct stat info {};
      const bool folder = stat(Path(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      files[name] = folder ? "<a folder>" : ReadFile(name);
    }
    return files;
  }
};

TEST_F(DamagedSavesTest, EachDamagedFileIsSaidKeptAndReplacedWithoutLosingTheOthers) {
  struct Row {
    const char* file;
    Damage damage;
    std::function<std::string(const std::string&)> damaged;  // null: the folder
    // Files the damage rightly starts afresh; each is kept beside as it was.
    std::vector<std::string> resets = {};
    // The damaged file is not replaced but set aside: a checkpoint that cannot be continued
    // leaves no saved game (the next checkpoint writes a new one).
    bool setAside = false;
  };
  const auto cut = [](const std::string& b) { return b.substr(0, b.size() - 1); };
  const auto none = [](const std::string&) { return std::string(); };
  const auto random = [](const std::string& b) { return RandomBytes(b.size()); };
  const Row rows[] = {
      {"savesettings", Damage::kCutShort, cut},
      {"savesettings", Damage::kOtherVersion, [](std::string b) { return b.replace(0, 1, "\x04"); }},
      {"savesettings", Damage::kEmpty, none},
      {"savesettings", Damage::kFolder, nullptr},
      {"statistics0", Damage::kCutShort, cut},
      // An older game's profile: the progress starts afresh (the checkpoint, its backup and the
      // achievements with it), and every file the reset deletes or rewrites is kept.
      {"statistics0", Damage::kOtherVersion, [](std::string b) { return b.replace(8, 1, "\x05"); },
       {"saveachievements", "savegame", "savebackup"}},
      {"statistics0", Damage::kEmpty, none},
      {"statistics0", Damage::kFolder, nullptr},
      {"saveachievements", Damage::kCutShort, [](const std::string& b) { return b.substr(0, 6); }},
      {"saveachievements", Damage::kEmpty, none},
      {"saveachievements", Damage::kFolder, nullptr},
      // Random bytes would unlock random trophies and levels: refused whole.
      {"saveachievements", Damage::kRandom, random},
      {"savegame", Damage::kEmpty, none, {}, true},
      {"savegame", Damage::kRandom, random, {}, true},
      {"savegame", Damage::kCutShort, [](const std::string& b) { return b.substr(0, 5); }, {}, true},
      {"savegame", Damage::kFolder, nullptr, {}, true},
      {"deviceId", Damage::kCutShort, cut},
      {"deviceId", Damage::kEmpty, none},
      {"deviceId", Damage::kFolder, nullptr},
      {"dateI", Damage::kEmpty, none},
      {"dateI", Damage::kFolder, nullptr},
      {"dateI", Damage::kNotADate, [](const std::string&) { return std::string("hello\n"); }},
      {"dateI", Damage::kRandom, [](const std::string& b) { return RandomBytes(b.size()); }},
  };
  PlayAndSave();
  const std::map<std::string, std::string> whole = Files();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ", " + Name(row.damage));
    for (const auto& [name, bytes] : whole) {
      std::remove(Path(name + ".damaged").c_str());
      rmdir(Path(name + ".damaged").c_str());
      rmdir(Path(name).c_str());  // a folder an earlier row left in the file's place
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
    const int32_t continued = StartTheGame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Path(row.file) + " "), std::string::npos) << said;
    // Each kept file is said once.
    EXPECT_EQ(Occurrences(said, "kept as " + Path(row.file) + ".damaged"), 1) << said;
    struct stat info {};
    if (stat(Path(std::string(row.file) + ".damaged").c_str(), &info) != 0) {
      ADD_FAILURE() << "no " << row.file << ".damaged";
    } else if (row.damaged) {
      EXPECT_EQ(ReadFile(std::string(row.file) + ".damaged"), bytes);
    } else {
      EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    for (const std::string& reset : row.resets) {
      EXPECT_EQ(ReadFile(reset + ".damaged"), whole.at(reset)) << reset << " is kept as it was";
      EXPECT_EQ(Occurrences(said, "kept as " + Path(reset) + ".damaged"), 1) << said;
    }
    // The damaged file is replaced by a whole one (or, a checkpoint, set aside); every other
    // file is as it was.
    if (row.setAside) {
      EXPECT_NE(stat(Path(row.file).c_str(), &info), 0) << "a checkpoint that cannot be continued stays";
      EXPECT_EQ(continued, -1);
      EXPECT_EQ(ReadSavedGameLevel(), -1);
    } else {
      EXPECT_TRUE(stat(Path(row.file).c_str(), &info) == 0 && S_ISREG(info.st_mode)) << "no whole " << row.file;
    }
    for (const auto& [name, before] : Files()) {
      if (name != row.file && std::find(row.resets.begin(), row.resets.end(), name) == row.resets.end()) {
        EXPECT_EQ(before, whole.at(name)) << name;
      }
    }
    // Nothing of a file refused whole was applied: the values saved again are those held before.
    if (row.damage == Damage::kRandom && std::string(row.file) == "saveachievements") {
      EXPECT_EQ(ReadFile(row.file), whole.at(row.file));
      EXPECT_EQ(GetCompletionMask(0), 0x7u);
    }
    if (std::string(row.file) == "dateI") {
      EXPECT_EQ(ArcnetInstallDate(), ReadFile("dateI")) << "a new date is kept";
      EXPECT_EQ(ReadFile("dateI").size(), 19u);
    }
    // Nothing the damaged file held whole is lost.
    if (row.damage == Damage::kCutShort && !row.setAside && std::string(row.file) != "deviceId") {
      EXPECT_EQ(ReadFile(row.file).substr(0, 4), bytes.substr(0, 4));
    }
    if (std::string(row.file) == "statistics0" && row.damage == Damage::kCutShort) {
      EXPECT_EQ(ReadFile(row.file), whole.at(row.file));
    }
    if (std::string(row.file) == "savesettings" && row.damage == Damage::kCutShort) {
      EXPECT_EQ(g_settings.language, 5);
      EXPECT_EQ(SoundMgr::GetInstance()->GetGroupVolume(1), 0.25f);
    }
  }
}


// Damage found again, in later runs, never replaces a copy kept earlier: each is kept under the
// next free number, past any name something else already holds.
TEST_F(DamagedSavesTest, EveryDamagedCopyIsKept) {
  struct Row {
    const char* file;
    std::function<std::string(const std::string&, int)> damaged;  // the damage of each run
  };
  const Row rows[] = {
      {"statistics0", [](const std::string& b, int run) { return b.substr(0, b.size() - 1 - run); }},
      {"savesettings", [](const std::string& b, int run) { return b.substr(0, b.size() - 1 - run); }},
      {"saveachievements", [](const std::string& b, int run) { return b.substr(0, 6 - run); }},
      {"deviceId", [](const std::string&, int run) { return std::string(static_cast<size_t>(run), 'x'); }},
      {"dateI", [](const std::string&, int run) { return "not a date " + std::to_string(run); }},
      {"savegame", [](const std::string& b, int run) { return RandomBytes(b.size() - static_cast<size_t>(run)); }},
  };
  PlayAndSave();
  const std::map<std::string, std::string> whole = Files();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    RestoreFiles(whole);
    const std::string file = row.file;
    // The third run's first free name is past a folder that holds ".damaged.2".
    ASSERT_EQ(mkdir(Path(file + ".damaged.2").c_str(), 0755), 0);
    const char* kept[] = {".damaged", ".damaged.1", ".damaged.3"};
    for (int run = 0; run < 3; ++run) {
      WriteFile(file, row.damaged(whole.at(file), run));
      testing::internal::CaptureStderr();
      StartTheGame();
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(Occurrences(said, "kept as " + Path(file + kept[run]) + "\n"), 1) << said;
    }
    for (int run = 0; run < 3; ++run) EXPECT_EQ(ReadFile(file + kept[run]), row.damaged(whole.at(file), run)) << run;
  }
}

// A save that is a link (to a file outside the saves, or one inside) is set aside as the link
// itself: what it points to is neither copied into the saves nor changed, and it is said once.
TEST_F(DamagedSavesTest, ALinkedSaveIsMovedAsideItselfAndSaidOnce) {
  PlayAndSave();
  const std::map<std::string, std::string> whole = Files();
  const std::string outside = ss_test::TempDir("outside") + "/passwd";
  const std::string secret = "root:x:0:0:root:/root:/bin/bash\n";
  ASSERT_TRUE(ss_test::WriteFile(outside, secret));
  for (const char* file : {"statistics0", "savesettings", "saveachievements", "deviceId", "dateI"}) {
    SCOPED_TRACE(file);
    RestoreFiles(whole);
    ASSERT_EQ(std::remove(Path(file).c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), Path(file).c_str()), 0);
    testing::internal::CaptureStderr();
    StartTheGame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(said, Path(file) + " "), 1) << said;
    EXPECT_EQ(Occurrences(said, "kept as " + Path(std::string(file) + ".damaged") + "\n"), 1) << said;
    struct stat info {};
    ASSERT_EQ(lstat(Path(std::string(file) + ".damaged").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself is kept, not a copy of what it points to";
    ASSERT_EQ(lstat(Path(file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "a whole save of its own replaces the link";
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(Path(std::string(file) + ".damaged"), error).string(), outside);
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), secret);
  }
}

// A save this user cannot read cannot be kept: it is left exactly as it is for the whole run
// (never replaced, moved or deleted), said once on the terminal, and listed as not saved.
TEST_F(DamagedSavesTest, AnUnreadableSaveIsLeftAsItIsSaidOnceAndListedUnsaved) {
  PlayAndSave();
  const std::map<std::string, std::string> whole = Files();
  for (const char* file : {"statistics0", "saveachievements", "savesettings", "deviceId", "dateI", "savegame"}) {
    SCOPED_TRACE(file);
    RestoreFiles(whole);
    ASSERT_EQ(chmod(Path(file).c_str(), 0), 0);
    ss_test::ChildResult child;
    std::string why;
    if (!ss_test::RunAsReaderOfNothing(
            m_dir,
            [&] {
              StartTheGame();
              // The saves of a level's end and of a checkpoint come later in the same run.
              g_currentLevel = 2;
              CommitCheckpoint();
              ResetProgress(true);
              SaveSettings();
              std::fprintf(stderr, "unsaved: %s\n", host::UnsavedFiles().c_str());
              return 0;
            },
            &child, &why)) {
      GTEST_SKIP() << why;
    }
    ASSERT_EQ(child.code, 0) << child.said;
    ASSERT_EQ(chmod(Path(file).c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(file), whole.at(file)) << "left as it was";
    EXPECT_FALSE(std::filesystem::exists(Path(std::string(file) + ".damaged")));
    EXPECT_EQ(Occurrences(child.said, "could not be kept as " + Path(std::string(file) + ".damaged")), 1)
        << child.said;
    EXPECT_EQ(Occurrences(child.said, "not saved again this run"), 1) << child.said;
    EXPECT_EQ(Occurrences(child.said, "\"" + std::string(file) + "\" could not be written"), 0) << child.said;
    const size_t unsaved = child.said.find("unsaved: ");
    ASSERT_NE(unsaved, std::string::npos) << child.said;
    const std::string list = child.said.substr(unsaved, child.said.find('\n', unsaved) - unsaved);
    EXPECT_NE(list.find(file), std::string::npos) << list;
  }
}

// The device identifier and the install date that cannot be written (a full disk; here a
// file-size limit) are said on the terminal once each and listed as not saved.
TEST_F(DamagedSavesTest, AnIdentifierOrDateThatCannotBeWrittenIsSaidAndListed) {
  const ss_test::ChildResult child = ss_test::RunInChild([] {
    rlimit limit{16, 16};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    host::ResetInstallIdCache();
    const std::string id = host::InstallId();
    const std::string date = ArcnetInstallDate();
    host::ResetInstallIdCache();
    host::InstallId();
    // Every report of the run sends the same date, though none was stored.
    if (ArcnetInstallDate() != date || id.size() != 32 || date.size() != 19) return 4;
    std::fprintf(stderr, "unsaved: %s\n", host::UnsavedFiles().c_str());
    return 0;
  });
  ASSERT_EQ(child.code, 0) << child.said;
  EXPECT_EQ(Occurrences(child.said, "saves: \"deviceId\" could not be written in " + m_dir + " (File too large)"), 1)
      << child.said;
  EXPECT_EQ(Occurrences(child.said, "saves: \"dateI\" could not be written in " + m_dir + " (File too large)"), 1)
      << child.said;
  const size_t unsaved = child.said.find("unsaved: ");
  ASSERT_NE(unsaved, std::string::npos) << child.said;
  const std::string list = child.said.substr(unsaved, child.said.find('\n', unsaved) - unsaved);
  EXPECT_NE(list.find("deviceId"), std::string::npos) << list;
  EXPECT_NE(list.find("dateI"), std::string::npos) << list;
  EXPECT_FALSE(Exists("deviceId"));
  EXPECT_FALSE(Exists("dateI"));
}

}  // namespace
