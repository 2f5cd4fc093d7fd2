// The demo levels' settings, fog, lights, gameplay data and scripts as the running game loads
// them: every kind comes through the product's registration and the level update.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/application/KindRegistration.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/CameraData.h"
#include "game/level/FogMgr.h"
#include "game/level/FogVolume.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelSettings.h"
#include "game/level/LightMgr.h"
#include "game/level/ModelObject.h"
#include "gameplay/GameplayFixture.h"

namespace environment_test {
namespace {

// Adds the sources of levels 1 and 100 on top of the base fixture, whose SetUp has to run first.
// Each test then picks one of the two with LoadAndPlay, so a level number used below must also be
// in this list.
class DemoEnvironmentTest : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    WriteLevels({{1, gameplay_test::DemoSource(1)}, {100, gameplay_test::DemoSource(100)}});
  }
};

TEST_F(DemoEnvironmentTest, MenuLevelSettingsFogEntriesAndGameplayData) {
  // Checked before any level loads, so a kind missing from the registration is reported by its
  // number rather than as a null object later on.
  for (int32_t type : {25, 32, 34, 54, 206, 235}) {
    EXPECT_NE(std::find(GetRegisteredLevelKinds().begin(), GetRegisteredLevelKinds().end(), type),
              GetRegisteredLevelKinds().end())
        << type;
  }
  LoadAndPlay(100, true);
  ASSERT_NE(g_levelSettings, nullptr);
  LevelSettings& settings = *g_levelSettings;
  EXPECT_TRUE(settings.UsesPreset());
  // Compares pointers: the settings must refer to the very camera that the lookup by id returns,
  // not to an equal copy.
  EXPECT_EQ(settings.GetDefaultCamera(), CameraData::Find(2));
  EXPECT_EQ(settings.GetMenuCamera(LevelSettings::kSelectLevelCamera), CameraData::Find(12));
  ASSERT_NE(settings.GetTrackSound(LevelSettings::kNormalTrack), nullptr);
  EXPECT_EQ(settings.GetTrackSound(LevelSettings::kNormalTrack)->m_sound, 1);
  EXPECT_EQ(settings.GetTrackSound(LevelSettings::kCombatTrack)->m_sound, 2);

  // The carousel's entries: one model per demo level, selected and unselected look, hidden until
  // the carousel shows them; entry 11 names the level that unlocks the third difficulty.
  for (int32_t entry = 0; entry < 5; ++entry) {
    LevelObject* selected = settings.GetEntryObject(entry);
    LevelObject* unselected = settings.GetUnselectedObject(entry);
    ASSERT_NE(selected, nullptr) << entry;
    ASSERT_NE(unselected, nullptr) << entry;
    EXPECT_NE(selected, unselected);
    EXPECT_FALSE(static_cast<ModelObject*>(selected)->GetModelInstance().IsVisible());
    EXPECT_FALSE(static_cast<ModelObject*>(unselected)->GetModelInstance().IsVisible());
    // Entries count from 0 and levels from 1, so entries 0 to 4 name levels 1 to 5.
    EXPECT_EQ(settings.GetEntryLevel(entry), entry + 1);
  }
  // Entry 5 is the first one past the five models and gives null. The level lookup has a wider
  // range: index 10 is the eleventh entry and names level 3, while index 7, which names no level,
  // gives 0.
  EXPECT_EQ(settings.GetEntryObject(5), nullptr);
  EXPECT_EQ(settings.GetEntryLevel(10), 3);
  EXPECT_EQ(settings.GetEntryLevel(7), 0);
  EXPECT_NE(settings.GetMenuCamera(LevelSettings::kLevelSelectedCamera), nullptr);

  // Fog: the settings' default and the haze volume, blended each step.
  FogMgr* fog = FogMgr::Peek();
  ASSERT_NE(fog, nullptr);
  // The manager's default is the same object as the settings' fog, so the weight read through the
  // manager below belongs to it.
  ASSERT_EQ(fog->GetDefault(), settings.GetDefaultFog());
  EXPECT_EQ(settings.GetDefaultFog()->m_colour, 0xFF8090B0u);
  EXPECT_FLOAT_EQ(settings.GetDefaultFog()->m_farDistance, 60.0f);
  EXPECT_TRUE(settings.GetDefaultFog()->m_enabled);
  ASSERT_EQ(fog->GetBlocks().size(), 2u);
  // The weights are read only after a step, since it is the level update that blends them.
  Step();
  // The cast is unchecked: the null test catches a missing id, but not an object of another kind,
  // so id 6 must stay a fog volume in the level source.
  auto* haze = static_cast<FogVolume*>(GetLevelObjectById(6));
  ASSERT_NE(haze, nullptr);
  // The two weights together must reach about 1, with 0.01 left for rounding; the next check makes
  // sure the default does not supply all of it.
  EXPECT_GT(haze->GetParams()->m_weight + fog->GetDefault()->m_weight, 0.99f);
  EXPECT_GT(haze->GetParams()->m_weight, 0.0f) << "the level update blends the volume in";

  // Gameplay data: three rows taken by position.
  GameplayData* data = GameplayData::Peek();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetDifficultyRowCount(), 3);
  EXPECT_FLOAT_EQ(data->GetDifficultyModifier(0).damageMod, 0.5f);
  EXPECT_FLOAT_EQ(data->GetDifficultyModifier(2).npcHpMod, 1.5f);
}

