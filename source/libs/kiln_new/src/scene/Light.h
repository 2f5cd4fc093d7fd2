// Lights: LightParams is the description the render drivers consume (kind, position, direction,
// colours, attenuation); a Light is a scene node registered with a Scene that refreshes its
// record from the node each frame and competes in one of the scene's three light queues.
// Change flags: "first" = a non-spot direction or the parameters moved; "second" = the position,
// a spot light's direction or the active flag moved. Drivers read them and never clear them.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "scene/SceneNode.h"

class Scene;

enum LightKind : int32_t { kLightPoint = 0, kLightSpot = 1, kLightDirectional = 2, kLightUnset = 3 };

class LightParams {
 public:
  LightParams() = default;
  virtual ~LightParams() = default;
  LightParams(const LightParams&) = default;
  LightParams& operator=(const LightParams&) = default;

  // Setters for the game's light code; each counts as a parameter change.
  void SetKind(int32_t kind) { m_kind = kind; ++m_changeCounter; }
  void SetRange(float range) { m_range = range; ++m_changeCounter; }
  void SetColors(uint32_t ambient, uint32_t diffuse, uint32_t specular) {
    m_ambient = ambient;
    m_diffuse = diffuse;
    m_specular = specular;
    ++m_changeCounter;
  }
  void SetAttenuation(float constant, float linear, float quadratic) {
    m_constantAttenuation = constant;
    m_linearAttenuation = linear;
    m_quadraticAttenuation = quadratic;
    ++m_changeCounter;
  }

  int32_t m_kind = kLightUnset;
  Vector3 m_position;
  Vector3 m_direction{0.0f, 0.0f, 1.0f};
  float m_range = 0.0f;  // radius of the view test; 0 or less disables it
  uint32_t m_ambient = 0xFF000000u;
  uint32_t m_diffuse = 0xFF000000u;
  uint32_t m_specular = 0xFF000000u;
  float m_constantAttenuation = 1.0f;
  float m_linearAttenuation = 1.0f;
  float m_quadraticAttenuation = 1.0f;
  uint32_t m_changeCounter = 0;
  uint8_t m_firstChanged = 0;
  uint8_t m_secondChanged = 0;
};

class Light : public SceneNode {
 public:
  Light(SceneNode* parent, const Vector3& position, const Quaternion& rotation);
  Light() : Light(nullptr, Vector3(), Quaternion()) {}
  ~Light() override;

  // Leaves the old scene and joins the new one (none: just leaves).
  void SetScene(Scene* scene);
  Scene* GetScene() const { return m_scene; }
  // Takes position and direction from the node when its world stamp moved.
  void UpdateTransform();
  // Sets the first change flag when the change counter moved since the last check.
  void CheckChanged();
  // Sets the second change flag when the value changes.
  void SetActive(bool active);
  bool IsActive() const { return m_active != 0; }
  void SetQueueType(int32_t type) { m_queueType = type; }
  int32_t GetQueueType() const { return m_queueType; }

  LightParams& Params() { return m_params; }
  const LightParams& Params() const { return m_params; }
  float GetDistance() const { return m_distance; }
  int32_t GetFrustumResult() const { return m_frustumResult; }
  bool IsSelected() const { return m_selected != 0; }

 private:
  friend class Scene;  // writes distance, frustum result, selected flag and clears m_scene

  int32_t m_queueType = 2;
  uint8_t m_active = 0;  // set to 1 by the constructor through SetActive
  int32_t m_frustumResult = 0;
  uint8_t m_selected = 0;
  LightParams m_params;
  Scene* m_scene = nullptr;
  float m_distance = 0.0f;
  uint32_t m_checkStamp = 0;
  uint32_t m_transformStamp = 0;
};
