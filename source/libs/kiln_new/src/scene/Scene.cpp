// The scene's frame: camera update, light selection, culling, drawing; and its registries.
#include "scene/Scene.h"

#include <algorithm>
#include <cstdlib>

#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Renderable.h"

Scene* Scene::Current = nullptr;

namespace {

// How many places ahead the walk asks for a renderable, and how much of it: a model keeps what
// its prepare and cull read when nothing changed in its first three cache lines. Half as far
// ahead, that renderable's head has arrived and the walk asks for what its prepare will reach
// through it (its prepare hints).
constexpr size_t kWalkAhead = 8;
constexpr size_t kWalkHintsAhead = 4;
constexpr size_t kWalkBytes = 192;

float ApproxDistance(const Vector3& a, const Vector3& b) { return ApproxSqrt((a - b).LengthSquared()); }

template <typename T>
void AddToFirstEmpty(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), nullptr);
  if (it != list.end()) {
    *it = item;
  } else {
    list.push_back(item);
  }
}

template <typename T>
void EmptyFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) *it = nullptr;
}

}  // namespace

Scene::Scene() { Current = this; }

Scene::~Scene() {
  // Whoever is still registered must not reach back into a freed scene later.
  for (Renderable* r : m_renderables) {
    if (r && r->m_scene == this) r->m_scene = nullptr;
  }
  for (Light* l : m_lights) {
    if (l && l->m_scene == this) l->m_scene = nullptr;
  }
  FreeScratchArrays();
  if (Current == this) Current = nullptr;
}

void Scene::SetLightQuota(int queueType, uint32_t quota) {
  if (queueType < 0 || queueType >= kLightQueueCount) {
    Log("scene: no light queue %d", queueType);
    return;
  }
  m_lightQuotas[queueType] = quota;
}

uint32_t Scene::GetLightQuota(int queueType) const {
  return (queueType >= 0 && queueType < kLightQueueCount) ? m_lightQuotas[queueType] : 0;
}

void Scene::AddRenderable(Renderable* renderable) {
  if (!renderable) return;
  RemoveRenderable(renderable);
  AddToFirstEmpty(m_renderables, renderable);
}

void Scene::RemoveRenderable(Renderable* renderable) {
  if (renderable) EmptyFirst(m_renderables, renderable);
}

void Scene::AddLight(Light* light) {
  if (!light) return;
  RemoveLight(light);
  AddToFirstEmpty(m_lights, light);
}

void Scene::RemoveLight(Light* light) {
  if (light) EmptyFirst(m_lights, light);
}

void Scene::RenderAll() { RenderList(m_renderables); }

void Scene::RenderDrawList() {
  RenderList(m_drawList);
  m_drawList.clear();
}

namespace {

// Sphere against the six planes: inside, rejected or crossing.
inline int32_t FrustumResult(const Frustum& frustum, const Vector3& centre, float radius) {
  int32_t result = kCullInside;
  for (const Plane& plane : frustum.planes) {
    const float s = plane.Distance(centre);
    if (s > radius) return kCullRejected;
    if (s > -radius) result = kCullCrossing;
  }
  return result;
}

}  // namespace

int32_t Scene::FrustumTest(const Vector3& centre, float radius) const {
  return FrustumResult(m_camera->GetFrustum(), centre, radius);
}

// The cull of one renderable seen from eye; CullTest's body, shared with the walk, which reads
// the camera once per frame (it was updated at the walk's start and nothing moves it there).
inline int Scene::CullFrom(Renderable* r, const Vector3& eye, const Frustum& frustum) const {
  r->m_cameraDistance = ApproxDistance(eye, r->m_sphereCentre);
  if (!r->m_visible) return 1;
  const float radius = r->m_sphereRadius;
  if (r->m_cutoff && radius <= m_cutoffRadiusLimit && r->m_cameraDistance - radius >= m_distanceCutoff) {
    r->m_cullResult = kCullRejected;
    return 1;
  }
  r->m_cullResult = FrustumResult(frustum, r->m_sphereCentre, radius);
  return r->m_cullResult == kCullRejected ? 1 : 0;
}

void Scene::RenderList(std::vector<Renderable*>& list) {
  Current = this;
  if (m_camera) m_camera->Update();
  SelectLights();
  Walk(list, true);
  if (RenderDriver* driver = GetRenderDriver()) driver->Flush();
}

void Scene::CullList(std::vector<Renderable*>& list) {
  Current = this;
  if (m_camera) m_camera->UpdateFrustum();
  Walk(list, false);
}

void Scene::CullDrawList() {
  CullList(m_drawList);
  m_drawList.clear();
}

void Scene::Walk(std::vector<Renderable*>& list, bool draw) {
  // Copies, so that the renderables' calls between two culls cannot make the compiler read
  // them again.
  const Vector3 eye = m_camera ? m_camera->GetWorldPosition() : Vector3();
  const Frustum frustum = m_camera ? m_camera->GetFrustum() : Frustum();
  const bool cull = m_camera != nullptr;
  const size_t count = list.size();
  for (size_t i = 0; i < count && i < list.size(); ++i) {
    // In a crowd no renderable is still cached from the frame before; the ones a few places
    // on are asked for now so that their misses overlap with this one's work.
    if (i + kWalkAhead < list.size()) {
      if (const char* ahead = reinterpret_cast<const char*>(list[i + kWalkAhead])) {
        for (size_t at = 0; at < kWalkBytes; at += 64) __builtin_prefetch(ahead + at);
      }
    }
    if (i + kWalkHintsAhead < list.size()) {
      if (const Renderable* ahead = list[i + kWalkHintsAhead]) {
        const void* const* hints = ahead->GetPrepareHints();
        for (int h = 0; h < Renderable::kPrepareHintCount; ++h) {
          if (hints[h]) __builtin_prefetch(hints[h]);
        }
        const char* block = static_cast<const char*>(ahead->GetPrepareBlock());
        for (uint32_t at = 0; block && at < ahead->GetPrepareBlockBytes(); at += 64) __builtin_prefetch(block + at);
      }
    }
    Renderable* r = list[i];
    if (!r || !r->m_active) continue;
    if (r->PrepareRender() == 0) continue;
    if (cull && CullFrom(r, eye, frustum) != 0) continue;
    if (!draw) continue;
    r->BeginFrame();
    r->SelectLod();
    r->Render();
    r->PostRender();
  }
}

