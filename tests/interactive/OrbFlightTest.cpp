// Orbs in play: the pool's limit, the flight of stat orbs to the hero and their reward, placed
// orbs remembered across visits by save id, the sign reward's choice and the saved orb progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/Orb.h"
#include "game/level/OrbMgr.h"
#include "game/level/TrailPool.h"
#include "tests/objects/ModelFixture.h"

namespace {

using objects_test::kWalker;

// Orbs 20 and 21 share definition 7 and differ only in place and saveId. The save record holds 50
// pickup flags, 0 to 49, so saveId 3 has a flag while 50 is one past the last. Only definition 7
// names a trail; the gem and the signs have no TrailData.
const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
class 154 TrailDef
  int Material
end
class 192 CollectableDef
  block Model ModelData
  int CollectableType
  int Stat
  int Value
  int Sign
  int StatUpgrade
  int ValueUpgrade
  int TrailData
  float TrailWidth
end
object 5 TrailDef "Ribbon"
  Material -1
end
class 194 Orb
  block Position PlacementData
  block Model ModelData
  int OrbType
  int saveId
end
object 7 CollectableDef "Health"
  Model {
    Model 1
  }
  CollectableType 0
  Stat 0
  Value 25
  TrailData 5
  TrailWidth 1.0
end
object 10 CollectableDef "Gem"
  Model {
    Model 2
  }
  CollectableType 1
  StatUpgrade 0
  ValueUpgrade 10
end
object 8 CollectableDef "SignThree"
  Model {
    Model 2
  }
  CollectableType 2
  Sign 3
end
object 9 CollectableDef "SignFive"
  Model {
    Model 2
  }
  CollectableType 2
  Sign 5
end
object 20 Orb "Kept"
  Position {
    Position 50 0 0
  }
  OrbType 7
  saveId 3
end
object 21 Orb "Forgotten"
  Position {
    Position -50 0 0
  }
  OrbType 7
  saveId 50
end
)";

// The level text has no hero, so the fixture owns one and lends it to the game through g_hero.
// Tests place him with PutHero before updating orbs, since the flight depends on his distance.
class OrbFlight : public objects_test::ModelObjectFixture {
 protected:
  // The model is loaded before any test calls PutHero, which moves the hero through his model
  // instance. Starting at 10 of 100 health leaves room for a full reward of 25.
  void SetUp() override {
    ModelObjectFixture::SetUp();
    ASSERT_TRUE(m_hero.GetModelInstance().LoadModel(kWalker));
    m_hero.SetMaxima(100.0f, 50.0f);
    m_hero.m_health = 10.0f;
    g_hero = &m_hero;
  }
  // The managers are singletons, so pool slots, pickup flags, signs and trails would carry over
  // into the next test if they were not destroyed here. g_hero is cleared first because it points
  // into this fixture.
  void TearDown() override {
    g_hero = nullptr;
    m_hero.GetModelInstance().ReleaseModel();
    OrbMgr::Destroy();
    TrailPool::Destroy();
    GamePlayUI::DestroyInstance();
    // Taking a gem switches the AI off, and that test ends without checking that it came back on.
    SetAIEnabled(true);
    ObjectTable<CollectableDef>::DestroyInstance();
    ModelObjectFixture::TearDown();
  }
  void PutHero(float x, float y, float z) { m_hero.GetModelInstance().SetPosition(Vector3(x, y, z)); }
  Orb* Placed(int32_t id) { return static_cast<Orb*>(GetLevelObjectById(id)); }
  static Vector3 At(const Orb& orb) {
    float p[3];
    orb.GetPosition(p);
    return Vector3(p[0], p[1], p[2]);
  }

  MainCharacter m_hero;
};

// The pool is filled without a single update, so no orb can be collected and free its slot before
// the limit is tried.
TEST_F(OrbFlight, TheHundredAndFirstSpawnAndAnUnknownDefinitionAreDropped) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  LinkLevelDefinitions();
  OrbMgr* orbs = OrbMgr::Get();
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(orbs->Spawn(12345, at), nullptr);
  EXPECT_EQ(orbs->CountEnabled(), 0);
  for (int i = 0; i < OrbMgr::kPoolSize; ++i) ASSERT_NE(orbs->Spawn(7, at), nullptr) << i;
  EXPECT_EQ(orbs->Spawn(7, at), nullptr);
  EXPECT_EQ(orbs->CountEnabled(), OrbMgr::kPoolSize);
  // The link pass stored the ribbon's half width.
  EXPECT_FLOAT_EQ(ObjectTable<CollectableDef>::Get()->Find(7)->m_trailHalfWidth, 0.5f);
}

