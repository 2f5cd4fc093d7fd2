// Scene::RenderList over 10,000 renderables (half behind the camera, a tenth beyond the
// distance cutoff, the rest in view) and 24 lights, against a hand-written loop doing the same
// work on the same objects: camera update, light selection (distances, view test, nearest
// first per queue within the driver's limit), the flag, cutoff and frustum tests, the
// renderables' own calls for the survivors and the driver's flush. Counter "ratio":
// RenderList time / hand-written loop time, so it shows what the scene's generality costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"

namespace {

constexpr int kCount = 10000;
constexpr int kLights = 24;
constexpr int kDriverLights = 8;

// Two kinds of renderable, alternating, so that neither loop can call them other than through
// their virtual operations, as the game's models are called.
class BenchRenderable : public Renderable {
 public:
  // The hand-written loop records what the scene's cull records.
  void SetCull(float distance, int32_t result) {
    m_cameraDistance = distance;
    m_cullResult = result;
  }
  int m_drawn = 0;
  int m_lodChecks = 0;
};

class NullRenderable : public BenchRenderable {
 public:
  Renderable* Clone() const override { return new NullRenderable; }
  int PrepareRender() override { return 1; }
  void BeginFrame() override {}
  void SelectLod() override { ++m_lodChecks; }
  void Render() override { ++m_drawn; }
  void PostRender() override {}
};

class TwiceRenderable : public BenchRenderable {
 public:
  Renderable* Clone() const override { return new TwiceRenderable; }
  int PrepareRender() override { return m_drawn >= 0 ? 1 : 0; }
  void BeginFrame() override { ++m_lodChecks; }
  void SelectLod() override {}
  void Render() override { ++m_drawn; }
  void PostRender() override { benchmark::ClobberMemory(); }
};

// Takes the lights it is given and counts flushes; draws nothing.
class CountingDriver : public RenderDriver {
 public:
  bool AddLight(const LightParams*) override {
    if (m_lights >= kDriverLights) return false;
    ++m_lights;
    return true;
  }
  void ClearLights() override { m_lights = 0; }
  int GetMaxLights() override { return kDriverLights; }
  void Flush() override { ++m_flushes; }
  // The camera builds its frustum from the matrices the driver holds.
  void SetMatrix(int slot, const float* matrix) override {
    if (slot < 0 || slot >= kMatrixSlotCount) return;
    if (matrix) std::copy(matrix, matrix + 16, m_matrices[slot]);
    else MatrixSetIdentity(m_matrices[slot]);
  }
  const float* GetMatrix(int slot) override { return m_matrices[slot]; }
  int m_lights = 0;
  int m_flushes = 0;
  float m_matrices[kMatrixSlotCount][16] = {};
};

struct Sphere {
  Vector3 centre;
  float radius = 0.0f;
};

// Even indices behind the camera (frustum), every tenth beyond the cutoff, the rest in view.
Sphere SphereFor(int i) {
  float spread = static_cast<float>(i % 100) - 50.0f;
  if (i % 2 == 0) return {{spread, 0.0f, 50.0f + static_cast<float>(i % 37)}, 1.0f};
  if (i % 10 == 1) return {{spread, 0.0f, -600.0f}, 1.0f};
  return {{spread * 0.5f, static_cast<float>(i % 20) - 10.0f, -100.0f - static_cast<float>(i % 50)}, 1.0f};
}

struct SceneSetup {
  SceneSetup() {
    if (!g_platform) {
      m_platform = std::make_unique<Platform>();
      g_platform = m_platform.get();
    }
    g_platform->m_renderDriver = &driver;
    camera.SetFarPlane(1000.0f);
    scene.SetCamera(&camera);
    scene.SetDistanceCutoff(500.0f);
    scene.SetCutoffRadiusLimit(2.0f);
    // Allocated one by one, as the game's models are.
    for (int i = 0; i < kCount; ++i) {
      std::unique_ptr<BenchRenderable> r;
      if (i % 2) r = std::make_unique<NullRenderable>();
      else r = std::make_unique<TwiceRenderable>();
      Sphere s = SphereFor(i);
      r->SetSphere(s.centre, s.radius);
      r->SetScene(&scene);
      renderables.push_back(std::move(r));
    }
    // Point lights in and out of view, spread over the three queues; a few unlimited.
    for (int i = 0; i < kLights; ++i) {
      auto light = std::make_unique<Light>();
      light->Params().SetKind(kLightPoint);
      light->Params().SetRange(i % 5 == 0 ? 0.0f : 20.0f);
      light->SetPosition(static_cast<float>(i * 7 % 60) - 30.0f, 0.0f, i % 3 == 0 ? 80.0f : -20.0f - 9.0f * i);
      light->SetQueueType(i % 3);
      light->SetScene(&scene);
      lights.push_back(std::move(light));
    }
    list = scene.GetRenderables();
    for (auto& r : renderables) plainList.push_back(r.get());
  }
  ~SceneSetup() {
    g_platform->m_renderDriver = nullptr;
    if (m_platform) g_platform = nullptr;
  }

