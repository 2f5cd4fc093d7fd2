// The demo's first level with the hero's special attacks: the factory reads the records into the
// table by type, the hero owns them, a held control starts the electric chain through the hero's
// state machine and the level update runs it: the chain grows at the state's CUSTOM_ events,
// every strike pays, and mana refills after the restore delay once the set holds the mana element.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/PackArchive.h"
#include "core/Random.h"
#include "core/Platform.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/SpecialAttack.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "states/StatesFixture.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace specials_test {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SpecialsInDemoLevel : public gameplay_test::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    SetPrintSink([](const char*, bool) {});
    bake::ModelSource source;
    std::string error;
    ASSERT_TRUE(bake::ParseModelSource(ReadSource("assets/demo/models/models.txt"), &source, &error)) << error;
    bake::PackWriter models;
    for (const auto& model : source.models) models.Add(model.first, bake::BuildModel(model.second));
    bake::CharacterShape hero, grunt;
    models.Add("arm_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
    models.Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(hero)));
    models.Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    // The animations in name order, as the baker packs them.
    std::vector<std::string> names = {"arm_wave"};
    for (const char* n : {"attack1", "attack2", "attack3", "block", "death", "fall", "hurt", "idle", "jump", "land",
                          "ledge", "run", "walk"}) {
      names.push_back(std::string("char_") + n);
    }
    bake::PackWriter anims;
    for (const std::string& name : names) {
      bake::AnimRecord anim;
      ASSERT_TRUE(bake::ParseAnimSource(ReadSource("assets/demo/anims/" + name + ".anim"), &anim, &error)) << error;
      anims.Add(name, bake::BuildAnimation(anim));
    }
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    std::ofstream states(m_bundle + "/states_game", std::ios::binary);
    states << states_test::Compile(ReadSource("assets/demo/states/states.txt"));
    states.close();
    TextureLibrary::SetNoLoad(true);
    WriteLevels({{1, ReadSource("assets/demo/levels/level1.txt")}});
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
  std::vector<Npc*> LiveNpcs() {
    std::vector<Npc*> live;
    NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
    for (int32_t i = 0; spawns && i < NPCSpawnMgr::kNpcCount; ++i) {
      if (spawns->GetNpcPool().IsUsed(i)) live.push_back(spawns->GetNpcPool().Item(i));
    }
    return live;
  }
  // What the hero's controls do with a held control: queue the input and process it.
  void Press(int32_t event, int32_t slot) {
    g_hero->GetStateMachine()->PostInputMarker(event, slot, 0);
    g_hero->GetStateMachine()->ProcessInputMarkers(false);
  }
  int32_t HeroLabel() { return g_hero->GetStateMachine()->GetState(-1)->GetStateLabel(); }

  PackArchive m_models;
  PackArchive m_anims;
};

