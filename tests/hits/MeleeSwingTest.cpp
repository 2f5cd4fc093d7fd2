// A weapon swung through the attack window of a state: the blade's collision dummies, carried by
// the attacker's pose, find what they touch within the attack's range or the state's sweep.
#include "HitsFixture.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AttackDef.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponSets.h"

namespace hits_test {
namespace {

constexpr int32_t kBladeId = 9400;
constexpr int32_t kSwingLabel = 12;
constexpr int32_t kMovementDummyGroup = 4;

class MeleeSwingTest : public HitsTest {
 protected:
  void SetUp() override {
    HitsTest::SetUp();
    m_attack = AddBladeWeapon(kBladeId, new AttackDef());
    m_attack->m_damage = 10.0f;
    m_attack->m_attackRange = 5.0f;
  }
  void TearDown() override {
    for (auto& f : m_fighters) f->GetWeaponSets().AllocSets(0);
    HitsTest::TearDown();
    ObjectTable<WeaponDef>::DestroyInstance();
  }

  // A hero holding the blade on its movement dummy, in its swing state with a fresh swing.
  Fighter* Swordsman(const Vector3& at) {
    Fighter* hero = Hero();
    hero->Place(at);
    WeaponSets& sets = hero->GetWeaponSets();
    sets.AllocSets(1);
    sets.AddWeapon(0, kBladeId, kMovementDummyGroup, -1);
    sets.SwitchSet(0, false);
    WeaponInstance* blade = sets.GetWeapon(0);
    EXPECT_NE(blade, nullptr);
    hero->GetOwnStateMachine().BindWeapons(&blade, 1);
    hero->SetStateByLabel(kSwingLabel, Character::kStateLabelTable);
    hero->OnAttackStarted();
    return hero;
  }
  // Steps the attack window of the swing state from 0 to 400 ms.
  void Swing(Fighter* hero) {
    const CharacterState* state = hero->GetStateMachine()->GetState(-1);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->GetStateLabel(), kSwingLabel);
    for (int32_t t = 0; t < 400; t += 50) hero->GetWeaponSets().UpdateAttacks(state, nullptr, Vector3(), t, t + 50);
  }

  AttackDef* m_attack = nullptr;  // owned by the weapon definition
};

TEST_F(MeleeSwingTest, TheBladeHitsWhatItReachesOncePerSwing) {
  Fighter* hero = Swordsman(Vector3(3.0f, 0.0f, 0.0f));
  Fighter* inReach = Npc();
  Fighter* beyond = Npc();
  // The blade hangs 1 in front of the hero and reaches 2 further along -y, 1 up.
  inReach->Place(Vector3(3.0f, -2.0f, 0.0f));
  beyond->Place(Vector3(3.0f, -4.5f, 0.0f));
  Swing(hero);
  EXPECT_TRUE(hero->GetWeaponSets().HasAttacked());
  EXPECT_FLOAT_EQ(inReach->m_health, 90.0f);  // many steps in the window, one hit
  EXPECT_FLOAT_EQ(beyond->m_health, 100.0f);

  // The next swing may hit the same victim again.
  hero->ReleaseHitBit();
  inReach->Update(40);
  hero->OnAttackStarted();
  Swing(hero);
  EXPECT_FLOAT_EQ(inReach->m_health, 80.0f);
  EXPECT_FLOAT_EQ(beyond->m_health, 100.0f);
  hero->ReleaseHitBit();
}

TEST_F(MeleeSwingTest, NothingOutOfReachIsHit) {
  Fighter* hero = Swordsman(Vector3());
  Fighter* aside = Npc();
  Fighter* behind = Npc();
  aside->Place(Vector3(2.0f, -2.0f, 0.0f));  // within the attack range, off the blade
  behind->Place(Vector3(0.0f, 2.0f, 0.0f));
  Swing(hero);
  EXPECT_FLOAT_EQ(aside->m_health, 100.0f);
  EXPECT_FLOAT_EQ(behind->m_health, 100.0f);
  hero->ReleaseHitBit();
}

TEST_F(MeleeSwingTest, TheStatesSweepRadiusReplacesTheAttackRange) {
  Fighter* hero = Swordsman(Vector3());
  Fighter* victim = Npc();
  victim->Place(Vector3(0.0f, -2.0f, 0.0f));  // on the blade, 2 from the hero
  WeaponInstance* blade = hero->GetWeaponSets().GetWeapon(0);
  const int32_t state = hero->GetStateMachine()->GetCurrentIndex();
  blade->AllocSweeps();
  blade->AddSweepPoint(state, Vector3(0.0f, -1.0f, 0.0f));
  blade->FinishSweep(state);
  ASSERT_FLOAT_EQ(blade->GetSweepRadius(state), 1.0f);
  Swing(hero);
  EXPECT_FLOAT_EQ(victim->m_health, 100.0f);  // the range of 5 would have reached it

  blade->AllocSweeps();
  blade->AddSweepPoint(state, Vector3(0.0f, -3.0f, 0.0f));
  blade->FinishSweep(state);
  hero->ReleaseHitBit();
  hero->OnAttackStarted();
  m_attack->m_attackRange = 0.5f;  // too short, but the sweep reaches 3
  Swing(hero);
  EXPECT_FLOAT_EQ(victim->m_health, 90.0f);
  hero->ReleaseHitBit();
}

}  // namespace
}  // namespace hits_test
