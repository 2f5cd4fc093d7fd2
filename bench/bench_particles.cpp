// The particle pool's cost per frame: 1000 live particles (four emitters, two materials) updated
// and drawn through the pool, against a bare loop over a flat array that does the same flight
// integration and writes the same camera-facing quads. The driver is a stand-in that takes the
// batches and draws nothing, so both sides measure only their own work. Counter "ratio": pool
// time over bare-loop time per frame (1 would be no overhead), both in thread CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ThreadClock.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/level/ParticleMgr.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/VertexData.h"

namespace {

constexpr int kParticles = 1000;
constexpr int32_t kFrameMs = 40;

class NullVertexData : public VertexData {
 public:
  void SetPositions(float* xyz) override { positions = xyz; }
  float* GetPositions() override { return positions; }
  float* LockPositions() override { return nullptr; }
  void SetNormals(float*) override {}
  float* GetNormals() override { return nullptr; }
  float* LockNormals() override { return nullptr; }
  void SetColors(uint32_t* c) override { colors = c; }
  uint32_t* GetColors() override { return colors; }
  uint32_t* LockColors() override { return nullptr; }
  void SetUVs(int, float* uv) override { uvs = uv; }
  float* GetUVs(int) override { return uvs; }
  float* LockUVs(int) override { return nullptr; }
  void SetIndices(uint16_t* i) override { indices = i; }
  uint16_t* GetIndices() override { return indices; }
  uint16_t* LockIndices() override { return nullptr; }
  void Commit() override {}
  void ClearLockMarks() override {}
  float* positions = nullptr;
  float* uvs = nullptr;
  uint32_t* colors = nullptr;
  uint16_t* indices = nullptr;
};

class NullItem : public RenderItem {
 public:
  void Register() override {}
  void Invalidate() override {}
  void Unregister() override {}
};

// Takes every batch and reads one vertex of it, so the writes cannot be dropped.
class NullDriver : public RenderDriver {
 public:
  VertexData* NewVertexData(int, int, int, int, int) override { return new NullVertexData; }
  RenderItem* NewRenderItem() override { return new NullItem; }
  int QueueRenderItem(RenderItem* item) override {
    sink += item->GetVertexData()->GetPositions()[0];
    return 1;
  }
  float sink = 0.0f;
};

struct Flat {
  Vector3 position, velocity, acceleration;
  int32_t life = 0;
  float size = 0.0f;
};

ParticleKey s_key{0.4f, 200.0f, Vector3(0, 0, -2)};

// Frames between restarts of every particle's flight, so that none drifts out of view.
constexpr int kFlightFrames = 50;

// Fills the pool with particles that never land within the benchmark.
void Fill(ParticleMgr& pool, Material* const (&materials)[2]) {
  for (int i = 0; i < kParticles; ++i) {
    Particle* p = pool.Allocate(Vector3(), materials[i & 1], nullptr, 0);
    if (!p) return;
    p->keys = p->currentKey = &s_key;
    p->keyCount = 1;
    p->life = 1 << 30;
    p->faceCamera = true;
  }
}

void Launch(Vector3& position, Vector3& velocity) {
  position = Vector3(Random::NextSigned() * 5, 10 + Random::NextSigned() * 5, 2);
  velocity = Vector3(Random::NextSigned(), Random::NextSigned(), 3);
}

double Seconds(double t0) { return bench::ThreadSeconds() - t0; }

void BM_ThousandParticlesAgainstABareLoop(benchmark::State& state) {
  if (!g_platform) g_platform = new Platform;
  NullDriver driver;
  RenderDriver* saved = g_platform->m_renderDriver;
  g_platform->m_renderDriver = &driver;
  Material red, blue;
  red.color = 0xFFFF0000u;
  blue.color = 0xFF0000FFu;
  Material* const materials[2] = {&red, &blue};
  ParticleMgr::Destroy();
  ParticleMgr* pool = ParticleMgr::Get();
  Fill(*pool, materials);
  ParticleView view;
  view.position = Vector3(0, -10, 4);
  view.forward = Vector3(0, 1, 0);

  std::vector<Flat> flat(kParticles);
  for (Flat& f : flat) {
    f.acceleration = s_key.forces;
    f.life = 1 << 30;
    f.size = s_key.size;
  }
  std::vector<float> positions(kParticles * 12), uvs(kParticles * 8);
  std::vector<uint32_t> colors(kParticles * 4);
  float bareSink = 0.0f;

  double poolTime = 0, bareTime = 0;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % kFlightFrames == 0) {
      for (int i = 0; i < kParticles; ++i) {
        Launch(pool->At(i).position, pool->At(i).velocity);
        flat[static_cast<size_t>(i)].position = pool->At(i).position;
        flat[static_cast<size_t>(i)].velocity = pool->At(i).velocity;
      }
    }
    double t0 = bench::ThreadSeconds();
    pool->Update(kFrameMs);
    pool->Draw(nullptr, view);
    poolTime += Seconds(t0);

    t0 = bench::ThreadSeconds();
    const float dt = kFrameMs * 0.001f;
    for (size_t i = 0; i < flat.size(); ++i) {
      Flat& f = flat[i];
      f.position = f.position + f.velocity * dt;
      f.velocity = f.velocity + f.acceleration * dt;
      f.life -= kFrameMs;
      Vector3 n = view.position - f.position;
      n = n * (1.0f / std::sqrt(n.LengthSquared()));
      const Vector3 a = view.right.Cross(n).Cross(n), b = n.Cross(view.right);
      const float h = f.size * 0.5f;
      const Vector3 corners[4] = {f.position - (a + b) * h, f.position + (a - b) * h, f.position - (a - b) * h,
                                  f.position + (a + b) * h};
      for (size_t k = 0; k < 4; ++k) {
        const size_t v = i * 4 + k;
        positions[v * 3] = corners[k].x;
        positions[v * 3 + 1] = corners[k].y;
        positions[v * 3 + 2] = corners[k].z;
        uvs[v * 2] = (k & 1) ? 0.0f : 1.0f;
        uvs[v * 2 + 1] = (k & 2) ? 0.0f : 1.0f;
        colors[v] = 0xC8FFFFFFu;
      }
    }
    bareSink += positions[0];
    bareTime += Seconds(t0);
  }
  benchmark::DoNotOptimize(bareSink);
  benchmark::DoNotOptimize(driver.sink);
  state.counters["live"] = pool->CountActive();
  state.counters["batches"] = pool->GetBatchesDrawn();
  state.counters["pool_us_per_frame"] = poolTime * 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = bareTime > 0 ? poolTime / bareTime : 0;
  ParticleMgr::Destroy();
  g_platform->m_renderDriver = saved;
}
BENCHMARK(BM_ThousandParticlesAgainstABareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
