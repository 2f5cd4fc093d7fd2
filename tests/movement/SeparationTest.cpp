// Characters pushed apart by weight, the death-surface test with and without a slide
// definition, the same-floor test, and the proximity queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/application/ObjectTable.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelObject.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr int32_t kHeroClass = 86;
constexpr int32_t kNpcClass = 88;

class Separation : public MovementRig {
 protected:
  void TearDown() override {
    MovementController::ClearActiveList();
    m_list.clear();
    ObjectTable<SlideDef>::DestroyInstance();
    MovementRig::TearDown();
  }
  // The level's character list and its active list rebuilt from the spawned characters.
  void Collect() {
    m_list.clear();
    for (auto& c : m_characters) m_list.push_back(c.get());
    MovementController::SetCharacterList(&m_list);
    MovementController::CollectActiveCharacters();
  }
  RigCharacter* At(size_t i) { return static_cast<RigCharacter*>(m_characters[i].get()); }

  struct Body {
    Vector3 at, push;
    float weight, strength, reach;
  };
  // Every character as it stands now; with `pushes` false the pushes in `bodies` are kept.
  void Read(std::vector<Body>& bodies, bool pushes = true) {
    bodies.resize(m_characters.size());
    for (size_t i = 0; i < m_characters.size(); ++i) {
      RigCharacter* r = At(i);
      Body& b = bodies[i];
      r->GetCharacterPosition(b.at);
      if (pushes) b.push = r->GetMotionState().m_push;
      b.weight = r->m_weight;
      b.strength = r->m_pushStrength;
      b.reach = r->GetMovementController().GetBodyCollider()->m_radius + 0.5f;
    }
  }
  // The rule, pair by pair in list order, for the owners [from, to) against every later
  // character; returns the pairs that touched.
  static int Walk(std::vector<Body>& bodies, size_t from, size_t to) {
    int touching = 0;
    for (size_t i = from; i < to; ++i) {
      for (size_t j = i + 1; j < bodies.size(); ++j) {
        Body &a = bodies[i], &b = bodies[j];
        const float d = (a.at - b.at).Length();
        if (d > a.reach && d > b.reach) continue;
        ++touching;
        const Vector3 u = FastNormalize(a.at - b.at);
        const float k = 1.0f - d / (a.reach + b.reach);
        if (a.weight < b.weight) {
          a.push.z = 0.0f;
          a.push.x += u.x * a.strength * k;
          a.push.y += u.y * a.strength * k;
          b.push.x += a.push.x * -0.25f;
          b.push.y += a.push.y * -0.25f;
        } else {
          float nx = b.push.x - u.x * b.strength * k, ny = b.push.y - u.y * b.strength * k;
          if (a.weight == b.weight && a.weight >= 80.0f && a.weight < 100.0f) {
            nx *= 10.0f;
            ny *= 10.0f;
          }
          b.push = Vector3(nx, ny, 0.0f);
          a.push.x += nx * -0.25f;
          a.push.y += ny * -0.25f;
        }
      }
    }
    return touching;
  }
  void Separate(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) At(i)->GetMovementController().SeparateCharacters();
  }
  void ExpectPushes(const std::vector<Body>& expect, const char* when) {
    for (size_t i = 0; i < expect.size(); ++i) {
      const Vector3& got = At(i)->GetMotionState().m_push;
      EXPECT_NEAR(got.x, expect[i].push.x, 1e-4f) << when << ", character " << i;
      EXPECT_NEAR(got.y, expect[i].push.y, 1e-4f) << when << ", character " << i;
      EXPECT_NEAR(got.z, expect[i].push.z, 1e-4f) << when << ", character " << i;
    }
  }
  std::vector<LevelObject*> m_list;
};