// Follows one orb through idle, attracted and collected. The hero stands 100 units off, so the
// turn home is caused by the falling speed and not by his nearness.
TEST_F(OrbFlight, ALaunchedOrbSlowsTurnsHomeAndHealsOnContact) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  PutHero(0, 100, 0);
  const float at[3] = {0, 0, 0};
  Orb* orb = OrbMgr::Get()->Spawn(7, at);
  ASSERT_NE(orb, nullptr);
  const float launch = orb->GetSpeed();
  ASSERT_GE(launch, 15.0f);
  ASSERT_LE(launch, 30.0f);
  orb->Update(40);
  EXPECT_NEAR(orb->GetSpeed(), launch - 1.6f, 1e-4f);  // 40 units per second per second
  int steps = 1;
  while (orb->GetState() == Orb::kIdle && steps < 100) {
    orb->Update(40);
    ++steps;
  }
  // Far from the hero, the turn comes once the speed is 5 or less.
  ASSERT_EQ(orb->GetState(), Orb::kAttracted);
  // A launch at 15 gives 10 / 1.6 = 6.25, so 7 steps: after 6 the speed is still 5.4, after 7 it
  // is 3.8. The count includes the single update made before the loop.
  EXPECT_EQ(steps, static_cast<int>((launch - 5.0f) / 1.6f) + 1);
  // The turn drops what is left of the launch speed; the homing flight accelerates again from
  // zero.
  EXPECT_EQ(orb->GetSpeed(), 0.0f);
  const float* toHero = orb->GetDirectionToHero();
  const float* motion = orb->GetMotionDirection();
  // The motion is the direction to the hero turned by a right angle in the plane, (x, y) becoming
  // (y, -x), so the orb begins across the line to him.
  EXPECT_FLOAT_EQ(motion[0], toHero[1]);  // a sideways start
  EXPECT_FLOAT_EQ(motion[1], -toHero[0]);
  float fastest = 0.0f;
  while (orb->GetState() == Orb::kAttracted && steps < 2000) {
    orb->Update(40);
    fastest = std::max(fastest, orb->GetSpeed());
    ++steps;
  }
  EXPECT_EQ(orb->GetState(), Orb::kCollected);
  // Homing speed is capped at 30, and the flight is long enough to reach the cap.
  EXPECT_FLOAT_EQ(fastest, 30.0f);
  // 10 health plus the definition's Value of 25.
  EXPECT_FLOAT_EQ(m_hero.m_health, 35.0f);
  EXPECT_FALSE(orb->IsEnabled());
  EXPECT_FALSE(orb->IsVisible());
  // A full hero takes no more than the maximum.
  m_hero.m_health = 90.0f;
  orb = OrbMgr::Get()->Spawn(7, at);
  // 90 + 25 would be 115; the hero's maximum of 100 limits it.
  for (int i = 0; i < 2000 && orb->GetState() != Orb::kCollected; ++i) orb->Update(40);
  EXPECT_FLOAT_EQ(m_hero.m_health, 100.0f);
}

TEST_F(OrbFlight, AStatOrbTrailsItsRibbonAndGivesItBackWhenCollected) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  LinkLevelDefinitions();
  // Ten updates are 0.4 seconds, under 12 units even at the fastest launch of 30, so the orb
  // cannot reach a hero 20 away before its ribbon is examined.
  PutHero(0, 20, 0);
  const float at[3] = {0, 0, 0};
  Orb* orb = OrbMgr::Get()->Spawn(7, at);
  ASSERT_NE(orb, nullptr);
  Trail* trail = orb->GetTrail();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->GetDefinition(), ObjectTable<TrailDef>::Get()->Find(5));
  EXPECT_EQ(TrailPool::Get()->CountActive(), 1);
  for (int i = 0; i < 10; ++i) orb->Update(40);
  EXPECT_GT(trail->GetVertexCount(), 2) << "pairs follow the flight";
  // The two edges stand one "TrailWidth" apart, across the flight.
  const Vector3 edge = trail->GetPosition(trail->GetVertexCount() - 1) - trail->GetPosition(trail->GetVertexCount() - 2);
  // Vertices come in pairs, one for each edge. Each lies half a width, 0.5, from the middle, which
  // makes 1.0 across.
  EXPECT_NEAR(edge.Length(), 1.0f, 1e-3f);
  // Moved through its model, the orb is remembered where it was put.
  orb->GetModelInstance().SetPosition(Vector3(1, 2, 3));
  EXPECT_EQ(At(*orb), Vector3(1, 2, 3));
  for (int i = 0; i < 2000 && orb->GetState() != Orb::kCollected; ++i) orb->Update(40);
  ASSERT_EQ(orb->GetState(), Orb::kCollected);
  EXPECT_EQ(orb->GetTrail(), nullptr);
  orb->GetModelInstance().SetVisible(true);
  EXPECT_FALSE(orb->IsVisible()) << "a collected orb stays hidden whoever shows its model";
  EXPECT_EQ(TrailPool::Get()->CountActive(), 0);
  // A gem keeps no ribbon.
  Orb* gem = OrbMgr::Get()->Spawn(10, at);
  ASSERT_NE(gem, nullptr);
  EXPECT_EQ(gem->GetTrail(), nullptr);
}

