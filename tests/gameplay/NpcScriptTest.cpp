// The level script's NPC orders and questions in the running demo level 1: SpawnNPC takes an NPC
// of the pool (and spawns nothing when all 50 are in use), IsDead answers for characters, other
// objects and groups, the AI switches, WasHit, and the level start script's sparker watch.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/sound/SoundDef.h"
#include "tests/gameplay/LevelOneScriptFixture.h"

namespace gameplay_test {
namespace {

// Records of demo level 1 and its groups.
constexpr int kHero = 85, kCrate = 30, kDoorway = 224, kSparker = 362, kGrunt = 88;
constexpr int kCratesGroup = 0, kSparkersGroup = 2;

class NpcScriptTest : public LevelOneScriptTest {
 protected:
  // PauseAI() clears a switch that is not tied to one level object, so it is set again here before
  // the level goes. A test that stops while the AI is off therefore leaves the next test a running
  // AI.
  void TearDown() override {
    SetAIEnabled(true);
    LevelOneScriptTest::TearDown();
  }
  // Looks the record up anew at each call. The cast is unchecked and holds only because record 362
  // is an NPC; a missing record comes out as null, so tests check the pointer before they use it.
  Npc* Sparker() { return static_cast<Npc*>(GetLevelObjectById(kSparker)); }
};

TEST_F(NpcScriptTest, SpawnNpcTakesAFreePoolNpcAndNothingWhenAllFiftyAreInUse) {
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(spawns, nullptr);
  ASSERT_EQ(spawns->GetPoolSize(), NPCSpawnMgr::kNpcCount) << "the arena's NPC filled the pool";
  NpcPool& pool = spawns->GetNpcPool();
  std::vector<int32_t> taken;
  // Take() hands out a free slot's index and goes negative once none is left, so the loop drains
  // the pool. The slots are kept so that one of them can be given back later.
  for (int32_t slot = pool.Take(); slot >= 0; slot = pool.Take()) taken.push_back(slot);
  ASSERT_FALSE(taken.empty());
  std::vector<bool> enabled;
  // A snapshot of the enabled flags: the refused spawn below must leave every NPC of the pool as
  // it was, besides printing its message.
  for (int32_t i = 0; i < pool.GetCapacity(); ++i) enabled.push_back(pool.Item(i)->IsEnabled());

  Run("SpawnNPC(" + std::to_string(kGrunt) + ", 1, " + Entity(kDoorway) + ")");
  EXPECT_EQ(CountPrinted("SpawnNPC: all 50 NPCs are in use"), 1);
  for (int32_t i = 0; i < pool.GetCapacity(); ++i) EXPECT_EQ(pool.Item(i)->IsEnabled(), enabled[i]) << i;

  // One NPC goes back to the pool: the next spawn takes it, at the crate.
  const int32_t freed = taken.back();
  // This is now the single free slot, so the next spawn has to use it, and pool.Item(freed) is
  // known to be the spawned NPC.
  pool.Free(freed);
  Run("SpawnNPC(" + std::to_string(kGrunt) + ", 1, " + Entity(kCrate) + ")");
  ASSERT_TRUE(pool.IsUsed(freed));
  Npc* npc = pool.Item(freed);
  EXPECT_TRUE(npc->IsEnabled());
  EXPECT_FALSE(npc->m_dead);
  EXPECT_TRUE(npc->m_spawnedOutside);
  EXPECT_EQ(npc->GetDefinition(), ObjectTable<CharacterDef>::Get()->Find(kGrunt));
  const Vector3 at = npc->GetModelInstance().GetPosition();
  float crate[3];
  GetLevelObjectById(kCrate)->GetPosition(crate);
  // Only x and y are compared, each to within 0.6; the height is left open.
  EXPECT_NEAR(at.x, crate[0], 0.6f) << "where the crate stands";
  EXPECT_NEAR(at.y, crate[1], 0.6f);
  const std::vector<Npc*>& queue = spawns->GetReleaseQueue();
  EXPECT_NE(std::find(queue.begin(), queue.end(), npc), queue.end()) << "its slot goes back once it is gone";

  // What names no NPC definition, or no place, spawns nothing and says so.
  pool.Free(freed);
  // The slot is given back by hand and its NPC switched off. With a free slot at hand, the
  // refusals below come from the arguments and not from a full pool.
  npc->SetEnabled(false);
  // Four calls in one chunk, each wrong in its own way: an unknown id, the id of a placed object
  // instead of a definition, 0 as the place, and wrong types. A refusal does not end the chunk,
  // since messages of later calls are counted too.
  Run("SpawnNPC(9999, 1, " + Entity(kDoorway) + ") SpawnNPC(" + std::to_string(kSparker) + ", 1, " +
      Entity(kDoorway) + ") SpawnNPC(" + std::to_string(kGrunt) + ", 1, 0) SpawnNPC('grunt', {}, 'here')");
  EXPECT_FALSE(pool.IsUsed(freed));
  EXPECT_EQ(CountPrinted("SpawnNPC: no NPC definition"), 2) << "9999 and a placed NPC's record";
  EXPECT_EQ(CountPrinted("SpawnNPC: argument 3 names no object to spawn at"), 1);
  EXPECT_EQ(CountPrinted("SpawnNPC: argument 1 is a string"), 1) << "a text is no definition id";
}

TEST_F(NpcScriptTest, IsDeadAnswersForCharactersOtherObjectsAndGroups) {
  Npc* sparker = Sparker();
  ASSERT_NE(sparker, nullptr);
  ASSERT_FALSE(sparker->m_dead);
  struct Case {
    std::string reference;
    bool dead;
    const char* what;
  };
  // Stores the answer in a Lua global and reads it back. The type is checked along with the value,
  // so that nil cannot pass for false.
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Run("answer = IsDead(" + c.reference + ")");
      EXPECT_EQ(GlobalType("answer"), LUA_TBOOLEAN) << c.what;
      EXPECT_EQ(GlobalBoolean("answer"), c.dead) << c.what;
    }
  };
  // A group that exists but holds no NPC counts as dead, while a group the level lacks does not.
  // Only that missing group and -5 print the message, hence the count of 2; the crate is a valid
  // object and simply answers false.
  check({{Entity(kHero), false, "the living hero"},
         {Entity(kSparker), false, "the living sparker"},
         {Entity(kCrate), false, "a prop"},
         {Group(kCratesGroup), true, "a group without NPCs"},
         {Group(kSparkersGroup), false, "a group with one living NPC"},
         {Group(99), false, "a group the level lacks"},
         {"-5", false, "a number that names nothing"}});
  EXPECT_EQ(CountPrinted("IsDead: argument 1 names no object or group"), 2);

