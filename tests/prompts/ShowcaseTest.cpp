// The collectable showcase after an upgrade or a sign pickup: the length of each kind's run, the
// reward given once at the end (upgrade counters, the bonus of a completed set, a full refill, the
// sign's counter), a skip during the fly-in, the first sign leading to the weapon screen except on
// the hardest difficulty, and the HUD taken out of cinematic mode.
#include <gtest/gtest.h>

#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/hud/CollectableShowcase.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"

namespace prompts_test {
namespace {

class ShowcaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* gem = new CollectableDef();
    gem->m_id = 10;
    gem->m_collectableType = CollectableDef::kUpgrade;
    gem->m_statUpgrade = 0;
    gem->m_gemsUpgrade = 3;
    gem->m_valueUpgrade = 10;
    ObjectTable<CollectableDef>::GetOrCreate()->Add(gem, 10);
    auto* sign = new CollectableDef();
    sign->m_id = 11;
    sign->m_collectableType = CollectableDef::kSign;
    sign->m_sign = 4;
    sign->m_signGroup = 1;
    ObjectTable<CollectableDef>::GetOrCreate()->Add(sign, 11);
    m_hero.SetMaxima(100.0f, 50.0f);
    m_hero.m_health = 20.0f;
    g_hero = &m_hero;
    m_savedDifficulty = g_difficulty;
    m_showcase.Init(nullptr, nullptr);
  }
  void TearDown() override {
    g_hero = nullptr;
    g_difficulty = m_savedDifficulty;
    OrbMgr::Destroy();
    GamePlayUI::DestroyInstance();
    ObjectTable<CollectableDef>::DestroyInstance();
  }
  // Steps until the showcase reports its end; the game time it ran.
  int32_t RunToEnd() {
    int32_t ms = 0;
    while (m_showcase.Update(40) != 0 && ms < 20000) ms += 40;
    return ms + 40;
  }

  MainCharacter m_hero;
  CollectableShowcase m_showcase;
  int32_t m_savedDifficulty = 0;
};

TEST_F(ShowcaseTest, AnUpgradeRunsItsFiveStatesThenCompletesTheSetAndRefills) {
  OrbMgr::Get()->SetCounter(OrbMgr::kHealthGems, 2);
  GamePlayUI::GetInstance()->SetCinematicEnabled(true, true, false);
  m_showcase.Start(CollectableShowcase::kUpgrade, 0, 10);
  m_showcase.Update(40);
  EXPECT_EQ(m_showcase.GetSegmentCount(), 3);
  EXPECT_FLOAT_EQ(m_showcase.GetRingOffset(), 400.0f - 0.08f * 400.0f) << "the ring flies in";
  // 500 fly-in + 1000 fade-in + 5000 + 250 fade-out + about 333 closing.
  EXPECT_NEAR(40 + RunToEnd(), 7083, 120);
  EXPECT_EQ(m_showcase.GetState(), -1);
  OrbMgr* orbs = OrbMgr::Get();
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kHealthGems), 3);
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kMaxHealthBonus), 10) << "the third gem completes the set";
  EXPECT_FLOAT_EQ(m_hero.GetMaxHealth(), 110.0f) << "the bonus raises the hero's maximum";
  EXPECT_FLOAT_EQ(m_hero.m_health, 110.0f) << "a full refill to the raised maximum";
  EXPECT_NE(GamePlayUI::GetInstance()->GetCinematicState(), GamePlayUI::kCinematicOn) << "cinematic mode ends";
  EXPECT_EQ(m_showcase.Update(40), 0);
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kHealthGems), 3) << "given once";
}

TEST_F(ShowcaseTest, ASkipDuringTheFlyInClosesAtOnceWithTheRewardGivenOnce) {
  m_showcase.Start(CollectableShowcase::kUpgrade, 0, 10);
  m_showcase.Update(40);
  m_showcase.Skip();
  EXPECT_EQ(m_showcase.Update(40), 0);
  EXPECT_EQ(OrbMgr::Get()->GetCounter(OrbMgr::kHealthGems), 1);
  EXPECT_EQ(OrbMgr::Get()->GetCounter(OrbMgr::kMaxHealthBonus), 0);
  EXPECT_EQ(m_showcase.Update(40), 0);
  EXPECT_EQ(OrbMgr::Get()->GetCounter(OrbMgr::kHealthGems), 1);
}

TEST_F(ShowcaseTest, TheFirstSignLeadsToTheWeaponScreenExceptOnTheHardestDifficulty) {
  struct Case {
    int32_t difficulty;
    int32_t ownedBefore;
    bool weaponScreen;
  } cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    OrbMgr::Destroy();
    if (c.ownedBefore) OrbMgr::Get()->SetSignValue(7, 1);
    g_difficulty = c.difficulty;
    m_showcase.Start(CollectableShowcase::kSign, -1, 11);
    const int32_t ms = RunToEnd();
    EXPECT_EQ(OrbMgr::Get()->GetSignValue(4), 1) << c.difficulty;
    EXPECT_EQ(m_showcase.WantsWeaponScreen(), c.weaponScreen) << c.difficulty << " " << c.ownedBefore;
    // 1000 ring + 500 sign + 5000 + 1000 fade-out and one closing step (plus the weapon screen's).
    EXPECT_NEAR(ms, c.weaponScreen ? 7600 : 7560, 80) << c.difficulty;
  }
}

}  // namespace
}  // namespace prompts_test
