// The least versions of what a checkpoint restore clears, on their own: the orb pool, the
// projectile pool and its states, the finishing-move candidates, laser triggers and their latch,
// checkpoints as level kinds, the HUD panels, and the weapon-set switch.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/application/KindRegistration.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/Character.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/characters/ProjectilePool.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/script/ScriptHost.h"
#include "game/script/ScriptInstance.h"
#include "saves/LevelRecords.h"
#include "saves/SavesFixture.h"
#include "saves/ScriptFixtures.h"

namespace {
using saves_test::NumberGlobal;
using saves_test::ScriptedState;
using saves_test::SavesTest;

TEST_F(SavesTest, TheOrbPoolHoldsAHundredAndRemoveAllEmptiesIt) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  struct Def {
    int32_t id, type, stat, value, statUpgrade, valueUpgrade;
  };
  for (const Def& d : {Def{1, 0, 2, 25, 0, 0}, Def{2, 1, 0, 0, 1, 40}, Def{3, 2, 0, 0, 0, 0}}) {
    CollectableDef* def = new CollectableDef();
    def->m_id = d.id;
    def->m_collectableType = d.type;
    def->m_stat = d.stat;
    def->m_value = d.value;
    def->m_statUpgrade = d.statUpgrade;
    def->m_valueUpgrade = d.valueUpgrade;
    table->Add(def, d.id);
  }
  OrbMgr* orbs = OrbMgr::Get();
  const float at[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_EQ(orbs->Spawn(77, at), nullptr);  // no such collectable
  Orb* stat = orbs->Spawn(1, at);
  Orb* gem = orbs->Spawn(2, at);
  Orb* sign = orbs->Spawn(3, at);
  ASSERT_TRUE(stat && gem && sign);
  EXPECT_EQ(stat->GetStat(), 2);
  EXPECT_EQ(stat->GetValue(), 25);
  EXPECT_EQ(gem->GetStat(), 1);
  EXPECT_EQ(gem->GetValue(), 40);
  EXPECT_EQ(sign->GetStat(), -1);
  EXPECT_EQ(sign->GetValue(), 0);
  const float* d = stat->GetMotionDirection();
  EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-4f);
  EXPECT_GE(d[2], 0.0f);
  EXPECT_GE(stat->GetSpeed(), 15.0f);
  EXPECT_LT(stat->GetSpeed(), 30.0f);
  for (int i = 3; i < OrbMgr::kPoolSize; ++i) ASSERT_NE(orbs->Spawn(1, at), nullptr);
  EXPECT_EQ(orbs->Spawn(1, at), nullptr);  // the 101st is dropped
  orbs->RemoveAll();
  EXPECT_EQ(orbs->CountEnabled(), 0);
  EXPECT_FALSE(stat->IsVisible());
  EXPECT_EQ(orbs->Spawn(1, at), stat);  // the first freed orb is reused
  EXPECT_TRUE(stat->IsVisible());
}

