// A fresh Documents folder and fresh progress globals for every save test, a hero with two
// weapon sets, and helpers to read and write whole files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/Checkpoint.h"
#include "game/level/CollectableDef.h"
#include "game/level/LaserTrigger.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/sound/SoundMgr.h"
#include "host/Paths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace saves_test {

using ss_test::LogCapture;

inline void ResetGlobals() {
  g_currentLevel = 0;
  g_isMenuLevel = 0;
  g_hero = nullptr;
  g_noDamageFlag = 1;
  g_noLaserDamageFlag = 1;
  g_waterDamageFlag = 0;
  g_hurtCount = 0;
  g_playTimeMs = 0;
  g_npcCount = 0;
  g_arenaWaveCurrent = g_arenaWaveLast = g_arenaWaveBest = 0;
  g_weaponSetsAvailable = 1;
  g_startWeaponSetFlag = 1;
  g_checkpointLevel = -1;
  g_unlockedLevels = 0;
  g_difficulty = 0;
  g_settings = GameSettings();
  for (int i = 0; i < 4; ++i) SetCompletionMask(i, 0);
  SetTrophyReporter(nullptr);
}

class SavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("saves");
    host::SetDocumentsDir(m_dir);
    ResetGlobals();
    ForgetSettings();  // every test starts as a run that has not read its settings yet
  }
  void TearDown() override {
    StateManager::DestroyAll();
    ClearAchievements();
    DeleteLevelObjects();
    ObjectTable<CollectableDef>::DestroyInstance();
    OrbMgr::Destroy();
    NPCSpawnMgr::Destroy();
    SpawnAreaDef::ClearLibrary();
    CameraMgr::DestroyInstance();
    GamePlayUI::DestroyInstance();
    SoundMgr::DestroyInstance();
    ProjectilePool::Destroy();
    MiniGame::Destroy();
    FatalityMgr::Reset();
    LaserTrigger::ClearList();
    Checkpoint::ClearList();
    Checkpoint::SetCurrent(-1, 0);
    delete m_hero;
    ResetGlobals();
  }

  // A hero with two weapon sets, maxima 100 health and 50 mana, made the level's hero.
  // A spawn area library of n empty areas (a checkpoint names areas by their index).
  static void SetSpawnAreas(int n) {
    SpawnAreaDef::ClearLibrary();
    for (int i = 0; i < n; ++i) SpawnAreaDef::Library().push_back(std::make_unique<SpawnAreaDef>());
  }
  MainCharacter& MakeHero() {
    m_hero = new MainCharacter();
    m_hero->GetWeaponSets().AllocUpgrades(2);
    m_hero->SetMaxima(100.0f, 50.0f);
    g_hero = m_hero;
    return *m_hero;
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::ifstream(Path(name)).good(); }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(ss_test::WriteFile(Path(name), bytes));
  }

  std::string m_dir;
  MainCharacter* m_hero = nullptr;
};

}  // namespace saves_test
