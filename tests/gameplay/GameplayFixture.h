// Shared set-up of the gameplay tests: a bundle with a level pack built from readable level
// sources, a Documents folder, the application object with its input and touches, the level-wide
// globals back at their start values, and helpers that step the state manager and tap.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Random.h"
#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/application/ProfilerTimings.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/LevelObject.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace gameplay_test {

// The classes a test level may use: settings, a light, props, camera data, a sound, a bound
// script and plain placements.
inline const char* kLevelClasses = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
class 18 RunOnceScript
  text OnEnter
end
class 19 SoundDef
  int SoundFile
  bool Loop
end
class 20 CameraData
  block Position PlacementData
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int WeaponSetToStart
  int NormalTrack
  int CombatTrack
end
class 32 GameplayData
  int BloodMaterial
end
class 54 LevelLight
  bool IsTemplate
  block Position PlacementData
end
class 60 BoundScript
  text OnInteract
end
class 61 LevelProp
  block Position PlacementData
  bool CanBeDestructed
end
class 92 ParticleEmitterObject
  bool IsTemplate
  block Position PlacementData
end
class 105 Path
  table WaypointData
  float PathSpeed
end
class 141 LaserTrigger
end
class 144 Checkpoint
  bool keepNpcs
end
class 155 ImpactDef
  int ImpactMaterial
end
class 157 PropDef
  int PropMaterial
  int PropEmmiter
end
class 192 CollectableDef
  int CollectableType
end
class 239 AchievementDef
  int type
end
)";

// A level of settings and `props` props (ids 100 ...).
inline std::string PropLevel(int props, int normalTrack = 7) {
  std::string s = kLevelClasses;
  s += "object 1 LevelSettings \"Settings\"\n  MCnumWeaponSetsAvailable 2\n  WeaponSetToStart 1\n  NormalTrack " +
       std::to_string(normalTrack) + "\n  CombatTrack 8\nend\n";
  for (int i = 0; i < props; ++i) {
    s += "object " + std::to_string(100 + i) + " LevelProp \"Prop" + std::to_string(i) + "\"\n  Position { id 0\n    Position " +
         std::to_string(i) + " 0 0\n  }\nend\n";
  }
  return s;
}

// A file of the source tree (path relative to its root); empty when missing.
inline std::string RepoSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo's models as `bake demo` packs them: the source's models, then the skinned arm, hero and
// grunt (pack entries 5, 6 and 7). False with the reason when the source does not parse.
inline bool BuildDemoModels(bake::PackWriter* pack, std::string* error) {
  bake::ModelSource source;
  if (!bake::ParseModelSource(RepoSource("assets/demo/models/models.txt"), &source, error)) return false;
  for (const auto& model : source.models) pack->Add(model.first, bake::BuildModel(model.second));
  bake::CharacterShape hero, grunt;
  pack->Add("arm_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
  pack->Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(hero)));
  pack->Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
  return true;
}

// The readable source of a demo level (assets/demo/levels/levelN.txt).
inline std::string DemoSource(int level) { return RepoSource("assets/demo/levels/level" + std::to_string(level) + ".txt"); }

// Lines a test collects (a print sink's log lines).
inline std::vector<std::string>& TraceLog() {
  static std::vector<std::string> log;
  return log;
}