TEST_F(SavesTest, ProjectilesAreFreedOnlyAfterTheirEndHasBeenDrawn) {
  ProjectilePool* pool = ProjectilePool::Get();
  MainCharacter owner;
  for (int i = 0; i < ProjectilePool::kSize; ++i) {
    Projectile* p = pool->Acquire(&owner, nullptr, nullptr, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, pool->GetProjectile(i));
    EXPECT_EQ(p->GetOwner(), &owner);
    EXPECT_EQ(p->GetWeaponSet(), 1);
    p->Start();
    EXPECT_EQ(p->GetState(), Projectile::kSpawn);
  }
  EXPECT_EQ(pool->Acquire(&owner, nullptr, nullptr, 0), nullptr);  // the 51st launch is dropped
  Projectile* ending = pool->GetProjectile(3);
  ending->SetState(Projectile::kEnd);
  pool->Update(40);
  EXPECT_EQ(ending->GetState(), Projectile::kEnd);  // not drawn yet
  const float turned[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // half a turn about z: facing +y
  ending->SetRotation(turned);
  pool->Draw();
  EXPECT_NEAR(ending->GetFacing()[1], 1.0f, 1e-6f);
  pool->Update(40);
  EXPECT_TRUE(ending->IsFree());
  EXPECT_FALSE(ending->WasDrawn());
  EXPECT_EQ(pool->CountBusy(), ProjectilePool::kSize - 1);
  EXPECT_EQ(pool->Acquire(&owner, nullptr, nullptr, 0), ending);
  pool->RemoveAll();
  EXPECT_EQ(pool->CountBusy(), 0);
}

TEST_F(SavesTest, FinishingMoveCandidatesKeepTheirIdsAsTheirIndices) {
  FatalityMgr::Init();
  MainCharacter npcs[3];
  FatalityCandidate c[3];
  for (int i = 0; i < 3; ++i) {
    c[i].Init(&npcs[i]);
    c[i].Add();
    c[i].Add();  // a second add changes nothing
  }
  ASSERT_EQ(FatalityMgr::GetCandidates().size(), 3u);
  c[0].Remove();  // the last takes the removed one's place and id
  EXPECT_EQ(c[0].GetId(), -1);
  EXPECT_EQ(c[2].GetId(), 0);
  EXPECT_EQ(FatalityMgr::GetCandidates()[0], &c[2]);
  FatalityMgr::SetVictim(&npcs[1]);
  EXPECT_FALSE(FatalityMgr::IsVictim(&npcs[1]));  // no sequence runs
  FatalityMgr::Reset();
  EXPECT_TRUE(FatalityMgr::GetCandidates().empty());
  EXPECT_EQ(FatalityMgr::GetVictim(), nullptr);
  // Ids left behind by the reset never move anything of a new list.
  c[0].Add();
  c[1].Remove();
  c[2].Remove();
  EXPECT_EQ(FatalityMgr::GetCandidates().size(), 1u);
  EXPECT_EQ(c[0].GetId(), 0);
  EXPECT_EQ(c[1].GetId(), -1);
}

TEST_F(SavesTest, HudPanelsRunDownAndClear) {
  GamePlayUI* hud = GamePlayUI::GetInstance();
  hud->ShowOrbPanel(5000);
  hud->ShowCounterPanel(100, 12);
  hud->Update(40);
  EXPECT_EQ(hud->GetOrbPanelTime(), 4960);
  hud->Update(40);
  hud->Update(40);
  EXPECT_LE(hud->GetCounterPanelTime(), 0);
  EXPECT_EQ(hud->GetCounterValue(), 12);
  hud->ClearPanels();
  EXPECT_EQ(hud->GetOrbPanelTime(), 0);
}

class LevelKindsTest : public SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    RegisterLevelKinds();
  }
  void TearDown() override {
    UnregisterLevelKinds();
    SavesTest::TearDown();
  }
  ScriptHost m_host;
};

