// The demo's achievements as the game reads them: every demo level lists the same definitions in
// the same order (the saved progress pairs with the list by position), each demo level can earn at
// least one of them by finishing it, and each has its own name and description in every language.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/application/Achievements.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "host/Paths.h"
#include "support/DemoBundle.h"
#include "tests/gameplay/GameplayFixture.h"
#include "tools/bake/writers/LevelWriter.h"

namespace gameplay_test {
namespace {

constexpr int32_t kAchievementRecord = 239;
const int kDemoLevels[] = {1, 2, 3, 4, 5, 100};

struct Definition {
  int32_t id, type, index, npc, special, start, difficulty, time, orb, seal, gem, counter;
  bool noDamage, noLaser, noWater;
  bool operator==(const Definition& o) const {
    return id == o.id && type == o.type && index == o.index && npc == o.npc && special == o.special &&
           start == o.start && difficulty == o.difficulty && time == o.time && orb == o.orb && seal == o.seal &&
           gem == o.gem && counter == o.counter && noDamage == o.noDamage && noLaser == o.noLaser &&
           noWater == o.noWater;
  }
};

// The level's achievement records, read as the game reads them; the definitions register in the
// global list, which is emptied again.
std::vector<Definition> LevelAchievements(int level) {
  std::string bytes, error;
  EXPECT_TRUE(bake::BuildLevelFromSource(DemoSource(level), bytes, error)) << "level " << level << ": " << error;
  LevelDataFile file;
  EXPECT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << "level " << level;
  std::vector<Definition> out;
  for (int i = 0; i < file.GetObjectCount(); ++i) {
    const LevelNode* node = file.GetObjectNode(i);
    if (!node || node->m_classId != kAchievementRecord) continue;
    auto* def = new AchievementDef();  // the list owns it
    def->Load(node);
    out.push_back({def->id, def->type, def->index, def->npcDef, def->specialAttack, def->startLevelIndex,
                   def->difficulty, def->time, def->orbType, def->sealType, def->gemType, def->counter,
                   def->withoutDamage, def->withoutLaserDamage, def->withoutWaterDamage});
  }
  ClearAchievements();
  return out;
}

TEST(DemoAchievements, EveryLevelListsTheSameDefinitionsAndEachLevelCanEarnOne) {
  const std::vector<Definition> first = LevelAchievements(kDemoLevels[0]);
  ASSERT_FALSE(first.empty());
  for (int level : kDemoLevels) EXPECT_TRUE(LevelAchievements(level) == first) << "level " << level << " differs from level 1";

  std::set<int32_t> indices;
  bool hasTrophy = false;
  for (const Definition& def : first) {
    EXPECT_TRUE(def.index >= 0 && def.index < 52) << "record " << def.id;
    EXPECT_TRUE(indices.insert(def.index).second) << "index " << def.index << " twice";
    EXPECT_TRUE(def.type >= 1 && def.type <= 11) << "record " << def.id;
    hasTrophy = hasTrophy || GetTrophyNumber(def.index) >= 0;
  }
  EXPECT_TRUE(hasTrophy);
  // Finishing each demo level on the easy difficulty, after a long fight with damage taken, earns a
  // level achievement of that level.
  for (int level = 1; level <= 5; ++level) {
    bool earns = false;
    for (const Definition& def : first) {
      earns = earns || (def.type == 4 && def.start == level && def.difficulty == 0 && def.time <= 0 &&
                        !def.noDamage && !def.noLaser && !def.noWater && def.counter == 1);
    }
    EXPECT_TRUE(earns) << "nothing to earn by finishing level " << level;
  }
}

TEST(DemoAchievements, EachHasItsOwnNameAndDescriptionInEveryLanguage) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string oldBundle = host::BundleDir();
  host::SetBundleDir(ss_test::DemoBundle());
  const std::vector<Definition> defs = LevelAchievements(1);
  TextTable texts(8, 22);
  for (int32_t language = 0; language < 8; ++language) {
    ASSERT_TRUE(texts.LoadLanguage(language));
    std::set<std::string> names, descriptions;
    for (const Definition& def : defs) {
      const std::string name = texts.GetText(138 + 2 * def.index) ? texts.GetText(138 + 2 * def.index) : "";
      const std::string about = texts.GetText(139 + 2 * def.index) ? texts.GetText(139 + 2 * def.index) : "";
      SCOPED_TRACE("language " + std::to_string(language) + ", achievement " + std::to_string(def.index));
      EXPECT_FALSE(name.empty());
      EXPECT_FALSE(about.empty());
      // Not an untranslated stand-in ("[fr] ...") and not the numbered placeholder.
      EXPECT_NE(name.rfind("[", 0), 0u) << name;
      EXPECT_NE(about.rfind("[", 0), 0u) << about;
      EXPECT_EQ(about.find(" of 52"), std::string::npos) << about;
      EXPECT_TRUE(names.insert(name).second) << "the name \"" << name << "\" twice";
      EXPECT_TRUE(descriptions.insert(about).second) << "the description \"" << about << "\" twice";
    }
  }
  host::SetBundleDir(oldBundle);
}

}  // namespace
}  // namespace gameplay_test
