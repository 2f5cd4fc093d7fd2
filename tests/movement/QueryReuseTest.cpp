// Repeated ground rays and body overlaps answered from memory: characters, their query results,
// the stamp counter and the moving-collider list end every step as when every query walks the
// world, while the level changes round them in each way a query could notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/collision/movement/QueryMemo.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

class QueryReuse : public MovementRig {
 public:
  // A box that joins the built world as a mover.
  BoxCollider* AddMover(const Vector3& centre, const Vector3& size) {
    auto box = std::make_unique<BoxCollider>(0, SurfaceFlags::kWalk, centre, Quaternion(), size);
    box->m_static = 0;
    box->CommitUpdate();
    m_world->AddCollider(box.get());
    m_colliders.push_back(std::move(box));
    return static_cast<BoxCollider*>(m_colliders.back().get());
  }
  void Remove(Collider* c) { m_world->RemoveCollider(c); }

 protected:
  void TearDown() override {
    QueryMemo::SetEnabled(true);
    MovementRig::TearDown();
  }
  void Restart() {
    TearDown();
    SetUp();
  }
  // Names colliders by their place in the scene, so that two runs' traces compare.
  std::string Name(const Collider* c) const {
    if (!c) return "-";
    for (size_t i = 0; i < m_colliders.size(); ++i)
      if (m_colliders[i].get() == c) return "c" + std::to_string(i);
    for (size_t i = 0; i < m_characters.size(); ++i) {
      const MovementController& mc = m_characters[i]->GetMovementController();
      if (mc.GetBodyCollider() == c) return "b" + std::to_string(i);
      if (mc.GetTestCollider() == c) return "t" + std::to_string(i);
    }
    return "?";
  }
  static void Add(std::string& s, float v) {
    char text[32];
    std::snprintf(text, sizeof(text), " %a", static_cast<double>(v));
    s += text;
  }
  static void Add(std::string& s, const Vector3& v) {
    Add(s, v.x);
    Add(s, v.y);
    Add(s, v.z);
  }
  // Everything a later step or caller can read of one character's movement (but the stamp of
  // its last query when told).
  std::string Trace(const RigCharacter* c, bool withStamp = true) const {
    const MovementController& mc = c->GetMovementController();
    const CollisionResult& r = *mc.m_result;
    std::string s = "at";
    Add(s, c->Position());
    s += " ground";
    Add(s, mc.GetGroundPoint());
    s += " grounded " + std::to_string(mc.IsGrounded()) + " blocked " + std::to_string(mc.GetBlockedSteps());
    s += " on " + Name(mc.GetGroundCollider()) + " result " + std::to_string(r.m_hit) + " nearest " + Name(r.m_nearest);
    for (const CollisionCandidate& k : r.m_candidates) s += " cand " + Name(k.collider);
    Add(s, r.m_hitPoint);
    Add(s, r.m_hitDetail.m_normal);
    Add(s, r.m_hitDetail.m_p0);
    Add(s, r.m_hitDetail.m_p1);
    Add(s, r.m_hitDetail.m_p2);
    s += " " + Name(r.m_hitDetail.m_collider);
    Add(s, r.m_nearestDistanceSquared);
    if (withStamp) s += " query " + std::to_string(mc.m_query->m_stamp);
    return s;
  }
  // The world's shared state: the next stamp and the moving list in its order.
  std::string WorldTrace() const {
    std::string s = "stamp " + std::to_string(CollisionWorld::PeekStamp()) + " list";
    if (const auto* items = m_world->GetDynamicRoot().m_items.get())
      for (const Collider* c : *items) s += " " + Name(c) + ":" + std::to_string(c->m_dynamicOrder);
    return s;
  }
};

// A level whose pieces change while a crowd walks and stands on it.
struct Level {
  BoxCollider* floor = nullptr;
  BoxCollider* rug = nullptr;       // static, switched off and on as a level object does
  BoxCollider* step = nullptr;      // static, made to move
  BoxCollider* lift = nullptr;      // moving from the start
  BoxCollider* wall = nullptr;      // static, walked into
  BoxCollider* trap = nullptr;      // a death box: no query of the movement sees it
  CollisionMesh* ramp = nullptr;    // resized
};