inline void ResetLevelGlobals() {
  g_currentLevel = 0;
  g_isMenuLevel = 0;
  g_hero = nullptr;
  g_levelSettings = nullptr;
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
  g_timeScale = 1.0f;
  // A level end marks its level done, which changes the main menu's buttons for the next test.
  for (int32_t which = 0; which < 4; ++which) SetCompletionMask(which, 0);
}

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldBundle = host::BundleDir();
    m_oldDocuments = host::DocumentsDir();
    m_bundle = ss_test::TempDir("gameplay-bundle");
    m_documents = ss_test::TempDir("gameplay-docs");
    host::SetBundleDir(m_bundle);
    host::SetDocumentsDir(m_documents);
    ResetLevelGlobals();
    g_onlineInfoState = 5;
    m_app = new GameApp;
    // The application makes a boot state pending; these tests start levels themselves.
    StateManager::DestroyAll();
    StateManager::Reset();
    TraceLog().clear();
    StateMachineLibrary::ResetMissingReports();
  }

  void TearDown() override {
    SetProfilerClock(nullptr);
    g_firstStep = 0;
    StateManager::DestroyAll();
    StateManager::Reset();
    delete m_app;
    m_app = nullptr;
    ObjectTable<SoundDef>::DestroyInstance();
    GamePlayUI::DestroyInstance();
    CameraMgr::DestroyInstance();
    GuiManager::DestroyInstance();
    SoundMgr::DestroyInstance();
    UnregisterLevelKinds();
    ClearAchievements();
    ResetLevelGlobals();
    host::SetBundleDir(m_oldBundle);
    host::SetDocumentsDir(m_oldDocuments);
  }

  // The level pack "tess" of these sources, keyed by level number.
  void WriteLevels(const std::map<int, std::string>& sources) {
    bake::PackWriter pack;
    for (const auto& [level, source] : sources) {
      std::string bytes, error;
      ASSERT_TRUE(bake::BuildLevelFromSource(source, bytes, error)) << "level " << level << ": " << error;
      pack.Add("level" + std::to_string(level) + ".btessa", bytes);
    }
    ASSERT_TRUE(pack.WriteTo(m_bundle + "/tess"));
  }

  // Makes the state pending and installs it with one step; returns it.
  GameplayState* Start(int32_t level, bool menu = false, bool reload = false) {
    // The app seeds from the clock; the spawns and AI draws must be the same on every run.
    Random::Seed(1);
    auto* state = new GameplayState(level, menu, reload);
    StateManager::SetNextState(state);
    Step();
    return state;
  }

  void Step(int32_t dtMs = 40) {
    m_app->GetInputState()->Update(m_time, dtMs);
    m_app->m_stepLength = dtMs;
    m_app->UpdateStep();
    m_app->GetInputState()->ClearStepTouches();
    m_time += dtMs;
  }

  // A touch that begins in the next step and ends in the one after (the input state takes one
  // event per touch slot and step).
  void Tap() {
    m_app->OnTouchBegan(1, 240, 160);
    m_app->OnTouchEnded(1, 240, 160);
  }
  void TapAndStep() {
    Tap();
    Step();
    Step();
  }

  // Steps until the state reaches the stage (false after 500 steps).
  bool StepToStage(GameplayState* state, int32_t stage) {
    for (int i = 0; i < 500 && state->GetLoadingStage() < stage; ++i) Step();
    return state->GetLoadingStage() >= stage;
  }

  // Loads the level through every stage and taps through the last one.
  GameplayState* LoadAndPlay(int32_t level, bool menu = false) {
    GameplayState* state = Start(level, menu);
    if (!StepToStage(state, GameplayState::kStageCount - 1)) return state;
    TapAndStep();
    return state;
  }

  // Steps through the level's opening cinematic, which holds the hero and the pause control;
  // false when it is still on after 200 steps.
  bool StepPastTheOpening() {
    for (int i = 0; i < 200; ++i) {
      const GamePlayUI* hud = GamePlayUI::PeekInstance();
      if (!hud || hud->GetCinematicState() == 0) return true;
      Step();
    }
    return false;
  }

  // The player skips the opening cinematic as the skip button does, and the HUD comes back.
  bool SkipTheOpening() {
    if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SkipCinematic();
    return StepPastTheOpening();
  }

  std::string m_bundle, m_documents, m_oldBundle, m_oldDocuments;
  GameApp* m_app = nullptr;
  int32_t m_time = 0;
};

}  // namespace gameplay_test
