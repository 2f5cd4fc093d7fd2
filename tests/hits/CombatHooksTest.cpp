// What a weapon attack does besides the plain swing: a projectile attack fires from the weapon,
// the swing's one hit bit, the victim's impact, claws, weapon links, the lunge at the target,
// the sweep boxes measured at load and the tutorial's truce.
#include <cmath>

#include "HitsFixture.h"
#include "core/Platform.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AttackDef.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponSets.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/HitBitPool.h"
#include "game/level/ModelInstance.h"
#include "render/RenderDriver.h"

namespace hits_test {
namespace {

constexpr int32_t kBladeId = 9410;
constexpr int32_t kStaffId = 9411;
constexpr int32_t kSwingLabel = 12;
constexpr int32_t kLinkLabel = 13;
constexpr int32_t kMovementDummyGroup = 4;

class CombatHooksTest : public HitsTest {
 protected:
  void SetUp() override {
    HitsTest::SetUp();
    m_blade = AddBladeWeapon(kBladeId, new AttackDef());
    m_blade->m_damage = 10.0f;
    m_blade->m_attackRange = 5.0f;
    m_data.m_projectileType = ProjectileData::kAccelerating;
    m_data.m_initialSpeed = 1.0f;
    m_data.m_maxSpeed = 1.0f;
    m_data.m_travelDistance = 30.0f;
    m_data.m_collisionRadius = 0.5f;
    m_bolt = new ProjectileDef();
    m_bolt->m_data = &m_data;
    AddBladeWeapon(kStaffId, m_bolt);
  }
  void TearDown() override {
    ProjectilePool::Destroy();
    for (auto& f : m_fighters) f->GetWeaponSets().AllocSets(0);
    DinamicModelMgr::Destroy();
    HitsTest::TearDown();
    ObjectTable<WeaponDef>::DestroyInstance();
  }
  // The fighter holding the weapon on its movement dummy (1 in front of it), in the state of the
  // label with its attack started.
  static void Arm(Fighter* f, int32_t weaponId, int32_t label = kSwingLabel) {
    WeaponSets& sets = f->GetWeaponSets();
    sets.AllocSets(1);
    sets.AddWeapon(0, weaponId, kMovementDummyGroup, -1);
    sets.SwitchSet(0, false);
    WeaponInstance* weapon = sets.GetWeapon(0);
    f->GetOwnStateMachine().BindWeapons(&weapon, 1);
    f->SetStateByLabel(label, Character::kStateLabelTable);
    f->OnAttackStarted();
  }
  static const CharacterState* State(Fighter* f) { return f->GetStateMachine()->GetState(-1); }
  // The attack window of the current state from 0 to 400 ms, in 50 ms steps.
  static void Swing(Fighter* f) {
    for (int32_t t = 0; t < 400; t += 50) f->GetWeaponSets().UpdateAttacks(State(f), nullptr, Vector3(), t, t + 50);
  }
  static bool PoolHolds(int32_t bit) {
    const SlotBitset& pool = GetHitBitPool();
    return bit >= 0 && (pool.words[bit >> 5] >> (bit & 31) & 1u) != 0;
  }

