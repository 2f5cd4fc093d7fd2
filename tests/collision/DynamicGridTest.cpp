// The moving colliders' grid: on random scenes of moving boxes and platforms (moved, switched
// off and on, ignored by queries), every query of the world gives what a walk of the flat
// dynamic list in joining order, then the static leaf, gives: the same candidates and details
// in the same order, the same nearest ray hit, the same contacts. Crowd scenes pack hundreds of
// movers into a few cells and query as characters do: round a mover, ignoring it, with it as
// the query collider and its ground ray straight down (short probes that end just below it,
// and long ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Random.h"
#include "game/collision/collision/BoxCollider.h"
#include "CollisionFixtures.h"
#include "FlatWorld.h"

namespace {

using collision_test::FlatScene;
using collision_test::FlatWorld;
using collision_test::MakeMesh;
using collision_test::RandomPlace;
using collision_test::Soup;
using collision_test::WorldTest;

struct SceneCase {
  uint32_t seed;
  int movers;
  float spread;  // movers stand within +-spread on x and y
  int platforms;
  bool crowd = false;  // queries come from a mover that ignores itself
  bool probes = false;  // its rays straight down are ground probes, short or long
  bool walks = false;  // movers step a little along one axis, in and out of cells, as walkers do
};

// Names the case in test lists (the default would print the struct's padding bytes).
void PrintTo(const SceneCase& c, std::ostream* os) {
  *os << "seed" << c.seed << "_movers" << c.movers << (c.crowd ? "_crowd" : "") << (c.probes ? "_probes" : "")
      << (c.walks ? "_walks" : "");
}

class DynamicGridTest : public WorldTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(DynamicGridTest, QueriesFindWhatTheFlatListWalkFinds) {
  const SceneCase scene = GetParam();
  Random::Seed(scene.seed);
  FlatScene statics(world, "Walk");
  FlatWorld& ref = statics.flat;
  const Soup& block = statics.block;
  const std::unique_ptr<BoxCollider>& floor = statics.floor;
  const std::unique_ptr<CollisionMesh>& wall = statics.wall;
  const auto place = RandomPlace;
  std::vector<std::unique_ptr<Collider>> movers;
  const uint32_t kinds[3] = {0x80, 1, 0x81};
  for (int i = 0; i < scene.movers; ++i) {
    const float size = Random::RangeFloat(0.5f, i % 17 == 0 ? 30.0f : 2.5f);
    auto box = std::make_unique<BoxCollider>(0, kinds[i % 3], place(scene.spread), Quaternion(),
                                             Vector3(size, size, 2));
    box->m_static = 0;
    movers.push_back(std::move(box));
  }
  for (int i = 0; i < scene.platforms; ++i) {
    auto platform = MakeMesh(block, "Walk", place(scene.spread));
    platform->m_static = 0;
    movers.push_back(std::move(platform));
  }
  for (auto& m : movers) world->AddCollider(m.get());
  world->Build();
  for (auto& m : movers) ref.dynamic.push_back(m.get());

