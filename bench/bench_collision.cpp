// Our collision world against Bullet on one level-like triangle mesh (a bumpy 60 x 60 ground
// of 3200 triangles and 40 blocks: steps, pillars and walls, 3680 triangles in all): nearest
// ray casts (ground probes straight down and slanted wall rays) and body overlaps (a
// character-sized box against the mesh, exact triangle tests on both sides, Bullet through its
// overlap-only path; the world's sphere
// query tests bounding spheres only, so the exact overlap uses the body box the movement code
// uses). Counters: "ratio" is our thread CPU time over Bullet's (below 1: ours is faster), and the hit
// counts of both, which should agree.
// At scale: the same 60 x 60 ground made of about 1k, 10k and 100k triangles (denser, not
// larger), built from the triangle soup (our weld, ledge edges and octrees against Bullet's
// BVH, both with the allocator warm) and ray cast.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ThreadClock.h"
#include "core/Random.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionWorld.h"

#ifdef SS_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace {

constexpr int kQueries = 4000;

struct Scene {
  std::vector<float> positions;
  std::vector<uint16_t> indices;

  uint16_t Vertex(float x, float y, float z) {
    positions.insert(positions.end(), {x, y, z});
    return static_cast<uint16_t>(positions.size() / 3 - 1);
  }
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { indices.insert(indices.end(), {a, b, c, a, c, d}); }
  static float Ground(float x, float y) { return 0.3f * std::sin(x / 5.0f) * std::cos(y / 7.0f); }
  void Block(float cx, float cy, float hx, float hy, float height) {
    const float z0 = Ground(cx, cy) - 0.5f;
    uint16_t c[8];
    for (int i = 0; i < 8; ++i)
      c[i] = Vertex((i & 1) ? cx + hx : cx - hx, (i & 2) ? cy + hy : cy - hy, (i & 4) ? z0 + height : z0);
    Quad(c[0], c[2], c[3], c[1]);
    Quad(c[4], c[5], c[7], c[6]);
    Quad(c[0], c[1], c[5], c[4]);
    Quad(c[2], c[6], c[7], c[3]);
    Quad(c[0], c[4], c[6], c[2]);
    Quad(c[1], c[3], c[7], c[5]);
  }
  // A ground of cells x cells quads over 60 x 60 and the blocks.
  explicit Scene(int kCells = 40) {
    const float kCell = 60.0f / static_cast<float>(kCells);
    for (int y = 0; y <= kCells; ++y)
      for (int x = 0; x <= kCells; ++x) {
        const float px = x * kCell - 30.0f, py = y * kCell - 30.0f;
        Vertex(px, py, Ground(px, py));
      }
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        const uint16_t a = static_cast<uint16_t>(y * (kCells + 1) + x);
        Quad(a, a + 1, a + kCells + 2, a + kCells + 1);
      }
    Random::Seed(7);
    for (int i = 0; i < 40; ++i) {
      const float x = Random::RangeFloat(-25, 25), y = Random::RangeFloat(-25, 25);
      const float hx = Random::RangeFloat(0.5f, 2.5f), hy = Random::RangeFloat(0.5f, 2.5f);
      Block(x, y, hx, hy, Random::RangeFloat(0.5f, 4.0f));
    }
  }
  int Triangles() const { return static_cast<int>(indices.size() / 3); }
};

struct Ray {
  Vector3 from, direction;
  float length = 0.0f;
};

const Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Half ground probes from 20 above, half slanted rays at body height.
const std::vector<Ray>& Rays() {
  static std::vector<Ray> rays = [] {
    std::vector<Ray> out;
    Random::Seed(11);
    for (int i = 0; i < kQueries; ++i) {
      Ray r;
      r.from = Vector3(Random::RangeFloat(-29, 29), Random::RangeFloat(-29, 29), 0.0f);
      if (i % 2 == 0) {
        r.from.z = 20.0f;
        r.direction = Vector3(0, 0, -1);
        r.length = 40.0f;
      } else {
        r.from.z = Scene::Ground(r.from.x, r.from.y) + Random::RangeFloat(0.5f, 3.0f);
        r.direction = Vector3(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-0.3f, 0.1f));
        r.direction.Normalize();
        r.length = Random::RangeFloat(5.0f, 20.0f);
      }
      out.push_back(r);
    }
    return out;
  }();
  return rays;
}

