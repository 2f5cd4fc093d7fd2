// The level settings beyond music: the default fog and camera preset at Start, the menu level's
// cameras and sixteen entries, and the two tutorial prompts that start the settings' own script.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/application/GameState.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/CameraData.h"
#include "game/level/FogMgr.h"
#include "game/level/LevelSettings.h"
#include "game/level/ModelObject.h"
#include "game/script/ScriptHost.h"
#include "scene/Camera.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// A state that only serves the settings' script.
class ScriptState : public GameState {
 public:
  void Update(int32_t) override {}
  void Render() override {}
  // The settings reach their script through this host, and the tests read the script's globals
  // from the same one.
  ScriptHost* GetScriptHost() override { return &host; }
  ScriptHost host;
};

// An NPC whose definition marks it as blocking attacks.
class Blocker : public Character {
 public:
  // The two NPCs of the prompt test differ in this answer, so it decides which of them can set off
  // the block-breaker prompt.
  bool IsAttackBlocker() const override { return true; }
};

std::string SettingsSource() {
  std::string s = std::string(kFogStruct) + R"(
class 20 CameraData
  block Position PlacementData
end
class 25 LevelSettings
  block DefaultFogParams FogParams
  bool UsePreset
  int CameraPreset
  bool enableFatalityTut
  bool enableBlockBreakerTut
  bool IsMenuLevel
  int MainMenuCamera
  int PracticeCamera
  int FlyDeadCam
)";
  // Level2_Level holds a level number, while Level2 and Level2Unsel below hold ids of the objects
  // that show that entry.
  for (int i = 1; i <= 16; ++i) s += "  int Level" + std::to_string(i) + "_Level\n";
  s += R"(  int Level2
  int Level2Unsel
  text OnEnter
  text OnExit
end
object 1 LevelSettings "Settings"
  DefaultFogParams { id 0
    Color 0xFF336699
    FogType 0
    "Near Distance" 7
    "Far Distance" 70
  }
  UsePreset true
  CameraPreset 3
  enableFatalityTut true
  enableBlockBreakerTut true
  IsMenuLevel true
  MainMenuCamera 3
  PracticeCamera 4
  FlyDeadCam 4
  Level2 5
  Level2Unsel 77
)";
  // Entry i gets 100 + i, from 101 for Level1_Level to 116 for Level16_Level, so a mixed-up pair
  // would show.
  for (int i = 1; i <= 16; ++i) s += "  Level" + std::to_string(i) + "_Level " + std::to_string(100 + i) + "\n";
  // The functions are named after the object and the event, as in Settings_OnEnter. OnExit adds to
  // its counter instead of setting it, so a second firing would read 2.
  s += R"(  OnEnter "function Settings_OnEnter()\n  fatalityPrompt = 1\nend\n"
  OnExit "function Settings_OnExit()\n  blockPrompt = (blockPrompt or 0) + 1\nend\n"
end
object 2 LevelSettings "Plain"
  UsePreset false
end
object 3 CameraData "Menu"
  Position { id 0
    Position 1 2 3
  }
end
object 4 CameraData "Practice"
  Position { id 0
    Position 4 5 6
  }
end
)";
  return s;
}

class LevelSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings record names these two ids for its preset and menu cameras, so they must be in
    // the level list before settings start.
    for (int32_t id : {3, 4}) {
      CameraData* camera = new CameraData();
      camera->Load(m_level.Record(id));
      camera->Start();
      LevelObjectList.push_back(camera);
    }
    // The id that Level2 names in the settings record, which makes this object the second menu
    // entry.
    m_entry.SetId(5);
    LevelObjectList.push_back(&m_entry);
    // Settings show a camera as soon as they start, so the manager gets its engine camera first.
    CameraMgr::GetInstance()->SetEngineCamera(&m_camera);
  }
  void TearDown() override {
    // Pushed last in SetUp, so this removes exactly the entry. Left in the list, a fixture member
    // not made with new would be deleted with the cameras.
    LevelObjectList.pop_back();  // the entry belongs to the test
    DeleteLevelObjects();
    // This list and g_hero may still point at characters local to the test body, which are gone by
    // now, so the pointers are dropped and nothing is deleted.
    CharacterList.clear();
    CameraMgr::DestroyInstance();
    FogMgr::Destroy();
    g_hero = nullptr;
  }
  // A global the script has not set is nil, which lua_tonumber turns into 0; the check that a
  // prompt has not fired relies on this. The pop leaves the Lua stack as it was.
  double Global(const char* name) {
    lua_State* L = m_state.host.GetState();
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  SourceLevel m_level{SettingsSource()};
  ScriptState m_state;
  ModelObject m_entry;
  Camera m_camera;
};

