// Scene: the camera, renderables and lights of a frame. RenderList updates the camera, selects
// the lights the driver gets (nearest first, within per-queue quotas and the driver's limit),
// culls each renderable by its flags, the distance cutoff and the frustum, lets the survivors
// queue their items, then flushes the driver. Registration lists never shrink: removing empties
// an entry, adding takes the first empty one. Distances are ApproxSqrt of squared distances.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Math3D.h"

class Camera;
struct Frustum;
class Light;
class Renderable;

class Scene {
 public:
  static constexpr int kScratchArrayCount = 10;
  static constexpr int kLightQueueCount = 3;

  // The most recently constructed or rendered scene; null when it was destroyed.
  static Scene* Current;

  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  // Frees the scratch arrays; renderables and lights still registered are let go of (their
  // scene pointer cleared), never destroyed.
  virtual ~Scene();

  virtual void SetUpAxis(const Vector3& axis) { m_upAxis = axis; }
  virtual void SetCamera(Camera* camera) { m_camera = camera; }
  virtual Camera* GetCamera() { return m_camera; }
  virtual void RenderAll();
  // The list may grow while it is walked (entries past its starting size wait for the next
  // frame) and entries may be emptied; it must not shrink.
  virtual void RenderList(std::vector<Renderable*>& list);
  // RenderList on the draw list, then empties it (its storage stays).
  virtual void RenderDrawList();
  // A frame that is not drawn: the camera update and the walk's prepare and cull test exactly as
  // RenderList does them, so each renderable's camera distance and cull result are what a drawn
  // frame would leave, but nothing reaches the render driver (no matrices, lights, items or
  // flush). Lights are not selected: only drawing reads that.
  void CullAll() { CullList(m_renderables); }
  void CullList(std::vector<Renderable*>& list);
  // CullList on the draw list, then empties it, as RenderDrawList does.
  void CullDrawList();
  // Nonzero when the renderable is not to be drawn; writes its camera distance and cull result.
  // Final: the walk culls with the same body directly, reading the camera once per frame.
  virtual int CullTest(Renderable* renderable) final;
  // Nonzero when the light cannot reach the view; writes its distance and frustum result.
  virtual int LightDistance(Light* light);
  virtual void AddRenderable(Renderable* renderable);
  virtual void AddLight(Light* light);
  virtual void RemoveRenderable(Renderable* renderable);
  virtual void RemoveLight(Light* light);
  virtual int ReturnOne() { return 1; }
  // 1 when the light joined this frame's candidates.
  virtual int SubmitLight(Light* light);

  void SelectLights();
  // Scratch array [index] of at least bytes bytes (contents not kept across growth); null for
  // an index outside 0-9 or when memory runs out.
  void* GetScratchArray(int index, uint32_t bytes);
  void FreeScratchArrays();
  // Memory warning: frees the scratch arrays and lets every renderable drop its render data.
  void ReleaseMemory();

  void AddToDrawList(Renderable* renderable) { m_drawList.push_back(renderable); }
  std::vector<Renderable*>& GetDrawList() { return m_drawList; }
  const std::vector<Renderable*>& GetRenderables() const { return m_renderables; }
  const std::vector<Light*>& GetLights() const { return m_lights; }
  const std::vector<Light*>& GetSubmittedLights() const { return m_submittedLights; }

  const Vector3& GetForwardAxis() const { return m_forwardAxis; }
  void SetForwardAxis(const Vector3& axis) { m_forwardAxis = axis; }
  const Vector3& GetUpAxis() const { return m_upAxis; }
  void SetLightQuota(int queueType, uint32_t quota);
  uint32_t GetLightQuota(int queueType) const;
  void SetDistanceCutoff(float distance) { m_distanceCutoff = distance; }
  float GetDistanceCutoff() const { return m_distanceCutoff; }
  void SetCutoffRadiusLimit(float radius) { m_cutoffRadiusLimit = radius; }
  float GetCutoffRadiusLimit() const { return m_cutoffRadiusLimit; }
  const Vector3& GetLightReferencePoint() const { return m_lightReferencePoint; }

 private:
  using LightQueue = std::vector<std::pair<Light*, float>>;
  // Sphere against the camera's six planes: 0 inside, 1 outside, 2 crossing.
  int32_t FrustumTest(const Vector3& centre, float radius) const;
  int CullFrom(Renderable* renderable, const Vector3& eye, const Frustum& frustum) const;
  // RenderList's and CullList's walk: prepares and culls each entry; the survivors are drawn
  // only when draw is set.
  void Walk(std::vector<Renderable*>& list, bool draw);

  Vector3 m_forwardAxis{0.0f, -1.0f, 0.0f};
  Vector3 m_upAxis{0.0f, 0.0f, -1.0f};
  uint32_t m_lightQuotas[kLightQueueCount] = {999, 999, 999};
  std::vector<Light*> m_lights;
  std::vector<Light*> m_submittedLights;
  std::vector<Renderable*> m_renderables;
  std::vector<Renderable*> m_drawList;
  Camera* m_camera = nullptr;
  float m_distanceCutoff = 999999.0f;
  float m_cutoffRadiusLimit = 0.0f;
  Vector3 m_lightReferencePoint;
  LightQueue m_lightQueues[kLightQueueCount];
  void* m_scratchArrays[kScratchArrayCount] = {};
  uint32_t m_scratchCapacities[kScratchArrayCount] = {};
};
