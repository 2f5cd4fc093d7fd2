// CharacterShadows: a character's blob shadows: flat models placed on the ground under it,
// shrinking as it rises (down to half size four units up), turned to the ground's slope and
// shown or hidden with the character. Stacked shadows sit 0.01 apart so they do not fight for
// depth.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "game/level/ModelInstance.h"

class CharacterShadows {
 public:
  static constexpr float kHeightOffset = 0.15f;

  CharacterShadows();
  ~CharacterShadows();
  CharacterShadows(const CharacterShadows&) = delete;
  CharacterShadows& operator=(const CharacterShadows&) = delete;

  void Allocate(int32_t count);
  void SetShadow(int32_t index, int32_t modelId, int32_t materialId, const Vector3& scale, bool heightScaled,
                 bool visible);
  void SetShadowVisible(int32_t index, bool visible);
  void SetVisible(bool on);
  void SetGroundNormal(const Vector3& normal);
  // character: the character's position, or null for full size.
  void Place(const Vector3& groundPoint, const Vector3* character);
  void Update(int32_t dtMs);
  void PrepareRender();
  void ReleaseModels();
  // Hints for a crowd's step (see Npc::PrefetchStep): the shadows themselves, then, once those
  // are in, what each step reads through them. Nothing changes.
  void PrefetchShadows() const;
  void PrefetchModels() const;
  void Reset(bool free);
  void Release() { Reset(false); }

  int32_t GetCount() const { return m_count; }
  ModelInstance* GetInstance(int32_t index) const;
  bool IsEnabled(int32_t index) const { return Valid(index) && m_shadows[index].enabled; }
  const Vector3& GetGroundPoint() const { return m_groundPoint; }
  const Quaternion& GetRotation() const { return m_rotation; }
  // The scale the shadow was given (before any height factor); zero for an index out of range.
  Vector3 GetScale(int32_t index) const { return Valid(index) ? m_shadows[index].scale : Vector3(); }
  // The scale last given to the shadow's node (its stored scale times the height factor).
  Vector3 GetAppliedScale(int32_t index) const;
  float GetHeightOffset() const { return m_heightOffset; }
  void SetHeightOffset(float offset) { m_heightOffset = offset; }

  bool m_visible = true;
  bool m_held = false;
  bool m_show = false;

 private:
  // Everything of one shadow in one place: the walks of every step read them together.
  struct Shadow {
    bool enabled = false;
    bool heightScaled = false;
    Vector3 scale;
    Vector3 applied;
    // The model whose root last took `applied` here (null: none yet), and the root's scale
    // counter right after.
    const AnimatedModel* scaledModel = nullptr;
    uint8_t scaleCount = 0;
    // The model's root as of its load, read only to prefetch it.
    const void* root = nullptr;
    ModelInstance instance;
  };

  static uint8_t ScaleCount(const SceneNode& root);
  bool Valid(int32_t index) const { return index >= 0 && index < m_count; }
  // False only when the shadow is surely off: the walks then leave its record unread.
  bool MayBeEnabled(int32_t index) const { return index >= kMaskedShadows || ((m_enabledMask >> index) & 1u) != 0; }
  void SetEnabled(Shadow& shadow, int32_t index, bool enabled);
  void ApplyScale(Shadow& shadow, const Vector3& scale);

  static constexpr int32_t kMaskedShadows = 32;
  int32_t m_count = 0;
  // Bit i: shadow i (below kMaskedShadows) is enabled; kept beside the record's own flag.
  uint32_t m_enabledMask = 0;
  std::unique_ptr<Shadow[]> m_shadows;
  Vector3 m_groundPoint;
  Quaternion m_rotation;
  // The normal m_rotation was last made from (valid while m_normalKnown): a character on the
  // same ground triangle hands the same normal every step.
  Vector3 m_normal;
  bool m_normalKnown = false;
  float m_heightOffset = kHeightOffset;
};