  // The flags are set directly, without damage or a death, so the answers can follow from m_dead
  // alone.
  sparker->m_dead = true;
  g_hero->m_dead = true;
  check({{Entity(kHero), true, "the dead hero"},
         {Entity(kSparker), true, "the dead sparker"},
         {Group(kSparkersGroup), true, "a group whose NPC is dead"}});
  g_hero->m_dead = false;
}

bool RingHoldsSound(int32_t sound) {
  // Goes through all kSize entries of the ring, so it does not matter where in the ring the sound
  // was put.
  for (int32_t i = 0; i < SoundDefRing::kSize; ++i)
    if (SoundDefRing::GetInstance().At(i).m_sound == sound) return true;
  return false;
}

TEST_F(NpcScriptTest, TheLevelsStartScriptPlaysTheFanfareOnceTheSparkerIsDown) {
  constexpr int32_t kFanfare = 200;
  EXPECT_EQ(GlobalType("sparkerDownHurts"), LUA_TNIL);
  ASSERT_FALSE(RingHoldsSound(kFanfare));
  // A count other than zero, so that the number the script stores can be recognised as taken from
  // this counter.
  g_hurtCount = 3;
  Run("Damage(" + Entity(kSparker) + ", 100000)");
  ASSERT_TRUE(Sparker()->m_dead);
  // The start script dims the lamp for about five seconds before it watches the sparker.
  for (int i = 0; i < 100; ++i) Step();
  // A step is 40 ms, so 100 steps make 4 seconds, short of the lamp's five. The 50 steps that
  // follow bring it to 6 seconds, past them.
  EXPECT_EQ(GlobalType("sparkerDownHurts"), LUA_TNIL) << "still busy with the lamp";
  EXPECT_FALSE(RingHoldsSound(kFanfare));
  for (int i = 0; i < 50; ++i) Step();
  ASSERT_EQ(GlobalType("sparkerDownHurts"), LUA_TNUMBER);
  const lua_Integer hurts = GlobalInteger("sparkerDownHurts");
  // The count may rise while the level runs, so the stored value is only bounded: at least the 3
  // set above and at most the count now.
  EXPECT_GE(hurts, 3);
  EXPECT_LE(hurts, g_hurtCount);
  EXPECT_TRUE(RingHoldsSound(kFanfare)) << "the fanfare played on a ring copy";
  EXPECT_GE(g_weaponSetsAvailable, 2);
}

TEST_F(NpcScriptTest, TheAISwitchesWasHitAndWarts) {
  Npc* sparker = Sparker();
  NpcBrain* brain = sparker->GetBrain();
  ASSERT_NE(brain, nullptr);
  Run("EnableAI(" + Entity(kSparker) + ", false)");
  EXPECT_FALSE(brain->IsEnabled());
  // m_aiOff is the inverse of the brain's own switch, and both must change together.
  EXPECT_TRUE(sparker->m_aiOff);
  Run("EnableAI(" + Entity(kSparker) + ", 0)");
  EXPECT_TRUE(brain->IsEnabled()) << "0 is true: only nil and false are false";
  EXPECT_FALSE(sparker->m_aiOff);
  Run("PauseAI()");
  EXPECT_FALSE(IsAIEnabled());
  Run("ResumeAI()");
  EXPECT_TRUE(IsAIEnabled());

  Run("hit = WasHit(" + Entity(kSparker) + ")");
  EXPECT_EQ(GlobalType("hit"), LUA_TBOOLEAN);
  // State 8 is what the script's answer must agree with. The test compares the two and forces
  // neither, so it holds in whatever state the sparker is.
  EXPECT_EQ(GlobalBoolean("hit"), sparker->GetStateType() == 8);
  Run("nothing = WasHit(" + Entity(kCrate) + ")");
  EXPECT_EQ(GlobalType("nothing"), LUA_TNIL) << "a prop is no character: no answer";

  // The hero is a character but no NPC, the crate is neither, and a group is not taken in place of
  // an NPC. The WasHit message counted last comes from the question about the crate above.
  Run("EnableAI(" + Entity(kHero) + ", true) AddWart(" + Entity(kCrate) + ") ClearAllWarts(" + Group(0) + ")");
  EXPECT_EQ(CountPrinted("EnableAI: argument 1 names no NPC"), 1);
  EXPECT_EQ(CountPrinted("AddWart: argument 1 names no NPC"), 1);
  EXPECT_EQ(CountPrinted("ClearAllWarts: argument 1 names no NPC"), 1);
  EXPECT_EQ(CountPrinted("WasHit: argument 1 names no character"), 1);
}

}  // namespace
}  // namespace gameplay_test
