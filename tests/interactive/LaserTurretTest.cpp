// Laser turrets in a level: the attack cycle from rest through locking, growing, firing and
// retracting; both beams on one character hurt it once a step; the splash around the aim point;
// laser triggers marked only while a beam is out; forced attacks; no hero, no attack; a marker
// whose burst emitter ended and was deleted by the emitter manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LaserTrigger.h"
#include "game/level/LaserTurret.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/ParticleMgr.h"
#include "tests/objects/ModelFixture.h"

namespace {

// The turret's model is "Walker": its eyes are the dummies 5 units either side (x = +5, -5).
const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
struct 1003 CollisionData
  vec3 Size
end
struct 1004 LaserVisuals
  block Model ModelData
end
class 209 LaserTurret
  block Position PlacementData
  block Model ModelData
  block Collision CollisionData
  block LaserVisualsComp LaserVisuals
  float AttackRangeMax
  float AttackRangeMin
  float AttackRangeWidth
  int LockTimer
  float LaserSpeed
  float TargetHomeSpeed
  int Damage
  float SplashRadius
end
class 86 MainCharacter
  block Position PlacementData
  block Model ModelData
end
class 141 LaserTrigger
  block Position PlacementData
  block CollisionData CollisionData
end
object 1 LaserTurret "Sphinx"
  Position {
    Position 0 0 0
  }
  Model {
    Model 1
  }
  Collision {
    Size 2 2 2
  }
  LaserVisualsComp {
    Model {
      Model 2
    }
  }
  AttackRangeMax 30
  AttackRangeMin 0
  AttackRangeWidth 30
  LockTimer 80
  LaserSpeed 100
  TargetHomeSpeed 50
  Damage 10
  SplashRadius 3
end
object 2 MainCharacter "Hero"
  Position {
    Position 0 -10 0
  }
  Model {
    Model 2
  }
end
object 3 LaserTrigger "Target"
  Position {
    Position 0 -9.5 0
  }
  CollisionData {
    Size 2 2 2
  }
end
)";

constexpr uint32_t kSolid = 0x01;
constexpr uint32_t kElastic = 0x80;

class LaserTurretTest : public objects_test::ModelObjectFixture {
 protected:
  void SetUp() override {
    ModelObjectFixture::SetUp();
    LoadLevel(Source().c_str(), m_file);
    m_turret = static_cast<LaserTurret*>(GetLevelObjectById(1));
    ASSERT_NE(m_turret, nullptr);
    ASSERT_NE(g_hero, nullptr);
    g_hero->SetMaxima(100.0f, 0.0f);
    g_hero->m_health = 100.0f;
    // The hero's body: a box the beams and the splash find.
    m_body.reset(new BoxCollider(0, kSolid | kElastic, Vector3(0, -10, 0), Quaternion(), Vector3(1, 1, 2)));
    m_body->m_owner = static_cast<LevelObject*>(g_hero);
    CollisionWorld::GetInstance()->AddCollider(m_body.get());
  }
  void TearDown() override {
    if (CollisionWorld* world = CollisionWorld::Peek()) {
      if (m_wall) world->RemoveCollider(m_wall.get());
      world->RemoveCollider(m_body.get());
    }
    DeleteLevelObjects();
    CollisionWorld::DestroyInstance();
    g_hero = nullptr;
    ModelObjectFixture::TearDown();
  }
  virtual std::string Source() const { return kLevel; }
  // One level step as the level update runs it.
  void Step(int32_t dt = 40) {
    LaserTrigger::ClearHits();
    m_turret->Update(dt);
    LaserTrigger::UpdateAll();
  }
  void MoveHero(const Vector3& p) {
    g_hero->GetModelInstance().SetPosition(p);
    m_body->SetPosition(p);
    m_body->Update();
  }

  LevelDataFile m_file;
  LaserTurret* m_turret = nullptr;
  std::unique_ptr<BoxCollider> m_body;
  std::unique_ptr<BoxCollider> m_wall;
};