int Scene::CullTest(Renderable* r) {
  if (!m_camera) return 0;
  return CullFrom(r, m_camera->GetWorldPosition(), m_camera->GetFrustum());
}

int Scene::LightDistance(Light* light) {
  if (!m_camera) return 0;
  const int32_t kind = light->m_params.m_kind;
  if (kind == kLightDirectional || kind == kLightUnset) {
    light->m_distance = 0.0f;
    light->m_frustumResult = 0;
    return 0;
  }
  m_lightReferencePoint = m_camera->GetWorldPosition();
  light->m_distance = ApproxDistance(m_lightReferencePoint, light->GetWorldPosition());
  if (light->m_params.m_range <= 0.0f) {
    light->m_frustumResult = 0;
    return 0;
  }
  light->m_frustumResult = FrustumTest(light->GetWorldPosition(), light->m_params.m_range);
  return light->m_frustumResult == kCullRejected ? 1 : 0;
}

int Scene::SubmitLight(Light* light) {
  if (!light->m_active || LightDistance(light) != 0) return 0;
  const int32_t type = light->m_queueType;
  if (type < 0 || type >= kLightQueueCount) {
    Log("scene: light '%s' has queue type %d (0-2 expected); not submitted", light->GetName().c_str(), type);
    return 0;
  }
  m_submittedLights.push_back(light);
  m_lightQueues[type].emplace_back(light, light->m_distance);
  return 1;
}

void Scene::SelectLights() {
  for (Light* light : m_lights) {
    if (!light) continue;
    light->m_selected = 0;
    light->UpdateTransform();
  }
  m_submittedLights.clear();
  for (size_t i = 0; i < m_lights.size(); ++i) {
    if (m_lights[i]) SubmitLight(m_lights[i]);
  }
  for (Light* light : m_submittedLights) light->CheckChanged();

  RenderDriver* driver = GetRenderDriver();
  const uint32_t limit = driver ? static_cast<uint32_t>(std::max(driver->GetMaxLights(), 0)) : 0;
  if (driver) driver->ClearLights();

  auto hand = [driver](Light* light) {
    driver->AddLight(&light->m_params);
    light->m_selected = 1;
  };
  uint32_t total = 0;
  size_t handedFromQueue0 = 0;
  for (int q = 0; q < kLightQueueCount; ++q) {
    LightQueue& queue = m_lightQueues[q];
    std::sort(queue.begin(), queue.end(),
              [](const std::pair<Light*, float>& a, const std::pair<Light*, float>& b) { return a.second < b.second; });
    uint32_t handed = 0;
    for (auto& entry : queue) {
      if (handed >= m_lightQuotas[q] || total >= limit) break;
      hand(entry.first);
      ++handed;
      ++total;
    }
    if (q == 0) handedFromQueue0 = handed;
  }
  // Slots the other types left free go to the nearest remaining type-0 lights.
  LightQueue& queue0 = m_lightQueues[0];
  for (size_t i = handedFromQueue0; i < queue0.size() && total < limit; ++i) {
    hand(queue0[i].first);
    ++total;
  }
  for (LightQueue& queue : m_lightQueues) queue.clear();
}

void* Scene::GetScratchArray(int index, uint32_t bytes) {
  if (index < 0 || index >= kScratchArrayCount) {
    Log("scene: no scratch array %d", index);
    return nullptr;
  }
  if (m_scratchArrays[index] && m_scratchCapacities[index] >= bytes) return m_scratchArrays[index];
  std::free(m_scratchArrays[index]);
  m_scratchArrays[index] = nullptr;
  m_scratchCapacities[index] = 0;
  uint64_t capacity = (static_cast<uint64_t>(bytes) + bytes / 8) & ~static_cast<uint64_t>(3);
  if (capacity < bytes) capacity = bytes;  // requests that are not a multiple of 4 still fit
  if (capacity > 0xFFFFFFFFull) capacity = bytes;
  void* block = std::malloc(capacity ? capacity : 4);
  if (!block) {
    Log("scene: out of memory for a scratch array of %u bytes", bytes);
    return nullptr;
  }
  m_scratchArrays[index] = block;
  m_scratchCapacities[index] = static_cast<uint32_t>(capacity);
  return block;
}

void Scene::FreeScratchArrays() {
  for (int i = 0; i < kScratchArrayCount; ++i) {
    std::free(m_scratchArrays[i]);
    m_scratchArrays[i] = nullptr;
    m_scratchCapacities[i] = 0;
  }
}

void Scene::ReleaseMemory() {
  FreeScratchArrays();
  for (size_t i = 0; i < m_renderables.size(); ++i) {
    if (m_renderables[i]) m_renderables[i]->OnStateChanged();
  }
}
