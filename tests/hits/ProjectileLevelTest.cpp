// Projectile data in a running level: the demo level's record read and linked by the factory,
// the keys each projectile type reads, and a launched projectile flown by the level update.
#include "game/characters/MainCharacter.h"
#include "game/characters/AttackDef.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/HitComputation.h"
#include "game/characters/Npc.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/Destructible.h"
#include "game/level/MaterialDef.h"
#include "game/level/ParticleEmitterObject.h"
#include "gameplay/GameplayFixture.h"
#include "core/Platform.h"
#include "render/TextureLibrary.h"
#include "support/ModelPacks.h"
#include "support/DemoBundle.h"

namespace hits_test {
namespace {

using gameplay_test::DemoSource;
using gameplay_test::GameplayTest;

// Level 1 of the baked demo bundle, played with its characters' real machines and animations.
class DemoLevelCombat : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    // A failed assertion leaves only this function, so the bundle is checked before the host is
    // pointed at it.
    ASSERT_FALSE(ss_test::DemoBundle().empty()) << "bake demo failed";
    // From here LoadAndPlay(1) plays the baked demo level, so these tests need no WriteLevels
    // call.
    host::SetBundleDir(ss_test::DemoBundle());
    SetPrintSink([](const char*, bool) {});
    // This switch and the print sink are global; TearDown puts both back so that later tests are
    // not affected.
    TextureLibrary::SetNoLoad(true);
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
  }
  void TearDown() override {
    // Projectiles point at their owner and target characters, so the pool goes before the level
    // that holds those characters.
    ProjectilePool::Destroy();
    GameplayTest::TearDown();
    // The caches are emptied only after the level is down, then cut off from the packs, which are
    // members and end with the fixture.
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  PackArchive m_models;
  PackArchive m_anims;
};

// A boomerang record whose flight keys and unused target keys must be left alone, and a bolt
// whose travel emitter names a light.
const char* const kExtraRecords = R"(
object 161 ProjectileData "Boomerang"
  ProjectileData { id 0
    Model { id 0
      Model 1
      Animation -1
      Loop false
    }
    Material -1
    ProjectileType 3
    Accuracy 0
    CollisionRadius 0.5
    keepOnGround false
    InitialSpeed 5
    Acceleration 2
    MaxSpeed 9
    Homing true
    TurningSpeed 0.5
    BlockBounce true
    TravelDistance 12
    HitOtherTargets false
    HitMC true
    HitNPC true
    PenetrateTargets true
    ImpactTimer 0
    DetonateAtEnd false
    DetonateAtHit false
    DamageAtHit false
    DamageAtHitTimer 0
    ImpactSoundonHit false
    TravelEmmiter 62
    CameraShakeEffect 999
    TrailWidth 0
  }
end
)";

