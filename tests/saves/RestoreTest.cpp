// Restoring a checkpoint: the transient state (finishing moves, pool orbs, laser hit marks, HUD
// panels, projectiles, tracked sounds) is cleared whether or not "savegame" applies; the
// current checkpoint's "OnEnter" runs when the file is applied and never for a refused one; the
// profile's upgrades re-equip the hero's weapon set.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/application/GameState.h"
#include "game/script/ScriptHost.h"
#include "game/sound/SoundDef.h"
#include "saves/LevelRecords.h"
#include "saves/SavesFixture.h"
#include "saves/ScriptFixtures.h"

namespace {
using saves_test::NumberGlobal;
using saves_test::ScriptedState;
using saves_test::SavesTest;

class RestoreTest : public SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    m_state = new ScriptedState();
    StateManager::SetNextState(m_state);
    StateManager::Update(0);
    MainCharacter& hero = MakeHero();
    WeaponSets& sets = hero.GetWeaponSets();
    sets.AddWeapon(0, 7, 9, -1);
    sets.AddWeapon(0, 8, 3, 5);
    sets.AddWeapon(1, 9, 9, -1);
    sets.SwitchSet(0, true);
    g_currentLevel = 4;
    // Two checkpoints and a laser trigger, as the factory makes them; "OnEnter" counts its runs
    // in a local of the script, so the checkpoint globals do not carry it.
    m_file = saves_test::MakeLevelRecords(
        {{10, "CpA", false, "local n = 0 function CpA_OnEnter() n = n + 1 entered = n * 100 + 10 end"},
         {11, "CpB", true, "function CpB_OnEnter() entered = 11 end"}},
        {{12, "Laser", true, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, ""}});
    for (int i = 0; i < m_file->GetObjectCount(); ++i) {
      LevelNode* record = m_file->GetObjectNode(i);
      LevelObject* object = i < 2 ? static_cast<LevelObject*>(new Checkpoint(&Host()))
                                  : static_cast<LevelObject*>(new LaserTrigger(&Host()));
      object->Load(record);
      LevelObjectList.push_back(object);
    }
    for (LevelObject* object : LevelObjectList) object->Start();
    ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
    CollectableDef* def = new CollectableDef();
    def->m_id = 600;
    table->Add(def, 600);
  }

  ScriptHost& Host() { return m_state->m_host; }

  // Everything a restore must clear, made live.
  void MakeTransientState() {
    FatalityMgr::Init();
    m_candidate.Init(m_hero);
    m_candidate.Add();
    FatalityMgr::SetVictim(m_hero);
    const float at[3] = {1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 3; ++i) ASSERT_NE(OrbMgr::Get()->Spawn(600, at), nullptr);
    const float centre[3] = {0.5f, 0.0f, 0.0f};
    LaserTrigger::MarkHit(centre);
    ASSERT_TRUE(LaserTrigger::GetList()[0]->IsHit());
    GamePlayUI* hud = GamePlayUI::GetInstance();
    hud->ShowOrbPanel(5000);
    hud->ShowCounterPanel(2000, 7);
    hud->ShowRewardPanel(3000, GamePlayUI::RewardRecord());
    for (int i = 0; i < 2; ++i) ProjectilePool::Get()->Acquire(m_hero, nullptr, nullptr, 0)->Start();
    m_sound.m_loop = true;
    m_sound.m_attenuationDistance = 100.0f;
    m_sound.Play(at);
    ASSERT_EQ(SoundDef::GetTrackedSound(0), &m_sound);
  }

  void ExpectTransientStateCleared() {
    EXPECT_EQ(FatalityMgr::GetVictim(), nullptr);
    EXPECT_TRUE(FatalityMgr::GetCandidates().empty());
    EXPECT_TRUE(FatalityMgr::IsSelectionArmed());
    EXPECT_FALSE(FatalityMgr::IsActive());
    EXPECT_EQ(OrbMgr::Get()->CountEnabled(), 0);
    EXPECT_FALSE(OrbMgr::Get()->GetOrb(0)->IsVisible());
    EXPECT_FALSE(LaserTrigger::GetList()[0]->IsHit());
    GamePlayUI* hud = GamePlayUI::GetInstance();
    EXPECT_EQ(hud->GetOrbPanelTime(), 0);
    EXPECT_EQ(hud->GetCounterPanelTime(), 0);
    EXPECT_EQ(hud->GetRewardPanelTime(), 0);
    EXPECT_EQ(ProjectilePool::Get()->CountBusy(), 0);
    EXPECT_EQ(SoundDef::GetTrackedSound(0), nullptr);
  }

  std::unique_ptr<LevelDataFile> m_file;
  ScriptedState* m_state = nullptr;
  FatalityCandidate m_candidate;
  SoundDef m_sound;
};