// Samples the script at three moments: before the first step, after 60 steps and after 190. The
// light and both tracks are switched at the second and back at the third. If the script's waits
// change, the step counts must still land between its switches.
TEST_F(DemoEnvironmentTest, MenuScriptFadesTheSunAndSwitchesTheMusic) {
  LoadAndPlay(100, true);
  ASSERT_NE(g_levelSettings, nullptr);
  auto* sun = static_cast<LevelLight*>(GetLevelObjectById(10));
  ASSERT_NE(sun, nullptr);
  // Only the loaded fade time is compared; the checks below read the light's on/off switch, not
  // how far a fade has got.
  EXPECT_EQ(sun->GetDefinition()->m_fadeOutTime, 1500);
  EXPECT_TRUE(sun->GetLight()->IsOn());
  EXPECT_TRUE(g_levelSettings->IsTrackEnabled(LevelSettings::kNormalTrack));
  for (int i = 0; i < 60; ++i) Step();  // past the script's first wait
  EXPECT_FALSE(sun->GetLight()->IsOn());
  EXPECT_FALSE(g_levelSettings->IsTrackEnabled(LevelSettings::kNormalTrack));
  EXPECT_TRUE(g_levelSettings->IsTrackEnabled(LevelSettings::kCombatTrack));
  // These steps add to the 60 above, so the script is seen at step 190, when the sun and the
  // normal track are back.
  for (int i = 0; i < 130; ++i) Step();
  EXPECT_TRUE(sun->GetLight()->IsOn());
  EXPECT_TRUE(g_levelSettings->IsTrackEnabled(LevelSettings::kNormalTrack));
  EXPECT_FALSE(g_levelSettings->IsTrackEnabled(LevelSettings::kCombatTrack));
}

TEST_F(DemoEnvironmentTest, LevelOneHasItsOwnTracksAFogVolumeAndAFadingLamp) {
  LoadAndPlay(1);
  ASSERT_NE(g_levelSettings, nullptr);
  // The normal track differs from the menu level's sound 1, while the combat track is sound 2 in
  // both levels.
  EXPECT_EQ(g_levelSettings->GetTrackSound(LevelSettings::kNormalTrack)->m_sound, 3);
  EXPECT_EQ(g_levelSettings->GetTrackSound(LevelSettings::kCombatTrack)->m_sound, 2);
  EXPECT_EQ(g_levelSettings->GetDefaultFog()->m_colour, 0xFF7080A0u);
  auto* haze = static_cast<FogVolume*>(GetLevelObjectById(64));
  ASSERT_NE(haze, nullptr);
  EXPECT_FLOAT_EQ(haze->GetParams()->m_density, 0.05f);
  // The radius is kept squared: 144 stands for an outer radius of 12.
  EXPECT_FLOAT_EQ(haze->GetParams()->m_outerRadiusSq, 144.0f);
  ASSERT_NE(GameplayData::Peek(), nullptr);
  EXPECT_EQ(GameplayData::Peek()->GetDifficultyRowCount(), 3);
  auto* lamp = static_cast<LevelLight*>(GetLevelObjectById(62));
  ASSERT_NE(lamp, nullptr);
  // The lamp is sampled like the menu's sun, but at its own times: off after 60 steps, on again
  // after 140 in total.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_FALSE(lamp->GetLight()->IsOn());
  for (int i = 0; i < 80; ++i) Step();
  EXPECT_TRUE(lamp->GetLight()->IsOn());
}

}  // namespace
}  // namespace environment_test
