// The demo's boss level as the baker makes it, loaded through the gameplay state and run by the
// level update: both bosses are built by their records, join the character list and go through
// their phases on their own (the Colossus on its level script's orders, the invulnerable boss
// against the hero standing in its reach).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/characters/MainCharacter.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "support/TempDir.h"
#include "tests/gameplay/GameplayFixture.h"

namespace bosses_test {
namespace {

// The demo bundle, baked once; empty when the baker failed.
const std::string& BakedBundle() {
  static const std::string dir = [] {
    const std::string out = ss_test::TempDir("bosses_bundle") + "/bundle";
    const std::string cmd =
        std::string(SS_BINARY_DIR) + "/bake demo '" + SS_SOURCE_DIR + "/assets/demo' '" + out + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
  }();
  return dir;
}

class DemoBossLevel : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    ASSERT_FALSE(BakedBundle().empty()) << "bake demo failed";
    SetPrintSink([](const char*, bool) {});
    std::filesystem::copy(BakedBundle(), m_bundle, std::filesystem::copy_options::recursive |
                                                         std::filesystem::copy_options::overwrite_existing);
    TextureLibrary::SetNoLoad(true);
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
  }
  void TearDown() override {
    GameplayTest::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  PackArchive m_models;
  PackArchive m_anims;
};

TEST_F(DemoBossLevel, BothBossesRunTheirPhasesInTheRunningLevel) {
  GameplayState* state = LoadAndPlay(2);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ColossusBoss* colossus = ColossusBoss::FromObject(GetLevelObjectById(120));
  InvulnerableBoss* khronos = InvulnerableBoss::FromObject(GetLevelObjectById(121));
  ASSERT_NE(colossus, nullptr);
  ASSERT_NE(khronos, nullptr);
  ASSERT_NE(g_hero, nullptr);
  EXPECT_EQ(CharacterList[0], static_cast<LevelObject*>(g_hero));
  std::set<LevelObject*> characters(CharacterList.begin(), CharacterList.end());
  EXPECT_EQ(characters.count(colossus), 1u);
  EXPECT_EQ(characters.count(khronos), 1u);
  EXPECT_NE(colossus->GetPath(), nullptr);
  EXPECT_EQ(colossus->GetWeaponSets().GetCurrentWeaponCount(), 1);
  EXPECT_EQ(khronos->GetMoveTarget(), GetLevelObjectById(102));

  // Ten seconds of play: the script's two orders and the boss's own cycle.
  std::set<int32_t> colossusLabels, khronosStates;
  bool ringSeen = false;
  for (int32_t i = 0; i < 250; ++i) {
    Step();
    colossusLabels.insert(colossus->GetStateLabel());
    khronosStates.insert(khronos->GetState());
    ringSeen |= khronos->IsWaveRunning();
  }
  EXPECT_EQ(colossusLabels, (std::set<int32_t>{62, 63, 64, 65, 66}));
  EXPECT_EQ(khronosStates.count(InvulnerableBoss::kAttack), 1u);
  EXPECT_TRUE(ringSeen);
  EXPECT_LT(g_hero->m_health, g_hero->GetMaxHealth()) << "the ring reached the hero";
}

}  // namespace
}  // namespace bosses_test
