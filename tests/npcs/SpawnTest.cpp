// Spawn areas run by the spawn manager: batches released one instance at a time and waited on,
// arena waves, loops, keep-alive mode, touching the area, the pools' slots and the checkpoint
// record of bound areas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Random.h"
#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AttackDef.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/Orb.h"
#include "game/level/OrbMgr.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "tests/npcs/NpcFixture.h"

namespace npcs_test {
namespace {

const char* kAreaClasses = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1250 SpawnBox
  vec3 Size
end
struct 1001 SpawnPoint
  int NPC
  int BatchOrder
  int Quantity
  int SpawnMethod
end
class 174 SpawnAreaDef
  bool Enabled
  bool OnTouch
  block Position PlacementData
  block CollisionData SpawnBox
  nodes SpawnList SpawnPoint
  int DelayInstance
  int DelayBatch
  bool LoopSpawn
  int InitialLoopBatch
  int MinNpcs
  bool ArenaMode
  bool RandomBatch
  int NpcPool
end
)";

// An area at (20, 0, 0), 4 x 4, with rows of (batch, quantity) of NPC 10.
std::string Area(int32_t id, const std::string& keys, std::initializer_list<std::pair<int, int>> rows) {
  std::string s = "object " + std::to_string(id) + " SpawnAreaDef \"A" + std::to_string(id) +
                  "\"\n  Position { id 0\n    Position 20 0 0\n  }\n  CollisionData { id 0\n    Size 4 4 4\n  }\n"
                  "  SpawnList [\n";
  int n = 0;
  for (const auto& r : rows)
    s += "    { id " + std::to_string(n++) + "\n      NPC 10\n      BatchOrder " + std::to_string(r.first) +
         "\n      Quantity " + std::to_string(r.second) + "\n    }\n";
  return s + "  ]\n" + keys + "end\n";
}

class SpawnTest : public NpcTest {
 protected:
  void Load(const std::string& areas, int32_t pool = NPCSpawnMgr::kNpcCount, const std::string& npcs = NpcRecord(10, 1)) {
    LoadDefinitions(std::string(kAreaClasses) + npcs + areas);
    for (int32_t i = 0; i < m_level->File().GetObjectCount(); ++i) {
      LevelNode* node = m_level->File().GetObjectNode(i);
      if (node->m_classId != SpawnAreaDef::kRecordType) continue;
      SpawnAreaDef::Library().push_back(std::make_unique<SpawnAreaDef>());
      SpawnAreaDef::Library().back()->Load(*node, nullptr);
    }
    MakeHero(Vector3(0, 0, 0));
    m_spawns = NPCSpawnMgr::Get();
    m_spawns->Init(g_hero, &m_characters);
    int32_t cursor = 0, done = 0;
    while (!m_spawns->PrepareNpcPool(nullptr, &m_characters, nullptr, cursor, done, 10)) {
    }
    EXPECT_EQ(done, pool);
    EXPECT_EQ(m_spawns->GetNpcPool().GetCapacity(), pool);
    m_spawns->StartLevelSpawners(nullptr);
  }
  Spawner* SpawnerOf(int32_t index) {
    SpawnerPool& pool = m_spawns->GetSpawnerPool();
    for (int32_t i = 0; i < pool.GetCapacity(); ++i)
      if (pool.IsUsed(i) && pool.Item(i)->GetDefinition() == SpawnAreaDef::AtIndex(index)) return pool.Item(i);
    return nullptr;
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) m_spawns->Update(40);
  }
  // Kills every live NPC of the spawner as the death state does: dead, then removed.
  static int KillAll(Spawner* s) {
    int killed = 0;
    for (int32_t i = 0; i < s->GetQueueLength(); ++i) {
      Npc* npc = s->GetSpawned(i);
      if (!npc || npc->m_dead) continue;
      npc->Die(1);
      npc->Remove();
      ++killed;
    }
    return killed;
  }
  int32_t UsedNpcs() const {
    int32_t used = 0;
    for (int32_t i = 0; i < m_spawns->GetNpcPool().GetCapacity(); ++i) used += m_spawns->GetNpcPool().IsUsed(i);
    return used;
  }