TEST_F(OrbFlight, AGemTakenSwitchesTheHudToCinematicModeForItsCountdown) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  LinkLevelDefinitions();
  PutHero(0, 0, -1);  // the orb is within 1 of the hero's raised position
  const float at[3] = {0, 0, 0};
  Orb* gem = OrbMgr::Get()->Spawn(10, at);
  ASSERT_NE(gem, nullptr);
  // Without its launch speed the gem stays beside the hero, so the first update already takes it.
  gem->SetSpeed(0.0f);
  gem->Update(40);
  ASSERT_EQ(gem->GetState(), Orb::kPickupCountdown);
  EXPECT_EQ(gem->GetCountdown(), 2000) << "the HUD's transition into cinematic mode";
  EXPECT_EQ(GamePlayUI::GetInstance()->GetCinematicState(), GamePlayUI::kCinematicSlideOut);
  EXPECT_FALSE(IsAIEnabled());
  // The update that took the gem did not use up any countdown. 49 more take 1960 of the 2000, and
  // the fiftieth brings it to zero.
  for (int i = 0; i < 49; ++i) gem->Update(40);
  EXPECT_EQ(gem->GetState(), Orb::kPickupCountdown);
  gem->Update(40);
  EXPECT_EQ(gem->GetState(), Orb::kAttracted) << "held in the hand once the countdown ends";
}

TEST_F(OrbFlight, APlacedOrbWaitsForTheHeroAndIsRememberedBySaveId) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  OrbMgr* orbs = OrbMgr::Get();
  Orb* kept = Placed(20);
  Orb* forgotten = Placed(21);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(forgotten, nullptr);
  PutHero(0, 0, 0);
  // Unlike a spawned orb, a placed one has no launch to slow down from, so updates alone do not
  // start its flight.
  for (int i = 0; i < 10; ++i) kept->Update(40);
  EXPECT_EQ(kept->GetState(), Orb::kIdle);
  EXPECT_EQ(At(*kept).x, 50.0f);
  // The target is then (46.5, 0, 0), 3.5 units from the orb at x = 50, which is near enough to
  // attract it.
  PutHero(46.5f, 0, -1);  // the target is one unit above the hero's feet
  kept->Update(40);
  EXPECT_EQ(kept->GetState(), Orb::kAttracted);
  for (int i = 0; i < 500 && kept->GetState() != Orb::kCollected; ++i) kept->Update(40);
  EXPECT_EQ(kept->GetState(), Orb::kCollected);
  EXPECT_EQ(orbs->IsPickedUp(3), 1);

  PutHero(-50, 0, -1);
  for (int i = 0; i < 500 && forgotten->GetState() != Orb::kCollected; ++i) forgotten->Update(40);
  EXPECT_EQ(forgotten->GetState(), Orb::kCollected);
  // The second orb was collected as well, but its saveId of 50 lies outside the table, so no flag
  // may change for it.
  for (int i = 0; i < OrbMgr::kPickedUpCount; ++i) EXPECT_EQ(orbs->IsPickedUp(i), i == 3 ? 1 : 0) << i;

  // The next visit: the orb taken before vanishes on its first update, the other stays.
  DeleteLevelObjects();
  // The old objects are deleted first because the same ids are loaded again. The orb manager is
  // kept, and its flags are what carry the pickup from one visit to the next.
  LevelDataFile again;
  LoadLevel(kLevel, again);
  // The hero was left at x = -50, right at orb 21, and would collect it again at once.
  PutHero(0, 0, 0);
  Placed(20)->Update(40);
  Placed(21)->Update(40);
  EXPECT_EQ(Placed(20)->GetState(), Orb::kCollected);
  EXPECT_FALSE(Placed(20)->IsEnabled());
  EXPECT_EQ(Placed(21)->GetState(), Orb::kIdle);
  EXPECT_TRUE(Placed(21)->IsEnabled());
}

