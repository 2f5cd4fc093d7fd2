// WeaponDisplayObject (record type 240): one of the hero's weapon sets standing as a model in the
// menu level, hidden until the weapon screen shows it, moved and turned by its own keyframe
// animation ("Position/Position" and "Position/Rotation" tracks). The factory keeps these in the
// weapon display list; FindWeaponDisplayObject picks one by its weapon set.
#pragma once
#include <cstdint>

#include "game/level/ModelObject.h"
#include "game/level/PropertyAnimation.h"

class WeaponDisplayObject : public ModelObject, public PropertyAnimationTarget {
 public:
  static constexpr int32_t kRecordType = 240;
  // Squared movement that asks for a new visibility-cell mask (one move of 15 units).
  static constexpr float kCellRefreshMovement = 225.0f;

  WeaponDisplayObject() { m_animationEnded = false; }
  ~WeaponDisplayObject() override;

  static void RegisterLevelKind();

  // ModelObject::Load, then "WeaponSetId", "Animation", "animEnabled", "Material" and, with a
  // negative material, "NodeMaterials".
  void Load(LevelNode* record) override;
  // The model at its placement, level-of-detail distances stretched and no distance cutoff; the
  // animation at 0; hidden.
  void Start() override;
  void Reset() override {}
  void Update(int32_t dtMs) override;
  void PrepareRender() override;

  virtual void SetPosition(const Vector3& position) { m_model.SetPosition(position); }
  virtual void SetRotation(const Quaternion& rotation) { m_model.SetRotation(rotation); }
  bool ClearChanges() override;
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override;
  bool ApplyChanges() override;
  virtual void SetVisible(bool visible) { m_model.SetVisible(visible); }
  virtual void SetHiddenByCell(bool hidden) { m_model.SetHiddenByCell(hidden); }

  int32_t GetWeaponSetId() const { return m_weaponSetId; }
  PropertyAnimation* GetAnimation() const { return m_animation; }
  float GetAccumulatedMovement() const { return m_accumulatedMovement; }

 private:
  PropertyAnimation* m_animation = nullptr;  // owned
  float m_accumulatedMovement = 0.0f;
  Vector3 m_animatedPosition;
  Quaternion m_animatedRotation;
  bool m_changed = false;
  int32_t m_weaponSetId = 0;
};

// The first display object of the weapon display list showing the set; null when none.
WeaponDisplayObject* FindWeaponDisplayObject(int32_t weaponSetId);