TEST_F(LevelKindsTest, TheFactoryMakesCheckpointsAndLaserTriggers) {
  RegisterLevelKinds();  // a second registration still clears the lists once per level
  auto file = saves_test::MakeLevelRecords(
      {{20, "Ground", true, ""}, {21, "Sky", true, "", true, 20}, {22, "Lost", true, "", true, 999}},
      {{23, "Gong", true, {5.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, ""}});
  LevelFactoryContext context;
  context.scriptHost = &m_host;
  EXPECT_EQ(LevelObjectFactory::Run(*file, context), 4);
  ASSERT_EQ(Checkpoint::GetList().size(), 3u);
  ASSERT_EQ(LaserTrigger::GetList().size(), 1u);
  for (LevelObject* object : LevelObjectList) object->Start();
  Checkpoint::SetCurrent(-1, 21);
  EXPECT_EQ(Checkpoint::GetPegasusRepositionPoint(), LevelObjectList[0]);
  Checkpoint::SetCurrent(-1, 22);  // its reposition point names no object
  EXPECT_EQ(Checkpoint::GetPegasusRepositionPoint(), nullptr);
  Checkpoint::SetCurrent(-1, -1);
  EXPECT_EQ(Checkpoint::GetPegasusRepositionPoint(), nullptr);
  // A second level's run starts from empty lists.
  DeleteLevelObjects();
  EXPECT_EQ(LevelObjectFactory::Run(*file, context), 4);
  EXPECT_EQ(Checkpoint::GetList().size(), 3u);
  EXPECT_EQ(LaserTrigger::GetList().size(), 1u);
}

TEST_F(LevelKindsTest, ALaserTriggerFiresOncePerStretchOfHits) {
  auto file = saves_test::MakeLevelRecords(
      {}, {{30, "Gong", true, {10.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, "function Gong_OnInteract() hits = (hits or 0) + 1 end"},
           {31, "Dot", true, {0.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, ""}});
  std::vector<std::unique_ptr<LaserTrigger>> triggers;
  for (int i = 0; i < 2; ++i) {
    triggers.push_back(std::make_unique<LaserTrigger>(&m_host));
    triggers.back()->Load(file->GetObjectNode(i));
    triggers.back()->Start();
  }
  LaserTrigger& gong = *triggers[0];
  EXPECT_NEAR(gong.GetSquaredRadius(), 3.0f, 1e-6f);  // half the box's diagonal, squared
  const float inside[3] = {11.0f, 1.0f, 0.9f}, outside[3] = {11.0f, 1.0f, 1.1f};
  auto step = [&](const float(*point)[3]) {
    LaserTrigger::ClearHits();
    if (point) LaserTrigger::MarkHit(*point);
    LaserTrigger::UpdateAll();
  };
  step(&outside);
  EXPECT_FALSE(gong.IsHit());
  for (int i = 0; i < 5; ++i) step(&inside);
  EXPECT_EQ(NumberGlobal(m_host, "hits"), 1.0);
  step(nullptr);
  EXPECT_EQ(gong.GetLatch(), 0);
  step(&inside);
  EXPECT_EQ(NumberGlobal(m_host, "hits"), 2.0);
  // Disabled: neither marked nor updated; the latch keeps its value.
  gong.SetEnabled(false);
  step(nullptr);
  EXPECT_EQ(gong.GetLatch(), 1);
  step(&inside);
  EXPECT_FALSE(gong.IsHit());
  // A zero-size trigger is hit only at its very centre.
  const float centre[3] = {0.0f, 50.0f, 0.0f}, near[3] = {0.0f, 50.001f, 0.0f};
  step(&near);
  EXPECT_FALSE(triggers[1]->IsHit());
  LaserTrigger::ClearHits();
  LaserTrigger::MarkHit(centre);
  EXPECT_TRUE(triggers[1]->IsHit());
  // A deleted trigger leaves the list.
  triggers.clear();
  LaserTrigger::ClearHits();
  LaserTrigger::UpdateAll();
  LaserTrigger::CompactList();
  EXPECT_TRUE(LaserTrigger::GetList().empty());
}

class CountingCharacter : public Character {
 public:
  void OnWeaponSetChanged() override { ++changes; }
  int changes = 0;
};

TEST(WeaponSetSwitch, SwitchingTakesTheOldSetOffAndHangsTheNewOneOn) {
  CountingCharacter owner;
  WeaponSets& sets = owner.GetWeaponSets();
  sets.AllocSets(2);
  sets.AddWeapon(0, 5, 9, 4);
  sets.AddWeapon(1, 6, 2, -1);
  sets.AddWeapon(1, 7, -1, -1);  // hangs on no dummy
  sets.AddWeapon(2, 8, 1, -1);   // no such set
  owner.SetWeaponSet(0);
  EXPECT_EQ(sets.GetCurrentSet(), 0);
  EXPECT_EQ(sets.GetPreviousSet(), -1);
  EXPECT_EQ(owner.changes, 1);
  WeaponInstance* sword = sets.GetWeapon(0);
  ASSERT_NE(sword, nullptr);
  EXPECT_TRUE(sword->IsModelVisible());
  owner.SetWeaponSet(1);
  EXPECT_FALSE(sword->IsModelAttached());  // taken off
  EXPECT_EQ(sets.GetCurrentWeaponCount(), 2);
  EXPECT_TRUE(sets.GetWeapon(0)->IsModelVisible());
  EXPECT_FALSE(sets.GetWeapon(1)->IsModelAttached());
  EXPECT_EQ(sets.GetPreviousSet(), 0);  // the set before the first change, kept until forgotten
  owner.SetWeaponSet(1);                 // already current
  owner.SetWeaponSet(5);                 // does not exist
  EXPECT_EQ(owner.changes, 2);
  sets.HideWeapons();
  EXPECT_FALSE(sets.HasActiveWeapon());
  owner.ReequipWeaponSet();  // nothing in sight: nothing to re-equip
  EXPECT_EQ(owner.changes, 2);
  sets.RefreshWeapons();
  EXPECT_TRUE(sets.HasActiveWeapon());
  owner.ReequipWeaponSet();
  EXPECT_EQ(owner.changes, 3);
  MiniGame::Get()->Start(4, 0, 0.0f, 0, nullptr, 0);
  owner.ReequipWeaponSet();
  EXPECT_EQ(owner.changes, 3);
  MiniGame::Get()->Complete();
  EXPECT_EQ(MiniGame::Get()->GetMeter(), 100.0f);
  owner.ReequipWeaponSet();
  EXPECT_EQ(owner.changes, 4);
  MiniGame::Destroy();
  sets.AllocUpgrades(1);  // the current set no longer exists
  EXPECT_EQ(sets.GetCurrentSet(), -1);
  EXPECT_EQ(sets.GetCurrentWeaponCount(), 0);
}

}  // namespace