TEST_F(Separation, PushesApartByWeight) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  struct Case {
    float wa, wb;
    float pushA, pushB;  // in units of k along x (A lies at -x of B)
  };
  // u = (-1, 0): the lighter A is pushed away (and B a quarter back); otherwise B is pushed
  // (ten times for equal weights 80-99) and A takes a quarter of it back.
  const Case cases[] = {
      {10, 50, -1.0f, 0.25f}, {50, 50, -0.25f, 1.0f}, {90, 80, -0.25f, 1.0f},  {80, 80, -2.5f, 10.0f},
      {99, 99, -2.5f, 10.0f}, {79, 79, -0.25f, 1.0f}, {100, 100, -0.25f, 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "weights " << k.wa << " " << k.wb);
    m_characters.clear();
    RigCharacter* a = Spawn(Vector3(0, 0, 0));
    RigCharacter* b = Spawn(Vector3(1, 0, 0));
    a->m_weight = k.wa;
    b->m_weight = k.wb;
    Collect();
    a->GetMovementController().SeparateCharacters();
    const float r = a->GetMovementController().GetBodyCollider()->m_radius + 0.5f;
    const float unit = 1.0f - 1.0f / (2.0f * r);
    EXPECT_NEAR(a->GetMotionState().m_push.x, k.pushA * unit, 1e-4f);
    EXPECT_NEAR(b->GetMotionState().m_push.x, k.pushB * unit, 1e-4f);
    EXPECT_EQ(a->GetMotionState().m_push.y, 0.0f);
    // Each pair once per step, by the earlier one.
    const Vector3 pa = a->GetMotionState().m_push;
    b->GetMovementController().SeparateCharacters();
    EXPECT_EQ(a->GetMotionState().m_push, pa);
  }
}

TEST_F(Separation, FarApartOrDisabledCharactersAreLeftAlone) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* a = Spawn(Vector3(0, 0, 0));
  RigCharacter* b = Spawn(Vector3(3, 0, 0));
  RigCharacter* c = Spawn(Vector3(0, 1, 0));
  c->GetMovementController().SetSeparationEnabled(false);
  Collect();
  a->GetMovementController().SeparateCharacters();
  EXPECT_EQ(a->GetMotionState().m_push, Vector3());
  EXPECT_EQ(b->GetMotionState().m_push, Vector3());
  EXPECT_EQ(c->GetMotionState().m_push, Vector3());
}

TEST_F(Separation, OverlappingWalkersDriftApartAndBumpTheirTarget) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* a = Spawn(Vector3(0, 0, 0));
  RigCharacter* b = Spawn(Vector3(0.6f, 0, 0));
  a->m_currentTarget = b;
  for (int i = 0; i < 10; ++i) {
    Collect();
    Run(a, 1);
    Run(b, 1);
  }
  EXPECT_GT(b->Position().x - a->Position().x, 1.0f);
  EXPECT_TRUE(a->Logged("event", 23));
  EXPECT_FALSE(b->Logged("event", 23));
}

// A crowd, some of it moved after the list was collected (a little, or across the level as a
// script or a spawner may), one riding another: every pair within reach where they stand pushes
// by the rule.
TEST_F(Separation, ACrowdPushesAsEveryPairWould) {
  Box(Vector3(0, 0, -0.5f), Vector3(60, 60, 1));
  Build();
  constexpr int kCrowd = 48;
  const float weights[3] = {10, 50, 85};
  for (int i = 0; i < kCrowd; ++i) {
    // A loose grid 1.1 apart with a ripple, a few of them far off on their own.
    const float x = (i % 8) * 1.1f + 0.3f * std::sin(i * 1.7f), y = (i / 8) * 1.1f + 0.3f * std::cos(i * 2.3f);
    RigCharacter* c = Spawn(i % 11 == 0 ? Vector3(x + 20, y - 15, 0) : Vector3(x, y, 0), Character::kKindPlain, false);
    c->m_weight = weights[i % 3];
  }
  Collect();
  ASSERT_EQ(MovementController::GetActiveList().size(), static_cast<size_t>(kCrowd));
  // Moves within a step, made after the list was collected, and bodies shrunk.
  for (int i = 0; i < kCrowd; i += 5) {
    RigCharacter* c = static_cast<RigCharacter*>(m_characters[static_cast<size_t>(i)].get());
    c->Place(c->Position() + Vector3(1.5f * std::cos(i * 0.9f), 1.5f * std::sin(i * 0.9f), 0));
  }
  // Later characters moved far onto earlier ones: one from its far group into the crowd, one
  // from the crowd to a far group.
  auto moveNextTo = [&](size_t mover, size_t host) {
    auto* c = static_cast<RigCharacter*>(m_characters[mover].get());
    c->Place(static_cast<RigCharacter*>(m_characters[host].get())->Position() + Vector3(0.4f, 0.3f, 0));
  };
  moveNextTo(44, 9);
  moveNextTo(40, 11);
  // A rider stands where its mount stands, wherever its own model is.
  m_characters[30]->SetMount(m_characters[21].get());
  for (int i = 2; i < kCrowd; i += 7)
    m_characters[static_cast<size_t>(i)]->GetMovementController().SetBodySize(Vector3(0.5f, 0.5f, 2.0f), false);
  std::vector<Body> expect;
  Read(expect);
  ASSERT_GT(Walk(expect, 0, expect.size()), kCrowd);
  Separate(0, m_characters.size());
  ExpectPushes(expect, "one step");
  m_characters[30]->SetMount(nullptr);
}

