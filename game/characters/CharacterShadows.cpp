// Blob shadows: loading, placing and drawing.
#include "game/characters/CharacterShadows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "game/application/MathHelpers.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Bit for bit: only the very same input is sure to give the very same result.
bool SameBits(const Vector3& a, const Vector3& b) {
  // Comparing bits makes 0.0 and -0.0 different, which costs one needless update at worst, while a
  // NaN matches the same NaN.
  const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

CharacterShadows::CharacterShadows() = default;
CharacterShadows::~CharacterShadows() { Reset(true); }

ModelInstance* CharacterShadows::GetInstance(int32_t index) const {
  return Valid(index) ? &m_shadows[index].instance : nullptr;
}

Vector3 CharacterShadows::GetAppliedScale(int32_t index) const {
  return Valid(index) ? m_shadows[index].applied : Vector3();
}

// Bits 16 to 23 of the change word: 0x00050003 gives 5.
uint8_t CharacterShadows::ScaleCount(const SceneNode& root) { return static_cast<uint8_t>(root.GetChangeWord() >> 16); }

void CharacterShadows::ApplyScale(Shadow& shadow, const Vector3& scale) {
  AnimatedModel* model = shadow.instance.GetModel();
  SceneNode* root = model ? model->GetNode(0) : nullptr;
  // Nobody has scaled the node since it took these very bits here: setting them again would
  // change nothing but tell the model that its tree moved.
  if (root && model == shadow.scaledModel && ScaleCount(*root) == shadow.scaleCount && SameBits(scale, shadow.applied))
    return;
  // Recorded even without a root, so GetAppliedScale still answers. The null scaledModel then
  // keeps the next call from being skipped once a model is there.
  shadow.applied = scale;
  shadow.scaledModel = root ? model : nullptr;
  if (!root) return;
  root->SetScale(scale);
  // Read after SetScale, so that the change made here is already counted and only a later one by
  // someone else shows as a difference.
  shadow.scaleCount = ScaleCount(*root);
}

// The one place that writes both the record's flag and its mask bit, so they can't drift apart.
// Shadow 3 uses bit 0x8. From index 32 on there is only the flag, as the shift would be undefined,
// and MayBeEnabled answers true for those.
void CharacterShadows::SetEnabled(Shadow& shadow, int32_t index, bool enabled) {
  shadow.enabled = enabled;
  if (index >= kMaskedShadows) return;
  const uint32_t bit = 1u << index;
  m_enabledMask = enabled ? (m_enabledMask | bit) : (m_enabledMask & ~bit);
}

// Drops the old shadows and starts with fresh records; a negative count becomes 0. The height
// offset is restored here because Reset leaves it alone. Reset also clears m_show, so shadows set
// up afterwards stay hidden until it is raised.
void CharacterShadows::Allocate(int32_t count) {
  Reset(true);
  if (count < 0) count = 0;
  m_count = count;
  m_shadows.reset(count > 0 ? new Shadow[static_cast<size_t>(count)] : nullptr);
  m_heightOffset = kHeightOffset;
}

void CharacterShadows::SetShadow(int32_t index, int32_t modelId, int32_t materialId, const Vector3& scale,
                                 bool heightScaled, bool visible) {
  if (!Valid(index)) return;
  Shadow& shadow = m_shadows[index];
  shadow.scale = scale;
  shadow.heightScaled = heightScaled;
  ModelInstance& instance = shadow.instance;
  // A model number below 1 turns the shadow off but keeps its loaded model and the new scale.
  if (modelId < 1) {
    instance.SetVisible(false);
    SetEnabled(shadow, index, false);
    return;
  }
  // A model already loaded stays, whatever modelId says; ReleaseModels has to come first for
  // another one to load.
  if (!instance.GetModel()) {
    instance.LoadModel(modelId);
    shadow.root = instance.GetModel() ? instance.GetModel()->GetNode(0) : nullptr;
  }
  instance.SetMaterial(materialId > 0 ? materialId : -1);
  if (instance.GetModel()) instance.ApplyMaterial();
  // A height-scaled shadow gets its scale in Place, where the distance to the ground is known.
  if (!heightScaled) ApplyScale(shadow, scale);
  if (visible && instance.GetModel()) {
    // Enabled records the wish, while being seen also needs m_show. A shadow enabled while m_show
    // is off can thus still be brought up by SetVisible(true) later.
    instance.SetVisible(m_show);
    SetEnabled(shadow, index, true);
  } else {
    instance.SetVisible(false);
    SetEnabled(shadow, index, false);
  }
}

void CharacterShadows::SetShadowVisible(int32_t index, bool visible) {
  if (!Valid(index)) return;
  Shadow& shadow = m_shadows[index];
  // Without a model a shadow can be turned off but not on.
  if (visible && !shadow.instance.GetModel()) return;
  shadow.instance.SetVisible(visible && m_show);
  SetEnabled(shadow, index, visible);
}

// Touches the instances only and leaves the enabled flags, so showing again brings back just the
// shadows that were on before.
void CharacterShadows::SetVisible(bool on) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (MayBeEnabled(i) && m_shadows[i].enabled) m_shadows[i].instance.SetVisible(on && m_show);
  }
}