TEST_F(LaserTurretTest, TheAttackRunsThroughItsStatesAndHurtsOnceAStep) {
  CollisionWorld::GetInstance()->Build();
  LaserTrigger* trigger = static_cast<LaserTrigger*>(GetLevelObjectById(3));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRest);

  Step();  // the hero stands in front: the aim point is marked
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kLocking);
  EXPECT_EQ(m_turret->GetLockTimer(), 0);
  EXPECT_NEAR(m_turret->GetAimTarget().y, -9.5f, 1e-3f);  // the near face of the hero's body
  EXPECT_FALSE(m_turret->GetBeam(0).GetModelInstance().IsVisible());
  Step();
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kLocking);
  EXPECT_EQ(trigger->GetLatch(), 0);  // a marker alone marks no trigger
  Step();  // lock time reached
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kGrowing);
  EXPECT_TRUE(m_turret->GetBeam(0).GetModelInstance().IsVisible());
  EXPECT_TRUE(m_turret->GetBeam(1).GetModelInstance().IsVisible());
  EXPECT_EQ(trigger->GetLatch(), 0);  // beam time 0
  EXPECT_FLOAT_EQ(g_hero->m_health, 100.0f);

  // 4 units a step; the beams are about 10.7 long.
  int growing = 0;
  while (m_turret->GetState() == LaserTurret::kGrowing && growing < 10) {
    Step();
    ++growing;
  }
  EXPECT_EQ(growing, 3);
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kFiring);
  EXPECT_EQ(trigger->GetLatch(), 1);
  const float before = g_hero->m_health;
  Step();  // both beams end in the hero's body; the splash skips him
  EXPECT_FLOAT_EQ(g_hero->m_health, before - 10.0f);

  // The aim slides after the hero at 2 units a step, not clamped at him.
  MoveHero(Vector3(1, -10, 0));
  const Vector3 from = m_turret->GetAimTarget();
  Step();
  EXPECT_NEAR((m_turret->GetAimTarget() - from).Length(), 2.0f, 1e-3f);

  // Out of the area: the beams retract and the turret rests.
  MoveHero(Vector3(0, 40, 0));
  Step();
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRetracting);
  int retracting = 0;
  while (m_turret->GetState() == LaserTurret::kRetracting && retracting < 20) {
    Step();
    ++retracting;
  }
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRest);
  EXPECT_FALSE(m_turret->GetBeam(0).GetModelInstance().IsVisible());
  Step();
  EXPECT_EQ(trigger->GetLatch(), 0);
}

TEST_F(LaserTurretTest, TheSplashHurtsACharacterTheBeamsMiss) {
  // A wall between the turret and the hero stops both beams short of him.
  m_wall.reset(new BoxCollider(0, kSolid, Vector3(0, -8, 0), Quaternion(), Vector3(30, 0.5f, 10)));
  CollisionWorld::GetInstance()->AddCollider(m_wall.get());
  CollisionWorld::GetInstance()->Build();
  m_turret->ForceAttack(10000);
  for (int i = 0; i < 20 && m_turret->GetState() != LaserTurret::kFiring; ++i) Step();
  ASSERT_EQ(m_turret->GetState(), LaserTurret::kFiring);
  EXPECT_NEAR(m_turret->GetAimTarget().y, -7.75f, 1e-3f);
  m_turret->SetAimTarget(Vector3(0, -8.5f, 0));  // within 3 of the hero's body
  MoveHero(Vector3(0, -10, 0));
  const float before = g_hero->m_health;
  Step();
  EXPECT_FLOAT_EQ(g_hero->m_health, before - 10.0f);
  EXPECT_GT(m_turret->GetForceTime(), 0);
  // One that cannot be hit (no health left, not yet dead) is spared.
  g_hero->m_health = 0.0f;
  Step();
  EXPECT_FLOAT_EQ(g_hero->m_health, 0.0f);
  EXPECT_FALSE(g_hero->m_dead);
}

// A path, a script or a parent moves the model itself: the collider and the attack area follow.
TEST_F(LaserTurretTest, MovingOrTurningTheModelCarriesTheColliderAndTheAttackArea) {
  BoxCollider* collider = m_turret->GetCollider();
  ASSERT_NE(collider, nullptr);
  const Vector3 to(3, 2, 1);
  m_turret->GetModelInstance().SetPosition(to);
  EXPECT_EQ(m_turret->GetModelInstance().GetPosition(), to);
  EXPECT_EQ(collider->m_position, to);
  const Quaternion turn(0, 0, std::sin(0.5f), std::cos(0.5f));
  m_turret->GetModelInstance().SetRotation(turn);
  EXPECT_EQ(collider->m_rotation, turn);
  const Vector3 centre = m_turret->GetAttackAreaCentre();
  EXPECT_NEAR((m_turret->GetAttackArea().GetPosition() - centre).Length(), 0.0f, 1e-4f);
}