// Characters that move, grow, mount or get a new model between the walks of one step, and in
// the next step of the same list, are met where they stand when each walk reaches them.
TEST_F(Separation, MovesBetweenTheWalksOfAStepAreMetWhereTheyStand) {
  Box(Vector3(0, 0, -0.5f), Vector3(80, 80, 1));
  Build();
  constexpr size_t kCrowd = 40;
  for (size_t i = 0; i < kCrowd; ++i) {
    // Pairs 1.2 apart, the pairs 6 apart.
    const float x = static_cast<float>(i / 2 % 6) * 6.0f + static_cast<float>(i % 2) * 1.2f;
    const float y = static_cast<float>(i / 12) * 6.0f;
    Spawn(Vector3(x - 15.0f, y - 10.0f, 0), Character::kKindPlain, false)->m_weight = i % 3 == 0 ? 85.0f : 40.0f;
  }
  Collect();
  std::vector<Body> expect;
  Read(expect);
  // One step, walked in three parts with changes between them.
  auto walk = [&](size_t from, size_t to, const char* when) {
    Read(expect, false);
    Walk(expect, from, to);
    Separate(from, to);
    ExpectPushes(expect, when);
  };
  walk(0, 20, "first part");
  // Later characters carried onto others, out of their pair, far off.
  auto moveNextTo = [&](size_t mover, size_t host) { At(mover)->Place(At(host)->Position() + Vector3(0.3f, 0.4f, 0)); };
  moveNextTo(31, 24);
  moveNextTo(38, 26);
  At(27)->Place(At(27)->Position() + Vector3(40.0f, 0, 0));
  At(33)->Place(At(33)->Position() + Vector3(0, 2.9f, 0));
  walk(20, 30, "second part");
  // A rider where its mount stands, next to a character the walk has not reached.
  At(35)->SetMount(At(24));
  walk(30, 33, "third part");
  // A character given its model again, somewhere else.
  At(37)->GetModelInstance().ReleaseModel(false);
  ASSERT_TRUE(At(37)->GetModelInstance().LoadModel(1));
  At(37)->Place(At(34)->Position() + Vector3(-0.5f, 0, 0));
  walk(33, 36, "fourth part");
  // A body grown wider than any.
  At(39)->GetMovementController().SetBodySize(Vector3(10.0f, 10.0f, 2.0f), false);
  walk(36, kCrowd, "last part");
  // The next steps, the same list: one moved onto a character the walk has not reached, one
  // onto a later one; then the rider gets off.
  Collect();
  moveNextTo(36, 3);
  moveNextTo(5, 12);
  walk(0, kCrowd, "next step");
  Collect();
  At(35)->SetMount(nullptr);
  At(35)->Place(At(21)->Position() + Vector3(0, 0.5f, 0));
  walk(0, kCrowd, "step after");
}

class Hazard : public Separation {
 protected:
  // A floor and a death box round the body of a character standing at the origin.
  RigCharacter* OnDeathBox(int32_t material) {
    Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
    BoxCollider* death = Box(Vector3(0, 0, 1.5f), Vector3(2, 2, 1), SurfaceFlags::kDeath);
    death->m_gameMaterial = material;
    Build();
    RigCharacter* c = Spawn(Vector3(0, 0, 0));
    c->m_health = 100.0f;
    return c;
  }
  static void Check(RigCharacter* c) {
    c->GetMovementController().m_hazardCheckTimer = 0;
    c->GetMovementController().CheckHazardSurfaces(kStep);
  }
  static SlideDef* Slide(int32_t id, bool damage, float value, int32_t timer, bool invulnerableHit) {
    auto* slide = new SlideDef();
    slide->m_damage = damage;
    slide->m_damageValue = value;
    slide->m_damageTimer = timer;
    slide->m_invulnerableHit = invulnerableHit;
    ObjectTable<SlideDef>::GetOrCreate()->Add(slide, id);
    return slide;
  }
};