  auto pick = [&]() { return movers[static_cast<size_t>(Random::NextInt()) % movers.size()].get(); };
  CollisionResult result, want;
  int spheres = 0, overlaps = 0, rays = 0, contacts = 0;
  Collider* last = nullptr;
  for (int round = 0; round < 400; ++round) {
    // Some movers move, some switch off or on.
    for (int k = 0; k < 6; ++k) {
      Collider* c = pick();
      Vector3 to = place(scene.spread * 1.2f);
      if (scene.walks) {
        // Along x or y only, or up only (the same ground-plan square).
        const float stride = Random::RangeFloat(-1.0f, 1.0f);
        to = c->m_position + (k % 3 == 0 ? Vector3(stride, 0, 0) : k % 3 == 1 ? Vector3(0, stride, 0) : Vector3(0, 0, stride));
      }
      c->SetPosition(to);
      c->CommitUpdate();
    }
    Collider* toggled = pick();
    toggled->m_active = toggled->m_active ? 0 : 1;
    toggled->UpdateWorldMembership();
    auto it = std::find(ref.dynamic.begin(), ref.dynamic.end(), toggled);
    if (it != ref.dynamic.end()) ref.dynamic.erase(it);
    if (toggled->m_active) ref.dynamic.push_back(toggled);

    CollisionQuery q;
    q.m_surfaceMask = (round % 3 == 0) ? 0x80u : (round % 3 == 1 ? 0xFE7Fu : 0xFFFFu);
    q.m_flags = (round % 5 == 0) ? CollisionQuery::kStopAtFirst : 0;
    if (round % 2 && !scene.crowd) q.m_ignore = {pick(), pick()};
    // Most queries look round a mover, the rest anywhere. A prober, like a character, asks
    // a few questions in a row, the first of which makes it the last to join.
    Collider* near = pick();
    if (scene.probes && round % 3 != 0 && last) near = last;
    last = near;
    if (scene.crowd) q.m_ignore = round % 6 == 1 ? std::vector<Collider*>{near, pick(), near} : std::vector<Collider*>{near};
    std::vector<uint8_t> wasOn;
    for (Collider* c : q.m_ignore) wasOn.push_back(c->m_active);
    q.m_centre = round % 7 == 0 ? place(scene.spread)
                                : near->m_position + Vector3(Random::RangeFloat(-3, 3), Random::RangeFloat(-3, 3),
                                                             Random::RangeFloat(-1, 2));
    switch (round % 4) {
      case 0: {
        q.m_radius = Random::RangeFloat(0.5f, round % 8 == 0 ? 60.0f : 5.0f);
        const std::vector<Collider*> want = ref.Sphere(q);
        world->OverlapSphere(q, result);
        std::vector<Collider*> got;
        for (const CollisionCandidate& c : result.m_candidates) got.push_back(c.collider);
        ASSERT_EQ(got, want) << "sphere query " << round;
        spheres += !want.empty();
        break;
      }
      case 1: {
        BoxCollider body(0, 0x80, q.m_centre, Quaternion(), Vector3(1, 1, 2));
        body.m_static = 0;
        q.m_queryCollider = scene.crowd ? near : &body;
        q.m_flags |= CollisionQuery::kReportDetail;
        world->OverlapCollider(q, result);
        const std::vector<CollisionCandidate> want = ref.Overlap(q);
        ASSERT_EQ(result.m_candidates.size(), want.size()) << "overlap query " << round;
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(result.m_candidates[i].collider, want[i].collider) << "overlap query " << round;
          EXPECT_EQ(result.m_candidates[i].detail, want[i].detail) << "overlap query " << round;
        }
        overlaps += !want.empty();
        break;
      }
      case 2: {
        // Towards the mover, give or take.
        Vector3 d = near->m_position - q.m_centre +
                    Vector3(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1));
        if (round % 8 == 2 || d.LengthSquared() < 1e-4f || (scene.crowd && round % 3)) d = Vector3(0, 0, -1);
        if (scene.crowd && round % 3) q.m_centre = near->m_position;
        d.Normalize();
        q.m_direction = d;
        q.m_length = round % 16 == 2 ? 999999.0f : Random::RangeFloat(1, 40);
        // A probe from the mover's middle that ends just below it, or a long one.
        if (scene.probes && round % 3 == 1) q.m_length = Random::RangeFloat(0.05f, 2.5f);
        const bool hit = world->RayCast(q, result);
        ASSERT_EQ(hit, ref.Ray(q, want)) << "ray " << round;
        if (hit) {
          EXPECT_EQ(result.m_nearest, want.m_nearest) << "ray " << round;
          EXPECT_EQ(result.m_hitPoint.x, want.m_hitPoint.x);
          EXPECT_EQ(result.m_hitPoint.y, want.m_hitPoint.y);
          EXPECT_EQ(result.m_hitPoint.z, want.m_hitPoint.z);
          rays += want.m_nearest != floor.get();
        }
        break;
      }
      default: {
        q.m_radius = Random::RangeFloat(1, 6);
        q.m_surfaceMask = 0xFFFF;
        const std::vector<Collider*> want = ref.Contacts(q);
        world->CollectContacts(q, result);
        std::vector<Collider*> got;
        for (const CollisionContact& c : result.m_contacts) got.push_back(c.m_collider);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "contact query " << round;
        contacts += !want.empty();
        break;
      }
    }
    ref.AfterQuery(q.m_ignore, wasOn);
  }
  // The scenes are busy enough that every kind of query finds movers.
  EXPECT_GT(spheres, 10);
  EXPECT_GT(overlaps, 10);
  EXPECT_GT(rays, 5);
  EXPECT_GT(contacts, 2);
  for (auto& m : movers) world->RemoveCollider(m.get());
  world->RemoveCollider(wall.get());
  world->RemoveCollider(floor.get());
}

INSTANTIATE_TEST_SUITE_P(RandomScenes, DynamicGridTest,
                         ::testing::Values(SceneCase{1, 40, 20.0f, 2},     // a few, close together
                                           SceneCase{2, 200, 120.0f, 6},   // spread over many cells
                                           SceneCase{3, 300, 300.0f, 4},   // past the grid's edges
                                           SceneCase{4, 150, 8.0f, 3},    // crowded into a few cells
                                           SceneCase{5, 500, 6.0f, 2, true},  // a horde round one spot
                                           SceneCase{6, 200, 40.0f, 2, true},   // a horde spread out
                                           SceneCase{7, 500, 10.0f, 2, true, true},  // a horde probing the ground
                                           SceneCase{8, 300, 25.0f, 3, true, true},
                                           SceneCase{9, 200, 12.0f, 2, false, false, true},  // walkers packed close
                                           SceneCase{10, 120, 30.0f, 3, false, false, true}));  // walkers spread out

