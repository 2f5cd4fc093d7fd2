// PropInstance: one live prop made from a PropDef: its model in an effect-model slot, its emitter
// spawned from the definition's template and its light cloned from the definition's light object.
// Each part is also advanced by its own manager, so the prop's own update runs them twice a step.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/EmmiterMgr.h"

class DynamicLight;
class ModelInstance;
class ParticleEmitter;
class PropDef;

class PropInstance {
 public:
  PropInstance() = default;
  PropInstance(const PropInstance&) = delete;
  PropInstance& operator=(const PropInstance&) = delete;

  // Spawns the parts the definition names at the position and rotation and shows the prop; a part
  // that cannot be had (no slot, no template) stays empty.
  void Create(const PropDef& def, const Vector3& position, const Quaternion& rotation);
  // Emission on, model shown, light switched on with its fade-in. Missing parts are skipped.
  void Show();
  // Emission off, model hidden, light switched off with its fade-out.
  void Hide();
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  void Update(int32_t dtMs);
  // Gives the parts back: the emitter and its particles go at once, the model slot is freed and
  // the light deleted without a fade. Managers already destroyed are not reached.
  void Release();

  ModelInstance* GetModel() const { return m_model; }
  int32_t GetModelSlot() const { return m_modelSlot; }
  // Null once the emitter manager has deleted it (a burst that has ended).
  ParticleEmitter* GetEmitter() const { return m_emitter.Get(); }
  int32_t GetEmitterIndex() const { return m_emitter.GetIndex(); }
  DynamicLight* GetLight() const { return m_light; }
  int32_t GetLightIndex() const { return m_lightIndex; }
  bool IsShown() const { return m_shown; }

 private:
  ModelInstance* m_model = nullptr;
  int32_t m_modelSlot = -1;
  EmitterHandle m_emitter;
  DynamicLight* m_light = nullptr;
  int32_t m_lightIndex = -1;
  bool m_shown = false;
};