TEST_F(Hazard, ADeathSurfaceWithoutASlideDefinitionKills) {
  RigCharacter* c = OnDeathBox(7);
  // Frozen (cannot be hit): killed all the same.
  c->SetState(MovementController::kStateFrozen);
  Check(c);
  EXPECT_TRUE(c->m_dead);
  EXPECT_EQ(c->m_health, 0.0f);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), kStep);
}

TEST_F(Hazard, ASlideDefinitionDamagesEveryTimer) {
  RigCharacter* c = OnDeathBox(7);
  Slide(7, true, 10.0f, 300, false);
  Check(c);
  EXPECT_EQ(c->m_health, 90.0f);
  // The contact time grows by the checking steps only: 40 + 7 x 40 = 320 > 300 at the ninth.
  for (int i = 0; i < 7; ++i) Check(c);
  EXPECT_EQ(c->m_health, 90.0f);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), 320);
  Check(c);
  EXPECT_EQ(c->m_health, 80.0f);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), kStep);
  EXPECT_FALSE(c->m_dead);
  // Between checks nothing happens.
  c->GetMovementController().m_hazardCheckTimer = 100;
  c->GetMovementController().CheckHazardSurfaces(kStep);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), kStep);
}

TEST_F(Hazard, InvulnerableCharactersAndHarmlessSlides) {
  struct Case {
    bool damage;
    bool invulnerableHit;
    bool invulnerable;
    float health;
  };
  const Case cases[] = {
      {true, false, true, 100.0f},   // cannot be hit: spared
      {true, true, true, 90.0f},     // the slide hits the invulnerable too
      {false, false, false, 100.0f},  // no damage
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.damage << k.invulnerableHit << k.invulnerable);
    TearDown();
    SetUp();
    RigCharacter* c = OnDeathBox(3);
    Slide(3, k.damage, 10.0f, 300, k.invulnerableHit);
    c->m_invulnerable = k.invulnerable;
    Check(c);
    EXPECT_EQ(c->m_health, k.health);
    EXPECT_GT(c->GetMovementController().GetHazardContactTime(), 0);
  }
}

TEST_F(Hazard, LeavingTheSurfaceClearsTheContactTime) {
  RigCharacter* c = OnDeathBox(7);
  Slide(7, true, 1.0f, 300, false);
  Check(c);
  Check(c);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), 2 * kStep);
  c->Place(Vector3(5, 5, 0));
  c->GetMovementController().PlaceColliders();
  Check(c);
  EXPECT_EQ(c->GetMovementController().GetHazardContactTime(), 0);
}

TEST_F(Hazard, TheCharacterStepChecksItsSurface) {
  RigCharacter* c = OnDeathBox(7);
  Collect();
  c->Update(kStep);  // the timer starts at 0
  EXPECT_TRUE(c->m_dead);
  // A frozen character is skipped.
  RigCharacter* d = Spawn(Vector3(0.5f, 0, 0));
  d->m_health = 100.0f;
  d->SetState(MovementController::kStateFrozen);
  Collect();
  d->Update(kStep);
  EXPECT_FALSE(d->m_dead);
}

TEST_F(Separation, SameFloorNeedsFootingAndAFloorInCommon) {
  struct Case {
    float step;  // height of B's floor above A's
    bool same;
  };
  for (const Case& k : {Case{0.0f, true}, Case{0.2f, true}, Case{0.5f, false}}) {
    SCOPED_TRACE(k.step);
    TearDown();
    SetUp();
    Box(Vector3(-5, 0, -0.5f), Vector3(10, 20, 1));
    Box(Vector3(5, 0, k.step - 0.5f), Vector3(10, 20, 1));
    Build();
    RigCharacter* a = Spawn(Vector3(-2, 0, 0));
    RigCharacter* b = Spawn(Vector3(2, 0, k.step));
    EXPECT_FALSE(a->GetMovementController().StandsOnSameFloor(*b));  // no footing yet
    Run(a, 1);
    Run(b, 1);
    EXPECT_EQ(a->GetMovementController().StandsOnSameFloor(*b), k.same);
    EXPECT_EQ(b->GetMovementController().StandsOnSameFloor(*a), k.same);
  }
}