TEST_F(RestoreTest, TransientStateIsClearedWhenTheCheckpointLoads) {
  Checkpoint::SetCurrent(10, 0);
  ASSERT_TRUE(SaveCheckpoint());
  MakeTransientState();
  RestoreCheckpoint();
  ExpectTransientStateCleared();
  EXPECT_EQ(NumberGlobal(Host(), "entered"), 110.0);
}

TEST_F(RestoreTest, TransientStateIsClearedWithoutACheckpointFile) {
  ASSERT_FALSE(Exists("savegame"));
  MakeTransientState();
  RestoreCheckpoint();
  ExpectTransientStateCleared();
  EXPECT_EQ(NumberGlobal(Host(), "entered"), -1.0);
}

TEST_F(RestoreTest, TheCurrentCheckpointsEventRunsOncePerRestoreAndNeverForARefusedFile) {
  Checkpoint::SetCurrent(10, 0);
  ASSERT_TRUE(SaveCheckpoint());
  RestoreCheckpoint();
  EXPECT_EQ(NumberGlobal(Host(), "entered"), 110.0);
  EXPECT_EQ(Checkpoint::GetCurrentId(), 10);
  RestoreCheckpoint();  // the saved globals come back first, then the event runs again
  EXPECT_EQ(NumberGlobal(Host(), "entered"), 210.0);

  // Cut inside the camera record: the ids were readable, but the file is refused whole.
  const std::string saved = ReadFile("savegame");
  WriteFile("savegame", saved.substr(0, saved.size() - 8));
  ASSERT_TRUE(Host().RunString("entered = 5"));
  RestoreCheckpoint();
  EXPECT_EQ(NumberGlobal(Host(), "entered"), 5.0);
  EXPECT_EQ(Checkpoint::GetCurrentId(), 10);

  // No current checkpoint, or one that is not in the list: nothing runs.
  for (int32_t id : {-1, 99}) {
    Checkpoint::SetCurrent(id, 0);
    ASSERT_TRUE(SaveCheckpoint());
    ASSERT_TRUE(Host().RunString("entered = 5"));
    RestoreCheckpoint();
    EXPECT_EQ(NumberGlobal(Host(), "entered"), 5.0) << id;
  }
}

TEST_F(RestoreTest, LoadingTheProfileReequipsTheHerosWeaponSet) {
  ASSERT_TRUE(SaveProfile());
  WeaponSets& sets = m_hero->GetWeaponSets();
  // One weapon of the current set dropped out of sight (a state marker took it off).
  sets.GetWeapon(1)->Detach(m_hero);
  ASSERT_TRUE(sets.HasActiveWeapon());
  RestoreCheckpoint();
  EXPECT_TRUE(sets.GetWeapon(1)->IsModelVisible());
  EXPECT_TRUE(sets.GetWeapon(1)->IsModelAttached());
  EXPECT_EQ(sets.GetCurrentSet(), 0);

  // Riding a mount or a shown prompt holds the re-equip back, and so does a set without a
  // weapon in sight.
  MainCharacter mount;
  m_hero->SetMount(&mount);
  sets.GetWeapon(1)->Detach(m_hero);
  LoadProfile(true);
  EXPECT_FALSE(sets.GetWeapon(1)->IsModelVisible());
  m_hero->SetMount(nullptr);
  MiniGame::Get()->Start(0, 10, 5.0f, 3000, nullptr, 0);
  LoadProfile(true);
  EXPECT_FALSE(sets.GetWeapon(1)->IsModelVisible());
  MiniGame::Get()->Finish();
  sets.SetWeaponsVisible(false);
  LoadProfile(true);
  EXPECT_FALSE(sets.GetWeapon(0)->IsModelVisible());
  EXPECT_FALSE(sets.GetWeapon(1)->IsModelVisible());
  sets.GetWeapon(0)->SetVisible(true);
  LoadProfile(true);
  EXPECT_TRUE(sets.GetWeapon(1)->IsModelVisible());
}

}  // namespace
