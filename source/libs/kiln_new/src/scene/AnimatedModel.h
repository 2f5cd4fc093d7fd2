// AnimatedModel: a StaticModel that plays one Animation at a time on its nodes. Joints bind to
// nodes by name; playback keeps a time, a range (with a loop range taking over after a wrap),
// looping or clamping and a speed (negative plays backwards towards the range end); every apply
// samples the joints' tracks into their nodes, cross-fading from the pose captured when the
// animation changed. Skinned meshes follow the nodes. There is no root motion.
#pragma once
#include <cstdint>
#include <vector>

#include "scene/StaticModel.h"

class Animation;
struct JointBlend;

class AnimatedModel : public StaticModel {
 public:
  // Update modes: apply at every change, apply in PrepareRender, or the owner applies.
  enum UpdateMode : int32_t { kUpdateImmediate = 0, kUpdateDeferred = 1, kUpdateByOwner = 2 };

  // A prototype, read afterwards with Load.
  AnimatedModel() = default;
  // An instance of a prototype (the model cache): no animation.
  explicit AnimatedModel(const StaticModel& prototype);
  // A clone that plays the source's animation from the source's playback state.
  AnimatedModel(const AnimatedModel& source);
  AnimatedModel& operator=(const AnimatedModel&) = delete;
  ~AnimatedModel() override;

  AnimatedModel* Clone() const override;
  // Applies the pose first in deferred mode, then brings the tree and bounds up to date.
  int PrepareRender() override;

  // Starts an animation (null stops), fading over fade ms from the current pose when a pose
  // was applied. restart plays from 0 over the whole length. 0 when no joint binds (nothing
  // changes), else 1.
  int SetAnimation(Animation* animation, int fade, bool restart);
  // Binds the joints to nodes of the same names; the number bound, 0 when none.
  int BindAnimation(Animation* animation);
  void SetCrossFadeTime(int ms);
  // Moves to time ms (clamped to the range end); negative times are ignored.
  void SetTime(int ms);
  // Moves the time by dt ms times the speed, wrapping or clamping at the range end.
  void Advance(int dt);
  // Writes the pose at the current time into the joint nodes (skipped when that time was
  // already applied, unless forced).
  void ApplyAnimation(bool force);
  // The same for dummy nodes only (culled models that still carry attachments).
  void ApplyAnimationUnblended(bool force);
  // Saves every joint node's pose in its blend record (made on first use).
  void CapturePose();

  // The maker the model cache uses for animated requests.
  static StaticModel* MakeForCache(const StaticModel* prototype);
  // Hands the model cache this maker and the mesh data the skinned sub-mesh and instance
  // makers, so that animated and skinned models load. Engine start calls it.
  static void RegisterMakers();

  Animation* GetAnimation() const { return m_animation; }
  SceneNode* GetJointNode(int joint) const {
    return (joint >= 0 && static_cast<size_t>(joint) < m_joints.size()) ? m_joints[static_cast<size_t>(joint)].node
                                                                        : nullptr;
  }
  const std::vector<JointBlend*>& GetBlendRecords() const { return m_blends; }

  // Playback state; the game writes the public fields directly.
  int32_t m_time = 0;
  int32_t m_previousTime = -1;
  int32_t m_lastAppliedTime = -1;
  int16_t m_fadeCounter = 0;
  int16_t m_fadeDuration = 0;
  float m_speed = 1.0f;
  int32_t m_rangeStart = 0;
  int32_t m_rangeEnd = 0;
  int32_t m_loopStart = 0;
  int32_t m_loopEnd = 0;
  uint16_t m_loopCount = 0;
  uint8_t m_looping = 1;
  uint8_t m_finished = 0;
  uint8_t m_poseApplied = 0;
  int32_t m_updateMode = kUpdateDeferred;
  uint8_t m_blendPositions = 1;
  uint8_t m_crossFade = 1;
  uint8_t m_paused = 0;
  // Set when the animation starts again from its beginning or loops; its reader clears it.
  uint8_t m_restarted = 0;

  // Asks for what applying the pose reads (joint slots, nodes, dummy records), so that the
  // misses overlap with other work; the model's own fields must be at hand.
  void PrefetchPose() const;

 private:
  int JointCount() const;
  void ResetKeyCaches();
  // The not-fading write of joint j: skipped for an all-constant joint nobody touched since.
  // pose: the animation's sampled pose at the current time, or null to sample here.
  bool WriteJoint(int j, SceneNode* node, const float* pose);
  void SampleJoint(int j, const float* pose, Vector3* position, Quaternion* rotation);

  Animation* m_animation = nullptr;
  // What one joint's write needs, together: each apply walks every joint of every model.
  struct JointSlot {
    SceneNode* node = nullptr;
    uint32_t nodeCounters = 0;  // the node's change word after this model last wrote it
    int16_t rotationKey = -1;   // key caches
    int16_t positionKey = -1;
    uint8_t animated = 0;       // some track is keyed
    uint8_t scaleAnimated = 0;
  };
  std::vector<JointSlot> m_joints;
  std::vector<JointBlend*> m_blends;
};
