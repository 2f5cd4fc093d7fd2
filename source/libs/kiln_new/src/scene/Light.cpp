// Light registration and the per-frame refresh of a light's record from its node.
#include "scene/Light.h"

#include "scene/Scene.h"

// Keeps a light's record in step with its scene node. UpdateTransform copies direction and
// position from the node and raises the change counter; CheckChanged then compares that counter
// with its own stamp and turns any movement into the first flag. Changing scenes, and destruction,
// leave the old scene first.
Light::Light(SceneNode* parent, const Vector3& position, const Quaternion& rotation)
    : SceneNode(nullptr, parent, position, rotation, Vector3(1.0f, 1.0f, 1.0f)) {
  SetActive(true);
}

Light::~Light() {
  if (m_scene) m_scene->RemoveLight(this);
  m_scene = nullptr;
}

void Light::SetScene(Scene* scene) {
  if (m_scene) m_scene->RemoveLight(this);
  m_scene = scene;
  if (scene) scene->AddLight(this);
}

void Light::SetActive(bool active) {
  uint8_t value = active ? 1 : 0;
  if (value != m_active) m_params.m_secondChanged = 1;
  m_active = value;
}

void Light::CheckChanged() {
  if (m_params.m_changeCounter == m_checkStamp) return;
  m_checkStamp = m_params.m_changeCounter;
  m_params.m_firstChanged = 1;
}

void Light::UpdateTransform() {
  UpdateWorldTransformRecursive();
  if (!m_scene) return;
  const uint32_t stamp = GetWorldStamp();
  // Bits 8 to 15 of the stamp gate the direction, any bit the position: 0x0100 to 0x0101 refreshes
  // only the position, 0x0100 to 0x0200 both. This must run before m_transformStamp is overwritten
  // below.
  if (((stamp >> 8) & 0xFFu) != ((m_transformStamp >> 8) & 0xFFu)) {
    // The light shines back along the scene's forward axis as its node turns it.
    Vector3 forward = MatrixTransformVector(GetWorldMatrix().m, m_scene->GetForwardAxis());
    forward.Normalize();
    m_params.m_direction = -forward;
    ++m_params.m_changeCounter;
    if (m_params.m_kind == kLightSpot) {
      m_params.m_secondChanged = 1;
    } else {
      m_params.m_firstChanged = 1;
    }
  }
  if (stamp != m_transformStamp) {
    m_transformStamp = stamp;
    m_params.m_position = GetWorldPosition();
    ++m_params.m_changeCounter;
    m_params.m_secondChanged = 1;
  }
}