// Random crowds walked and left standing over steps while the level changes, with every query
// walked and with repeated ones answered from memory: the same trace to the bit.
TEST_F(QueryReuse, CrowdsOnAChangingLevelMatchThePlainPath) {
  constexpr int kSteps = 40;
  constexpr int kCount = 24;
  auto run = [&](unsigned seed, bool reuse) {
    Restart();
    QueryMemo::SetEnabled(reuse);
    Level l;
    l.floor = Box(Vector3(0, 0, -0.5f), Vector3(40, 40, 1));
    l.rug = Box(Vector3(-3, 3, -0.1f), Vector3(4, 4, 0.2f));
    l.step = Box(Vector3(3, 3, -0.2f), Vector3(3, 3, 0.4f));
    l.lift = Platform(Vector3(-3, -3, -0.3f), Vector3(3, 3, 0.6f));
    l.wall = Box(Vector3(0, -6, 1), Vector3(12, 1, 2));
    l.trap = Box(Vector3(3, -3, 0.5f), Vector3(2, 2, 1), SurfaceFlags::kDeath);
    l.ramp = Ramp(5, 9, -2, 2, 0, 1);
    Build();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < kCount; ++i) {
      RigCharacter* c = Spawn(Vector3(unit(rng) * 6.0f, unit(rng) * 5.0f, 0.0f));
      const float yaw = unit(rng) * 3.14159265f;
      c->SetRotation(Quaternion(0, 0, std::sin(yaw * 0.5f), std::cos(yaw * 0.5f)));
      // A third walk, the rest stand, as a waiting crowd does.
      c->GetMotionState().m_forwardSpeed = i % 3 == 0 ? 3.0f : 0.0f;
    }
    std::vector<std::string> trace;
    std::vector<size_t> order(m_characters.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int step = 0; step < kSteps; ++step) {
      // The level changes only now and then, so that standing characters meet an unchanged one.
      switch (step % 8) {
        case 2:
          l.rug->m_active = l.rug->m_active ? 0 : 1;
          l.rug->UpdateWorldMembership();
          break;
        case 3:
          l.step->RemoveFromStaticTree();
          l.step->SetPosition(l.step->m_position + Vector3(0, 0, 0.05f));
          l.step->CommitUpdate();
          break;
        case 5:
          l.lift->SetPosition(l.lift->m_position + Vector3(0.3f, 0, 0.1f));
          l.lift->CommitUpdate();
          break;
        case 6:
          l.ramp->SetSize(Vector3(1, 1, 1.0f + 0.1f * static_cast<float>(step)), false);
          l.ramp->CommitUpdate();
          break;
        case 7:
          // Changes no query of the movement sees.
          l.trap->SetPosition(l.trap->m_position + Vector3(0, 0.1f, 0));
          l.trap->CommitUpdate();
          break;
        default:
          break;
      }
      // Now and then a walker stops or a standing one turns: keys change one character at a time.
      if (step % 5 == 4) {
        RigCharacter* c = m_characters[rng() % m_characters.size()].get();
        c->GetMotionState().m_forwardSpeed = c->GetMotionState().m_forwardSpeed == 0.0f ? 3.0f : 0.0f;
      }
      std::shuffle(order.begin(), order.end(), rng);
      for (size_t i : order) {
        Run(m_characters[i].get(), 1);
        trace.push_back(std::to_string(step) + " #" + std::to_string(i) + " " + Trace(m_characters[i].get()) + " | " +
                        WorldTrace());
      }
    }
    return trace;
  };
  for (unsigned seed : {7u, 99u, 2024u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<std::string> plain = run(seed, false);
    const uint64_t replaysBefore = QueryMemo::ReplayCount();
    const std::vector<std::string> reused = run(seed, true);
    // The memory did answer many queries, or the comparison says nothing.
    EXPECT_GT(QueryMemo::ReplayCount() - replaysBefore, static_cast<uint64_t>(kCount * kSteps / 4));
    ASSERT_EQ(plain.size(), reused.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], reused[i]) << "entry " << i;
  }
}