TEST_F(LevelSettingsTest, StartRegistersTheDefaultFogAndShowsThePreset) {
  LevelSettings settings(&m_state);
  settings.Load(m_level.Record(1));
  settings.Start();
  FogParams* fog = settings.GetDefaultFog();
  ASSERT_NE(fog, nullptr);
  ASSERT_NE(FogMgr::Peek(), nullptr);
  EXPECT_EQ(FogMgr::Peek()->GetDefault(), fog);
  EXPECT_TRUE(fog->m_enabled);
  EXPECT_EQ(fog->m_colour, 0xFF336699u);
  EXPECT_FLOAT_EQ(fog->m_nearDistance, 7.0f);
  // A default fog has no place of its own, so the position stays at the origin; a fog volume takes
  // one from its placement.
  EXPECT_EQ(fog->m_position, Vector3());
  EXPECT_EQ(settings.GetDefaultCamera(), CameraData::Find(3));
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), &CameraData::Find(3)->GetConfig())
      << "the default camera is shown at once";
  EXPECT_EQ(settings.GetFlyDeadCamera(), CameraData::Find(4));
  // Cameras 4, 3 and 4 are asked for in turn, starting from 3, so each check would fail if its
  // call did nothing.
  settings.ShowFlyDeadCamera();
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), &CameraData::Find(4)->GetConfig());
  settings.ShowMainMenuCamera();
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), &CameraData::Find(3)->GetConfig());
  settings.ShowPracticeCamera();
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), &CameraData::Find(4)->GetConfig());

  // Without a preset the settings' own camera block is the default camera; without a fly-dead
  // camera dying shows nothing else, and a menu camera that names nothing switches to none. A
  // missing fog record leaves the default fog's defaults.
  LevelSettings plain(&m_state);
  plain.Load(m_level.Record(2));
  plain.Start();
  EXPECT_EQ(plain.GetDefaultCamera(), nullptr);
  ASSERT_NE(plain.GetDefaultCameraConfig(), nullptr);
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), plain.GetDefaultCameraConfig());
  EXPECT_EQ(plain.GetFlyDeadCamera(), nullptr);
  plain.ShowFlyDeadCamera();
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), plain.GetDefaultCameraConfig());
  plain.ShowSelectLevelCamera();
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), nullptr);
  EXPECT_EQ(plain.GetDefaultFog()->m_colour, 0u);
  EXPECT_EQ(FogMgr::Peek()->GetDefault(), plain.GetDefaultFog()) << "the last settings started win";
}

TEST_F(LevelSettingsTest, MenuEntriesAreHiddenAtResetAndEveryEntryNamesItsLevel) {
  LevelSettings settings(&m_state);
  settings.Load(m_level.Record(1));
  settings.Start();
  settings.Reset();
  // Entries count from 0, so entry 1 is Level2, which names object 5.
  EXPECT_EQ(settings.GetEntryObject(1), &m_entry);
  EXPECT_FALSE(m_entry.GetModelInstance().IsVisible());
  EXPECT_EQ(settings.GetUnselectedObject(1), nullptr) << "id 77 names no object";
  // The record names no object for the first entry.
  EXPECT_EQ(settings.GetEntryObject(0), nullptr);
  for (int32_t entry = 0; entry < LevelSettings::kEntryCount; ++entry) {
    EXPECT_EQ(settings.GetEntryLevel(entry), 101 + entry) << entry;
  }
  // The entries end at 15; the first index past them gives 0.
  EXPECT_EQ(settings.GetEntryLevel(16), 0);
}

TEST_F(LevelSettingsTest, TutorialPromptsFireOnceThroughTheSettingsScript) {
  MainCharacter hero;
  // Set before the updates, since the block-breaker prompt depends on how near an NPC is to the
  // hero.
  g_hero = &hero;
  LevelSettings settings(&m_state);
  // The switches are static and outlast a settings object, so each constructor has to arm this one
  // afresh.
  EXPECT_TRUE(FatalityTutorialSwitches::pending) << "set by the constructor";
  EXPECT_FALSE(FatalityTutorialSwitches::iconShown);
  settings.Load(m_level.Record(1));
  settings.Start();
  settings.Update(40);
  EXPECT_EQ(Global("fatalityPrompt"), 0.0) << "not before the finishing-move icon showed";
  // With the icon marked as shown, the next update runs Settings_OnEnter, disarms the prompt and
  // clears both switches.
  FatalityTutorialSwitches::iconShown = true;
  settings.Update(40);
  EXPECT_EQ(Global("fatalityPrompt"), 1.0);
  EXPECT_FALSE(settings.IsFatalityTutorialArmed());
  EXPECT_FALSE(FatalityTutorialSwitches::pending);
  EXPECT_FALSE(FatalityTutorialSwitches::iconShown);

  // Block breaker: only an enabled, living NPC that blocks, within 4 units.
  LevelNode npcRecord;
  npcRecord.m_classId = 88;
  Character plainNpc;
  Blocker blocker;
  plainNpc.Load(&npcRecord);
  blocker.Load(&npcRecord);
  // The hero and the plain NPC come first in the list, so the search must pass over both. None of
  // the three is moved, so distance does not hold the prompt back.
  CharacterList = {&hero, &plainNpc, &blocker};
  // The blocker fits in every other way, so this tests the living condition alone; the prompt must
  // stay armed for later.
  blocker.m_dead = true;
  settings.Update(40);
  EXPECT_TRUE(settings.IsBlockBreakerTutorialArmed());
  blocker.m_dead = false;
  // The blocker still fits in both updates. The first fires and disarms the prompt, and the second
  // must not raise the counter to 2.
  settings.Update(40);
  settings.Update(40);
  EXPECT_EQ(Global("blockPrompt"), 1.0) << "fires once";
  EXPECT_FALSE(settings.IsBlockBreakerTutorialArmed());
}

}  // namespace
}  // namespace environment_test