  NPCSpawnMgr* m_spawns = nullptr;
  std::vector<LevelObject*> m_characters;
};

TEST_F(SpawnTest, BatchesAreReleasedWaitedOnAndCountedAsWaves) {
  Load(Area(1, "  Enabled true\n  DelayInstance 100\n  DelayBatch 200\n  ArenaMode true\n", {{1, 2}, {2, 1}}));
  Spawner* s = SpawnerOf(0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->IsActive());  // enabled without OnTouch: waits for a script
  EXPECT_EQ(s->GetMaxBatch(), 1);  // file batches 1 and 2
  Step(5);
  EXPECT_EQ(UsedNpcs(), 0);
  g_npcCount = 0;
  m_spawns->StartSpawnArea(0, true);
  EXPECT_TRUE(m_spawns->IsSpawnAreaActive(0));
  Step(1);  // start, then the first 40 ms
  EXPECT_EQ(s->GetState(), Spawner::kBatch);
  EXPECT_EQ(s->GetQueueLength(), 2);
  // Two updates a step: the 100 ms between instances pass in two steps.
  Step(1);
  EXPECT_EQ(UsedNpcs(), 1);
  Step(2);
  EXPECT_EQ(UsedNpcs(), 2);
  EXPECT_EQ(g_npcCount, 2) << "each spawn counts for the level's figures";
  EXPECT_EQ(s->GetState(), Spawner::kWaiting);
  Npc* first = s->GetSpawned(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsEnabled());
  EXPECT_NEAR((Vector3(first->GetModelInstance().GetPosition()) - Vector3(20, 0, 0)).x, 0.0f, 2.0f);
  Step(3);
  EXPECT_EQ(s->GetState(), Spawner::kWaiting);
  EXPECT_EQ(KillAll(s), 2);
  Step(1);
  EXPECT_EQ(s->GetState(), Spawner::kBetween);
  EXPECT_EQ(Spawner::GetArenaWaveCounter(), 1);
  Step(1);
  EXPECT_EQ(UsedNpcs(), 0);  // the dead batch went back to the pool
  Step(3);  // 200 ms at double speed
  EXPECT_EQ(s->GetCurrentBatch(), 1);
  EXPECT_EQ(s->GetQueueLength(), 1);
  Step(3);
  EXPECT_EQ(KillAll(s), 1);
  Step(6);
  EXPECT_EQ(Spawner::GetArenaWaveCounter(), 2);
  EXPECT_EQ(SpawnerOf(0), nullptr);  // finished: the manager freed its slot
  EXPECT_FALSE(m_spawns->IsSpawnAreaActive(0));
}