TEST_F(LaserTurretTest, AForcedAttackCountsDownAndSwitchingOffRests) {
  CollisionWorld::GetInstance()->Build();
  MoveHero(Vector3(0, 40, 0));  // behind the turret
  m_turret->ForceAttack(100);
  Step();
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kLocking);
  EXPECT_EQ(m_turret->GetForceTime(), 60);
  Step();
  Step();
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kGrowing);
  Step();  // force time used up: the area decides, and the beams still grow
  EXPECT_EQ(m_turret->GetForceTime(), -20);
  m_turret->SetEnabled(false);
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRest);
  EXPECT_EQ(m_turret->GetForceTime(), 0);
  EXPECT_FALSE(m_turret->GetBeam(0).GetModelInstance().IsVisible());

  // Without a hero the turret waits.
  m_turret->SetEnabled(true);
  MainCharacter* hero = g_hero;
  g_hero = nullptr;
  m_turret->ForceAttack(1000);
  Step();
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRest);
  g_hero = hero;
}

// The turret marks its aim with an impact whose emitter is a short burst: the emitter manager
// deletes it once its particles are gone, while the marker is still up.
class LaserTurretMarkerTest : public LaserTurretTest {
 protected:
  std::string Source() const override {
    std::string s = kLevel;
    auto insert = [&s](const std::string& after, const std::string& text) {
      const size_t at = s.find(after);
      if (at != std::string::npos) s.insert(at + after.size(), text);
    };
    insert("  float SplashRadius\n", "  int MarkerImpactRef\n");
    insert("  SplashRadius 3\n", "  MarkerImpactRef 21\n");
    s += R"(
struct 1005 ParticleData
  float LifeTime
  float Size
  float Alpha
end
class 92 ParticleEmitterObject
  bool IsTemplate
  block Position PlacementData
  int NumParticles
  float DistributionTime
  int particleList
  vec3 EmmiterSize
  block Particle1 ParticleData
  float Percent1
end
class 155 ImpactDef
  int ImpactEmmiter
end
object 20 ParticleEmitterObject "Flare"
  IsTemplate true
  Position {
    Position 0 0 0
  }
  NumParticles 8
  DistributionTime 0
  particleList 1
  EmmiterSize 1 1 1
  Particle1 {
    LifeTime 80
    Size 1
    Alpha 100
  }
  Percent1 100
end
object 21 ImpactDef "Marker"
  ImpactEmmiter 20
end
)";
    return s;
  }
  void SetUp() override {
    LaserTurretTest::SetUp();
    LinkLevelDefinitions();
  }
  void TearDown() override {
    LaserTurretTest::TearDown();
    ParticleMgr::Destroy();
    ObjectTable<ImpactDef>::DestroyInstance();
  }
  // The level step with the effect managers that run the marker's emitter and particles.
  void StepAll() {
    Step();
    EmmiterMgr::Get()->Update(40);
    ParticleMgr::Get()->Update(40);
  }
};

TEST_F(LaserTurretMarkerTest, AMarkerWhoseBurstEndedLeavesItsSlotToOthers) {
  CollisionWorld::GetInstance()->Build();
  StepAll();
  ASSERT_EQ(m_turret->GetState(), LaserTurret::kLocking);
  const int32_t slot = m_turret->GetMarker().emitterIndex;
  ASSERT_GE(slot, 0);
  ASSERT_NE(m_turret->GetMarker().emitter.Get(), nullptr);
  for (int i = 0; i < 5 && EmmiterMgr::Peek()->GetEmitter(slot); ++i) StepAll();
  ASSERT_EQ(EmmiterMgr::Peek()->GetEmitter(slot), nullptr) << "the burst is over and its copy deleted";
  EXPECT_EQ(m_turret->GetMarker().emitter.Get(), nullptr);

  // Another effect takes the freed slot; the marker keeps moving and is released without it.
  auto* flare = static_cast<ParticleEmitterObject*>(GetLevelObjectById(20));
  ASSERT_EQ(flare->Spawn(Vector3(50, 50, 0), 0), slot);
  ParticleEmitter* other = EmmiterMgr::Peek()->GetEmitter(slot);
  other->SetEmitting(false);  // held, so that its own burst does not end it
  while (m_turret->GetState() != LaserTurret::kFiring && m_turret->GetState() != LaserTurret::kRest) StepAll();
  ASSERT_EQ(m_turret->GetState(), LaserTurret::kFiring);
  MoveHero(Vector3(1, -10, 0));
  Step();  // the marker follows the aim
  EXPECT_EQ(other->GetPosition(), Vector3(50, 50, 0)) << "the other effect is not moved";
  MoveHero(Vector3(0, 40, 0));
  Step();  // the hero has gone: the marker is released
  EXPECT_EQ(m_turret->GetState(), LaserTurret::kRetracting);
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(slot), other);
  EXPECT_FALSE(other->IsFinished()) << "the other effect is not killed";
}

}  // namespace
