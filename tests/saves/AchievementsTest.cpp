// Achievements: definitions read from level records, the rule of every event type that runs
// without level objects, the trophy table, the completion masks, the progress file and the
// popup's timeline.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/level/LevelDataFile.h"
#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {
using saves_test::SavesTest;

// Kept at file scope because the reporter is a plain function with no context argument. The list
// therefore outlives a single test, and SetUp has to empty it.
std::vector<int32_t> s_trophies;
void RecordTrophy(int32_t n) { s_trophies.push_back(n); }

// Gives each test an empty trophy list and a reporter that writes into it. Trophies can then be
// checked in the order they were reported.
class AchievementsTest : public SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    s_trophies.clear();
    SetTrophyReporter(RecordTrophy);
  }
  // The caller keeps no ownership. A new definition shows up in GetAchievementList without being
  // added by hand, so the rule checks see it as soon as it is made. Definitions take part in the
  // order they were created.
  AchievementDef* Make(int32_t type, int32_t index, int32_t counter) {
    AchievementDef* def = new AchievementDef();
    def->type = type;
    def->index = index;
    def->counter = counter;
    // -1 switches a filter off: with npcDef -1 a kill of any definition counts, and with
    // startLevelIndex -1 any level does. Tests set only the filters they are about.
    def->npcDef = -1;
    def->specialAttack = -1;
    def->startLevelIndex = -1;
    return def;
  }
  std::vector<int32_t> PopupQueue() { return GamePlayUI::GetInstance()->GetAchievementPopup().GetQueue(); }
};

// A level file with the achievement class (record type 239) and two records written byte by
// byte: a timed type-4 record and a type-9 record whose counter says 5.
std::string AchievementLevel() {
  bake::ByteWriter w;
  w.U16(1);
  const char* intKeys[] = {"type", "index", "NPCDef", "SpecialAttack", "startLevelIndex", "difficulty", "time",
                           "levelUpItem", "orbType", "sealType", "gemType", "counter"};
  // The 15 announces the keys that follow: 12 integer keys and 3 boolean ones. Adding a key means
  // changing this count, the count inside each record and the value lists together.
  w.S32(239).Str("Achievement").U8(0).U16(15);
  for (const char* key : intKeys) w.U8(0).S16(2).Str(key);
  for (const char* key : {"withoutDamage", "withoutLaserDamage", "withoutWaterDamage"}) w.U8(0).S16(1).Str(key);
  w.U16(2);
  // Values carry no names, so ints and bools must be given in the order of the key lists above,
  // with 12 and 3 entries. Each value is preceded by its own tag, 4 before an integer and 1 before
  // a boolean byte.
  auto record = [&](int32_t id, std::vector<int32_t> ints, std::vector<uint8_t> bools) {
    w.S32(id).U8(0).S32(-1).S32(239).S32(0).U16(15);
    for (int32_t v : ints) w.U16(4).S32(v);
    for (uint8_t b : bools) w.U16(1).U8(b);
  };
  record(41, {4, 20, -1, -1, 2, 1, 3, 0, 0, 0, 0, 1}, {1, 0, 1});
  record(42, {9, 21, -1, -1, -1, 0, 0, 2, 0, 0, 0, 5}, {0, 0, 0});
  w.U16(0).S32(0);
  return w.AsString();
}

