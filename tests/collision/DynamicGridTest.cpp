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

namespace {

using collision_test::MakeMesh;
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

// The flat walk a query must agree with: the movers in joining order, then the static leaf.
class Reference {
 public:
  std::vector<Collider*> dynamic;  // joining order
  std::vector<Collider*> statics;  // registration order (one leaf)

  static bool Passes(const Collider* c, const CollisionQuery& q, const std::vector<Collider*>& ignored) {
    if (std::find(ignored.begin(), ignored.end(), c) != ignored.end()) return false;
    return c->m_active && (q.m_typeMask & c->m_type) && (q.m_surfaceMask & c->m_surfaceFlags);
  }
  static bool Within(const Vector3& a, const Vector3& b, float reach) {
    return std::fabs(a.x - b.x) < reach && std::fabs(a.y - b.y) < reach && std::fabs(a.z - b.z) < reach;
  }
  std::vector<Collider*> Order() const {
    std::vector<Collider*> all = dynamic;
    all.insert(all.end(), statics.begin(), statics.end());
    return all;
  }

  std::vector<Collider*> Sphere(const CollisionQuery& q) const {
    std::vector<Collider*> out;
    const bool stop = q.m_flags & CollisionQuery::kStopAtFirst;
    for (int part = 0; part < 2; ++part) {
      for (Collider* c : part ? statics : dynamic) {
        if (!Passes(c, q, q.m_ignore)) continue;
        const float reach = c->m_radius + q.m_radius;
        if (!Within(c->m_worldSphereCentre, q.m_centre, reach) ||
            (c->m_worldSphereCentre - q.m_centre).LengthSquared() >= reach * reach)
          continue;
        out.push_back(c);
        if (stop) return out;
      }
    }
    return out;
  }

  std::vector<CollisionCandidate> Overlap(CollisionQuery& q) const {
    std::vector<CollisionCandidate> out;
    Collider* s = q.m_queryCollider;
    const bool stop = q.m_flags & CollisionQuery::kStopAtFirst;
    for (Collider* k : Order()) {
      if (k == s || !Passes(k, q, q.m_ignore)) continue;
      if (!Within(s->m_worldSphereCentre, k->m_worldSphereCentre, s->m_radius + k->m_radius)) continue;
      CollisionTriangle* detail = nullptr;
      if (!s->Overlap(nullptr, k, (q.m_flags & CollisionQuery::kReportDetail) ? &detail : nullptr, q.m_surfaceMask))
        continue;
      out.push_back(CollisionCandidate{k, detail});
      if (stop) return out;
    }
    return out;
  }

  Collider* Ray(CollisionQuery& q, Vector3& nearestHit) const {
    Collider* nearest = nullptr;
    float best = 999999.0f;
    for (int part = 0; part < 2; ++part) {
      Vector3 hit;
      CollisionHitDetail detail;
      for (Collider* c : part ? statics : dynamic) {
        if (!Passes(c, q, q.m_ignore)) continue;
        q.m_stamp = CollisionWorld::NextStamp();
        if (!c->RayCast(q, hit, detail, q.m_surfaceMask)) continue;
        const float d2 = (hit - q.m_centre).LengthSquared();
        if (d2 >= best) continue;
        best = d2;
        nearest = c;
        nearestHit = hit;
      }
    }
    return nearest;
  }

  std::vector<Collider*> Contacts(const CollisionQuery& q) const {
    std::vector<Collider*> out;
    for (Collider* c : Order()) {
      if (!Passes(c, q, q.m_ignore)) continue;
      CollisionContact contact;
      if (c->CollectContact(q, contact)) out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // After a query: each ignored mover that was on is off while it runs and joins again at its
  // end, the last of the list first; one listed twice joins where it was first listed.
  void AfterQuery(const std::vector<Collider*>& ignored, const std::vector<uint8_t>& wasOn) {
    for (Collider* c : ignored) {
      auto it = std::find(dynamic.begin(), dynamic.end(), c);
      if (it != dynamic.end()) dynamic.erase(it);
    }
    for (size_t i = ignored.size(); i-- > 0;) {
      const bool first = std::find(ignored.begin(), ignored.end(), ignored[i]) == ignored.begin() + static_cast<std::ptrdiff_t>(i);
      if (first && wasOn[i] && !ignored[i]->m_static) dynamic.push_back(ignored[i]);
    }
  }
};

class DynamicGridTest : public WorldTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(DynamicGridTest, QueriesFindWhatTheFlatListWalkFinds) {
  const SceneCase scene = GetParam();
  Random::Seed(scene.seed);
  auto floor = std::make_unique<BoxCollider>(0, 1, Vector3(0, 0, -1), Quaternion(), Vector3(400, 400, 2));
  Soup block;
  block.Box(Vector3(-2, -2, -0.5f), Vector3(2, 2, 0.5f));
  auto wall = MakeMesh(block, "Walk", Vector3(5, 5, 1));
  world->AddCollider(floor.get());
  world->AddCollider(wall.get());
  Reference ref;
  ref.statics = {floor.get(), wall.get()};

  auto place = [&](float spread) {
    return Vector3(Random::RangeFloat(-spread, spread), Random::RangeFloat(-spread, spread), Random::RangeFloat(0, 3));
  };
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
  CollisionResult result;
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
        Vector3 wantHit;
        Collider* want = ref.Ray(q, wantHit);
        ASSERT_EQ(hit, want != nullptr) << "ray " << round;
        if (want) {
          EXPECT_EQ(result.m_nearest, want) << "ray " << round;
          EXPECT_EQ(result.m_hitPoint.x, wantHit.x);
          EXPECT_EQ(result.m_hitPoint.y, wantHit.y);
          EXPECT_EQ(result.m_hitPoint.z, wantHit.z);
          rays += want != floor.get();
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
