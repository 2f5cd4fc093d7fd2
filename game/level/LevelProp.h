// LevelProp: a scenery prop with a model (record type 61 without "CanBeDestructed"). It places
// its model and plays the model block's animation; while the global defer flag is set (the
// loader sets it on level 2 until the level has started) a prop starts its animation at its
// level reset instead of at its start.
#pragma once
#include <cstdint>

#include "game/level/ModelObject.h"

class LevelProp : public ModelObject {
 public:
  static constexpr int32_t kRecordType = 61;

  LevelProp() = default;
  ~LevelProp() override = default;

  static void RegisterLevelKind();
  static void SetDeferAnimations(bool defer) { s_deferAnimations = defer; }
  static bool AreAnimationsDeferred() { return s_deferAnimations; }

  void Start() override;
  void Reset() override;
  bool IsAnimationStarted() const { return m_animationStarted; }

 private:
  bool m_animationStarted = false;
  static inline bool s_deferAnimations = false;
};