  int Drawn() const {
    int drawn = 0;
    for (auto& r : renderables) drawn += r->m_drawn;
    return drawn;
  }

  // What RenderList does, written out for exactly this scene: no virtual cull, the camera's
  // position read once, light queues in fixed arrays.
  void HandWritten() {
    camera.Update();
    const Vector3 eye = camera.GetWorldPosition();
    const Frustum& frustum = camera.GetFrustum();
    auto outside = [&frustum](const Vector3& c, float radius, int32_t* result) {
      *result = kCullInside;
      for (const Plane& p : frustum.planes) {
        const float s = p.Distance(c);
        if (s > radius) {
          *result = kCullRejected;
          return true;
        }
        if (s > -radius) *result = kCullCrossing;
      }
      return false;
    };

    std::pair<float, Light*> queues[3][kLights];
    int queued[3] = {0, 0, 0};
    for (auto& light : lights) {
      light->UpdateTransform();
      const Vector3 at = light->GetWorldPosition();
      const float distance = ApproxSqrt((at - eye).LengthSquared());
      int32_t result = kCullInside;
      if (light->Params().m_range > 0.0f && outside(at, light->Params().m_range, &result)) continue;
      light->CheckChanged();
      const int q = light->GetQueueType();
      queues[q][queued[q]++] = {distance, light.get()};
    }
    driver.ClearLights();
    int handed = 0;
    int handedFromFirst = 0;
    for (int q = 0; q < 3; ++q) {
      std::sort(queues[q], queues[q] + queued[q],
                [](const std::pair<float, Light*>& a, const std::pair<float, Light*>& b) { return a.first < b.first; });
      for (int i = 0; i < queued[q] && handed < kDriverLights; ++i, ++handed) {
        driver.AddLight(&queues[q][i].second->Params());
        if (q == 0) ++handedFromFirst;
      }
    }
    for (int i = handedFromFirst; i < queued[0] && handed < kDriverLights; ++i, ++handed) {
      driver.AddLight(&queues[0][i].second->Params());
    }

    const float cutoff = scene.GetDistanceCutoff(), radiusLimit = scene.GetCutoffRadiusLimit();
    for (BenchRenderable* r : plainList) {
      if (!r || !r->IsActive() || r->PrepareRender() == 0) continue;
      const Vector3& c = r->GetSphereCentre();
      const float radius = r->GetSphereRadius();
      const float distance = ApproxSqrt((c - eye).LengthSquared());
      if (!r->IsVisible()) {
        r->SetCull(distance, r->GetCullResult());
        continue;
      }
      int32_t result = kCullRejected;
      if (!(r->HasCutoff() && radius <= radiusLimit && distance - radius >= cutoff)) outside(c, radius, &result);
      r->SetCull(distance, result);
      if (result == kCullRejected) continue;
      r->BeginFrame();
      r->SelectLod();
      r->Render();
      r->PostRender();
    }
    driver.Flush();
  }

  std::unique_ptr<Platform> m_platform;
  CountingDriver driver;
  Scene scene;
  Camera camera;
  std::vector<std::unique_ptr<BenchRenderable>> renderables;
  std::vector<std::unique_ptr<Light>> lights;
  std::vector<Renderable*> list;
  std::vector<BenchRenderable*> plainList;
};

void BM_SceneRenderList(benchmark::State& state) {
  SceneSetup setup;
  for (auto _ : state) setup.scene.RenderList(setup.list);
  state.counters["drawn_per_frame"] = static_cast<double>(setup.Drawn()) / static_cast<double>(state.iterations());
  state.counters["lights_handed"] = setup.driver.m_lights;
}
BENCHMARK(BM_SceneRenderList)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenRenderList(benchmark::State& state) {
  SceneSetup setup;
  for (auto _ : state) setup.HandWritten();
  state.counters["drawn_per_frame"] = static_cast<double>(setup.Drawn()) / static_cast<double>(state.iterations());
  state.counters["lights_handed"] = setup.driver.m_lights;
}
BENCHMARK(BM_HandWrittenRenderList)->Unit(benchmark::kMicrosecond);

// Both in one run, alternating frame by frame, so the ratio reads off one line.
void BM_RenderListOverHandWritten(benchmark::State& state) {
  SceneSetup setup;
  double sceneSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    setup.scene.RenderList(setup.list);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    setup.HandWritten();
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? sceneSeconds / plainSeconds : 0;
  state.counters["scene_us"] = sceneSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainSeconds * 1e6 / static_cast<double>(state.iterations());
  // Both roads must draw the same renderables.
  state.counters["drawn_per_frame"] =
      static_cast<double>(setup.Drawn()) / (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderListOverHandWritten)->Unit(benchmark::kMicrosecond);

}  // namespace
