// Blob shadows: loading, placing and drawing.
#include "game/characters/CharacterShadows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/application/MathHelpers.h"
#include "game/level/ModelInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Bit for bit: only the very same input is sure to give the very same result.
bool SameBits(const Vector3& a, const Vector3& b) {
  const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

CharacterShadows::CharacterShadows() = default;
CharacterShadows::~CharacterShadows() { Reset(true); }

ModelInstance* CharacterShadows::GetInstance(int32_t index) const {
  return Valid(index) ? m_instances[static_cast<size_t>(index)].get() : nullptr;
}

Vector3 CharacterShadows::GetAppliedScale(int32_t index) const {
  return Valid(index) ? m_applied[static_cast<size_t>(index)] : Vector3();
}

void CharacterShadows::ApplyScale(int32_t index, const Vector3& scale) {
  m_applied[static_cast<size_t>(index)] = scale;
  ModelInstance* instance = m_instances[static_cast<size_t>(index)].get();
  AnimatedModel* model = instance ? instance->GetModel() : nullptr;
  // A shadow on level ground keeps its size step after step: the node, already at that scale,
  // is left alone rather than set again and its transforms recomputed to the same numbers.
  if (SceneNode* root = model ? model->GetNode(0) : nullptr) {
    if (!SameBits(root->GetScale(), scale)) root->SetScale(scale);
  }
}

void CharacterShadows::Allocate(int32_t count) {
  Reset(true);
  if (count < 0) count = 0;
  m_count = count;
  m_instances.clear();
  for (int32_t i = 0; i < count; ++i) m_instances.push_back(std::make_unique<ModelInstance>());
  m_scales.assign(static_cast<size_t>(count), Vector3());
  m_applied.assign(static_cast<size_t>(count), Vector3());
  m_enabled.assign(static_cast<size_t>(count), 0);
  m_heightScaled.assign(static_cast<size_t>(count), 0);
  m_heightOffset = kHeightOffset;
}

void CharacterShadows::SetShadow(int32_t index, int32_t modelId, int32_t materialId, const Vector3& scale,
                                 bool heightScaled, bool visible) {
  if (!Valid(index)) return;
  const size_t i = static_cast<size_t>(index);
  m_scales[i] = scale;
  m_heightScaled[i] = heightScaled ? 1 : 0;
  ModelInstance& instance = *m_instances[i];
  if (modelId < 1) {
    instance.SetVisible(false);
    m_enabled[i] = 0;
    return;
  }
  if (!instance.GetModel()) instance.LoadModel(modelId);
  instance.SetMaterial(materialId > 0 ? materialId : -1);
  if (instance.GetModel()) instance.ApplyMaterial();
  if (!heightScaled) ApplyScale(index, scale);
  if (visible && instance.GetModel()) {
    instance.SetVisible(m_show);
    m_enabled[i] = 1;
  } else {
    instance.SetVisible(false);
    m_enabled[i] = 0;
  }
}

void CharacterShadows::SetShadowVisible(int32_t index, bool visible) {
  if (!Valid(index)) return;
  const size_t i = static_cast<size_t>(index);
  ModelInstance& instance = *m_instances[i];
  if (visible && !instance.GetModel()) return;
  instance.SetVisible(visible && m_show);
  m_enabled[i] = visible ? 1 : 0;
}

void CharacterShadows::SetVisible(bool on) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_enabled[static_cast<size_t>(i)]) m_instances[static_cast<size_t>(i)]->SetVisible(on && m_show);
  }
}

void CharacterShadows::SetGroundNormal(const Vector3& n) {
  if (!m_visible) return;
  if (m_normalKnown && SameBits(n, m_normal)) return;
  const Vector3 forward(n.x * n.y, -(n.x * n.x + n.z * n.z), n.y * n.z);
  RotationFromDirection(m_rotation, forward, n);
  m_normal = n;
  m_normalKnown = true;
}

void CharacterShadows::Place(const Vector3& groundPoint, const Vector3* character) {
  if (!m_visible) return;
  m_groundPoint = groundPoint;
  m_groundPoint.z += m_heightOffset;
  float c = 1.0f;
  if (character) {
    const float d2 = (*character - groundPoint).LengthSquared();
    c = std::max(1.0f - d2 / 16.0f, 0.5f);
  }
  for (int32_t i = 0; i < m_count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (m_enabled[k] && m_heightScaled[k]) ApplyScale(i, m_scales[k] * c);
  }
}

void CharacterShadows::Update(int32_t dtMs) {
  if (!m_visible) return;
  for (int32_t i = 0; i < m_count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (!m_enabled[k]) continue;
    ModelInstance& instance = *m_instances[k];
    const float lift = static_cast<float>(i) * 0.01f;
    instance.SetPosition(m_groundPoint + Vector3(lift, lift, lift));
    instance.SetRotation(m_rotation);
    if (instance.GetModel() && instance.IsDrawable()) instance.Update(dtMs);
  }
}

void CharacterShadows::PrepareRender() {
  for (int32_t i = 0; i < m_count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (m_enabled[k] && m_instances[k]->GetModel() && m_instances[k]->IsDrawable()) m_instances[k]->PrepareRender();
  }
}

void CharacterShadows::ReleaseModels() {
  for (auto& instance : m_instances) instance->ReleaseModel();
}

void CharacterShadows::Reset(bool free) {
  if (free) ReleaseModels();
  m_instances.clear();
  m_scales.clear();
  m_applied.clear();
  m_enabled.clear();
  m_heightScaled.clear();
  m_groundPoint = Vector3();
  m_rotation = Quaternion();
  m_normalKnown = false;
  m_visible = true;
  m_held = false;
  m_show = false;
  m_count = 0;
}