// Arena waves: the HUD's label names the wave under way, the profile's counts follow each
// cleared batch, and the twentieth wave leaves a sign reward above the hero.
TEST_F(SpawnTest, ArenaWavesCountInTheProfileLabelTheHudAndRewardASignEveryTwenty) {
  ss_test::ScopedTempDir documents("npcs_docs");
  const std::string savedDocuments = host::DocumentsDir();
  host::SetDocumentsDir(documents.Path());
  GamePlayUI* hud = GamePlayUI::GetInstance();
  auto* sign = new CollectableDef();
  sign->m_id = 300;
  sign->m_collectableType = CollectableDef::kSign;
  sign->m_sign = 0;
  ObjectTable<CollectableDef>::GetOrCreate()->Add(sign, 300);
  OrbMgr::Get()->SetSignSeen(0, 1);
  g_arenaWaveCurrent = 5;
  g_arenaWaveBest = 9;
  Load(Area(1, "  Enabled true\n  LoopSpawn true\n  ArenaMode true\n", {{1, 1}}));
  EXPECT_EQ(g_arenaWaveCurrent, 0);  // a spawner set up starts the count again
  m_spawns->StartSpawnArea(0, true);
  Spawner* s = SpawnerOf(0);
  ASSERT_NE(s, nullptr);
  Step(1);
  EXPECT_EQ(hud->GetWaveLabel(), "1");  // no text table: the number alone
  auto rewards = [] {
    int n = 0;
    for (int32_t i = 0; i < OrbMgr::kPoolSize; ++i) n += OrbMgr::Get()->GetOrb(i)->IsEnabled();
    return n;
  };
  for (int32_t wave = 1; wave <= 20; ++wave) {
    Step(3);
    ASSERT_EQ(KillAll(s), 1) << wave;
    Step(2);
    ASSERT_EQ(Spawner::GetArenaWaveCounter(), wave);
    EXPECT_EQ(g_arenaWaveCurrent, wave);
    EXPECT_EQ(g_arenaWaveLast, wave);
    EXPECT_EQ(g_arenaWaveBest, std::max(9, wave));
    EXPECT_EQ(rewards(), wave < 20 ? 0 : 1) << wave;
  }
  float at[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < OrbMgr::kPoolSize; ++i)
    if (OrbMgr::Get()->GetOrb(i)->IsEnabled()) OrbMgr::Get()->GetOrb(i)->GetPosition(at);
  EXPECT_NEAR(at[2], 1.0f, 1e-4f);  // the hero stands at the origin
  Step(3);
  EXPECT_EQ(hud->GetWaveLabel(), "21");
  OrbMgr::Destroy();
  ObjectTable<CollectableDef>::DestroyInstance();
  GamePlayUI::DestroyInstance();
  host::SetDocumentsDir(savedDocuments);
}

// A shuffled batch ends whatever the generator gives: never seeded (all words 0) every draw
// is 0, which used to make the redraw-until-different loop spin for ever.
TEST_F(SpawnTest, AShuffledBatchEndsEvenWhenTheGeneratorRepeatsItself) {
  Load(Area(1, "  Enabled true\n  RandomBatch true\n", {{1, 1}, {1, 2}, {1, 1}}));
  const Random::State saved = Random::GetState();
  Random::SetState(Random::State{0, 0, 0, 0});
  m_spawns->StartSpawnArea(0, true);
  Step(1);
  Random::SetState(saved);
  Spawner* s = SpawnerOf(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetQueueLength(), 4);
}

TEST_F(SpawnTest, ALoopingAreaGoesBackToItsLoopBatchForever) {
  Load(Area(1, "  Enabled true\n  LoopSpawn true\n  InitialLoopBatch 1\n", {{1, 1}, {2, 1}, {3, 1}}));
  m_spawns->StartSpawnArea(0, true);
  Spawner* s = SpawnerOf(0);
  std::vector<int32_t> batches;
  for (int round = 0; round < 5; ++round) {
    Step(3);
    batches.push_back(s->GetCurrentBatch());
    KillAll(s);
    Step(2);
  }
  EXPECT_EQ(batches, (std::vector<int32_t>{0, 1, 2, 1, 2}));
  EXPECT_NE(s->GetState(), Spawner::kFinished);
}

TEST_F(SpawnTest, KeepAliveModeHoldsMinNpcsAliveUntilTheQueueIsSpent) {
  Load(Area(1, "  Enabled true\n  MinNpcs 2\n", {{1, 5}}));
  m_spawns->StartSpawnArea(0, true);
  Spawner* s = SpawnerOf(0);
  Step(5);
  EXPECT_EQ(s->GetState(), Spawner::kKeepAlive);
  EXPECT_EQ(s->AliveCount(), 2);
  EXPECT_EQ(s->GetNextInstance(), 2);
  for (int expected : {3, 4, 5}) {
    Npc* npc = s->GetSpawned(s->GetNextInstance() - 1);
    npc->Die(1);
    npc->Remove();
    Step(2);
    EXPECT_EQ(s->GetNextInstance(), expected);
    EXPECT_EQ(s->AliveCount(), 2);
  }
  EXPECT_EQ(s->GetState(), Spawner::kKeepAlive);
  KillAll(s);
  Step(1);  // cleared, and with no batch delay the second update of the step finds no next batch
  EXPECT_EQ(s->GetState(), Spawner::kFinished);
}