TEST_F(AchievementsTest, DefinitionsReadTheirRecord) {
  LevelDataFile level;
  const std::string bytes = AchievementLevel();
  ASSERT_TRUE(level.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_EQ(level.GetObjectCount(), 2);
  // The pointer is dropped on purpose: the definition is found again through the achievement list,
  // in record order.
  for (int i = 0; i < 2; ++i) (new AchievementDef())->Load(level.GetObjectNode(i));
  const std::vector<AchievementDef*>& list = GetAchievementList();
  ASSERT_EQ(list.size(), 2u);
  const AchievementDef& timed = *list[0];
  EXPECT_EQ(timed.id, 41);
  EXPECT_EQ(timed.type, 4);
  EXPECT_EQ(timed.index, 20);
  EXPECT_EQ(timed.startLevelIndex, 2);
  EXPECT_EQ(timed.difficulty, 1);
  EXPECT_EQ(timed.time, 180);  // 3 minutes
  EXPECT_TRUE(timed.withoutDamage);
  EXPECT_FALSE(timed.withoutLaserDamage);
  EXPECT_TRUE(timed.withoutWaterDamage);
  EXPECT_EQ(timed.pending, 1);
  EXPECT_EQ(timed.progress, 0);
  EXPECT_EQ(list[1]->counter, 1);  // a level-up record completes at its first match
  // Record 42 has levelUpItem 2, so this single call matches it. Had the 5 from the record been
  // kept as its counter, it would still be pending.
  CheckLevelUpAchievements(2);
  EXPECT_EQ(list[1]->pending, 0);
  // The argument is the record id, 41, and not the achievement's index, which is 20.
  UnlockAchievementById(41);
  EXPECT_EQ(list[0]->pending, 0);
}

TEST_F(AchievementsTest, CompletingReportsTheTrophyQueuesThePopupAndSaves) {
  Make(7, 46, 1);
  Make(7, 45, 1);
  Make(7, 9, 1);
  // One call advances all three definitions, and with a counter of 1 each of them completes at
  // once.
  AdvanceType7Achievements();
  // Index 46 gives trophy 18 and index 45 gives 19, so trophy numbers do not simply follow the
  // index. Index 9 reports no trophy, yet it still enters the popup queue below.
  EXPECT_EQ(s_trophies, (std::vector<int32_t>{18, 19}));
  EXPECT_EQ(PopupQueue(), (std::vector<int32_t>{46, 45, 9}));
  EXPECT_TRUE(Exists("saveachievements"));
  EXPECT_EQ(GetTrophyNumber(10), 0);
  EXPECT_EQ(GetTrophyNumber(27), 8);
  EXPECT_EQ(GetTrophyNumber(44), 17);
  EXPECT_EQ(GetTrophyNumber(-1), -1);
  AdvanceType7Achievements();  // nothing pending any more
  EXPECT_EQ(PopupQueue().size(), 3u);
}

TEST_F(AchievementsTest, LevelEndRuleForSingleLevelRecords) {
  struct Case {
    const char* what;
    int32_t time;  // seconds
    // What the record demands. A time of 0 likewise demands nothing, as the rows with 1000 ms of
    // play and no limit show.
    bool withoutDamage, withoutLaser, withoutWater;
    int32_t playMs;
    // What happened in the level: true means no such damage was taken. Water works the other way
    // round, as 0 is the value that satisfies withoutWaterDamage.
    bool noDamage, noLaser;
    int32_t water, npcs;
    bool completes;
  };
  // The time limit is exclusive: 179999 ms passes a limit of 180 s and 180000 ms fails. A run
  // without damage also needs at least one NPC in the level, so the same flags fail with 0 NPCs
  // and pass with 3.
  const Case cases[] = {
      {"179 s is under 3 min", 180, false, false, false, 179999, false, false, 1, 0, true},
      {"180 s is not", 180, false, false, false, 180000, false, false, 1, 0, false},
      {"no damage without NPCs does not count", 0, true, false, false, 1000, true, true, 0, 0, false},
      {"no damage with NPCs", 0, true, false, false, 1000, true, true, 0, 3, true},
      {"damage taken", 0, true, false, false, 1000, false, true, 0, 3, false},
      {"laser", 0, false, true, false, 1000, false, false, 0, 0, false},
      {"no laser", 0, false, true, false, 1000, false, true, 0, 0, true},
      {"water", 0, false, false, true, 1000, false, false, 1, 0, false},
      {"no water", 0, false, false, true, 1000, false, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AchievementDef* def = Make(4, 30, 1);
    def->time = c.time;
    def->withoutDamage = c.withoutDamage;
    def->withoutLaserDamage = c.withoutLaser;
    def->withoutWaterDamage = c.withoutWater;
    CheckLevelAchievements(5, 0, c.playMs, c.noDamage, c.noLaser, c.water, c.npcs);
    EXPECT_EQ(def->pending, c.completes ? 0 : 1);
    // Empties the list so that a record left pending by this row takes no part in the next one.
    ClearAchievements();
  }
  // Two matching level ends are needed. Level 5 lies before the start level 6, and level 6 on
  // difficulty 0 misses the demanded 1, so neither counts. Level 6 on difficulty 1 and level 7 on
  // difficulty 2 do: the difficulty is a minimum here.
  AchievementDef* ranged = Make(4, 31, 2);
  ranged->startLevelIndex = 6;
  ranged->difficulty = 1;
  ranged->time = 600;
  CheckLevelAchievements(5, 2, 0, false, false, 0, 0);  // below the range
  CheckLevelAchievements(6, 0, 0, false, false, 0, 0);  // difficulty too low
  EXPECT_EQ(ranged->progress, 0);
  CheckLevelAchievements(6, 1, 0, false, false, 0, 0);
  CheckLevelAchievements(7, 2, 0, false, false, 0, 0);
  EXPECT_EQ(ranged->pending, 0);
  // The same calls that judge the records also note the level as finished, once for any difficulty
  // and once for the one played.
  EXPECT_EQ(IsLevelCompleted(7), 1);
  EXPECT_EQ(IsLevelCompletedOnDifficulty(7, 2), 1);
  // Finishing on difficulty 2 does not imply difficulty 1; each has a mask of its own.
  EXPECT_EQ(IsLevelCompletedOnDifficulty(7, 1), 0);
}

TEST_F(AchievementsTest, MultiLevelRecordsNeedTheRequiredLevelsOnTheirDifficulty) {
  // Start level 9 with a counter of 4 spans levels 9 to 12, but finishing 9 and 10 is enough.
  AchievementDef* def = Make(4, 32, 4);
  def->startLevelIndex = 9;
  def->difficulty = 1;
  CheckLevelAchievements(9, 2, 0, false, false, 0, 0);
  // Both required levels are now finished, but on difficulty 2. For this kind of record the
  // difficulty must match exactly, so a higher one does not stand in for 1.
  CheckLevelAchievements(10, 2, 0, false, false, 0, 0);
  EXPECT_EQ(def->pending, 1);  // finished on difficulty 2 only
  CheckLevelAchievements(9, 1, 0, false, false, 0, 0);
  EXPECT_EQ(def->pending, 1);
  CheckLevelAchievements(10, 1, 0, false, false, 0, 0);
  EXPECT_EQ(def->pending, 0);  // levels 11 and 12 are never required
  // Four level ends were reported, yet progress is 0: the result comes from which levels are
  // finished and not from a count of calls.
  EXPECT_EQ(def->progress, 0);

  // A record reaching past the level table or with a difficulty out of range stays safe.
  AchievementDef* wild = Make(4, 33, 40);
  // From level 1 a counter of 40 runs past level 32, the last one a 32-bit mask can hold, and 7
  // lies outside the difficulties 0 to 2 that have masks.
  wild->startLevelIndex = 1;
  wild->difficulty = 7;
  CheckLevelAchievements(30, 2, 0, false, false, 0, 0);
  EXPECT_EQ(wild->pending, 1);
  CheckLevelAchievements(40, 2, 0, false, false, 0, 0);  // no bit for level 40
  // In C++, shifting a 32-bit value by 39 places is undefined, so level 40 must be turned away
  // before a bit is formed. It reads as not finished.
  EXPECT_EQ(IsLevelCompleted(40), 0);
}

TEST_F(AchievementsTest, NpcCountRuleAtTheLevelEnd) {
  // A counter of -1 is no fixed target. Kills are added up, and the sum is compared with the
  // level's NPC count when the level ends.
  AchievementDef* def = Make(1, 34, -1);
  for (int i = 0; i < 30; ++i) CheckNpcAchievements(5, -1, false);
  EXPECT_EQ(def->pending, 1);  // never by kills alone
  EXPECT_EQ(def->progress, 30);
  // The comparison is for equality: with 30 kills, a level of 1 NPC fails although 30 is more, 31
  // fails too, and 30 completes the record. The failed level ends leave the 30 kills in place.
  CheckLevelAchievements(3, 0, 0, false, false, 0, 1);
  EXPECT_EQ(def->pending, 1);
  CheckLevelAchievements(3, 0, 0, false, false, 0, 31);
  EXPECT_EQ(def->pending, 1);
  CheckLevelAchievements(3, 0, 0, false, false, 0, 30);
  EXPECT_EQ(def->pending, 0);
}

TEST_F(AchievementsTest, NpcDeathsMatchByKindDefinitionAndSpecialAttack) {
  AchievementDef* anyKill = Make(1, 1, 10);
  AchievementDef* ogreKill = Make(1, 2, 10);
  // Matches the first and third death below, whatever the attack was.
  ogreKill->npcDef = 77;
  AchievementDef* noAttacker = Make(2, 3, 10);
  AchievementDef* meteor = Make(3, 4, 10);
  // Matches the second and third death: the attack decides, and the victims' definitions, 12 and
  // 77, do not matter.
  meteor->specialAttack = 5;
  CheckNpcAchievements(77, -1, false);
  CheckNpcAchievements(12, 5, false);
  CheckNpcAchievements(77, 5, true);
  EXPECT_EQ(anyKill->progress, 3);
  EXPECT_EQ(ogreKill->progress, 2);
  EXPECT_EQ(noAttacker->progress, 1);
  EXPECT_EQ(meteor->progress, 2);
}

TEST_F(AchievementsTest, BlocksHitsWavesAndLevelUps) {
  // Types 5 and 6 split the blocks between them: a call with false advances only type 5, and one
  // with true only type 6.
  AchievementDef* plainBlock = Make(5, 1, 2);
  AchievementDef* flaggedBlock = Make(6, 2, 1);
  AchievementDef* targeted = Make(7, 3, 2);
  // For type 11 the counter is a length to reach within one chain and not a number of events. A
  // chain of 24 leaves no trace, and a single chain of 25 completes the record.
  AchievementDef* chain = Make(11, 4, 25);
  AchievementDef* arena = Make(8, 5, 3);
  arena->startLevelIndex = 16;
  AchievementDef* anyArena = Make(8, 6, 2);
  AchievementDef* magic = Make(9, 7, 1);
  magic->levelUpItem = 3;

  CheckBlockAchievements(false);
  EXPECT_EQ(plainBlock->progress, 1);
  EXPECT_EQ(flaggedBlock->pending, 1);
  CheckBlockAchievements(true);
  EXPECT_EQ(flaggedBlock->pending, 0);
  EXPECT_EQ(plainBlock->progress, 1);

  AdvanceType7Achievements();
  EXPECT_EQ(targeted->progress, 1);

  CheckHitChainAchievements(24);
  EXPECT_EQ(chain->pending, 1);
  CheckHitChainAchievements(25);
  EXPECT_EQ(chain->pending, 0);
  EXPECT_EQ(chain->progress, 0);

  StartArenaWaveAchievements(15);
  EXPECT_EQ(arena->progress, 0);
  EXPECT_EQ(anyArena->progress, 1);
  // Starting at level 16 puts the level-bound record at 1, and the two waves checked below bring
  // it to its 3. The earlier start at level 15 did not touch it.
  StartArenaWaveAchievements(16);
  EXPECT_EQ(arena->progress, 1);
  CheckSpawnWaveAchievements(16);
  EXPECT_EQ(anyArena->pending, 0);
  EXPECT_EQ(arena->pending, 1);
  CheckSpawnWaveAchievements(16);
  EXPECT_EQ(arena->pending, 0);

  // The item must be equal to levelUpItem: 2 does not count for a record that wants 3.
  CheckLevelUpAchievements(2);
  EXPECT_EQ(magic->pending, 1);
  CheckLevelUpAchievements(3);
  EXPECT_EQ(magic->pending, 0);
}

TEST_F(AchievementsTest, PurchasesCountOwnedUpgradesAndSignsOfAGroup) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  // The id is stored in the definition and is also its key in the table, so the two must agree.
  auto collectable = [&](int32_t id, int32_t type, int32_t stat, int32_t sign, int32_t group) {
    CollectableDef* def = new CollectableDef();
    def->m_id = id;
    def->m_collectableType = type;
    def->m_statUpgrade = stat;
    def->m_sign = sign;
    def->m_signGroup = group;
    table->Add(def, id);
    return def;
  };
  CollectableDef* healthGem = collectable(300, CollectableDef::kUpgrade, 0, -1, 0);
  CollectableDef* frostA = collectable(310, CollectableDef::kSign, 0, 1, 2);
  collectable(311, CollectableDef::kSign, 0, 2, 2);
  collectable(312, CollectableDef::kSign, 0, 3, 1);
  OrbMgr* orbs = OrbMgr::Get();
  // Links signs 1 to 3 to definitions 310 to 312. The group of an owned sign is known only through
  // its definition, so without these links the frost record could not tell its signs apart.
  for (int32_t sign = 1; sign <= 3; ++sign) orbs->SetSignDefId(sign, 309 + sign);

  AchievementDef* gems = Make(10, 1, 3);
  gems->orbType = 1;
  // gemType holds the id of the collectable, here healthGem's 300.
  gems->gemType = 300;
  AchievementDef* frost = Make(10, 2, 2);
  frost->orbType = 2;
  // sealType is compared with m_signGroup, so signs 1 and 2 belong to this record and sign 3 does
  // not.
  frost->sealType = 2;
  // A counter of 0 would be met by owning nothing. The record still stays pending through each
  // purchase, because its orbType 3 matches neither of the two kinds above.
  AchievementDef* odd = Make(10, 3, 0);
  odd->orbType = 3;

  // The check reads the total owned at that moment and does not count purchases. It must therefore
  // run after the counter is raised: with 2 the record waits, with 3 it completes.
  orbs->SetCounter(OrbMgr::kHealthGems, 2);
  CheckPurchaseAchievements(*healthGem);
  EXPECT_EQ(gems->pending, 1);
  orbs->SetCounter(OrbMgr::kHealthGems, 3);
  CheckPurchaseAchievements(*healthGem);
  EXPECT_EQ(gems->pending, 0);

  orbs->SetSignValue(1, 1);
  orbs->SetSignValue(3, 1);  // group 1: does not count for frost
  CheckPurchaseAchievements(*frostA);
  EXPECT_EQ(frost->pending, 1);
  // Signs 1 and 2 now make two of group 2, which meets the counter. The purchase passed in is
  // frostA again, since the whole group is counted.
  orbs->SetSignValue(2, 1);
  CheckPurchaseAchievements(*frostA);
  EXPECT_EQ(frost->pending, 0);
  EXPECT_EQ(odd->pending, 1);
}

TEST_F(AchievementsTest, ProgressFileRoundTripsAndShortFilesFillTheLeadingDefinitions) {
  AchievementDef* a = Make(5, 1, 10);
  AchievementDef* b = Make(6, 2, 1);
  a->progress = 4;
  b->pending = 0;
  // Bit n-1 stands for level n, so 0x800F means levels 1 to 4 and 16. Mask 0 is for any
  // difficulty, and mask 3 belongs to difficulty 2.
  SetCompletionMask(0, 0x0000800Fu);
  SetCompletionMask(3, 0x2u);
  ASSERT_TRUE(SaveAchievements());
  bake::ByteWriter want;
  // Four 4-byte masks come first, then 5 bytes for each definition: the pending byte and the
  // progress. That makes 26 bytes here. Nothing names a definition, so pairs belong to definitions
  // by list order alone, and reordering them would move saved progress to another achievement.
  want.U32(0x0000800Fu).U32(0).U32(0).U32(2).U8(1).S32(4).U8(0).S32(0);
  EXPECT_EQ(ReadFile("saveachievements"), want.AsString());

  ResetAchievementProgress(true);
  // Zeroed by hand, so that the masks found after loading can come only from the file.
  for (int i = 0; i < 4; ++i) SetCompletionMask(i, 0);
  ASSERT_TRUE(LoadAchievements());
  EXPECT_EQ(a->progress, 4);
  EXPECT_EQ(b->pending, 0);
  EXPECT_EQ(IsLevelCompleted(16), 1);
  EXPECT_EQ(IsLevelCompletedOnDifficulty(2, 2), 1);

  // One pair in the file for two definitions: the second keeps its values.
  WriteFile("saveachievements", want.AsString().substr(0, 21));
  // 21 bytes are the 16 of the masks and one pair. The 0 shows that a is read again, and the 9
  // shows that b is left alone.
  a->progress = 0;
  b->progress = 9;
  ASSERT_TRUE(LoadAchievements());
  EXPECT_EQ(a->progress, 4);
  EXPECT_EQ(b->progress, 9);

  EXPECT_EQ(ReadFile("saveachievements.damaged"), want.AsString().substr(0, 21)) << "kept before a save replaces it";

  // Masks cut short: the whole masks in the file apply, the others and the pairs stay.
  WriteFile("saveachievements", want.AsString().substr(0, 10));
  // In 10 bytes masks 0 and 1 are whole, mask 2 has 2 of its 4 bytes and mask 3 is absent. Mask 0
  // is therefore replaced, while mask 3 keeps its 5.
  SetCompletionMask(0, 1);
  SetCompletionMask(3, 5);
  a->progress = 2;
  LoadAchievements();
  EXPECT_EQ(GetCompletionMask(0), 0x0000800Fu);
  EXPECT_EQ(GetCompletionMask(3), 5u);
  EXPECT_EQ(a->progress, 2);

  // With false, progress is cleared but a finished achievement stays finished; with true it
  // becomes pending again.
  ResetAchievementProgress(false);
  EXPECT_EQ(a->progress, 0);
  EXPECT_EQ(b->pending, 0);
  ResetAchievementProgress(true);
  EXPECT_EQ(b->pending, 1);
}

// Each completion mask may hold any bits: a bit for each of 32 levels, a difficulty's level the
// any-difficulty mask lacks. Such a file is a save, read whole and kept as it is; only pairs no
// save has (a pending byte above 1, a negative progress) mark random bytes.
TEST_F(AchievementsTest, EveryMaskValueIsReadAndOnlyImpossiblePairsAreRefused) {
  AchievementDef* a = Make(5, 1, 10);
  struct Row {
    uint32_t masks[4];
    uint8_t pending;
    int32_t progress;
    // Refusal covers the whole file: masks that were read before the bad pair must not be applied
    // either.
    bool refused;
  };
  const Row rows[] = {
      {{0x80000000u, 0x00010000u, 0u, 0u}, 1, 3, false},        // levels 32 and 17
      {{0u, 0x4u, 0x10u, 0xFFFF0000u}, 0, 0, false},            // levels the any mask lacks
      {{0u, 0u, 0u, 0u}, 0, 0, false},                          // a file of zeros
      {{0xDEADBEEFu, 0x12345678u, 0x0u, 0x7u}, 2, 0, true},     // a pending byte no save has
      {{0x1u, 0x1u, 0x0u, 0x0u}, 1, -5, true},                  // a negative progress
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.masks[0]);
    // A copy left by an earlier row would make the check for a refused file pass or fail wrongly.
    std::remove(Path("saveachievements.damaged").c_str());
    // No row holds 0x100 in any mask, so finding it after the load proves that the masks were not
    // touched.
    for (int i = 0; i < 4; ++i) SetCompletionMask(i, 0x100u);
    a->pending = 1;
    a->progress = 7;
    bake::ByteWriter file;
    for (uint32_t mask : row.masks) file.U32(mask);
    file.U8(row.pending).S32(row.progress);
    WriteFile("saveachievements", file.AsString());
    // Loading reports success for a refused file as well, so the return value does not tell
    // whether the values were applied.
    ASSERT_TRUE(LoadAchievements());
    EXPECT_EQ(Exists("saveachievements.damaged"), row.refused);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetCompletionMask(i), row.refused ? 0x100u : row.masks[i]) << i;
    EXPECT_EQ(a->pending, row.refused ? 1 : row.pending);
    EXPECT_EQ(a->progress, row.refused ? 7 : row.progress);
  }
}

