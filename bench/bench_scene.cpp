// Scene::RenderList over 10,000 renderables (half behind the camera, a tenth beyond the
// distance cutoff, the rest in view) against a plain loop doing the same distance and
// sphere-plane tests over a packed array. Report: RenderList time / plain loop time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scene/Camera.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"

namespace {

constexpr int kCount = 10000;

class NullRenderable : public Renderable {
 public:
  Renderable* Clone() const override { return new NullRenderable; }
  int PrepareRender() override { return 1; }
  void BeginFrame() override {}
  void SelectLod() override {}
  void Render() override { ++m_drawn; }
  void PostRender() override {}
  int m_drawn = 0;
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
    camera.SetFarPlane(1000.0f);
    scene.SetCamera(&camera);
    scene.SetDistanceCutoff(500.0f);
    scene.SetCutoffRadiusLimit(2.0f);
    for (int i = 0; i < kCount; ++i) {
      auto r = std::make_unique<NullRenderable>();
      Sphere s = SphereFor(i);
      r->SetSphere(s.centre, s.radius);
      r->SetScene(&scene);
      renderables.push_back(std::move(r));
    }
  }
  Scene scene;
  Camera camera;
  std::vector<std::unique_ptr<NullRenderable>> renderables;
};

void BM_SceneRenderList(benchmark::State& state) {
  SceneSetup setup;
  for (auto _ : state) setup.scene.RenderAll();
  int drawn = 0;
  for (auto& r : setup.renderables) drawn += r->m_drawn;
  state.counters["drawn_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SceneRenderList);

void BM_PlainCullLoop(benchmark::State& state) {
  Camera camera;
  camera.SetFarPlane(1000.0f);
  camera.Update();
  std::vector<Sphere> spheres;
  for (int i = 0; i < kCount; ++i) spheres.push_back(SphereFor(i));
  const float cutoff = 500.0f, radiusLimit = 2.0f;
  int drawn = 0;
  for (auto _ : state) {
    const Vector3 eye = camera.GetWorldPosition();
    const Frustum& f = camera.GetFrustum();
    for (const Sphere& s : spheres) {
      float distance = ApproxSqrt((s.centre - eye).LengthSquared());
      if (s.radius <= radiusLimit && distance - s.radius >= cutoff) continue;
      bool outside = false;
      for (const Plane& p : f.planes) {
        if (p.Distance(s.centre) > s.radius) {
          outside = true;
          break;
        }
      }
      if (!outside) ++drawn;
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["drawn_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainCullLoop);

}  // namespace
