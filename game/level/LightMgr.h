// DynamicLight and LightMgr. A DynamicLight wraps one engine Light node and writes into it its
// template parameters with the colours scaled by a running fade; it may live for a limited time
// (ms when positive, update steps when negative, unlimited at 0) and then fades out "expired".
// LightMgr is the level's list of lights in the scene: it steps them every 40 ms and deletes
// expired ones once their fade is over, but only after the render pass has shown them once.
// Each light has one owner: the manager owns what Add hands it; a light added with AddListed
// stays its owner's (a level object's embedded light), and the manager only frees its slot.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "scene/Light.h"

class DynamicLight {
 public:
  DynamicLight();
  // Deletes the engine light.
  ~DynamicLight();
  DynamicLight(const DynamicLight&) = delete;
  DynamicLight& operator=(const DynamicLight&) = delete;

  // A new light in the default state with this light's current engine parameters as its
  // template and engine parameters and its fade times; no fade running, unlimited, on. Null
  // when out of memory.
  DynamicLight* Clone() const;
  // Switches with the fade-in (on) or fade-out (off) time.
  void Switch(bool on);
  void SwitchWithTime(bool on, int32_t fadeMs);
  // Advances the fade and the lifetime.
  void Step(int32_t dtMs);
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  void UpdateTransform();
  // Copies parameters into both the template and the engine light (each change counter bumped).
  void SetParams(const LightParams& params);

  Light* GetEngineLight() const { return m_light; }
  LightParams& TemplateParams() { return m_template; }
  bool IsOn() const { return m_on; }

  bool m_expired = false;
  bool m_shown = false;
  int32_t m_lifetime = 0;
  int32_t m_fadeInTime = 0;
  int32_t m_fadeOutTime = 0;
  int32_t m_fadeLeft = 0;
  int32_t m_fadeTotal = 0;

 private:
  void SetEngineEnabled(bool lit);

  LightParams m_template;
  Light* m_light = nullptr;
  bool m_on = true;
};

class LightMgr {
 public:
  // The singleton, created empty on first use; null when out of memory.
  static LightMgr* Get();
  static LightMgr* Peek() { return s_instance; }
  // Deletes every light and the singleton.
  static void Destroy();

  void Init() {}
  // Takes ownership: the engine light joins the application's scene and the light takes the
  // first free slot (else a new one). Returns its index; -1 for a null light.
  int32_t Add(DynamicLight* light);
  // Lists a light its owner keeps: stepped and shown like the others, but never deleted here;
  // Remove, an expiry and Clear only free its slot. The owner removes it before deleting it.
  // Returns its index; -1 for a null light.
  int32_t AddListed(DynamicLight* light);
  // The light of a slot; null for a negative, out-of-range or free index.
  DynamicLight* GetLight(int32_t index) const;
  // Marks the light expired; it is deleted after its fade once it has been shown.
  void Release(int32_t index);
  // Frees the light's slot at once, deleting the light when the manager owns it.
  void Remove(DynamicLight* light);
  void Update(int32_t dtMs);
  // Every light has been shown.
  void Render();
  // Deletes every light the manager owns and frees every slot.
  void Clear();
  int32_t GetSlotCount() const { return static_cast<int32_t>(m_lights.size()); }

 private:
  LightMgr() = default;
  ~LightMgr() { Clear(); }
  int32_t Store(DynamicLight* light, bool owned);
  // Empties a slot, deleting its light when owned.
  void FreeSlot(size_t slot);

  std::vector<DynamicLight*> m_lights;
  std::vector<uint8_t> m_owned;  // per slot: 1 when the manager deletes the light
  static inline LightMgr* s_instance = nullptr;
};