TEST_F(SpawnTest, LevelDataCannotResizeTheNpcPool) {
  // "NpcPool" is no key of the format: a level carrying it keeps the game's pool.
  Load(Area(1, "  Enabled true\n  DelayInstance 10\n  MinNpcs 90\n  NpcPool 120\n", {{1, 90}}));
  m_spawns->StartSpawnArea(0, true);
  Step(120);
  EXPECT_EQ(UsedNpcs(), NPCSpawnMgr::kNpcCount);
}

TEST_F(SpawnTest, AMeasuringPoolHoldsEveryNpcOut) {
  const std::string keep = "  Enabled true\n  DelayInstance 10\n  MinNpcs 90\n";
  NPCSpawnMgr::SetMeasuringPool(180);
  Load(Area(1, keep, {{1, 90}}) + Area(2, keep, {{1, 90}}), 180);
  m_spawns->StartSpawnArea(0, true);
  m_spawns->StartSpawnArea(1, true);
  Step(120);
  EXPECT_EQ(UsedNpcs(), 180);
  EXPECT_EQ(m_spawns->GetNpcPool().Take(), -1);
}

std::vector<std::string>& CrowdLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(SpawnTest, AMeasuringRunLogsTheAliveAndActingNpcsOfEachHundredSteps) {
  NPCSpawnMgr::SetMeasuringPool(4);
  Load(Area(1, "  Enabled true\n  DelayInstance 10\n  MinNpcs 4\n", {{1, 4}}), 4);
  m_spawns->StartSpawnArea(0, true);
  Step(20);
  ASSERT_EQ(UsedNpcs(), 4);
  // One dies and stays out of the pool, dying; one is walked along each step; one strikes.
  Npc* dying = m_spawns->GetNpcPool().Item(0);
  Npc* walker = m_spawns->GetNpcPool().Item(1);
  Npc* striker = m_spawns->GetNpcPool().Item(2);
  dying->Die(1);
  SetAIEnabled(false);
  AttackDef attack;
  striker->m_currentAttack = &attack;
  CrowdLines().clear();
  SetPrintSink([](const char* text, bool) {
    if (std::strstr(text, "spawns: steps ")) CrowdLines().push_back(text);
  });
  for (int i = 0; i < 180; ++i) {
    walker->GetModelInstance().SetPosition(Vector3(20.0f + 0.01f * static_cast<float>(i), 0, 0));
    Step(1);
  }
  striker->m_currentAttack = nullptr;
  SetPrintSink([](const char*, bool) {});
  ASSERT_EQ(CrowdLines().size(), 2u);
  EXPECT_NE(CrowdLines()[0].find("spawns: steps 1 to 100: alive "), std::string::npos) << CrowdLines()[0];
  // Steps 101 to 200: three alive throughout, the walker and the striker acting; the others
  // stand (their brains are off).
  EXPECT_NE(CrowdLines()[1].find("spawns: steps 101 to 200: alive 3 300 3, acting 2 200 2"), std::string::npos)
      << CrowdLines()[1];
}

