// The level loading marks the definitions something in the level uses (the hero's, the ones a
// spawn area releases), keeps only their machines in the library's second pass and builds their
// graphs, with every animation their states play, before the objects start.
#include <gtest/gtest.h>

#include <string>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "host/Paths.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "states/StatesFixture.h"
#include "support/DemoPacks.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"

namespace {

constexpr int32_t kHeroDef = 87, kGruntDef = 88, kBruteDef = 89;
constexpr int32_t kHeroMachine = 1, kNpcMachine = 2;

class DefinitionLoading : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    SetPrintSink([](const char*, bool) {});
    bake::PackWriter models, anims;
    ASSERT_TRUE(demo_packs::DemoModels(models, false));
    ASSERT_TRUE(demo_packs::DemoAnims(anims));
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    AnimationCache::Clear();
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    TextureLibrary::SetNoLoad(true);
    const std::string states = states_test::Compile(demo_packs::ReadSource("assets/demo/states/states.txt"));
    ASSERT_TRUE(host::WriteFileAtomic(m_bundle + "/states_game", states.data(), states.size()));
  }
  void TearDown() override {
    GameplayTest::TearDown();
    ReleaseModelPacks();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  // Level 1 loaded up to the objects' start.
  GameplayState* LoadToTheStart(const std::string& source) {
    WriteLevels({{1, source}});
    GameplayState* state = Start(1);
    EXPECT_TRUE(StepToStage(state, 8));
    EXPECT_EQ(state->GetLoadingStage(), 8);
    return state;
  }
  static CharacterDef* Def(int32_t id) { return ObjectTable<CharacterDef>::Get()->Find(id); }
  PackArchive m_models;
  PackArchive m_anims;
};

TEST_F(DefinitionLoading, SpawnedAndHeroDefinitionsKeepTheirMachinesAndGraphs) {
  GameplayState* state = LoadToTheStart(gameplay_test::DemoSource(1));
  StateMachineLibrary* library = state->GetStateMachineLibrary();
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(library->IsLoaded());
  EXPECT_NE(library->Find(kHeroMachine), nullptr);
  EXPECT_NE(library->Find(kNpcMachine), nullptr);
  for (int32_t id : {kHeroDef, kGruntDef, kBruteDef}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Def(id), nullptr);
    EXPECT_TRUE(Def(id)->m_inUse);
    EXPECT_NE(Def(id)->GetGraph(), nullptr);
  }
  // Every animation entry of the kept machines is in the cache already: asking reads nothing.
  const int32_t read = AnimationCache::EntryReadCount();
  int32_t entries = 0;
  for (int32_t machine : {kHeroMachine, kNpcMachine}) {
    for (const StateRecord* state : library->Find(machine)->states) {
      for (const StateAnimation* animation : state->animations) {
        EXPECT_NE(AnimationCache::GetByIndex(animation->animationIndex), nullptr) << animation->animationIndex;
        ++entries;
      }
    }
  }
  EXPECT_GT(entries, 0);
  EXPECT_EQ(AnimationCache::EntryReadCount(), read);
}

TEST_F(DefinitionLoading, DefinitionsNobodyUsesLoseTheirMachineAndBuildNoGraph) {
  // The arena releases a definition the level does not hold.
  std::string source = gameplay_test::DemoSource(1);
  for (const char* npc : {"NPC 88", "NPC 89"}) {
    for (size_t at = source.find(npc); at != std::string::npos; at = source.find(npc)) source.replace(at, 6, "NPC 77");
  }
  GameplayState* state = LoadToTheStart(source);
  StateMachineLibrary* library = state->GetStateMachineLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->Find(kHeroMachine), nullptr);
  EXPECT_EQ(library->Find(kNpcMachine), nullptr);
  EXPECT_TRUE(Def(kHeroDef)->m_inUse);
  EXPECT_NE(Def(kHeroDef)->GetGraph(), nullptr);
  for (int32_t id : {kGruntDef, kBruteDef}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Def(id)->m_inUse);
    EXPECT_EQ(Def(id)->GetGraph(), nullptr);
  }
}

}  // namespace