TEST_F(AchievementsTest, MasksAndPendingQueries) {
  EXPECT_EQ(IsAchievementPending(51), 1);  // no definition carries it
  // The query goes by index. An index without a definition counts as pending, and once one exists
  // its own state is the answer.
  Make(5, 51, 1)->pending = 0;
  EXPECT_EQ(IsAchievementPending(51), 0);
  UnlockAllLevels();
  for (int32_t level = 1; level <= 32; ++level) EXPECT_EQ(IsLevelCompleted(level), 1) << level;
  for (int32_t level : {0, 33, -1, 100}) EXPECT_EQ(IsLevelCompleted(level), 0) << level;
  // Difficulties run from 0 to 2, so 3 answers 0 even with all levels unlocked.
  EXPECT_EQ(IsLevelCompletedOnDifficulty(4, 3), 0);
  CompleteAllAchievements();
  EXPECT_TRUE(Exists("saveachievements"));
}

TEST(AchievementPopupTimeline, NewestFirstWithFixedPhases) {
  AchievementPopup popup;
  EXPECT_FALSE(popup.IsBusy());
  // Waiting entries are taken from the back: 7 is shown before 3 although it was pushed later.
  popup.Push(3);
  popup.Push(7);
  EXPECT_TRUE(popup.IsBusy());
  popup.Update(40);  // takes the newest; this dt is not applied
  EXPECT_EQ(popup.GetCurrent(), 7);
  EXPECT_EQ(popup.GetState(), AchievementPopup::kSlidingIn);
  EXPECT_EQ(popup.GetPhase(), 0.0f);
  EXPECT_EQ(popup.GetSlideOffset(0, 200), -200);
  popup.Update(250);
  // Halfway through the 500 ms slide, half of the 200 width is still hidden: 0 - 200 * (1 - 0.5) =
  // -100.
  EXPECT_EQ(popup.GetSlideOffset(0, 200), -100);
  popup.Update(260);  // 510 ms: holding, the 10 ms remainder dropped
  EXPECT_EQ(popup.GetState(), AchievementPopup::kHolding);
  EXPECT_EQ(popup.GetPhase(), 0.0f);
  EXPECT_EQ(popup.GetSlideOffset(5, 200), 5);
  // The hold lasts 1000 ms from a phase of zero. Had the 10 ms left over from the slide been
  // carried along, 999 more would already have ended it.
  popup.Update(999);
  EXPECT_EQ(popup.GetState(), AchievementPopup::kHolding);
  popup.Update(1);
  EXPECT_EQ(popup.GetState(), AchievementPopup::kSlidingOut);
  popup.Update(125);
  // 125 of 500 ms is a quarter of the way out, and a quarter of 200 is 50.
  EXPECT_EQ(popup.GetSlideOffset(0, 200), -50);
  popup.Update(375);
  EXPECT_EQ(popup.GetState(), AchievementPopup::kIdle);
  EXPECT_TRUE(popup.IsBusy());  // 3 still waits
  popup.Update(40);
  EXPECT_EQ(popup.GetCurrent(), 3);
  // Clearing also drops the entry on show, not just the waiting ones: 3 had already been taken
  // from the queue.
  popup.Clear();
  EXPECT_FALSE(popup.IsBusy());
}

}  // namespace