TEST_F(SpawnTest, ThePoolIsMadeOfTheFirstSpawnedNpcWithoutClaws) {
  // Weapon 40 exists: NPC 12 holds a claw. NPC 13's claws are -1 and an id no weapon has.
  const std::string npcs = "object 40 WeaponDef \"Claw\"\nend\n" + NpcRecord(10, 1) +
                           NpcRecord(12, 1, "  LeftClaw 40\n  RightClaw -1\n") +
                           NpcRecord(13, 1, "  RightClaw -1\n  LeftClaw 77\n");
  std::string area = Area(1, "  Enabled true\n", {{1, 1}, {1, 1}});
  area.replace(area.find("NPC 10"), 6, "NPC 12");
  area.replace(area.find("NPC 10"), 6, "NPC 13");
  Load(area, NPCSpawnMgr::kNpcCount, npcs);
  ASSERT_NE(m_spawns->GetNpcPool().Item(0)->GetDefinition(), nullptr);
  EXPECT_EQ(m_spawns->GetNpcPool().Item(0)->GetDefinition(), Def(13));
  EXPECT_EQ(m_spawns->GetNpcPool().Item(NPCSpawnMgr::kNpcCount - 1)->GetDefinition(), Def(13));
}
TEST_F(SpawnTest, AnOnTouchAreaWaitsForTheHeroInsideItsBox) {
  Load(Area(1, "  Enabled true\n  OnTouch true\n", {{1, 1}}));
  Spawner* s = SpawnerOf(0);
  Step(3);
  EXPECT_FALSE(s->IsActive());
  g_hero->GetModelInstance().SetPosition(Vector3(21.5f, -1.5f, 0.5f));
  Step(1);
  EXPECT_TRUE(s->IsActive());
  EXPECT_EQ(s->GetState(), Spawner::kBatch);
}

TEST_F(SpawnTest, CheckpointsKeepTheBoundAreasAndSkipIndicesThatDoNotExist) {
  Load(Area(1, "", {{1, 1}}) + Area(2, "", {{1, 1}}) + Area(3, "", {{1, 1}}));
  m_spawns->StartSpawnArea(2, false);
  m_spawns->StartSpawnArea(0, true);
  m_spawns->StartSpawnArea(2, false);  // already bound: reused, not doubled
  EXPECT_EQ(m_spawns->GetBoundDefinitions(), (std::vector<int32_t>{0, 2}));
  uint8_t buffer[64] = {};
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, sizeof buffer, buffer);
  ASSERT_TRUE(m_spawns->SaveState(out));
  const int32_t expected[] = {2, 0, 2};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
  m_spawns->StopAllSpawners(1);
  EXPECT_TRUE(m_spawns->GetBoundDefinitions().empty());
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, sizeof expected, buffer);
  ASSERT_TRUE(m_spawns->LoadState(in));
  EXPECT_EQ(m_spawns->GetBoundDefinitions(), (std::vector<int32_t>{0, 2}));
  EXPECT_FALSE(m_spawns->IsSpawnAreaActive(0));  // restored inactive
  // Indices beyond the library are skipped; a count beyond the pool is refused.
  m_spawns->StopAllSpawners(1);
  const int32_t bad[] = {3, 7, -1, 1};
  MemoryStream badIn;
  badIn.Open(MemoryStream::kModeRead, sizeof bad, const_cast<int32_t*>(bad));
  EXPECT_TRUE(m_spawns->LoadState(badIn));
  EXPECT_EQ(m_spawns->GetBoundDefinitions(), (std::vector<int32_t>{1}));
  const int32_t tooMany[] = {21};
  MemoryStream tooIn;
  tooIn.Open(MemoryStream::kModeRead, sizeof tooMany, const_cast<int32_t*>(tooMany));
  EXPECT_FALSE(m_spawns->LoadState(tooIn));
}

TEST(SlotPool, SlotsAreTakenDownFromTheHintThenUpAndTheRangeFollowsFrees) {
  SlotPool<int> pool(4);
  EXPECT_EQ(pool.Take(), 0);
  EXPECT_EQ(pool.Take(), 1);
  EXPECT_EQ(pool.Take(), 2);
  EXPECT_EQ(pool.GetHighest(), 2);
  pool.Free(0);
  EXPECT_EQ(pool.GetLowest(), 1);
  pool.Free(2);
  EXPECT_EQ(pool.GetHighest(), 1);  // slot 1 stays in the walked range
  EXPECT_EQ(pool.Take(), 0);        // down from the hint
  EXPECT_EQ(pool.GetLowest(), 0);
  pool.Take();
  pool.Take();
  EXPECT_EQ(pool.Take(), -1);
  for (int i = 0; i < 4; ++i) pool.Free(i);
  EXPECT_EQ(pool.GetLowest(), 0);
  EXPECT_EQ(pool.GetHighest(), -1);
}

}  // namespace
}  // namespace npcs_test