void CharacterShadows::SetGroundNormal(const Vector3& n) {
  if (!m_visible) return;
  if (m_normalKnown && SameBits(n, m_normal)) return;
  // Lies in the ground plane: its dot product with n is zero for every n. Flat ground, n = (0, 0,
  // 1), gives (0, -1, 0).
  const Vector3 forward(n.x * n.y, -(n.x * n.x + n.z * n.z), n.y * n.z);
  RotationFromDirection(m_rotation, forward, n);
  m_normal = n;
  m_normalKnown = true;
}

// Stores the point that Update puts the shadows on, so it belongs before Update in a step.
void CharacterShadows::Place(const Vector3& groundPoint, const Vector3* character) {
  if (!m_visible) return;
  m_groundPoint = groundPoint;
  m_groundPoint.z += m_heightOffset;
  float c = 1.0f;
  if (character) {
    const float d2 = (*character - groundPoint).LengthSquared();
    // The distance is taken from the ground point before the height offset. At 2 units d2 is 4 and
    // the factor 0.75; from d2 = 8, about 2.83 units, it stays at 0.5.
    c = std::max(1.0f - d2 / 16.0f, 0.5f);
  }
  for (int32_t i = 0; i < m_count; ++i) {
    if (!MayBeEnabled(i)) continue;
    Shadow& shadow = m_shadows[i];
    if (shadow.enabled && shadow.heightScaled) ApplyScale(shadow, shadow.scale * c);
  }
}

void CharacterShadows::Update(int32_t dtMs) {
  if (!m_visible) return;
  for (int32_t i = 0; i < m_count; ++i) {
    if (!MayBeEnabled(i)) continue;
    Shadow& shadow = m_shadows[i];
    if (!shadow.enabled) continue;
    ModelInstance& instance = shadow.instance;
    // The lift goes along all three axes: shadow 2 is moved by 0.02 in x, y and z.
    const float lift = static_cast<float>(i) * 0.01f;
    instance.SetPosition(m_groundPoint + Vector3(lift, lift, lift));
    instance.SetRotation(m_rotation);
    if (instance.GetModel() && instance.IsDrawable()) instance.Update(dtMs);
  }
}

void CharacterShadows::PrepareRender() {
  for (int32_t i = 0; i < m_count; ++i) {
    if (!MayBeEnabled(i)) continue;
    ModelInstance& instance = m_shadows[i].instance;
    if (m_shadows[i].enabled && instance.GetModel() && instance.IsDrawable()) instance.PrepareRender();
  }
}

void CharacterShadows::ReleaseModels() {
  for (int32_t i = 0; i < m_count; ++i) {
    m_shadows[i].instance.ReleaseModel();
    // A model loaded later may come at the same address with its own scale.
    m_shadows[i].scaledModel = nullptr;
    m_shadows[i].root = nullptr;
  }
}

void CharacterShadows::PrefetchShadows() const {
  // A record's fields and its instance up to the dummy groups, which close the instance and which
  // no step of a shadow reads: a quarter of the record. Records of shadows that are off are left.
  constexpr size_t kLine = 64;
  constexpr size_t kInstanceHead =
      sizeof(ModelInstance) - ModelInstance::kDummyGroupCount * sizeof(std::vector<DummyRecord*>);
  for (int32_t i = 0; i < m_count; ++i) {
    if (!MayBeEnabled(i)) continue;
    const Shadow& shadow = m_shadows[i];
    const uintptr_t start = reinterpret_cast<uintptr_t>(&shadow);
    const uintptr_t end = reinterpret_cast<uintptr_t>(&shadow.instance) + kInstanceHead;
    // Rounds the start down to its cache line, as a record needn't begin on one: from 0x1030 the
    // walk starts at 0x1000 and so covers the first bytes too.
    for (uintptr_t line = start & ~uintptr_t{kLine - 1}; line < end; line += kLine)
      __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

void CharacterShadows::PrefetchModels() const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (!MayBeEnabled(i)) continue;
    const Shadow& shadow = m_shadows[i];
    if (!shadow.enabled) continue;
    // The root's position and change counters, and the material slot the step copies into.
    if (const AnimatedModel* model = shadow.instance.GetModel()) __builtin_prefetch(static_cast<const NodeOwner*>(model));
    if (shadow.root) __builtin_prefetch(shadow.root);
    shadow.instance.PrefetchLayerTargets();
  }
}

void CharacterShadows::Reset(bool free) {
  // Has to come before the records go and m_count drops to 0, since ReleaseModels walks both.
  if (free) ReleaseModels();
  m_shadows.reset();
  m_groundPoint = Vector3();
  m_rotation = Quaternion();
  m_normalKnown = false;
  m_enabledMask = 0;
  m_visible = true;
  m_held = false;
  m_show = false;
  m_count = 0;
}
