// Renderable: the abstract base of everything a Scene draws (static and animated models). It
// holds the bounds culling needs, the scene it is registered with, the active and visible
// switches, and the scene's per-frame results: the camera distance and the cull result
// (0 inside the frustum, 1 rejected, 2 crossing a plane). It is not a scene node.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Scene;

enum CullResult : int32_t { kCullInside = 0, kCullRejected = 1, kCullCrossing = 2 };

class Renderable {
 public:
  Renderable() = default;
  // Joins the source's scene; visible and active start set whatever the source's state.
  Renderable(const Renderable& source);
  Renderable& operator=(const Renderable&) = delete;
  // Leaves the scene.
  virtual ~Renderable();

  // A new instance of the same kind.
  virtual Renderable* Clone() const = 0;
  virtual void SetScene(Scene* scene);
  // Switching off (true to false) calls OnStateChanged first.
  virtual void SetVisible(bool visible);
  virtual void SetActive(bool active);
  virtual void SetAuxFlag(uint8_t flag) { m_auxFlag = flag; }
  // Brings transforms and bounds up to date; nonzero lets the scene cull and draw it.
  virtual int PrepareRender() = 0;
  virtual void BeginFrame() = 0;
  // Picks the level of detail from the camera distance.
  virtual void SelectLod() = 0;
  // Queues the render items with the render driver.
  virtual void Render() = 0;
  virtual void PostRender() = 0;
  // Called when switched invisible or inactive, and on a memory warning: release render data.
  virtual void OnStateChanged() {}

  Scene* GetScene() const { return m_scene; }
  bool IsVisible() const { return m_visible != 0; }
  bool IsActive() const { return m_active != 0; }
  bool HasCutoff() const { return m_cutoff != 0; }
  void SetCutoff(bool cutoff) { m_cutoff = cutoff ? 1 : 0; }
  uint8_t GetAuxFlag() const { return m_auxFlag; }
  void SetSphere(const Vector3& centre, float radius) {
    m_sphereCentre = centre;
    m_sphereRadius = radius;
  }
  const Vector3& GetSphereCentre() const { return m_sphereCentre; }
  float GetSphereRadius() const { return m_sphereRadius; }
  void SetBox(const Vector3& minimum, const Vector3& maximum) {
    m_boxMin = minimum;
    m_boxMax = maximum;
  }
  const Vector3& GetBoxMin() const { return m_boxMin; }
  const Vector3& GetBoxMax() const { return m_boxMax; }
  float GetCameraDistance() const { return m_cameraDistance; }
  int32_t GetCullResult() const { return m_cullResult; }

  // Addresses the next prepare will most likely read beyond the renderable itself, as the last
  // one found them (null: none). Only ever asked for early, never read through, so a stale one
  // costs nothing but a wasted fetch.
  static constexpr int kPrepareHintCount = 6;
  const void* const* GetPrepareHints() const { return m_prepareHints; }
  // A block the next prepare will most likely read whole (a model's nodes, when its last
  // prepare had to update them), in bytes; a hint as above.
  const void* GetPrepareBlock() const { return m_prepareBlock; }
  uint32_t GetPrepareBlockBytes() const { return m_prepareBlockBytes; }

 protected:
  friend class Scene;  // writes the camera distance and cull result, clears m_scene

  Scene* m_scene = nullptr;
  Vector3 m_boxMin{-1.0f, -1.0f, -1.0f};
  Vector3 m_boxMax{1.0f, 1.0f, 1.0f};
  Vector3 m_sphereCentre;
  float m_sphereRadius = 0.0f;
  float m_cameraDistance = 0.0f;
  int32_t m_cullResult = kCullInside;
  uint8_t m_auxFlag = 0;
  uint8_t m_active = 1;
  uint8_t m_visible = 1;
  uint8_t m_cutoff = 1;
  const void* m_prepareHints[kPrepareHintCount] = {};
  const void* m_prepareBlock = nullptr;
  uint32_t m_prepareBlockBytes = 0;
};