// Body centres near the ground: about half touch it or a block.
const std::vector<Vector3>& Bodies() {
  static std::vector<Vector3> bodies = [] {
    std::vector<Vector3> out;
    Random::Seed(13);
    for (int i = 0; i < kQueries; ++i) {
      const float x = Random::RangeFloat(-29, 29), y = Random::RangeFloat(-29, 29);
      out.emplace_back(x, y, Scene::Ground(x, y) + Random::RangeFloat(0.2f, 2.0f));
    }
    return out;
  }();
  return bodies;
}

const Vector3 kBodyHalf(0.5f, 0.5f, 0.9f);

class Ours {
 public:
  explicit Ours(const Scene& s = TheScene()) {
    CollisionWorld::DestroyInstance();
    m_mesh = std::make_unique<CollisionMesh>(0, nullptr);
    m_mesh->BuildFromArrays(s.positions.data(), static_cast<int32_t>(s.positions.size() / 3), s.indices.data(),
                            s.Triangles(), "Walk");
    m_mesh->SetSize(Vector3(1, 1, 1), false);
    m_mesh->Build();
    m_world = CollisionWorld::GetInstance();
    m_world->AddCollider(m_mesh.get());
    m_world->Build();
    m_body = std::make_unique<BoxCollider>(0, 0x80, Vector3(), Quaternion(), kBodyHalf * 2.0f);
    m_body->m_static = 0;
  }
  ~Ours() {
    m_world->RemoveCollider(m_mesh.get());
    CollisionWorld::DestroyInstance();
  }
  // Leaves of the mesh's triangle tree and the triangles they list on average.
  void LeafStats(int& leaves, double& perLeaf) const {
    leaves = 0;
    size_t items = 0;
    std::vector<const TriangleOctree*> stack = {&m_mesh->GetTriangleTree()};
    while (!stack.empty()) {
      const TriangleOctree* node = stack.back();
      stack.pop_back();
      if (node->m_items && node->m_children.empty()) {
        ++leaves;
        items += node->m_items->size();
      }
      for (const TriangleOctree* child : node->m_children) stack.push_back(child);
    }
    perLeaf = leaves ? static_cast<double>(items) / leaves : 0.0;
  }
  int RayHits() {
    int hits = 0;
    CollisionResult result;
    for (const Ray& r : Rays()) {
      CollisionQuery q;
      q.m_centre = r.from;
      q.m_direction = r.direction;
      q.m_length = r.length;
      hits += m_world->RayCast(q, result) ? 1 : 0;
      benchmark::DoNotOptimize(result.m_hitPoint);
    }
    return hits;
  }
  int OverlapHits() {
    int hits = 0;
    CollisionResult result;
    for (const Vector3& at : Bodies()) {
      m_body->SetPosition(at);
      m_body->CommitUpdate();
      CollisionQuery q;
      q.m_queryCollider = m_body.get();
      q.m_surfaceMask = 0xFFFF;
      hits += m_world->OverlapCollider(q, result) ? 1 : 0;
    }
    return hits;
  }

 private:
  std::unique_ptr<CollisionMesh> m_mesh;
  std::unique_ptr<BoxCollider> m_body;
  CollisionWorld* m_world = nullptr;
};