// A mover stepping along one axis only, or turning so that only its radius would tell, is
// found at every step, across cell borders, by queries that pass (moves) or ignore it (rejoins).
TEST_F(WorldTest, AMoverSteppingAlongOneAxisIsFoundAtEveryStep) {
  struct Case {
    const char* name;
    Vector3 stride;
    bool ignored;
  };
  const Case cases[] = {
      {"along x", Vector3(0.7f, 0, 0), false},
      {"along y", Vector3(0, 0.7f, 0), false},
      {"along y, ignored by its own queries", Vector3(0, 0.7f, 0), true},
      {"along x, ignored by its own queries", Vector3(0.7f, 0, 0), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CollisionWorld::DestroyInstance();
    world = CollisionWorld::GetInstance();
    auto floor = std::make_unique<BoxCollider>(0, 1, Vector3(0, 0, -1), Quaternion(), Vector3(200, 200, 2));
    auto mover = std::make_unique<BoxCollider>(0, 0x80, Vector3(-3, -3, 1), Quaternion(), Vector3(0.5f, 0.5f, 1));
    mover->m_static = 0;
    world->AddCollider(floor.get());
    world->AddCollider(mover.get());
    // Far-off movers, so that queries look in the cells rather than at every member.
    std::vector<std::unique_ptr<BoxCollider>> crowd;
    for (int i = 0; i < 20; ++i) {
      crowd.push_back(std::make_unique<BoxCollider>(0, 0x80, Vector3(80, 60.0f + i, 1), Quaternion(), Vector3(0.5f, 0.5f, 1)));
      crowd.back()->m_static = 0;
      world->AddCollider(crowd.back().get());
    }
    world->Build();
    for (int step = 0; step < 30; ++step) {
      if (k.ignored) {
        // Moved while a query ignores it: it rejoins from where it now stands.
        CollisionQuery own;
        own.m_ignore = {mover.get()};
        own.m_centre = mover->m_position;
        CollisionResult r;
        mover->SetPosition(mover->m_position + k.stride);
        world->OverlapSphere(own, r);
        mover->CommitUpdate();
        world->OverlapSphere(own, r);
      } else {
        mover->SetPosition(mover->m_position + k.stride);
        mover->CommitUpdate();
      }
      CollisionQuery q;
      q.m_centre = mover->m_position;
      q.m_radius = 0.1f;
      q.m_surfaceMask = 0x80;
      CollisionResult r;
      ASSERT_TRUE(world->OverlapSphere(q, r)) << "step " << step;
      EXPECT_EQ(r.m_candidates[0].collider, mover.get());
    }
    for (auto& c : crowd) world->RemoveCollider(c.get());
    world->RemoveCollider(mover.get());
    world->RemoveCollider(floor.get());
  }
}

TEST_F(WorldTest, AMoverFollowsItsMovesAndLeavesWithItsWorld) {
  auto floor = std::make_unique<BoxCollider>(0, 1, Vector3(0, 0, -1), Quaternion(), Vector3(200, 200, 2));
  auto mover = std::make_unique<BoxCollider>(0, 0x80, Vector3(-80, -80, 1), Quaternion(), Vector3(1, 1, 1));
  mover->m_static = 0;
  world->AddCollider(floor.get());
  world->AddCollider(mover.get());
  world->Build();
  auto finds = [&](const Vector3& at) {
    CollisionQuery q;
    q.m_centre = at;
    q.m_radius = 0.5f;
    q.m_surfaceMask = 0x80;
    CollisionResult r;
    return world->OverlapSphere(q, r) && r.m_candidates[0].collider == mover.get();
  };
  EXPECT_TRUE(finds(Vector3(-80, -80, 1)));
  mover->SetPosition(Vector3(70, 75, 1));
  mover->CommitUpdate();
  EXPECT_FALSE(finds(Vector3(-80, -80, 1)));
  EXPECT_TRUE(finds(Vector3(70, 75, 1)));
  // A new world knows nothing of the old one's movers, and moving one touches neither.
  CollisionWorld::DestroyInstance();
  world = CollisionWorld::GetInstance();
  mover->SetPosition(Vector3(0, 0, 1));
  mover->CommitUpdate();
  world->AddCollider(floor.get());
  world->Build();
  EXPECT_FALSE(finds(Vector3(0, 0, 1)));
  world->AddCollider(mover.get());
  EXPECT_TRUE(finds(Vector3(0, 0, 1)));
  EXPECT_EQ(world->GetDynamicRoot().m_items->size(), 1u);
}

}  // namespace