TEST_F(SpecialsInDemoLevel, TheHeldSwipeRunsTheElectricChainThroughTheLevelUpdate) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  ObjectTable<SpecialAttack>* table = SpecialAttack::Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Ids(), (std::vector<int32_t>{10, 8, 7, 0, 3}));
  for (SpecialAttack* attack : table->Items()) EXPECT_EQ(attack->GetOwner(), static_cast<Character*>(g_hero));
  auto* electric = dynamic_cast<ElectricAttack*>(SpecialAttack::Find(10));
  ASSERT_NE(electric, nullptr);
  EXPECT_NE(electric->m_impact, nullptr);
  Random::Seed(7);

  for (int i = 0; i < 20; ++i) Step();  // the arena's first two grunts come out round the hero
  std::vector<Npc*> grunts = LiveNpcs();
  ASSERT_EQ(grunts.size(), 2u);
  // Where they landed is random: put them within the chain's reach, the first one nearer.
  Vector3 at;
  g_hero->GetCharacterPosition(at);
  grunts[0]->SetSpawnPosition(at + Vector3(2.0f, 1.0f, 0.0f));
  grunts[1]->SetSpawnPosition(at + Vector3(3.0f, -2.5f, 0.0f));
  Step();
  std::vector<float> before;
  for (Npc* npc : grunts) before.push_back(npc->m_health);
  const float mana = g_hero->m_mana;
  ASSERT_GT(mana, 30.0f);

  ASSERT_EQ(HeroLabel(), 0);
  Press(1, 1);  // the swipe area held
  ASSERT_EQ(HeroLabel(), 20);
  EXPECT_TRUE(electric->IsActive());
  Step();
  ASSERT_EQ(HeroLabel(), 20);
  EXPECT_TRUE(electric->IsActive());
  // CUSTOM_ events at 210, 450 and 690 ms: a grunt joins at the first two, all are struck at each.
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(electric->m_count, 1);
  for (int i = 0; i < 7; ++i) Step();
  EXPECT_EQ(electric->m_count, 2);
  for (int i = 0; i < 7; ++i) Step();
  EXPECT_EQ(electric->m_count, 2);
  EXPECT_FLOAT_EQ(g_hero->m_mana, mana - 30.0f);  // a fixed 10 per strike
  float struck = 0.0f;
  for (size_t i = 0; i < grunts.size(); ++i) struck += before[i] - grunts[i]->m_health;
  EXPECT_FLOAT_EQ(struck, 6.0f * 5.0f);  // 3 strikes on the first, 2 on the second, 6 each

  // The state ends by itself (900 ms); leaving it stops the chain and sets the restore delay.
  for (int i = 0; i < 8 && HeroLabel() == 20; ++i) Step();
  EXPECT_EQ(HeroLabel(), 0);
  EXPECT_FALSE(electric->IsActive());
  EXPECT_EQ(electric->m_count, 0);
  EXPECT_GT(g_hero->m_manaRestoreDelay, 0);
  EXPECT_LE(g_hero->m_manaRestoreDelay, 1500);

  // Mana refills only with the mana element in all three slots, and only after the delay.
  const float spent = g_hero->m_mana;
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_FLOAT_EQ(g_hero->m_mana, spent);  // no element: no refill
  for (int32_t slot = 0; slot < 3; ++slot) g_hero->GetWeaponSets().SetUpgradeSlot(0, slot, 180);
  ASSERT_TRUE(g_hero->GetWeaponSets().HasElement(0));
  Step();
  // "Level5" (the top magic level) refills 200 per 5000 ms, times the easiest difficulty's ManaFillrateMod.
  EXPECT_GT(g_hero->m_mana, spent);
  EXPECT_LE(g_hero->m_mana, g_hero->GetMaxMana());
}

// Each held control of the demo's hero machine starts its attack, and leaving the state stops it.
TEST_F(SpecialsInDemoLevel, EverySpecialStateStartsAndStopsItsAttack) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  struct Row {
    int32_t event, slot, label, type;
  };
  const Row rows[] = {{1, 2, 21, 8}, {1, 7, 22, 7}, {1, 3, 23, 0}, {3, 2, 24, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    g_hero->m_mana = g_hero->GetMaxMana();
    for (int i = 0; i < 40 && HeroLabel() != 0; ++i) Step();
    ASSERT_EQ(HeroLabel(), 0);
    SpecialAttack* attack = SpecialAttack::Find(row.type);
    ASSERT_NE(attack, nullptr);
    Press(row.event, row.slot);
    ASSERT_EQ(HeroLabel(), row.label);
    EXPECT_TRUE(attack->IsActive());
    for (int i = 0; i < 40 && HeroLabel() == row.label; ++i) Step();
    Step();  // the implosion explodes in the step after it stops
    EXPECT_FALSE(attack->IsActive());
    EXPECT_LT(g_hero->m_mana, g_hero->GetMaxMana());
  }
}

}  // namespace
}  // namespace specials_test