#ifdef SS_HAVE_BULLET
class Peer {
 public:
  explicit Peer(const Scene& s = TheScene())
      : m_dispatcher(&m_config),
        m_world(&m_dispatcher, &m_broadphase, &m_config),
        m_body(btVector3(kBodyHalf.x, kBodyHalf.y, kBodyHalf.z)) {
    for (size_t i = 0; i < s.indices.size(); i += 3) {
      btVector3 v[3];
      for (int k = 0; k < 3; ++k) {
        const float* p = &s.positions[s.indices[i + k] * 3];
        v[k] = btVector3(p[0], p[1], p[2]);
      }
      m_triangles.addTriangle(v[0], v[1], v[2]);
    }
    m_shape = std::make_unique<btBvhTriangleMeshShape>(&m_triangles, true);
    m_level.setCollisionShape(m_shape.get());
    m_world.addCollisionObject(&m_level);
    m_world.updateAabbs();
    m_body.setMargin(0);
  }
  ~Peer() { m_world.removeCollisionObject(&m_level); }
  int RayHits() {
    int hits = 0;
    for (const Ray& r : Rays()) {
      const btVector3 from(r.from.x, r.from.y, r.from.z);
      const Vector3 e = r.from + r.direction * r.length;
      const btVector3 to(e.x, e.y, e.z);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      // Our rays hit front faces only (those facing the ray's start): ask the same of Bullet.
      cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
      m_world.rayTest(from, to, cb);
      hits += cb.hasHit() ? 1 : 0;
      benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    return hits;
  }
  // Bullet's overlap-only path: the triangles whose boxes meet the body's, from the mesh's BVH,
  // each tested by GJK alone (no penetration depth, no contact points), stopping at the first
  // hit. The body's margin is 0, so GJK sees the exact box.
  int OverlapHits() {
    struct Any : btTriangleCallback {
      const btConvexShape* body = nullptr;
      btTransform at, identity;
      bool hit = false;
      void processTriangle(btVector3* corners, int, int) override {
        if (hit) return;
        btTriangleShape triangle(corners[0], corners[1], corners[2]);
        btGjkEpaSolver2::sResults result;
        if (!btGjkEpaSolver2::Distance(body, at, &triangle, identity, btVector3(0, 0, 1), result)) hit = true;
      }
    };
    int hits = 0;
    for (const Vector3& at : Bodies()) {
      Any cb;
      cb.body = &m_body;
      cb.at.setIdentity();
      cb.at.setOrigin(btVector3(at.x, at.y, at.z));
      cb.identity.setIdentity();
      btVector3 lo, hi;
      m_body.getAabb(cb.at, lo, hi);
      m_shape->processAllTriangles(&cb, lo, hi);
      hits += cb.hit ? 1 : 0;
    }
    return hits;
  }

 private:
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world;
  // 32-bit indices: the large meshes hold more than 65536 corners.
  btTriangleMesh m_triangles{true, false};
  std::unique_ptr<btBvhTriangleMeshShape> m_shape;
  btCollisionObject m_level;
  btBoxShape m_body;
};
#endif

template <typename F>
double Seconds(F&& f, int& hits) {
  const double t0 = bench::ThreadSeconds();
  hits = f();
  return bench::ThreadSeconds() - t0;
}

// Times the same query on our world and on Bullet's over the benchmark's iterations and reports
// both hit counts, our time per query and the ratio ours / Bullet's.
template <typename Query>
void TimeBoth(benchmark::State& state, Ours& ours, Query query, const char* perQueryName,
              const Scene& scene = TheScene()) {
  double oursTime = 0, peerTime = 0;
  int oursHits = 0, peerHits = 0;
#ifdef SS_HAVE_BULLET
  Peer peer(scene);
#else
  (void)scene;
#endif
  for (auto _ : state) {
    oursTime += Seconds([&] { return query(ours); }, oursHits);
#ifdef SS_HAVE_BULLET
    peerTime += Seconds([&] { return query(peer); }, peerHits);
#endif
  }
  state.counters["ours_hits"] = oursHits;
  state.counters["bullet_hits"] = peerHits;
  state.counters[perQueryName] = oursTime * 1e6 / (static_cast<double>(state.iterations()) * kQueries);
  state.counters["ratio"] = peerTime > 0 ? oursTime / peerTime : 0;
}

void BM_RayCastVsBullet(benchmark::State& state) {
  Ours ours;
  TimeBoth(state, ours, [](auto& side) { return side.RayHits(); }, "ours_us_per_ray");
  int leaves = 0;
  double perLeaf = 0;
  ours.LeafStats(leaves, perLeaf);
  state.counters["triangles"] = TheScene().Triangles();
  state.counters["leaves"] = leaves;
  state.counters["triangles_per_leaf"] = perLeaf;
}
BENCHMARK(BM_RayCastVsBullet)->Unit(benchmark::kMillisecond);

void BM_BodyOverlapVsBullet(benchmark::State& state) {
  Ours ours;
  TimeBoth(state, ours, [](auto& side) { return side.OverlapHits(); }, "ours_us_per_query");
}
BENCHMARK(BM_BodyOverlapVsBullet)->Unit(benchmark::kMillisecond);

// The ground's cells per side for about that many triangles (the 40 blocks add 480).
const Scene& SceneOf(int triangles) {
  static std::vector<std::unique_ptr<Scene>> scenes;
  const int cells = std::max(2, static_cast<int>(std::lround(std::sqrt((triangles - 480) / 2.0))));
  for (const auto& s : scenes)
    if (s->Triangles() == 2 * cells * cells + 480) return *s;
  scenes.push_back(std::make_unique<Scene>(cells));
  return *scenes.back();
}

// Building the collision structure from the triangle soup: ours (weld, normals, ledge edges,
// both octrees) against Bullet's (its triangle list and quantised BVH).
void BM_MeshBuildVsBullet(benchmark::State& state) {
  const Scene& s = SceneOf(static_cast<int>(state.range(0)));
  int edges = 0;
  auto ours = [&] {
    CollisionMesh mesh(0, nullptr);
    mesh.BuildFromArrays(s.positions.data(), static_cast<int32_t>(s.positions.size() / 3), s.indices.data(),
                         s.Triangles(), "Walk");
    mesh.SetSize(Vector3(1, 1, 1), false);
    mesh.Build();
    edges = static_cast<int>(mesh.GetEdges().size());
  };
  auto peer = [&] {
#ifdef SS_HAVE_BULLET
    btTriangleMesh triangles(true, false);  // 32-bit indices, as the peer above
    for (size_t i = 0; i < s.indices.size(); i += 3) {
      btVector3 v[3];
      for (int k = 0; k < 3; ++k) {
        const float* p = &s.positions[s.indices[i + k] * 3];
        v[k] = btVector3(p[0], p[1], p[2]);
      }
      triangles.addTriangle(v[0], v[1], v[2]);
    }
    btBvhTriangleMeshShape shape(&triangles, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
#endif
  };
  // One untimed round first: both sides then build with the allocator warm. By default the C
  // library hands a freed heap top above 128 KB back to the kernel (and serves blocks above
  // that from fresh mappings), so a side that frees more than that at once would fault in and
  // zero fresh pages in every timed build while the other reuses its memory: keep both warm.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ours();
  peer();
  double oursTime = 0, peerTime = 0;
  for (auto _ : state) {
    double t0 = bench::ThreadSeconds();
    ours();
    oursTime += bench::ThreadSeconds() - t0;
    t0 = bench::ThreadSeconds();
    peer();
    peerTime += bench::ThreadSeconds() - t0;
  }
  state.counters["triangles"] = s.Triangles();
  state.counters["edges"] = edges;
  state.counters["ours_ms"] = oursTime * 1e3 / static_cast<double>(state.iterations());
  state.counters["bullet_ms"] = peerTime * 1e3 / static_cast<double>(state.iterations());
#ifdef SS_HAVE_BULLET
  state.counters["ratio"] = peerTime > 0 ? oursTime / peerTime : 0;
#endif
}
BENCHMARK(BM_MeshBuildVsBullet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_MeshRayCastVsBullet(benchmark::State& state) {
  const Scene& s = SceneOf(static_cast<int>(state.range(0)));
  Ours ours(s);
  TimeBoth(state, ours, [](auto& side) { return side.RayHits(); }, "ours_us_per_ray", s);
  int leaves = 0;
  double perLeaf = 0;
  ours.LeafStats(leaves, perLeaf);
  state.counters["triangles"] = s.Triangles();
  state.counters["leaves"] = leaves;
  state.counters["triangles_per_leaf"] = perLeaf;
}
BENCHMARK(BM_MeshRayCastVsBullet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