// A character left standing until its queries come from memory; then one change of the level
// under or beside it. The step after sees the change as the plain path does.
TEST_F(QueryReuse, AStandingCharacterSeesEachKindOfChange) {
  struct Case {
    const char* name;
    void (*change)(QueryReuse& t, Level& l);
  };
  const Case cases[] = {
      {"floor switched off by a level object",
       [](QueryReuse&, Level& l) {
         l.floor->m_active = 0;
         l.floor->UpdateWorldMembership();
       }},
      {"static step moved under it",
       [](QueryReuse&, Level& l) {
         l.step->RemoveFromStaticTree();
         l.step->SetPosition(Vector3(2, 0, 0));
         l.step->CommitUpdate();
       }},
      {"moving lift raised under it",
       [](QueryReuse&, Level& l) {
         l.lift->SetPosition(Vector3(2, 0, 0.2f));
         l.lift->CommitUpdate();
       }},
      {"box added under it", [](QueryReuse& t, Level&) { t.AddMover(Vector3(2, 0, 0.1f), Vector3(1, 1, 0.4f)); }},
      {"floor removed from under it", [](QueryReuse& t, Level& l) { t.Remove(l.floor); }},
      {"wall pushed into its body",
       [](QueryReuse&, Level& l) {
         l.wall->RemoveFromStaticTree();
         l.wall->SetPosition(Vector3(2.7f, 0, 1));
         l.wall->CommitUpdate();
       }},
      {"wall turned into its body",
       [](QueryReuse&, Level& l) {
         l.wall->RemoveFromStaticTree();
         l.wall->SetRotation(Quaternion(0, 0, std::sin(0.4f), std::cos(0.4f)));
         l.wall->CommitUpdate();
       }},
      {"ramp under it resized",
       [](QueryReuse&, Level& l) {
         l.ramp->SetSize(Vector3(2, 1, 1), false);
         l.ramp->CommitUpdate();
       }},
  };
  auto run = [&](const Case& k, bool reuse) {
    Restart();
    QueryMemo::SetEnabled(reuse);
    Level l;
    l.floor = Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
    l.step = Box(Vector3(6, 6, -0.1f), Vector3(2, 2, 0.2f));
    l.lift = Platform(Vector3(-6, -6, -0.3f), Vector3(2, 2, 0.6f));
    l.wall = Box(Vector3(3.3f, 0, 1), Vector3(1, 4, 2));
    // Beside the character until stretched along x under it.
    l.ramp = Ramp(0.5f, 1.5f, -1, 1, 0.05f, 0.25f);
    Build();
    RigCharacter* c = Spawn(Vector3(2, 0, 0));
    c->m_labels.push_back({11, 0});
    std::vector<std::string> trace;
    const uint64_t before = QueryMemo::ReplayCount();
    for (int i = 0; i < 4; ++i) {
      Run(c, 1);
      trace.push_back(Trace(c));
    }
    if (reuse) EXPECT_GT(QueryMemo::ReplayCount(), before);
    const std::string standing = Trace(c, false);
    k.change(*this, l);
    for (int i = 0; i < 3; ++i) {
      Run(c, 1);
      trace.push_back(Trace(c) + " | " + WorldTrace());
    }
    // The change was one the character meets.
    EXPECT_NE(Trace(c, false), standing);
    return trace;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<std::string> plain = run(k, false);
    const std::vector<std::string> reused = run(k, true);
    ASSERT_EQ(plain.size(), reused.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i], reused[i]) << "entry " << i;
  }
}

