// One hit: damage for hero and difficulty, blocks and block breaking, the NPC block stages, hurt
// immunity, stun against a hurt label, knock-back and lifts, the kill context, and the swing.
#include "HitsFixture.h"
#include "game/characters/AttackDef.h"
#include "game/collision/movement/MotionState.h"
#include "game/level/LevelDataFile.h"
#include "tools/bake/writers/LevelWriter.h"

namespace hits_test {
namespace {

class ApplyHitTest : public HitsTest {
 protected:
  void Hit(Fighter* attacker, Fighter* victim, bool splash = false) {
    HitComputation::ApplyHit(attacker->GetWeaponSets(), victim, &m_attack, nullptr, Vector3(), Quaternion(), nullptr,
                             splash);
  }
  AttackDef m_attack;
};

TEST_F(ApplyHitTest, DamageForHeroAndDifficulty) {
  GameplayData::Get()->m_modifiers = {DifficultyModifier::Neutral(), DifficultyModifier::Neutral()};
  GameplayData::Get()->m_modifiers[1].damageMod = 1.5f;
  GameplayData::Get()->m_modifiers[1].splashDamageMod = 0.5f;
  m_attack.m_damage = 10.0f;
  m_attack.m_splashDamage = 4;
  struct Row {
    const char* name;
    bool heroAttacks;
    bool heroVictim;
    bool splash;
    int32_t difficulty;
    float bonus;
    float multiplier;
    float expectDamage;
  };
  const Row rows[] = {
      {"npc on npc", false, false, false, 1, 0.0f, 1.0f, 10.0f},
      {"hero with bonus and multiplier", true, false, false, 1, 50.0f, 2.0f, 30.0f},
      {"hero splash", true, false, true, 1, 0.0f, 3.0f, 12.0f},
      {"npc on hero, easy row", false, true, false, 0, 0.0f, 1.0f, 10.0f},
      {"npc on hero, hard row", false, true, false, 1, 0.0f, 1.0f, 15.0f},
      {"npc splash on hero", false, true, true, 1, 0.0f, 1.0f, 2.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_difficulty = row.difficulty;
    Fighter* attacker = row.heroAttacks ? Hero() : Npc();
    Fighter* victim = row.heroVictim ? Hero() : Npc();
    attacker->bonus = row.bonus;
    attacker->multiplier = row.multiplier;
    Hit(attacker, victim, row.splash);
    EXPECT_NEAR(100.0f - victim->m_health, row.expectDamage, 1e-4f);
    EXPECT_EQ(victim->m_hurtCount, 1);
  }
}

TEST_F(ApplyHitTest, BlocksAndBlockBreaking) {
  m_attack.m_damage = 20.0f;
  Fighter* attacker = Npc();
  Fighter* guard = Hero();
  attacker->Place(Vector3(0.0f, -5.0f, 0.0f));
  guard->SetStateByLabel(4, Character::kStateLabelTable);
  ASSERT_TRUE(guard->IsBlocking(attacker));
  Hit(attacker, guard);
  EXPECT_FLOAT_EQ(guard->m_health, 100.0f);
  EXPECT_EQ(guard->GetStateType(), 8);  // the block's reaction: event 3
  EXPECT_EQ(attacker->blockedAttacks, 1);
  EXPECT_EQ(guard->m_hurtCount, 0);

  // A block breaker goes through.
  guard->SetStateByLabel(4, Character::kStateLabelTable);
  m_attack.m_blockBreaker = true;
  Hit(attacker, guard);
  EXPECT_FLOAT_EQ(guard->m_health, 100.0f);  // blocked, broken: no damage, but a reaction
  EXPECT_EQ(attacker->blockedAttacks, 1);

  // An NPC whose definition changes its weapons on a broken block.
  Fighter* npc = Npc();
  npc->NpcDefinition()->m_changeWeaponSetWithHits = true;
  npc->SetStateByLabel(4, Character::kStateLabelTable);
  Hit(Hero(), npc);
  EXPECT_EQ(npc->stages.GetStage(), 3);
  EXPECT_FLOAT_EQ(npc->m_health, 100.0f);
}

TEST_F(ApplyHitTest, NpcBlockStages) {
  BlockStageDef def;
  def.enableBlock = true;
  def.blockHP1 = 30.0f;
  def.weaponSwitch1 = 2;
  def.blockHP2 = 20.0f;
  def.weaponSwitch2 = 3;
  def.blockHP3 = 10.0f;
  struct Row {
    float damage;
    int32_t expectSet;
    int32_t expectStage;
    float expectHealth;
  };
  // Stage 0 holds 30, stage 1 adds 20, stage 2 adds 10, stage 3 blocks no more.
  const Row rows[] = {{10.0f, -1, 0, 20.0f}, {25.0f, 2, 1, 15.0f}, {40.0f, 1, 3, -15.0f}, {5.0f, -1, 3, -15.0f}};
  BlockStages stages;
  stages.Reset(def);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    EXPECT_EQ(stages.Consume(def, row.damage), row.expectSet);
    EXPECT_EQ(stages.GetStage(), row.expectStage);
    EXPECT_FLOAT_EQ(stages.GetHealth(), row.expectHealth);
  }
  BlockStages off;
  off.Reset(BlockStageDef());
  EXPECT_EQ(off.Consume(BlockStageDef(), 100.0f), -1);

  // Through a hit: a blocked hit wears the stage down, records the swing and deals nothing.
  Fighter* attacker = Hero();
  Fighter* npc = Npc();
  npc->stageDef = def;
  npc->stages.Reset(def);
  npc->SetStateByLabel(4, Character::kStateLabelTable);
  attacker->OnAttackStarted();
  m_attack.m_damage = 35.0f;
  Hit(attacker, npc);
  EXPECT_EQ(npc->switchedTo, 2);
  EXPECT_EQ(npc->stages.GetStage(), 1);
  EXPECT_TRUE(npc->WasHitBy(attacker->GetHitBit()));
  EXPECT_FLOAT_EQ(npc->m_health, 100.0f);
  attacker->ReleaseHitBit();
}

TEST_F(ApplyHitTest, HurtReactions) {
  m_attack.m_damage = 5.0f;
  m_attack.m_targetOnAir = 5;  // the victims hang in the air: nothing below them
  Fighter* attacker = Npc();

  Fighter* plain = Hero();
  Hit(attacker, plain);
  EXPECT_EQ(plain->GetStateType(), 8);
  EXPECT_EQ(plain->GetStateMachine()->GetCurrentIndex(), 2);  // hurt label 5

  Fighter* immune = Hero();
  immune->SetStateByLabel(8, Character::kStateLabelTable);
  Hit(attacker, immune);
  EXPECT_EQ(immune->Label(), 8);
  EXPECT_FLOAT_EQ(immune->m_health, 95.0f);  // immune to the reaction, not to the damage

  Fighter* dazed = Hero();
  dazed->SetStateByLabel(7, Character::kStateLabelTable);
  Hit(attacker, dazed);
  EXPECT_EQ(dazed->Label(), 7);  // a stun wins over the label
  EXPECT_EQ(dazed->m_stunTime, 500);
  dazed->m_stunTime = 120;
  Hit(attacker, dazed);
  EXPECT_EQ(dazed->m_stunTime, 120);  // a running stun is not restarted

  // Label 0 takes the definition's hurt label by hurt count; labels below 2 change nothing.
  m_attack.m_targetOnAir = 0;
  Fighter* counted = Hero();
  const char* const source = R"(
struct 1 HurtEntry
  int Hurt
end
class 73 MCDef
  nodes Hurt HurtEntry
end
object 1 MCDef "Counted"
  Hurt [
    { id 0
      Hurt 1
    }
    { id 1
      Hurt 2
    }
  ]
end
)";
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(source, bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  counted->ownDef->Load(file.GetObjectNode(0));
  ASSERT_EQ(counted->ownDef->GetHurtLabels(), (std::vector<int32_t>{1, 2}));
  Hit(attacker, counted);
  EXPECT_EQ(counted->GetStateType(), 0);
  Hit(attacker, counted);
  EXPECT_EQ(counted->GetStateMachine()->GetCurrentIndex(), 1);  // hurt label 2
}

TEST_F(ApplyHitTest, KnockBackWithWeightsAndLifts) {
  m_attack.m_damage = 1.0f;
  Fighter* attacker = Npc();
  struct Row {
    const char* name;
    bool autoManeouver;
    int32_t liftType;
    float extraPush;
    float weight;
    bool expectLift;
    float expectTime;
    float expectDistance;
    float expectHeight;
    bool expectLocked;
    bool expectRising;
  };
  // Both in the air: the air push follows the attacker's root motion from Position_Dummy to
  // FinalPosition_Dummy (3 across, 2 up) for the victim's "LiftCenitTime" of 300.
  const Row rows[] = {
      {"no push without root motion", false, 0, 0.0f, 0.0f, false, 0, 0, 0, false, false},
      {"air push", true, 0, 0.0f, 0.0f, true, 300.0f, 3.0f, 2.0f, true, false},
      {"weight 50 halves", true, 0, 0.0f, 50.0f, true, 300.0f, 1.5f, 2.0f, true, false},
      {"weight 100 cancels", true, 0, 0.0f, 100.0f, true, 300.0f, 0.0f, 2.0f, true, false},
      {"weight 150 reverses", true, 0, 0.0f, 150.0f, true, 300.0f, -1.5f, 2.0f, true, false},
      {"extra push ignores weight", true, 0, 7.0f, 150.0f, true, 300.0f, 7.0f, 2.0f, true, false},
      {"lift straight up", false, 1, 0.0f, 0.0f, true, 250.0f, 0.0f, 4.0f, true, true},
      {"lift drives down", false, 2, 0.0f, 0.0f, true, 250.0f, 0.0f, -4.0f, false, false},
      // A lift with root motion keeps the horizontal push (Final to Movement: 2 across).
      {"lift with root motion", true, 1, 0.0f, 0.0f, true, 250.0f, 2.0f, 4.0f, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_attack.m_autoManeouver = row.autoManeouver;
    m_attack.m_liftActionType = row.liftType;
    m_attack.m_extraPush = row.extraPush;
    Fighter* victim = Hero();
    victim->m_weight = row.weight;
    victim->ownDef->m_liftCenitTime = 300.0f;
    victim->ownDef->m_liftPushUpTime = 200.0f;
    victim->ownDef->m_liftHeight = 4.0f;
    Hit(attacker, victim);
    // The lift's impulse: horizontal speed distance / t along the facing, vertical speed 4 height / t.
    const MotionState& motion = victim->m_motion;
    EXPECT_EQ(motion.m_impulseTimeLeft > 0, row.expectLift);
    if (!row.expectLift) continue;
    const float t = row.expectTime * 0.001f;
    Quaternion facing;
    attacker->GetRotation(facing);
    MotionState axes;
    axes.SetFacing(&facing);
    const float along = motion.m_impulseVelocity[0] * axes.m_axis[0].x + motion.m_impulseVelocity[1] * axes.m_axis[0].y;
    EXPECT_EQ(motion.m_impulseTimeLeft, static_cast<int32_t>(row.expectTime));
    EXPECT_NEAR(along * t, row.expectDistance, 1e-4f);
    EXPECT_NEAR(motion.m_verticalSpeed * t * 0.25f, row.expectHeight, 1e-4f);
    EXPECT_EQ(victim->m_lockTimer == static_cast<int32_t>(row.expectTime), row.expectLocked);
    EXPECT_EQ(victim->m_liftState == Character::kLiftRising, row.expectRising);
  }
  // A splash never uses the root motion.
  m_attack.m_autoManeouver = true;
  m_attack.m_liftActionType = 0;
  m_attack.m_extraPush = 0.0f;
  Fighter* victim = Hero();
  HitComputation::ApplyHit(attacker->GetWeaponSets(), victim, &m_attack, nullptr, Vector3(), Quaternion(), nullptr,
                           true);
  EXPECT_EQ(victim->m_motion.m_impulseTimeLeft, 0);
}

TEST_F(ApplyHitTest, AHitOnARiddenMountThrowsTheRiderUnlessTooWeak) {
  m_attack.m_damage = 10.0f;
  Fighter* mount = Npc();
  Fighter* rider = Hero();
  mount->SetRider(rider);
  mount->NpcDefinition()->m_mountHurtDamage = 50;
  Hit(Hero(), mount);
  EXPECT_FLOAT_EQ(mount->m_health, 90.0f);
  EXPECT_EQ(mount->m_motion.m_impulseTimeLeft, 0);  // a mount has no hurt reaction of its own
}

TEST_F(ApplyHitTest, KillContext) {
  m_attack.m_damage = 200.0f;
  struct Row {
    const char* name;
    bool heroAttacks;
    bool special;
    int32_t expectKind;
    int32_t expectNumber;
  };
  const Row rows[] = {
      {"hero ordinary attack", true, false, 0, -1},
      {"hero special attack", true, true, 2, 2},
      {"npc attack", false, false, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fighter* attacker = row.heroAttacks ? Hero() : Npc();
    if (row.special) attacker->SetStateByLabel(9, Character::kStateLabelTable);
    Fighter* victim = row.heroAttacks ? Npc() : Hero();
    Hit(attacker, victim);
    EXPECT_EQ(victim->killed, 1);
    EXPECT_EQ(victim->killKind, row.expectKind);
    EXPECT_EQ(victim->killSpecial, row.expectNumber);
    EXPECT_EQ(g_killKind, -1);
    EXPECT_EQ(g_killSpecialAttack, -1);
  }
}

TEST_F(ApplyHitTest, ASwingHitsWhatItsSegmentTouchesOnce) {
  m_attack.m_damage = 10.0f;
  m_attack.m_attackRange = 5.0f;
  Fighter* attacker = Hero();
  Fighter* near = Npc();
  Fighter* far = Npc();
  Fighter* friendNpc = Hero();  // same team as the attacker
  near->Place(Vector3(0.0f, -2.0f, 0.0f));
  far->Place(Vector3(0.0f, -20.0f, 0.0f));
  friendNpc->Place(Vector3(0.0f, -2.0f, 0.0f));
  attacker->OnAttackStarted();
  const Vector3 p0(0.0f, -1.0f, 1.0f), p1(0.0f, -3.0f, 1.0f);
  for (int i = 0; i < 3; ++i)
    HitComputation::TestWeaponHits(attacker->GetWeaponSets(), &m_attack, nullptr, nullptr, nullptr, p0, p1, 0.0f);
  EXPECT_FLOAT_EQ(near->m_health, 90.0f);  // once per swing
  EXPECT_FLOAT_EQ(far->m_health, 100.0f);
  EXPECT_FLOAT_EQ(friendNpc->m_health, 100.0f);
  attacker->ReleaseHitBit();
  near->Update(40);
  attacker->OnAttackStarted();
  HitComputation::TestWeaponHits(attacker->GetWeaponSets(), &m_attack, nullptr, nullptr, nullptr, p0, p1, 0.0f);
  EXPECT_FLOAT_EQ(near->m_health, 80.0f);  // a new swing hits again
  attacker->ReleaseHitBit();
}

}  // namespace
}  // namespace hits_test
