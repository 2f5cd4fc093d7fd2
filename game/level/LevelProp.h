// LevelProp: a scenery prop with a model (record type 61 without "CanBeDestructed"). It places
// its model, plays the model block's animation and its own property animation ("Animation",
// which moves and turns it), plays a default sound at its model while shown, takes a material,
// preloads two interaction animations, and evaluates distant or small animated poses only every
// few frames. A cinematic prop ("UseForCinematics") holds its model only while shown. While the
// global defer flag is set (the loader sets it on level 2 until the level has started) a prop
// starts its model animation at its level reset instead.
#pragma once
#include <cstdint>
#include <vector>

#include "game/level/ModelObject.h"
#include "game/level/PropertyAnimation.h"
#include "game/sound/SoundDef.h"

class Animation;

// Its model instance answers through the prop: showing, cell hiding, animation starts and moves
// from outside (scripts, groups, cells, placements) reach the operations below.
class LevelProp : public ModelObject, public PropertyAnimationTarget, private ModelHooks {
 public:
  static constexpr int32_t kRecordType = 61;

  LevelProp() { m_model.SetHooks(this); }
  ~LevelProp() override;

  static void RegisterLevelKind();
  static void SetDeferAnimations(bool defer) { s_deferAnimations = defer; }
  static bool AreAnimationsDeferred() { return s_deferAnimations; }

  // ModelObject::Load, the property animation "Animation" with "animEnabled" as its playing
  // switch, then the prop's keys.
  void Load(LevelNode* record) override;
  void Start() override;
  void Reset() override;
  // Enabling an unsupported prop is ignored.
  void SetEnabled(bool enabled) override;
  // The model object's step, the property animation when it has tracks and plays, the sound.
  void Update(int32_t dtMs) override;
  // Pose evaluation, skipped for a few frames when culled far away or small, then the materials.
  void PrepareRender() override;
  void AddAttachedObject(PlacementBlock* placement) override;

  virtual void PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs);
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  // Showing a cinematic prop loads its model, hiding it unloads it; the sound follows.
  virtual void SetVisible(bool visible);
  virtual void SetHiddenByCell(bool hidden);

  bool IsAnimationStarted() const { return m_animationStarted; }
  bool IsSupported() const { return m_supported; }
  bool IsCinematic() const { return m_cinematic; }
  bool HasSound() const { return m_hasSound; }
  bool IsSmallAnimation() const { return m_smallAnimation; }
  int32_t GetSkipCounter() const { return m_skipCounter; }
  bool IsDestructible() const { return m_destructible; }
  SoundDef& GetDefaultSound() { return m_defaultSound; }
  Animation* GetInteractionAnimation(int index) const { return index == 0 || index == 1 ? m_interactionAnimations[index] : nullptr; }
  // The centre of the engine model's bounds plus the model's position.
  Vector3 GetSoundPoint() const;

  // The property-animation target: "Position/Position" and "Position/Rotation". Clearing starts
  // from where the model stands (a scripted move is kept), or from the placement before the
  // model is loaded.
  bool ClearChanges() override;
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override;
  bool ApplyChanges() override;

  PropertyAnimation& GetPropertyAnimation() { return m_propertyAnimation; }

 protected:
  // Loads and places the model; the level-of-detail factor once more, the cut-off switch and
  // the interaction animations.
  void SetupModel(bool playAnimation, bool initialiseModel);
  void PlaySound();

  bool m_destructible = false;

 private:
  bool OnModelVisible(bool visible) override {
    SetVisible(visible);
    return true;
  }
  bool OnModelHiddenByCell(bool hidden) override {
    SetHiddenByCell(hidden);
    return true;
  }
  bool OnModelPlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) override {
    PlayAnimation(animationId, loop, restart, crossFadeMs);
    return true;
  }
  bool OnModelPosition(const Vector3& position) override {
    SetPosition(position);
    return true;
  }
  bool OnModelRotation(const Quaternion& rotation) override {
    SetRotation(rotation);
    return true;
  }

  std::vector<PlacementBlock*> m_attachedPlacements;  // not owned
  SoundDef m_defaultSound;
  bool m_soundPending = false;  // the default sound starts on the first step
  Animation* m_interactionAnimations[2] = {nullptr, nullptr};
  bool m_animationStarted = false;
  PropertyAnimation m_propertyAnimation{this};
  Vector3 m_animatedPosition;
  Quaternion m_animatedRotation;
  int32_t m_interactionAnimationIds[2] = {-1, -1};
  int32_t m_defaultSoundId = 0;
  int32_t m_skipCounter = 0;
  float m_accumulatedMovement = 0.0f;
  bool m_useCutoff = false;
  bool m_canInteract = false;
  bool m_animatedChanged = false;
  bool m_hasSound = false;
  bool m_cinematic = false;
  bool m_smallAnimation = false;
  bool m_updateOnUpdate = false;
  bool m_supported = true;
  static inline bool s_deferAnimations = false;
};
