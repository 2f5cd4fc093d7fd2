// The world's queries against a plain walk of every collider, on random scenes of movers of
// many kinds (surface kinds, boxes and meshes, switched off and on, moved, ignored, and boxes
// that joined before they had kinds) queried with random surface and type masks: the same
// candidates and details in the same order, the same nearest hit to the bit (collider, point,
// distance, triangle, normal) and the same contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

struct KindsCase {
  uint32_t seed;
  int movers;
  float spread;  // movers stand within +-spread on x and y
};

void PrintTo(const KindsCase& c, std::ostream* os) { *os << "seed" << c.seed << "_movers" << c.movers; }

uint32_t Bits(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

class QueryKindsTest : public WorldTest, public ::testing::WithParamInterface<KindsCase> {};

TEST_P(QueryKindsTest, QueriesOfAnyMaskFindWhatThePlainWalkFinds) {
  const KindsCase scene = GetParam();
  Random::Seed(scene.seed);
  FlatScene statics(world, "Slide");
  FlatWorld& plain = statics.flat;
  const Soup& block = statics.block;
  const std::unique_ptr<BoxCollider>& floor = statics.floor;
  const std::unique_ptr<CollisionMesh>& wall = statics.wall;
  const auto place = RandomPlace;
  // Bodies (elastic) most of all, as in a crowd, among walkable, sliding, deadly and ledge boxes.
  const uint32_t kinds[] = {0x80, 0x80, 0x80, 0x1, 0x81, 0x8, 0x100, 0x2, 0x400};
  std::vector<std::unique_ptr<Collider>> movers;
  for (int i = 0; i < scene.movers; ++i) {
    if (i % 23 == 5) {
      movers.push_back(MakeMesh(block, i % 2 ? "Walk" : "Death", place(scene.spread)));
    } else {
      const float size = Random::RangeFloat(0.5f, i % 19 == 0 ? 30.0f : 2.5f);
      movers.push_back(std::make_unique<BoxCollider>(i % 31 == 7 ? 1 : 0, kinds[i % 9], place(scene.spread),
                                                     Quaternion(), Vector3(size, size, 2)));
    }
    movers.back()->m_static = 0;
  }
  for (auto& m : movers) world->AddCollider(m.get());
  world->Build();
  for (auto& m : movers) plain.dynamic.push_back(m.get());

  // Boxes that join the built world before they have kinds or a shape; built later, they walk.
  std::vector<std::unique_ptr<BoxCollider>> late;
  auto pick = [&]() -> Collider* {
    const size_t n = movers.size() + late.size();
    const size_t i = static_cast<size_t>(Random::NextInt()) % n;
    return i < movers.size() ? movers[i].get() : late[i - movers.size()].get();
  };
  const uint32_t surfaceMasks[] = {0x80, 0xFE7F, 0xFFFF, 0x1, 0x100, 0xA, 0x0};
  const uint32_t typeMasks[] = {0xFFFF, Collider::kTypeBox, Collider::kTypeMesh, 0x1};
  CollisionResult result, want;
  int found[4] = {};
  for (int round = 0; round < 600; ++round) {
    for (int k = 0; k < 5; ++k) {
      Collider* c = pick();
      c->SetPosition(place(scene.spread * 1.2f));
      c->CommitUpdate();
    }
    Collider* toggled = pick();
    toggled->m_active = toggled->m_active ? 0 : 1;
    toggled->UpdateWorldMembership();
    auto it = std::find(plain.dynamic.begin(), plain.dynamic.end(), toggled);
    if (it != plain.dynamic.end()) plain.dynamic.erase(it);
    if (toggled->m_active) plain.dynamic.push_back(toggled);
    if (round % 40 == 3) {
      late.push_back(std::make_unique<BoxCollider>(0, 0));
      BoxCollider* box = late.back().get();
      box->m_static = 0;
      box->SetPosition(place(scene.spread));
      box->SetSize(Vector3(2, 2, 2), false);
      world->AddCollider(box);
      plain.dynamic.push_back(box);
    } else if (round % 40 == 13 && !late.empty()) {
      // Walkable now, where it stands: walkable queries find it there.
      BoxCollider* box = late.back().get();
      box->Build();
      CollisionQuery q;
      q.m_centre = box->m_worldSphereCentre;
      q.m_radius = 0.5f;
      q.m_surfaceMask = SurfaceFlags::kWalk;
      world->OverlapSphere(q, result);
      std::vector<Collider*> got;
      for (const CollisionCandidate& c : result.m_candidates) got.push_back(c.collider);
      ASSERT_EQ(got, plain.Sphere(q)) << "built late " << round;
      if (box->m_active) EXPECT_NE(std::find(got.begin(), got.end(), box), got.end()) << "built late " << round;
    }

    CollisionQuery q;
    q.m_surfaceMask = round % 5 == 4 ? static_cast<uint32_t>(Random::NextInt()) & 0xFFFF : surfaceMasks[round % 7];
    q.m_typeMask = typeMasks[(round / 7) % 4];
    Collider* near = pick();
    if (round % 3 == 1) q.m_ignore = {near, pick(), near};
    std::vector<uint8_t> wasOn;
    for (Collider* c : q.m_ignore) wasOn.push_back(c->m_active);
    q.m_centre = near->m_position + Vector3(Random::RangeFloat(-3, 3), Random::RangeFloat(-3, 3), Random::RangeFloat(-1, 2));
    switch (round % 4) {
      case 0: {
        q.m_radius = Random::RangeFloat(0.5f, round % 8 == 0 ? 40.0f : 5.0f);
        const std::vector<Collider*> expect = plain.Sphere(q);
        world->OverlapSphere(q, result);
        std::vector<Collider*> got;
        for (const CollisionCandidate& c : result.m_candidates) got.push_back(c.collider);
        ASSERT_EQ(got, expect) << "sphere " << round;
        found[0] += !expect.empty();
        break;
      }
      case 1: {
        BoxCollider body(0, 0x80, q.m_centre, Quaternion(), Vector3(1.5f, 1.5f, 2));
        body.m_static = 0;
        q.m_queryCollider = &body;
        q.m_flags = CollisionQuery::kReportDetail;
        const std::vector<CollisionCandidate> expect = plain.Overlap(q);
        world->OverlapCollider(q, result);
        ASSERT_EQ(result.m_candidates.size(), expect.size()) << "overlap " << round;
        for (size_t i = 0; i < expect.size(); ++i) {
          EXPECT_EQ(result.m_candidates[i].collider, expect[i].collider) << "overlap " << round;
          EXPECT_EQ(result.m_candidates[i].detail, expect[i].detail) << "overlap " << round;
        }
        found[1] += !expect.empty();
        break;
      }
      case 2: {
        // Mostly ground probes from over the mover, else towards it.
        if (round % 3) q.m_centre = near->m_position + Vector3(Random::RangeFloat(-0.3f, 0.3f), Random::RangeFloat(-0.3f, 0.3f), 2);
        Vector3 d = round % 3 ? Vector3(0, 0, -1) : near->m_position - q.m_centre + place(1.0f);
        if (d.LengthSquared() < 1e-4f) d = Vector3(0, 0, -1);
        d.Normalize();
        q.m_direction = d;
        q.m_length = round % 5 == 0 ? 999999.0f : Random::RangeFloat(0.5f, 30.0f);
        const bool hit = world->RayCast(q, result);
        ASSERT_EQ(hit, plain.Ray(q, want)) << "ray " << round;
        if (!hit) break;
        EXPECT_EQ(result.m_nearest, want.m_nearest) << "ray " << round;
        EXPECT_EQ(Bits(result.m_nearestDistanceSquared), Bits(want.m_nearestDistanceSquared)) << "ray " << round;
        const Vector3 pairs[][2] = {{result.m_hitPoint, want.m_hitPoint},
                                    {result.m_hitDetail.m_normal, want.m_hitDetail.m_normal},
                                    {result.m_hitDetail.m_p0, want.m_hitDetail.m_p0}};
        for (const auto& p : pairs) {
          EXPECT_EQ(Bits(p[0].x), Bits(p[1].x)) << "ray " << round;
          EXPECT_EQ(Bits(p[0].y), Bits(p[1].y)) << "ray " << round;
          EXPECT_EQ(Bits(p[0].z), Bits(p[1].z)) << "ray " << round;
        }
        EXPECT_EQ(result.m_hitDetail.m_triangle, want.m_hitDetail.m_triangle) << "ray " << round;
        found[2] += want.m_nearest != floor.get();
        break;
      }
      default: {
        q.m_radius = Random::RangeFloat(1, 6);
        if (round % 8 == 3) q.m_surfaceMask |= 0x83;  // half of them can take the common kinds
        const std::vector<Collider*> expect = plain.Contacts(q);
        world->CollectContacts(q, result);
        std::vector<Collider*> got;
        for (const CollisionContact& c : result.m_contacts) got.push_back(c.m_collider);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expect) << "contacts " << round;
        found[3] += !expect.empty();
        break;
      }
    }
    plain.AfterQuery(q.m_ignore, wasOn);
  }
  // Busy enough scenes: every kind of query finds movers.
  for (int kind = 0; kind < 4; ++kind) EXPECT_GT(found[kind], 2) << "query kind " << kind;
  for (auto& m : late) world->RemoveCollider(m.get());
  for (auto& m : movers) world->RemoveCollider(m.get());
  world->RemoveCollider(wall.get());
  world->RemoveCollider(floor.get());
}

INSTANTIATE_TEST_SUITE_P(RandomScenes, QueryKindsTest,
                         ::testing::Values(KindsCase{11, 60, 15.0f},    // a few, close together
                                           KindsCase{12, 400, 8.0f},    // a crowd in a few cells
                                           KindsCase{13, 300, 40.0f},   // spread over many cells
                                           KindsCase{14, 500, 30.0f}));  // a horde

}  // namespace