// One remembered ray asked again as it was and with each input changed (and a result another
// query left behind in between): the answer and the result as the world's own walk gives them.
TEST_F(QueryReuse, AChangedRayIsWalkedAgain) {
  BoxCollider* floor = Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Box(Vector3(4, 0, 0.5f), Vector3(1, 1, 1));
  Ramp(-3, -1, -1, 1, 0.0f, 0.5f);
  Build();
  auto base = [](CollisionQuery& q) {
    q.RestoreDefaults();
    q.m_centre = Vector3(-2, 0, 2);
    q.m_direction = Vector3(0, 0, -1);
    q.m_length = 10.0f;
  };
  struct Case {
    const char* name;
    void (*vary)(CollisionQuery& q, BoxCollider* floor);
  };
  const Case cases[] = {
      {"the same ray", [](CollisionQuery&, BoxCollider*) {}},
      {"too short to reach", [](CollisionQuery& q, BoxCollider*) { q.m_length = 1.0f; }},
      {"a little longer", [](CollisionQuery& q, BoxCollider*) { q.m_length = std::nextafter(10.0f, 11.0f); }},
      {"started a step aside", [](CollisionQuery& q, BoxCollider*) { q.m_centre.x = std::nextafter(-2.0f, 0.0f); }},
      {"started beside the ramp", [](CollisionQuery& q, BoxCollider*) { q.m_centre.x = 2.0f; }},
      {"aimed elsewhere", [](CollisionQuery& q, BoxCollider*) { q.m_direction = Vector3(0.6f, 0, -0.8f); }},
      {"other kinds", [](CollisionQuery& q, BoxCollider*) { q.m_surfaceMask = SurfaceFlags::kLedge; }},
      {"ignoring the floor", [](CollisionQuery& q, BoxCollider* f) { q.m_ignore.push_back(f); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each path its own query, cache and result, the same calls in the same order.
    CollisionQuery q[2];
    CollisionQueryCache cache[2];
    CollisionResult r[2];
    QueryMemo memo;
    bool found[2] = {};
    for (int path = 0; path < 2; ++path) {
      auto ask = [&] {
        q[path].m_cache = &cache[path];
        return path == 0 ? memo.RayCast(*m_world, q[path], r[path]) : m_world->RayCast(q[path], r[path]);
      };
      // Until the walk leaves the cache as it found it (the first two set a mesh's start node,
      // then forget it: the ray leaves the mesh's box).
      base(q[path]);
      for (int i = 0; i < 3; ++i) ask();
      // Another query between leaves its hit in the result.
      CollisionQuery other;
      other.m_centre = Vector3(4, 0, 3);
      other.m_length = 10.0f;
      m_world->RayCast(other, r[path]);
      base(q[path]);
      k.vary(q[path], floor);
      const uint64_t replays = QueryMemo::ReplayCount();
      found[path] = ask();
      if (path == 0 && std::string(k.name) == "the same ray") EXPECT_EQ(QueryMemo::ReplayCount(), replays + 1);
    }
    EXPECT_EQ(found[0], found[1]);
    std::string trace[2];
    for (int path = 0; path < 2; ++path) {
      const CollisionResult& res = r[path];
      trace[path] = std::to_string(res.m_hit) + " " + Name(res.m_nearest) + " " + Name(res.m_hitDetail.m_collider);
      Add(trace[path], res.m_hitPoint);
      Add(trace[path], res.m_hitDetail.m_normal);
      Add(trace[path], res.m_hitDetail.m_p0);
      Add(trace[path], res.m_hitDetail.m_p1);
      Add(trace[path], res.m_hitDetail.m_p2);
      Add(trace[path], res.m_nearestDistanceSquared);
    }
    EXPECT_EQ(trace[0], trace[1]);
    EXPECT_EQ(q[0].m_foundNode, q[1].m_foundNode);
    EXPECT_EQ(cache[0].m_staticNode, cache[1].m_staticNode);
  }
}

// A ray through two meshes, then one mesh's start node repointed by another client of the
// cache while the mesh looked up last stays as it was: asked again, the ray is walked and
// leaves the cache as the world's own walk does.
TEST_F(QueryReuse, ARepointedMeshEntryIsWalkedAgain) {
  CollisionMesh* upper = Ramp(-1, 1, -1, 1, 1.0f, 1.2f);
  CollisionMesh* lower = Ramp(-1, 1, -1, 1, 0.0f, 0.2f);
  Build();
  CollisionQuery q[2];
  CollisionQueryCache cache[2];
  CollisionResult r[2];
  QueryMemo memo;
  bool found[2] = {};
  for (int path = 0; path < 2; ++path) {
    auto ask = [&] {
      q[path].m_cache = &cache[path];
      q[path].m_centre = Vector3(0.1f, 0.2f, 3.0f);
      q[path].m_length = 5.0f;
      return path == 0 ? memo.RayCast(*m_world, q[path], r[path]) : m_world->RayCast(q[path], r[path]);
    };
    for (int i = 0; i < 3; ++i) ask();
    CollisionQueryCache& c = cache[path];
    ASSERT_TRUE(c.m_lastMesh == upper || c.m_lastMesh == lower);
    CollisionMesh* other = c.m_lastMesh == upper ? lower : upper;
    const Collider* last = c.m_lastMesh;
    TriangleOctree* node = nullptr;
    ASSERT_TRUE(c.FindMeshNode(other, node));
    c.SetMeshNode(other, const_cast<TriangleOctree*>(&other->GetTriangleTree()));
    c.FindMeshNode(last, node);
    found[path] = ask();
  }
  EXPECT_EQ(found[0], found[1]);
  EXPECT_EQ(Name(r[0].m_nearest), Name(r[1].m_nearest));
  for (const Collider* mesh : {static_cast<Collider*>(upper), static_cast<Collider*>(lower)}) {
    TriangleOctree* node[2] = {};
    for (int path = 0; path < 2; ++path) cache[path].FindMeshNode(mesh, node[path]);
    EXPECT_EQ(node[0], node[1]) << Name(mesh);
  }
}

}  // namespace
}  // namespace movement_test
