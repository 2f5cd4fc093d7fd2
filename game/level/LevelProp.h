// LevelProp: a scenery prop with a model (record type 61 without "CanBeDestructed"). It places
// its model, plays the model block's animation and its own property animation ("Animation",
// which moves and turns it); while the global defer flag is set (the loader sets it on level 2
// until the level has started) a prop starts its model animation at its level reset instead.
#pragma once
#include <cstdint>

#include "game/level/ModelObject.h"
#include "game/level/PropertyAnimation.h"

class LevelProp : public ModelObject, public PropertyAnimationTarget {
 public:
  static constexpr int32_t kRecordType = 61;

  LevelProp() = default;
  ~LevelProp() override = default;

  static void RegisterLevelKind();
  static void SetDeferAnimations(bool defer) { s_deferAnimations = defer; }
  static bool AreAnimationsDeferred() { return s_deferAnimations; }

  // ModelObject::Load, then the property animation "Animation" with "animEnabled" as its playing
  // switch, and the level material ("Material", or "NodeMaterials" when that is below 0).
  void Load(LevelNode* record) override;
  void Start() override;
  void Reset() override;
  // The model object's step, then the property animation when it has tracks and plays.
  void Update(int32_t dtMs) override;
  // The model object's render preparation, then a changed level material is applied again.
  void PrepareRender() override;
  bool IsAnimationStarted() const { return m_animationStarted; }

  // The property-animation target: "Position/Position" and "Position/Rotation".
  bool ClearChanges() override;
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override;
  bool ApplyChanges() override;

  PropertyAnimation& GetPropertyAnimation() { return m_propertyAnimation; }

 private:
  bool m_animationStarted = false;
  PropertyAnimation m_propertyAnimation{this};
  Vector3 m_animatedPosition;
  Quaternion m_animatedRotation;
  float m_accumulatedMovement = 0.0f;
  bool m_animatedChanged = false;
  static inline bool s_deferAnimations = false;
};
