// The demo's achievements as the game reads them: every demo level lists the same definitions in
// the same order (the saved progress pairs with the list by position), all 52 are defined and can
// be earned by playing the demo's levels, each demo level can earn at least one of them by
// finishing it, and each has its own name and description in every language.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/application/AchievementPopup.h"
#include "game/application/Achievements.h"
#include "game/application/ObjectTable.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/CollectableDef.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/OrbMgr.h"
#include "game/sound/SoundMgr.h"
#include "host/Paths.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tools/bake/writers/AchievementIcons.h"
#include "tools/bake/writers/LevelWriter.h"

namespace gameplay_test {
namespace {

constexpr int32_t kAchievementRecord = 239;
const int kDemoLevels[] = {1, 2, 3, 4, 5, 6, 100};

struct Definition {
  int32_t id, type, index, npc, special, start, difficulty, time, orb, seal, gem, counter;
  bool noDamage, noLaser, noWater;
  int32_t levelUp;
  bool operator==(const Definition& o) const {
    return id == o.id && type == o.type && index == o.index && npc == o.npc && special == o.special &&
           start == o.start && difficulty == o.difficulty && time == o.time && orb == o.orb && seal == o.seal &&
           gem == o.gem && counter == o.counter && noDamage == o.noDamage && noLaser == o.noLaser &&
           noWater == o.noWater && levelUp == o.levelUp;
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
                   def->withoutDamage, def->withoutLaserDamage, def->withoutWaterDamage, def->levelUpItem});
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

// What a demo level offers a player, read from its source: the foes it places or sends (by NPC
// definition, with how many), the special attacks the hero has there, which foes can be finished
// off, arenas and their waves, thrown attacks to block, collectables, and the achievements its
// scripts unlock.
struct LevelOffer {
  std::vector<int32_t> foes;  // one entry per foe a play meets
  std::set<int32_t> specials, finishable;
  std::vector<int32_t> arenaWaves;  // per arena
  bool thrown = false, ends = false, orbs = false;
  struct Pickup {
    int32_t id, type, stat, sign, group;
  };
  std::vector<Pickup> collectables;
  std::vector<int32_t> unlocks;
};

LevelOffer ReadOffer(int level) {
  struct Object {
    int32_t id = 0;
    std::string kind;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string Get(const std::string& key) const {
      for (const auto& kv : keys)
        if (kv.first == key) return kv.second;
      return std::string();
    }
    int32_t Int(const std::string& key, int32_t otherwise) const {
      const std::string v = Get(key);
      return v.empty() ? otherwise : std::stoi(v);
    }
  };
  std::map<int32_t, Object> objects;
  std::istringstream in(DemoSource(level));
  std::string line;
  Object* current = nullptr;
  const std::regex objectLine(R"(^object (\d+) (\w+))"), keyLine(R"(^\s+([A-Za-z]\w*) (\S.*)$)");
  LevelOffer offer;
  // A script names an achievement by its reference, the record id times 16 plus 1 (a bare id
  // names nothing, and the call does nothing).
  const std::regex unlock(R"(UnlockAchievement\((\d+) \* 16 \+ 1\))");
  std::smatch m;
  while (std::getline(in, line)) {
    for (auto it = std::sregex_iterator(line.begin(), line.end(), unlock); it != std::sregex_iterator(); ++it)
      offer.unlocks.push_back(std::stoi((*it)[1]));
    if (line.find("FinishLevel(") != std::string::npos || line.find("FinishArena(") != std::string::npos)
      offer.ends = true;
    if (std::regex_search(line, m, objectLine)) {
      current = &objects[std::stoi(m[1])];
      current->id = std::stoi(m[1]);
      current->kind = m[2];
    } else if (line == "end") {
      current = nullptr;
    } else if (current && std::regex_search(line, m, keyLine)) {
      current->keys.emplace_back(m[1], m[2]);
    }
  }
  for (const auto& [id, o] : objects) {
    if (o.kind == "Npc") offer.foes.push_back(o.Int("NPCDef", -1));
    if (o.kind == "NPCDef" && o.Get("EnableFatality") == "true") offer.finishable.insert(id);
    if (o.kind == "SpecialAttack") offer.specials.insert(o.Int("specialAttackType", -1));
    if (o.kind == "ProjectileData") offer.thrown = true;
    if (o.kind == "CollectableDef" && o.Int("CollectableType", -1) == CollectableDef::kStatPickup) offer.orbs = true;
    if (o.kind == "SpawnAreaDef") {
      // Keys of the spawn list's entries in order: each "NPC" with the "Quantity" after it; a
      // looping spawner keeps sending its batches, of which a player stays for five rounds.
      const int rounds = o.Get("LoopSpawn") == "true" ? 5 : 1;
      std::set<int32_t> batches;
      int32_t npc = -1;
      for (const auto& kv : o.keys) {
        if (kv.first == "NPC") npc = std::stoi(kv.second);
        if (kv.first == "BatchOrder") batches.insert(std::stoi(kv.second));
        if (kv.first == "Quantity")
          for (int r = 0; r < rounds * std::stoi(kv.second); ++r) offer.foes.push_back(npc);
      }
      if (o.Get("ArenaMode") == "true") offer.arenaWaves.push_back(static_cast<int32_t>(batches.size()) * rounds);
    }
    if (o.kind == "Orb") {
      auto def = objects.find(o.Int("OrbType", -1));
      if (def == objects.end() || def->second.kind != "CollectableDef") continue;
      const LevelOffer::Pickup c = {def->first, def->second.Int("CollectableType", -1),
                                    def->second.Int("StatUpgrade", 0), def->second.Int("Sign", 0),
                                    def->second.Int("SignGroup", 0)};
      if (c.type == CollectableDef::kUpgrade || c.type == CollectableDef::kSign) offer.collectables.push_back(c);
    }
  }
  return offer;
}

TEST(DemoAchievements, AllFiftyTwoCanBeEarnedByPlayingTheDemoLevels) {
  ss_test::ScopedTempDir documents("demo-achievements");
  const std::string oldDocuments = host::DocumentsDir();
  host::SetDocumentsDir(documents.Path());
  for (int i = 0; i < 4; ++i) SetCompletionMask(i, 0);
  // The definitions as level 1 registers them; they stay registered for the whole play-through.
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(DemoSource(1), bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  for (int i = 0; i < file.GetObjectCount(); ++i)
    if (const LevelNode* node = file.GetObjectNode(i); node && node->m_classId == kAchievementRecord)
      (new AchievementDef())->Load(node);
  std::set<int32_t> defined;
  for (const AchievementDef* def : GetAchievementList()) defined.insert(def->index);
  for (int32_t j = 0; j < 52; ++j) EXPECT_TRUE(defined.count(j)) << "achievement " << j << " is not defined";

  // A thorough player: every level on every difficulty, a few times over, in a quick clean run
  // (100 s, no hit, no laser, no water); the foes fall to plain blows, to each special attack the
  // hero has there and, where they can be, to finishing moves; every blow is blocked first, three
  // hits land on each foe in one chain, the first of them lunging at it; collectables are taken
  // once; the orbs of the first round buy the weapon levels.
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  std::map<int, LevelOffer> offers;
  bool orbs = false;
  for (int level = 1; level <= 5; ++level) {
    offers[level] = ReadOffer(level);
    orbs = orbs || offers[level].orbs;
    for (const LevelOffer::Pickup& c : offers[level].collectables) {
      if (table->Find(c.id)) continue;
      auto* def = new CollectableDef();
      def->m_id = c.id;
      def->m_collectableType = c.type;
      def->m_statUpgrade = c.stat;
      def->m_sign = c.sign;
      def->m_signGroup = c.group;
      table->Add(def, c.id);
      if (c.type == CollectableDef::kSign) OrbMgr::Get()->SetSignDefId(c.sign, c.id);
    }
  }
  for (int round = 0; round < 3; ++round) {
    for (int32_t difficulty = 0; difficulty < 3; ++difficulty) {
      for (int level = 1; level <= 5; ++level) {
        const LevelOffer& offer = offers[level];
        EXPECT_TRUE(offer.ends) << "level " << level << " never ends";
        for (int32_t waves : offer.arenaWaves) {
          StartArenaWaveAchievements(level);
          for (int32_t w = 0; w < waves; ++w) CheckSpawnWaveAchievements(level);
        }
        int32_t chain = 0, foeIndex = 0;
        for (int32_t foe : offer.foes) {
          CheckBlockAchievements(false);
          if (offer.thrown) CheckBlockAchievements(true);
          for (int hit = 0; hit < 3; ++hit) {
            if (hit == 0) AdvanceType7Achievements();
            CheckHitChainAchievements(++chain);
          }
          // The blows that fell it take turns: plain, each special attack, a finishing move.
          std::vector<std::pair<int32_t, bool>> kinds = {{-1, false}};
          for (int32_t special : offer.specials) kinds.push_back({special, false});
          if (offer.finishable.count(foe)) kinds.push_back({-1, true});
          const auto& kind = kinds[static_cast<size_t>(foeIndex++) % kinds.size()];
          CheckNpcAchievements(foe, kind.first, kind.second);
        }
        if (round == 0 && difficulty == 0) {
          for (const LevelOffer::Pickup& c : offer.collectables) {
            OrbMgr* orbMgr = OrbMgr::Get();
            if (c.type == CollectableDef::kUpgrade) {
              const int32_t counter = c.stat == 1 ? OrbMgr::kManaGems : OrbMgr::kHealthGems;
              orbMgr->SetCounter(counter, orbMgr->GetCounter(counter) + 1);
            } else {
              orbMgr->SetSignValue(c.sign, orbMgr->GetSignValue(c.sign) + 1);
            }
            CheckPurchaseAchievements(*table->Find(c.id));
          }
        }
        for (int32_t id : offer.unlocks) UnlockAchievementById(id);
        CheckLevelAchievements(level, difficulty, 100000, true, true, 0, static_cast<int32_t>(offer.foes.size()));
      }
    }
    if (round == 0 && orbs) {
      CheckLevelUpAchievements(2);
      CheckLevelUpAchievements(3);
    }
  }
  for (int32_t j = 0; j < 52; ++j) EXPECT_FALSE(IsAchievementPending(j)) << "achievement " << j << " is never earned";

  ClearAchievements();
  ObjectTable<CollectableDef>::DestroyInstance();
  OrbMgr::Destroy();
  GamePlayUI::DestroyInstance();
  SoundMgr::DestroyInstance();
  for (int i = 0; i < 4; ++i) SetCompletionMask(i, 0);
  host::SetDocumentsDir(oldDocuments);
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

// Each icon shows what its achievement is for, read from the definition: the kind's emblem, and
// the count, the waves or the level on its tab where the same emblem recurs.
TEST(DemoAchievements, EachIconShowsWhatItsAchievementIsFor) {
  using E = bake::IconEmblem;
  const std::map<int32_t, E> specials = {{10, E::kBolt}, {8, E::kMeteors}, {7, E::kGreatMeteor}, {0, E::kImplosion}};
  const std::set<E> unlockedByScripts = {E::kClimb, E::kWallWalk, E::kRide, E::kClaw, E::kBoss};
  const int32_t none = -1;
  for (const Definition& def : LevelAchievements(1)) {
    const bake::AchievementIcon icon = bake::DemoAchievementIcon(def.index);
    SCOPED_TRACE("achievement " + std::to_string(def.index) + ", " + bake::EmblemName(icon.emblem));
    const int32_t level = def.start >= 1 ? def.start : none;
    const int32_t count = def.counter > 1 ? def.counter : none;
    switch (def.type) {
      case 1:
        if (def.npc >= 0) {
          EXPECT_EQ(icon.emblem, E::kHawk);
        } else if (def.counter < 0) {
          EXPECT_EQ(icon.emblem, E::kCrowd);
        } else {
          EXPECT_EQ(icon.emblem, E::kSkull);
          EXPECT_EQ(icon.number, def.counter);
        }
        break;
      case 2:
        EXPECT_EQ(icon.emblem, E::kFinisher);
        EXPECT_EQ(icon.number, count);
        break;
      case 3:
        ASSERT_TRUE(specials.count(def.special));
        EXPECT_EQ(icon.emblem, specials.at(def.special));
        break;
      case 4:
        if (def.counter >= 2) {
          EXPECT_EQ(icon.emblem, def.difficulty == 2 ? E::kStormspear : E::kCrown);
        } else if (def.noWater) {
          EXPECT_EQ(icon.emblem, E::kDryFeet);
        } else if (def.noLaser) {
          EXPECT_EQ(icon.emblem, E::kLaser);
        } else if (def.noDamage) {
          EXPECT_EQ(icon.emblem, E::kHeart);
          EXPECT_EQ(icon.number, level);
        } else if (def.time > 0) {
          EXPECT_EQ(icon.emblem, E::kHourglass);
        } else if (def.difficulty == 2) {
          EXPECT_EQ(icon.emblem, E::kFlame);
          EXPECT_EQ(icon.number, level);
        } else {
          EXPECT_EQ(icon.emblem, E::kFlag);
          EXPECT_EQ(icon.number, level);
        }
        break;
      case 5:
        EXPECT_EQ(icon.emblem, E::kShield);
        EXPECT_EQ(icon.number, def.counter);
        break;
      case 6:
        EXPECT_EQ(icon.emblem, E::kDartShield);
        EXPECT_EQ(icon.number, count);
        break;
      case 7:
        EXPECT_EQ(icon.emblem, E::kLunge);
        EXPECT_EQ(icon.number, count);
        break;
      // The arena's start counts one: the waves are one fewer.
      case 8:
        EXPECT_EQ(icon.emblem, E::kArena);
        EXPECT_EQ(icon.number, def.counter - 1);
        break;
      case 9:
        EXPECT_EQ(icon.emblem, def.levelUp == 3 ? E::kFlask : E::kAnvil);
        break;
      case 10:
        if (def.orb == 1) {
          EXPECT_EQ(icon.emblem, E::kGem);
        } else if (def.orb == 2) {
          EXPECT_EQ(icon.emblem, E::kSign);
          EXPECT_EQ(icon.number, def.counter);
        } else {
          EXPECT_TRUE(unlockedByScripts.count(icon.emblem));
        }
        break;
      case 11:
        EXPECT_EQ(icon.emblem, E::kChain);
        EXPECT_EQ(icon.number, def.counter);
        break;
      default: ADD_FAILURE() << "type " << def.type;
    }
  }
}

// The trophy popup as the demo lays it out in the HUD layout, at rest: a plate inside the screen
// holds the medal (placed right-aligned in the box row, a medal's height below its top), the
// caption "Trophy unlocked" and the name below it, both left of the medal; the caption has its
// text in every language.
class DemoPopupLayoutTest : public DemoScreensTest {};

TEST_F(DemoPopupLayoutTest, ThePlateHoldsTheMedalTheCaptionAndTheNameInsideTheScreen) {
  LoadScreens({60});
  GuiManager* gui = GuiManager::GetInstance();
  const int32_t layout = GetHudLayoutIndex();
  struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Holds(const Box& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
  };
  Box box, plate, caption, name;
  ASSERT_TRUE(gui->GetRowBox(layout, AchievementPopup::kBoxRow, &box.x, &box.y, &box.w, &box.h));
  int32_t bank = 0, frame = -1;
  ASSERT_TRUE(gui->GetRowSpriteFrame(layout, AchievementPopup::kPlateRow, &bank, &plate.x, &plate.y, &frame));
  ASSERT_NE(m_banks[bank], nullptr);
  int32_t fx = 0, fy = 0;
  m_banks[bank]->GetFrameRect(frame, 0, &fx, &fy, &plate.w, &plate.h);
  plate.x += fx;
  plate.y += fy;
  ASSERT_TRUE(gui->GetRowBox(layout, AchievementPopup::kCaptionRow, &caption.x, &caption.y, &caption.w, &caption.h));
  ASSERT_TRUE(gui->GetRowBox(layout, AchievementPopup::kTitleRow, &name.x, &name.y, &name.w, &name.h));
  // The medals are 32 x 32 from (0, 0).
  const Box medal{box.x + box.w - 32, box.y + 32, 32, 32};
  EXPECT_TRUE((Box{0, 0, 480, 320}).Holds(plate));
  EXPECT_TRUE(plate.Holds(medal));
  EXPECT_TRUE(plate.Holds(caption));
  EXPECT_TRUE(plate.Holds(name));
  EXPECT_LE(caption.y + caption.h, name.y) << "the caption above the name";
  EXPECT_LE(name.x + name.w, medal.x) << "the name left of the medal";

  const int32_t captionText = gui->GetLayoutCell(layout, AchievementPopup::kCaptionRow, GuiLayout::kColTextId);
  TextTable texts(8, 22);
  for (int32_t language = 0; language < 8; ++language) {
    ASSERT_TRUE(texts.LoadLanguage(language));
    const char* text = texts.GetText(captionText);
    EXPECT_TRUE(text && *text) << "language " << language;
  }
}

}  // namespace
}  // namespace gameplay_test