// Two records go through the same load: 160 from the demo source and 161 from the text above. The
// type decides which keys are taken, so the second is checked for values that its text sets but
// its type ignores.
TEST_F(GameplayTest, DemoProjectileDataLoadsLinksAndFliesInTheRunningLevel) {
  WriteLevels({{1, DemoSource(1) + kExtraRecords}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);

  const ProjectileData* bolt = ProjectileData::Find(160);
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(bolt->m_projectileType, ProjectileData::kAccelerating);
  EXPECT_EQ(bolt->m_model.m_modelId, 1);
  EXPECT_EQ(bolt->m_materialId, 81);
  EXPECT_FLOAT_EQ(bolt->m_initialSpeed, 12.0f);
  EXPECT_FLOAT_EQ(bolt->m_acceleration, 6.0f);
  EXPECT_FLOAT_EQ(bolt->m_maxSpeed, 24.0f);
  EXPECT_TRUE(bolt->m_homing);
  EXPECT_FLOAT_EQ(bolt->m_turningSpeed, 0.2f);
  EXPECT_TRUE(bolt->m_blockBounce);
  EXPECT_TRUE(bolt->m_hitMC);
  EXPECT_FALSE(bolt->m_hitNPC);
  EXPECT_TRUE(bolt->m_detonateAtHit);
  // The record names its emitter and camera shake by id; linking turns them into pointers to the
  // level's own objects, hence the comparison by address.
  EXPECT_EQ(bolt->m_travelEffect, static_cast<ParticleEmitterObject*>(GetLevelObjectById(91)));
  EXPECT_EQ(bolt->m_cameraShake, CameraShakeDef::Find(66));
  EXPECT_NE(bolt->m_cameraShake, nullptr);
  EXPECT_FLOAT_EQ(bolt->m_trailHalfWidth, 0.2f);
  EXPECT_EQ(bolt->m_record, nullptr);  // forgotten after the link

  const ProjectileData* boomerang = ProjectileData::Find(161);
  ASSERT_NE(boomerang, nullptr);
  EXPECT_EQ(boomerang->m_projectileType, ProjectileData::kBoomerang);
  // The text gives 5, 2 and 9 for these three keys, but a boomerang does not take them and the
  // fields keep 0.
  EXPECT_FLOAT_EQ(boomerang->m_initialSpeed, 0.0f);
  EXPECT_FLOAT_EQ(boomerang->m_acceleration, 0.0f);
  EXPECT_FLOAT_EQ(boomerang->m_maxSpeed, 0.0f);
  EXPECT_FALSE(boomerang->m_homing);
  // The text says true for this flag and the three after it, so false proves that the keys were
  // skipped and not merely read as false.
  EXPECT_FALSE(boomerang->m_blockBounce);
  EXPECT_FALSE(boomerang->m_hitMC);
  EXPECT_FALSE(boomerang->m_hitNPC);
  EXPECT_FALSE(boomerang->m_penetrateTargets);
  EXPECT_EQ(boomerang->m_travelEffect, nullptr);  // object 62 is a light
  // The text names shake 999, which leaves a null pointer and does not stop the load.
  EXPECT_EQ(boomerang->m_cameraShake, nullptr);
  EXPECT_EQ(boomerang->m_materialId, -1);

  // A projectile launched by the hero is flown by the level's own update.
  ASSERT_NE(g_hero, nullptr);
  ProjectileDef attack;
  attack.m_projectileId = 160;
  // Link turns the projectile id into the data pointer and has to run before the launch.
  attack.Link();
  ASSERT_EQ(attack.m_data, bolt);
  Vector3 from;
  g_hero->GetCharacterPosition(from);
  from.z += 1.0f;
  // With the identity rotation a projectile flies along -y, which is why y must fall and x must
  // stay.
  Projectile* p = ProjectilePool::Get()->LaunchWithRotation(g_hero, &attack, from, Quaternion(), 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
  // At the initial 12 units a second, 4 units take 4 / 12, about 0.33 s. The ten steps must add up
  // to roughly that much game time, so a shorter step would need more of them.
  EXPECT_LT(p->GetPositionVector().y, from.y - 4.0f);  // ten steps at 12 units a second and more
  EXPECT_NEAR(p->GetPositionVector().x, from.x, 1e-3f);
  // The pool outlives this function but the local attack does not, so the projectile launched with
  // its address is removed first.
  ProjectilePool::Get()->RemoveAll();
}

TEST_F(GameplayTest, AProjectileAttackNamingNoDataCannotLaunch) {
  WriteLevels({{1, DemoSource(1)}});
  LoadAndPlay(1);
  ProjectileDef attack;
  attack.m_projectileId = 4242;
  attack.Link();
  EXPECT_EQ(attack.m_data, nullptr);
  // Data that was not found shows up here as a null projectile, so a caller has to check the
  // result of a launch.
  EXPECT_EQ(ProjectilePool::Get()->LaunchTowards(g_hero, &attack, Vector3(), Vector3(0, -5, 0), 0), nullptr);
}

// Nothing is launched by hand here: the level is stepped until the sparker's own behaviour has
// fired and a dart has cost the hero health.
TEST_F(DemoLevelCombat, TheSparkerFiresTrailedDartsThatStrikeTheHeroWithTheSparkImpact) {
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  // The cast is unchecked, so object 362 has to remain a character in the demo level.
  Character* sparker = static_cast<Character*>(GetLevelObjectById(362));
  ASSERT_NE(sparker, nullptr);
  ASSERT_EQ(sparker->GetWeaponSets().GetCurrentWeaponCount(), 1);
  // The hero's own graph, which the loader does not prepare for it yet.
  CharacterDef* heroDef = g_hero->GetDefinition();
  ASSERT_NE(heroDef, nullptr);
  // The graph is built before GetGraph is read for the hero's machine, and the machine needs its
  // graph before a state can be chosen by label.
  heroDef->BuildStateMachines(g_hero->GetLibrary());
  g_hero->GetOwnStateMachine().InitWithGraph(g_hero, g_hero->GetLibrary(), heroDef->GetGraph());
  g_hero->SetStateByLabel(heroDef->m_defaultState, Character::kStateLabelTable);
  ASSERT_NE(g_hero->GetStateMachine()->GetState(-1), nullptr);
  const float full = g_hero->m_health;
  bool trailed = false, lit = false, struck = false, shown = false;
  // Ends at the first loss of health; 250 steps are the limit if no dart arrives.
  for (int i = 0; i < 250 && !struck; ++i) {
    Step();
    // Fetched anew in each step, because a later shot replaces the launched projectile.
    const Projectile* dart = sparker->GetWeaponSets().GetLaunchedProjectile();
    if (dart && dart->GetState() == Projectile::kFlight) {
      EXPECT_EQ(dart->GetOwner(), sparker);
      EXPECT_EQ(dart->GetTarget(), static_cast<Character*>(g_hero));
      // Trail and light are looked at only in flight, so both flags stay set once seen. A negative
      // light index means there is none.
      trailed = trailed || dart->GetTrail() != nullptr;
      lit = lit || dart->GetTravelLight() >= 0;
    }
    struck = g_hero->m_health < full;
    // Overwritten in each step, unlike the flags above: after the loop it tells whether the hero
    // carried an effect in the very step that struck.
    shown = g_hero->GetEffectCount() > 0;
  }
  EXPECT_TRUE(trailed);
  EXPECT_TRUE(lit);
  ASSERT_TRUE(struck);
  EXPECT_TRUE(shown);  // the spark impact's particles stick to the hero
}

// The warning shows material 81 and its end brings back 80. The normal layer must carry the
// replacing flag to take over from the one already showing.
TEST_F(DemoLevelCombat, TheStaffsNormalMaterialTakesOverFromItsWarning) {
  LoadAndPlay(1);
  Character* sparker = static_cast<Character*>(GetLevelObjectById(362));
  ASSERT_NE(sparker, nullptr);
  WeaponInstance* staff = sparker->GetWeaponSets().GetWeapon(0);
  ASSERT_NE(staff, nullptr);
  staff->SetWarning(true);
  ASSERT_NE(staff->GetModel().GetMaterialLayer(), nullptr);
  EXPECT_EQ(staff->GetModel().GetMaterialId(), 81);
  staff->SetWarning(false);
  MaterialLayerState* normal = staff->GetModel().GetMaterialLayer();
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(staff->GetModel().GetMaterialId(), 80);
  EXPECT_EQ(normal->m_material.replacesOther, 1);
}

// Damage adds up over two kinds of attack: the dart takes 0.5 and the blade 0.25, so the crate
// ends 0.75 below full.
TEST_F(DemoLevelCombat, DartsAndBladesBreakTheCrate) {
  LoadAndPlay(1);
  auto* crate = static_cast<Destructible*>(GetLevelObjectById(226));
  ASSERT_NE(crate, nullptr);
  ASSERT_TRUE(crate->IsDestructible());
  const float full = crate->GetHealth();

  // A dart flown at it from the north strikes it, though no character stands there.
  ProjectileDef dart;
  dart.m_projectileId = 364;
  dart.Link();
  dart.m_damage = 0.5f;
  // Flies along -y at a height of 0.5 towards (1, -6, 0.5), a point the blade's segment crosses
  // later.
  Projectile* p = ProjectilePool::Get()->LaunchTowards(g_hero, &dart, Vector3(1.0f, -2.0f, 0.5f),
                                                      Vector3(1.0f, -6.0f, 0.5f), 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 60 && crate->GetHealth() == full; ++i) Step();
  EXPECT_FLOAT_EQ(crate->GetHealth(), full - 0.5f);
  EXPECT_NE(p->GetState(), Projectile::kFlight);
  // The blade waits until the crate has returned to idle after the dart; the assertion below
  // catches a crate that never does.
  for (int i = 0; i < 100 && crate->GetState() != Destructible::kIdle; ++i) Step();
  ASSERT_EQ(crate->GetState(), Destructible::kIdle);

  // A blade swung through it by the sparker, once per swing.
  Character* sparker = static_cast<Character*>(GetLevelObjectById(362));
  ASSERT_NE(sparker, nullptr);
  ASSERT_NE(sparker->GetStateMachine()->GetState(-1), nullptr);
  // Starting the attack gives the sparker the hit bit that marks what this swing has already
  // struck.
  sparker->OnAttackStarted();
  AttackDef blade;
  blade.m_damage = 0.25f;
  blade.m_attackRange = 12.0f;
  WeaponSets& sets = sparker->GetWeaponSets();
  // The segment runs along x from 0 to 2, so its middle is the point the dart was aimed at. The
  // hit test is called directly, without a weapon pose or attack window.
  HitComputation::TestWeaponHits(sets, &blade, nullptr, nullptr, nullptr, Vector3(0.0f, -6.0f, 0.5f),
                                 Vector3(2.0f, -6.0f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(crate->GetHealth(), full - 0.75f);
  EXPECT_TRUE(crate->HasHitBit(sparker->GetHitBit()));
  // Released only after the check above, which still needs the sparker's bit.
  sparker->ReleaseHitBit();
}

}  // namespace
}  // namespace hits_test