  AttackDef* m_blade = nullptr;   // owned by its weapon definition
  ProjectileDef* m_bolt = nullptr;  // likewise
  ProjectileData m_data;
};

TEST_F(CombatHooksTest, AProjectileAttackFiresFromTheWeaponWhenTheOwnerGrantsASlot) {
  Fighter* archer = Hero();
  Fighter* target = Npc();
  target->Place(Vector3(0.0f, -10.0f, 0.0f));
  Arm(archer, kStaffId);
  WeaponSets& sets = archer->GetWeaponSets();
  ProjectilePool* pool = ProjectilePool::Get();

  // At a target: from between the weapon's dummies, turned towards the aim point.
  ASSERT_TRUE(sets.UpdateAttacks(State(archer), target, Vector3(0.0f, -10.0f, 1.0f), 90, 110));
  Projectile* aimed = sets.GetLaunchedProjectile();
  ASSERT_NE(aimed, nullptr);
  EXPECT_EQ(aimed->GetOwner(), archer);
  EXPECT_EQ(aimed->GetTarget(), target);
  EXPECT_EQ(aimed->GetLaunchMode(), Projectile::kAtTarget);
  EXPECT_EQ(aimed->GetWeaponSet(), 0);
  // The swing's one bit: the character's, the sets' and the projectile's.
  EXPECT_TRUE(PoolHolds(archer->GetHitBit()));
  EXPECT_EQ(sets.GetHitBit(), archer->GetHitBit());
  EXPECT_EQ(aimed->GetHitBit(), archer->GetHitBit());
  const Vector3 from = aimed->GetPositionVector();
  EXPECT_NEAR(from.x, 0.0f, 1e-4f);
  EXPECT_NEAR(from.y, -2.0f, 1e-4f);
  EXPECT_NEAR(from.z, 1.0f, 1e-4f);
  EXPECT_NEAR(Projectile::FacingOf(aimed->GetRotation()).y, -1.0f, 1e-3f);

  // Without one: from the first dummy along the owner's facing axis.
  const float half = 0.7071068f;
  const Quaternion east(0.0f, 0.0f, half, half);
  archer->GetMotionState().SetFacing(&east);
  const Vector3 axis = archer->GetMotionState().m_axis[0];
  ASSERT_NEAR(axis.Length(), 1.0f, 1e-4f);
  ASSERT_TRUE(sets.UpdateAttacks(State(archer), nullptr, Vector3(), 110, 150));
  Projectile* loose = sets.GetLaunchedProjectile();
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(loose, aimed);
  EXPECT_EQ(loose->GetLaunchMode(), Projectile::kTowardsPoint);
  EXPECT_NEAR(loose->GetPositionVector().y, -1.0f, 1e-4f);
  EXPECT_NEAR(loose->GetPositionVector().z, 1.0f, 1e-4f);
  const Vector3 facing = Projectile::FacingOf(loose->GetRotation());
  EXPECT_NEAR(facing.x, axis.x, 1e-3f);
  EXPECT_NEAR(facing.y, axis.y, 1e-3f);

  // No slot, no projectile.
  archer->slots = 0;
  const int32_t busy = pool->CountBusy();
  sets.UpdateAttacks(State(archer), target, Vector3(), 150, 190);
  EXPECT_EQ(pool->CountBusy(), busy);
  EXPECT_EQ(sets.GetLaunchedProjectile(), loose);

  // A throw that hands over to the next set leaves the hand empty.
  archer->slots = 1;
  m_bolt->m_changeToNextWeaponSet = true;
  sets.UpdateAttacks(State(archer), target, Vector3(), 190, 230);
  EXPECT_EQ(pool->CountBusy(), busy + 1);
  EXPECT_EQ(sets.GetCurrentWeaponCount(), 0);
  archer->ReleaseHitBit();
}

TEST_F(CombatHooksTest, ANewSwingGivesTheOwnersBitBackAndTakesAnother) {
  Fighter* hero = Hero();
  Arm(hero, kBladeId);
  const int32_t started = hero->GetHitBit();
  ASSERT_TRUE(PoolHolds(started));
  // The first damage event's value (5) differs from the last swing's: a new bit.
  hero->GetWeaponSets().UpdateAttacks(State(hero), nullptr, Vector3(), 90, 110);
  const int32_t swing = hero->GetHitBit();
  EXPECT_NE(swing, started);
  EXPECT_FALSE(PoolHolds(started));
  EXPECT_TRUE(PoolHolds(swing));
  EXPECT_EQ(hero->GetWeaponSets().GetSwingId(), 5);
  // The same swing keeps it; ending the attack gives it back.
  hero->GetWeaponSets().UpdateAttacks(State(hero), nullptr, Vector3(), 110, 150);
  EXPECT_EQ(hero->GetHitBit(), swing);
  hero->ReleaseHitBit();
  EXPECT_FALSE(PoolHolds(swing));
  EXPECT_EQ(hero->GetWeaponSets().GetHitBit(), -1);
}

TEST_F(CombatHooksTest, ADamagingHitShowsTheVictimsImpactBetweenContactAndBody) {
  ImpactDef impacted;
  impacted.m_model.m_modelId = 1;
  Fighter* hero = Hero();
  Fighter* victim = Npc();
  victim->ownDef->m_impacted = &impacted;
  victim->Place(Vector3(0.0f, -2.0f, 0.0f));
  Arm(hero, kBladeId);
  Swing(hero);
  ASSERT_FLOAT_EQ(victim->m_health, 90.0f);
  // The hit point is the blade's middle (0, -2, 1); the body's point is its feet (0, -2, 0).
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ASSERT_NE(models, nullptr);
  ModelInstance* shown = models->GetModel(0);
  ASSERT_NE(shown, nullptr);
  EXPECT_NEAR(shown->GetPosition().y, -2.0f, 1e-4f);
  EXPECT_NEAR(shown->GetPosition().z, 0.5f, 1e-4f);

  // With the hit impacts switched off the victim shows nothing, though it is still hit.
  models->Stop(0);
  ToggleImpactEffects();
  hero->ReleaseHitBit();
  victim->Update(40);
  hero->OnAttackStarted();
  Swing(hero);
  ToggleImpactEffects();
  EXPECT_FLOAT_EQ(victim->m_health, 80.0f);
  EXPECT_EQ(models->GetModel(0), nullptr);
  hero->ReleaseHitBit();
}

TEST_F(CombatHooksTest, AClawStrikesFromTheOwnersClawDummy) {
  GameplayData::Get()->m_rightClaw = 1;  // "FinalPosition_Dummy": 3 ahead, 2 up
  Fighter* clawed = Npc();
  Fighter* victim = Hero();
  clawed->NpcDefinition()->m_rightClaw = kBladeId;
  Vector3 out(7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(clawed->GetClawDummyPosition(kStaffId, out));
  EXPECT_FLOAT_EQ(out.x, 7.0f);  // left as it was
  ASSERT_TRUE(clawed->GetClawDummyPosition(kBladeId, out));
  EXPECT_NEAR(out.y, -3.0f, 1e-4f);
  EXPECT_NEAR(out.z, 2.0f, 1e-4f);
  // Only the claw's segment, from (0, -3, 2) to the blade's far dummy, reaches the victim's body
  // point (0, -3, 2.5); the blade's own lies 1.5 below it, beyond the body's radius.
  victim->Place(Vector3(0.0f, -3.0f, 1.5f));
  Arm(clawed, kBladeId);
  Swing(clawed);
  EXPECT_FLOAT_EQ(victim->m_health, 90.0f);
  clawed->ReleaseHitBit();
  clawed->NpcDefinition()->m_rightClaw = 0;
  victim->Update(40);
  clawed->OnAttackStarted();
  Swing(clawed);
  EXPECT_FLOAT_EQ(victim->m_health, 90.0f);
  clawed->ReleaseHitBit();
}

TEST_F(CombatHooksTest, AWeaponLinkCarriesTheVictimUntilTheLinkWindowHasPassed) {
  Fighter* hero = Hero();
  Fighter* victim = Npc();
  victim->Place(Vector3(0.0f, -2.0f, 0.0f));
  Arm(hero, kBladeId, kLinkLabel);
  AnimatedModel* pose = hero->GetModelInstance().GetModel();
  ASSERT_NE(pose, nullptr);
  hero->GetModelInstance().SetAnimationTime(160);  // inside the WLINK_ window
  pose->m_previousTime = 120;
  hero->GetWeaponSets().UpdateAttacks(State(hero), nullptr, Vector3(), 120, 160);
  ASSERT_FLOAT_EQ(victim->m_health, 90.0f);
  WeaponInstance* blade = hero->GetWeaponSets().GetWeapon(0);
  EXPECT_TRUE(blade->IsCarrying());
  EXPECT_EQ(victim->m_carryingWeapon, blade);

  // Off the ground it follows the blade: moved 1 along x, it is pushed 1 in this 40 ms step.
  ASSERT_FALSE(victim->GetMovementController().IsGrounded());
  hero->Place(Vector3(1.0f, 0.0f, 0.0f));
  victim->UpdateWeaponLink(40);
  EXPECT_TRUE(victim->m_externalVelocityActive);
  EXPECT_NEAR(victim->m_externalVelocity.x, 25.0f, 1e-3f);
  EXPECT_NEAR(victim->m_externalVelocity.y, 0.0f, 1e-3f);

  // Once the window shifted back by the step no longer holds the link, the blade lets go.
  hero->GetModelInstance().SetAnimationTime(440);
  pose->m_previousTime = 400;
  hero->UpdateWeaponLink(40);
  EXPECT_FALSE(blade->IsCarrying());
  victim->UpdateWeaponLink(40);
  EXPECT_EQ(victim->m_carryingWeapon, nullptr);
  EXPECT_FALSE(victim->m_externalVelocityActive);
  hero->ReleaseHitBit();
}

TEST_F(CombatHooksTest, AnAttackStartLungesAtTheTargetWithinTheLinkRadius) {
  m_blade->m_linkRadius = 2.0f;
  // The root motion's final dummy stands sqrt(13) from the start.
  const float reach = std::sqrt(13.0f);
  struct Case {
    float distance;
    bool lunge;
    float scale;
  };
  for (const Case& c : {Case{5.0f, true, 5.0f / reach}, Case{20.0f, true, 2.0f}, Case{5.0f, false, 1.0f}}) {
    Fighter* hero = Hero();
    Fighter* target = Npc();
    target->Place(Vector3(c.distance, 0.0f, 0.0f));
    hero->m_target = target;
    hero->m_lungeEnabled = c.lunge;
    Arm(hero, kBladeId);
    EXPECT_NEAR(hero->GetMotionState().m_motionScale, c.scale, 1e-4f) << c.distance << " " << c.lunge;
    EXPECT_EQ(hero->GetMotionState().m_keepVertical, c.lunge ? 1 : 0);
    // Turned to face the target along +x.
    Quaternion q;
    hero->GetRotation(q);
    EXPECT_NEAR(Projectile::FacingOf(q).x, 1.0f, 1e-3f);
    hero->ReleaseHitBit();
  }
}

TEST_F(CombatHooksTest, SweepsAreMeasuredFromTheAttackStatesAndThePoseIsRestored) {
  Fighter* hero = Hero();
  hero->Place(Vector3(5.0f, 5.0f, 0.0f));
  Arm(hero, kBladeId);
  hero->ReleaseHitBit();
  WeaponInstance* blade = hero->GetWeaponSets().GetWeapon(0);
  const int32_t swing = hero->GetStateMachine()->GetCurrentIndex();
  hero->GetWeaponSets().PrecomputeAttackSweeps();
  ASSERT_TRUE(blade->HasSweep(swing));
  EXPECT_FALSE(blade->HasSweep(0));  // idle: no attack markers
  // The blade's dummies at the origin pose, (0, -1, 1) and (0, -3, 1), moved by the movement
  // dummy's offset (0, -1, 0).
  Vector3 min, max;
  blade->GetSweepBox(swing, min, max);
  EXPECT_NEAR(min.y, -4.0f, 1e-4f);
  EXPECT_NEAR(max.y, -2.0f, 1e-4f);
  EXPECT_NEAR(min.z, 1.0f, 1e-4f);
  EXPECT_NEAR(max.z, 1.0f, 1e-4f);
  EXPECT_NEAR(blade->GetSweepRadius(swing), std::sqrt(10.0f) + 1.0f, 1e-4f);
  EXPECT_NEAR(hero->GetModelInstance().GetPosition().x, 5.0f, 1e-6f);
  EXPECT_NEAR(hero->GetModelInstance().GetPosition().y, 5.0f, 1e-6f);
  EXPECT_EQ(hero->GetWeaponSets().GetCurrentSet(), 0);
}

TEST_F(CombatHooksTest, NobodyIsHitWhileATutorialShows) {
  Fighter* hero = Hero();
  Fighter* victim = Npc();
  victim->Place(Vector3(0.0f, -2.0f, 0.0f));
  Character::SetTutorialInvulnerable(true);
  EXPECT_FALSE(victim->CanBeHit(-1));
  Arm(hero, kBladeId);
  Swing(hero);
  Character::SetTutorialInvulnerable(false);
  EXPECT_FLOAT_EQ(victim->m_health, 100.0f);
  EXPECT_TRUE(victim->CanBeHit(-1));
  hero->ReleaseHitBit();
}

// Keeps the 3D lines it is asked to draw.
class LineDriver : public RenderDriver {
 public:
  void DrawLine3D(const float* a, const float* b, uint32_t argb) override {
    lines.push_back({Vector3(a[0], a[1], a[2]), Vector3(b[0], b[1], b[2]), argb});
  }
  struct Line {
    Vector3 from, to;
    uint32_t colour;
  };
  std::vector<Line> lines;
};

TEST_F(CombatHooksTest, TheCollisionSwitchDrawsTheBladesSegmentInMagenta) {
  Platform platform;
  LineDriver driver;
  platform.m_renderDriver = &driver;
  Platform* saved = g_platform;
  g_platform = &platform;
  GameplayData::Get()->m_rightClaw = 1;  // "FinalPosition_Dummy"
  Fighter* fighter = Npc();
  fighter->Place(Vector3(2.0f, 0.0f, 0.0f));
  Arm(fighter, kBladeId);
  fighter->ReleaseHitBit();
  WeaponInstance* blade = fighter->GetWeaponSets().GetWeapon(0);
  blade->PrepareRender();
  EXPECT_TRUE(driver.lines.empty());  // switched off
  WeaponInstance::SetDrawCollision(true);
  blade->PrepareRender();
  fighter->NpcDefinition()->m_rightClaw = kBladeId;  // now a claw: from the claw dummy
  blade->PrepareRender();
  WeaponInstance::SetDrawCollision(false);
  g_platform = saved;
  ASSERT_EQ(driver.lines.size(), 2u);
  for (const LineDriver::Line& line : driver.lines) {
    EXPECT_EQ(line.colour, 0xFFFF00FFu);
    EXPECT_NEAR(line.to.x, 2.0f, 1e-4f);
    EXPECT_NEAR(line.to.y, -3.0f, 1e-4f);
    EXPECT_NEAR(line.to.z, 1.0f, 1e-4f);
  }
  EXPECT_NEAR(driver.lines[0].from.y, -1.0f, 1e-4f);
  EXPECT_NEAR(driver.lines[0].from.z, 1.0f, 1e-4f);
  EXPECT_NEAR(driver.lines[1].from.y, -3.0f, 1e-4f);
  EXPECT_NEAR(driver.lines[1].from.z, 2.0f, 1e-4f);
}

}  // namespace
}  // namespace hits_test