TEST_F(Separation, ACommonSlopeIsOneFloor) {
  const float rise = std::tan(0.5235988f);  // 30 degrees
  Ramp(-5, 5, -5, 5, -5 * rise, 5 * rise);
  Build();
  RigCharacter* a = Spawn(Vector3(0, 0, 1));
  RigCharacter* b = Spawn(Vector3(0.8660254f, 0, 2));
  Run(a, 1);
  Run(b, 1);
  const float dz = b->GetMovementController().GetGroundPoint().z - a->GetMovementController().GetGroundPoint().z;
  EXPECT_NEAR(dz, 0.5f, 1e-3f);
  EXPECT_TRUE(a->GetMovementController().StandsOnSameFloor(*b));
}

// A scenery object with a body box.
class Prop : public LevelObject {
 public:
  Prop() { m_classId = 61; }
};

TEST_F(Separation, ProximityListsLeaveOutTheOwnerAndTheDead) {
  Box(Vector3(0, 0, -0.5f), Vector3(40, 40, 1));
  Prop prop;
  BoxCollider* crate = Box(Vector3(0, 2, 0.5f), Vector3(1, 1, 1), SurfaceFlags::kElastic | SurfaceFlags::kNoGrab);
  crate->m_owner = static_cast<LevelObject*>(&prop);
  // A box of the world without an owner is no object.
  Box(Vector3(0, -2, 0.5f), Vector3(1, 1, 1), SurfaceFlags::kElastic);
  Build();
  RigCharacter* owner = Spawn(Vector3(0, 0, 0));
  owner->SetClassId(kHeroClass);
  RigCharacter* alive = Spawn(Vector3(2, 0, 0));
  alive->SetClassId(kNpcClass);
  RigCharacter* dead = Spawn(Vector3(-2, 0, 0));
  dead->SetClassId(kNpcClass);
  dead->m_dead = true;
  RigCharacter* far = Spawn(Vector3(15, 0, 0));
  far->SetClassId(kNpcClass);

  std::vector<LevelObject*> list;
  MovementController& mc = owner->GetMovementController();
  ASSERT_TRUE(mc.GetObjectsInRadius(5.0f, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(std::find(list.begin(), list.end(), static_cast<LevelObject*>(alive)), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), static_cast<LevelObject*>(&prop)), list.end());
  // Around another centre the owner is still left out.
  ASSERT_TRUE(mc.GetObjectsInSphere(Vector3(15, 0, 0), 1.0f, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], far);
  EXPECT_FALSE(mc.GetObjectsInSphere(Vector3(30, 30, 0), 1.0f, list));
  EXPECT_TRUE(list.empty());

  // Along a swing to +x: the NPC on the segment, not the crate off it nor the one behind.
  ASSERT_TRUE(mc.GetObjectsAlongSegment(Vector3(0, 0, 1), Vector3(3, 0, 1), 5.0f, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], alive);
  // A team that does not count the NPC's as friendly takes nothing.
  owner->m_team = 1;
  alive->m_team = 2;
  EXPECT_FALSE(mc.GetObjectsAlongSegment(Vector3(0, 0, 1), Vector3(3, 0, 1), 5.0f, list));
  owner->m_friendlyTeams.push_back(2);
  EXPECT_TRUE(mc.GetObjectsAlongSegment(Vector3(0, 0, 1), Vector3(3, 0, 1), 5.0f, list));
}

TEST_F(Separation, RaysAndTheSurfaceAhead) {
  Box(Vector3(0, 0, -0.5f), Vector3(40, 40, 1));
  Box(Vector3(0, -6, 5), Vector3(40, 4, 10));  // a wall ahead (-y), its face at y = -4
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  Vector3 hit;
  ASSERT_TRUE(mc.RayTest(Vector3(0, 0, 1), Vector3(0, -1, 0), 10.0f, hit));
  EXPECT_NEAR(hit.y, -4.0f, 1e-4f);
  EXPECT_FALSE(mc.RayTest(Vector3(0, 0, 1), Vector3(0, 1, 0), 10.0f, hit));
  // Facing the wall square on: the normal is opposite the facing.
  EXPECT_NEAR(mc.GetSurfaceAngle(), 3.14159265f - 1.5707964f, 1e-3f);
  // Facing away: nothing ahead.
  c->SetRotation(Quaternion(0, 0, 1, 0));
  EXPECT_EQ(mc.GetSurfaceAngle(), 0.0f);
}

}  // namespace
}  // namespace movement_test