TEST_F(OrbFlight, TheSignRewardIsTheFirstSignMetButNotOwned) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  OrbMgr* orbs = OrbMgr::Get();
  // Builds the table from sign number to definition id that SpawnSignReward chooses from; here
  // sign 3 gives 8 and sign 5 gives 9.
  orbs->PrepareLevel();
  EXPECT_EQ(orbs->GetSignDefId(3), 8);
  EXPECT_EQ(orbs->GetSignDefId(5), 9);
  EXPECT_EQ(orbs->CountEnabled(), 0);  // the warm-up leaves the pool free
  const float at[3] = {1, 2, 3};
  EXPECT_EQ(orbs->SpawnSignReward(at), 0);  // nothing met yet
  orbs->SetSignSeen(1, 1);                  // met, but this level has no definition of it
  orbs->SetSignSeen(3, 1);
  orbs->SetSignSeen(5, 1);
  orbs->SetSignValue(3, 2);  // owned
  // Sign 1 has no definition here and sign 3 has a value of 2, so sign 5 is the first that
  // qualifies and definition 9 is spawned.
  EXPECT_EQ(orbs->SpawnSignReward(at), 1);
  ASSERT_EQ(orbs->CountEnabled(), 1);
  EXPECT_EQ(orbs->GetOrb(0)->GetCollectableId(), 9);
  // A sign orb whose sign is owned meanwhile vanishes without a pickup.
  orbs->SetSignValue(5, 1);
  orbs->Update(40);
  EXPECT_EQ(orbs->GetOrb(0)->GetState(), Orb::kCollected);
  EXPECT_EQ(orbs->CountEnabled(), 0);
  orbs->SetSignValue(5, 0);
  orbs->SetSignSeen(5, 0);
  // Sign 5 is no longer owned, but it also counts as not met, so no candidate remains.
  EXPECT_EQ(orbs->SpawnSignReward(at), 0);
}

// The layout is four 32-bit counters at 0, 50 pickup flags at 16, then 12 signs of 5 bytes at 66,
// each a 32-bit value and a seen byte: 16 + 50 + 60 = 126.
TEST_F(OrbFlight, TheOrbProgressIsA126ByteRecord) {
  std::vector<uint8_t> bytes(OrbMgr::kSavedSize);
  ASSERT_EQ(bytes.size(), 126u);
  // Copied bytewise because sign values are not aligned: sign 3 starts at 66 + 15 = 81.
  auto put32 = [&](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };
  put32(0, 4);
  put32(4, 5);
  put32(8, 60);
  put32(12, 25);
  bytes[16 + 0] = 1;
  bytes[16 + 49] = 1;
  put32(66 + 3 * 5, 7);
  bytes[66 + 3 * 5 + 4] = 1;
  // Sign 11 is the last, and its seen byte is byte 125, the end of the record. Together with flag
  // 49 it would reveal a table read one entry short.
  bytes[66 + 11 * 5 + 4] = 1;

  OrbMgr* orbs = OrbMgr::Get();
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(orbs->LoadState(in));
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kManaGems), 5);
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kMaxHealthBonus), 60);
  EXPECT_EQ(orbs->IsPickedUp(49), 1);
  EXPECT_EQ(orbs->IsPickedUp(48), 0);
  EXPECT_EQ(orbs->GetSignValue(3), 7);
  EXPECT_EQ(orbs->GetSignSeen(3), 1);
  EXPECT_EQ(orbs->GetSignSeen(11), 1);

  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(orbs->SaveState(out));
  ASSERT_EQ(out.Tell(), 126);
  // Comparing every byte also covers fields not read back one by one above, such as the first and
  // last counters.
  EXPECT_EQ(std::memcmp(out.Data(), bytes.data(), bytes.size()), 0);

  // A record cut short changes nothing.
  MemoryStream cut;
  // One byte too few. The zeros matter: had any of the record been applied before the failure, the
  // value 7 of sign 3 could have been wiped.
  std::vector<uint8_t> zeros(125, 0);
  cut.Open(MemoryStream::kModeRead, 125, zeros.data());
  EXPECT_FALSE(orbs->LoadState(cut));
  EXPECT_EQ(orbs->GetSignValue(3), 7);
}

}  // namespace
