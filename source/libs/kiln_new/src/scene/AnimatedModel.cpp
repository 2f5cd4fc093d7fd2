// Animated models: binding, playback time, cross-fades and writing sampled poses into nodes.
#include "scene/AnimatedModel.h"

#include <algorithm>
#include <cmath>

#include "scene/Animation.h"
#include "scene/JointBlend.h"
#include "scene/MeshData.h"
#include "scene/ModelCache.h"
#include "scene/SceneNode.h"
#include "scene/SkinnedMesh.h"

namespace {
// Plays animations on a model's nodes. SetAnimation binds joints to nodes and captures the shown
// pose for a fade, Advance or SetTime moves the clock, and ApplyAnimation samples the joints at
// that clock and writes position, rotation and keyed scale into the nodes. In immediate mode those
// setters apply the pose themselves; in deferred mode PrepareRender does so before the base class
// prepares. The time last applied and each joint's node change word let repeated work be skipped.
// ToS16 and ToS32 saturate, so an overlong fade or time stops at the type's limit.
int16_t ToS16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t ToS32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

AnimatedModel::AnimatedModel(const StaticModel& prototype) : StaticModel(prototype) {}

AnimatedModel::AnimatedModel(const AnimatedModel& source) : StaticModel(source) {
  // Runs before the copies below because a restart resets time, range and loop count, which they
  // then overwrite. It binds the joints to this clone's own nodes. The update mode is still the
  // deferred default here, so no pose is written yet.
  if (source.m_animation) SetAnimation(source.m_animation, 100, true);
  m_time = source.m_time;
  m_previousTime = source.m_previousTime;
  m_lastAppliedTime = source.m_lastAppliedTime;
  m_fadeCounter = source.m_fadeCounter;
  m_fadeDuration = source.m_fadeDuration;
  m_speed = source.m_speed;
  m_rangeStart = source.m_rangeStart;
  m_rangeEnd = source.m_rangeEnd;
  m_loopStart = source.m_loopStart;
  m_loopEnd = source.m_loopEnd;
  m_loopCount = source.m_loopCount;
  m_looping = source.m_looping;
  m_finished = source.m_finished;
  m_poseApplied = source.m_poseApplied;
  m_updateMode = source.m_updateMode;
  m_crossFade = source.m_crossFade;
  m_blendPositions = source.m_blendPositions;
}

AnimatedModel::~AnimatedModel() {
  // Every blend record on this model's nodes is this model's, whichever animation made it.
  for (uint32_t i = 0; i < m_nodeCount; ++i) m_nodes[i].SetBlend(nullptr);
  // The list owns the records. The loop above has already taken them off the nodes, so no node is
  // left pointing at a deleted one.
  for (JointBlend* blend : m_blends) delete blend;
  m_blends.clear();
}

AnimatedModel* AnimatedModel::Clone() const { return new AnimatedModel(*this); }

StaticModel* AnimatedModel::MakeForCache(const StaticModel* prototype) {
  return prototype ? new AnimatedModel(*prototype) : new AnimatedModel;
}

void AnimatedModel::RegisterMakers() {
  ModelCache::SetAnimatedMaker(MakeForCache);
  MeshData::SetSkinnedMakers([](MeshData* owner) -> SubMesh* { return new SkinnedSubMesh(owner); },
                             [](MeshLodSet* lodSet, MeshData* data) -> MeshInstance* {
                               return new SkinnedMeshInstance(lodSet, data);
                             });
}

// BindAnimation can be called on its own with another animation, so the slot count and the current
// animation's joint count may differ. The smaller of the two keeps a joint index inside both.
int AnimatedModel::JointCount() const {
  const int bound = static_cast<int>(m_joints.size());
  return m_animation ? std::min(m_animation->GetJointCount(), bound) : 0;
}

// A key of -1 makes the next FindKey search the whole track. A key number kept from another
// animation would mean nothing in the new tracks.
void AnimatedModel::ResetKeyCaches() {
  for (JointSlot& slot : m_joints) {
    slot.rotationKey = -1;
    slot.positionKey = -1;
  }
}

int AnimatedModel::SetAnimation(Animation* animation, int fade, bool restart) {
  if (restart) {
    m_rangeStart = m_loopStart = 0;
    m_rangeEnd = m_loopEnd = animation ? animation->GetLength() : 0;
  }
  // Asking for the animation already set leaves its time alone while m_finished is clear. Once
  // that is set, the steps below run again without a new bind.
  if (animation == m_animation) {
    if (!m_finished) return 1;
  } else if (animation && BindAnimation(animation) == 0) {
    return 0;
  }
  m_animation = animation;
  // The slots now belong to the new animation while the nodes still show the old pose, because
  // BindAnimation writes nothing to them when m_crossFade is set. So this must follow the bind and
  // come before m_poseApplied is cleared, which CapturePose reads.
  if (m_crossFade) CapturePose();
  if (m_crossFade && m_poseApplied) {
    m_fadeDuration = ToS16(fade);
    m_fadeCounter = 0;
  } else {
    // With a duration of 0, ApplyAnimation's test for a counter below the duration fails and the
    // first pose is written unblended.
    m_fadeDuration = 0;
  }
  m_poseApplied = 0;
  // No time of 0 or more equals -1, so the next ApplyAnimation writes the new pose even if the
  // time has not moved.
  m_lastAppliedTime = -1;
  if (restart) {
    m_loopCount = 0;
    m_finished = 0;
    m_time = 0;
    m_previousTime = -1;
    m_restarted = 1;
  }
  ResetKeyCaches();
  ResetDummies();
  if (animation && m_updateMode == kUpdateImmediate && IsVisible()) ApplyAnimation(false);
  return 1;
}

int AnimatedModel::BindAnimation(Animation* animation) {
  if (!animation) return 0;
  animation->EnsureKeys();
  const int n = animation->GetJointCount();
  int first = -1;
  for (int j = 0; j < n && first < 0; ++j) {
    if (FindNode(animation->GetJointName(j))) first = j;
  }
  // The slots have not been touched yet: when no name matches, the old binding stays.
  if (first < 0) return 0;
  const size_t size = static_cast<size_t>(n);
  m_joints.assign(size, JointSlot());
  int bound = 0;
  // Joints before first were just found to have no node, so their slots keep a null node and later
  // passes skip them. With matches at joints 2 and 4 of 5, the loop covers 2 to 4 and the result
  // is 2.
  for (int j = first; j < n; ++j) {
    SceneNode* node = FindNode(animation->GetJointName(j));
    const size_t at = static_cast<size_t>(j);
    JointSlot& slot = m_joints[at];
    slot.node = node;
    const bool positionConstant = animation->PositionTrack(j).IsConstant();
    const bool rotationConstant = animation->RotationTrack(j).IsConstant();
    slot.scaleAnimated = animation->ScaleTrack(j).IsConstant() ? 0 : 1;
    slot.animated = (positionConstant && rotationConstant && !slot.scaleAnimated) ? 0 : 1;
    if (!node) continue;
    ++bound;
    // Without cross-fades the constant parts are written once, here.
    if (!m_crossFade) {
      if (positionConstant) node->SetPosition(animation->ConstantPosition(j));
      if (rotationConstant) node->SetRotation(animation->ConstantRotation(j));
    }
  }
  return bound;
}

// SetAnimation replaces this duration with its own fade argument; what lasts beyond that is
// whether fades happen at all.
void AnimatedModel::SetCrossFadeTime(int ms) {
  m_fadeDuration = ToS16(ms);
  m_crossFade = ms > 0 ? 1 : 0;
}

void AnimatedModel::CapturePose() {
  if (!m_animation) return;
  const int n = JointCount();
  for (int j = 0; j < n; ++j) {
    SceneNode* node = m_joints[static_cast<size_t>(j)].node;
    if (!node) continue;
    JointBlend* blend = node->GetBlend();
    if (!blend) {
      blend = new JointBlend;
      // Nodes without a parent and dummy nodes get no saved position, so a fade blends their
      // rotation while their position goes straight to the new animation's.
      if (node->GetParent() && !node->IsDummy()) blend->position = std::make_unique<Vector3>();
      m_blends.push_back(blend);
      node->SetBlend(blend);
    }
    // In the middle of a fade the nodes hold the blended pose, so a new fade starts from what was
    // last written. Without an applied pose the record is made but not filled, and SetAnimation
    // starts no fade.
    if (m_poseApplied) {
      blend->rotation = node->GetRotation();
      if (blend->position) *blend->position = node->GetPosition();
    }
  }
}

void AnimatedModel::SetTime(int ms) {
  if (!m_animation || ms < 0) return;
  m_previousTime = m_time;
  m_time = std::min(ms, m_rangeEnd);
  ResetKeyCaches();
  if (m_updateMode == kUpdateImmediate && IsVisible()) ApplyAnimation(false);
}

void AnimatedModel::Advance(int dt) {
  // Truncated toward zero; a speed that would overflow the time saturates instead.
  const double scaled = static_cast<double>(dt) * static_cast<double>(m_speed);
  // At speed 0.5 a dt of 33 gives a step of 16. An infinite or NaN product gives 0.
  const int32_t step = std::isfinite(scaled) ? ToS32(static_cast<int64_t>(std::clamp(scaled, -2e9, 2e9))) : 0;
  m_previousTime = m_time;
  m_time = ToS32(static_cast<int64_t>(m_time) + step);
  // Forward play ends on reaching the range end, backward play on passing below it. At speed 0
  // neither test holds.
  const bool reached = (m_speed > 0.0f && m_time >= m_rangeEnd) || (m_speed < 0.0f && m_time < m_rangeEnd);
  if (reached) {
    if (m_looping) {
      ++m_loopCount;
      m_restarted = 1;
      // The overshoot carries into the loop: with range end 1000, loop start 400 and a time of
      // 1023, span is 600, over is 23 and the new time is 423. Playing backwards from 1000 to 0,
      // span would be negative, so it becomes 1, over is 0 and the time returns to the loop start.
      const int64_t span = std::max<int64_t>(1, static_cast<int64_t>(m_rangeEnd) - m_loopStart);
      const int64_t over = (static_cast<int64_t>(m_time) - m_rangeEnd) % span;
      m_time = ToS32(std::max(m_loopStart, m_rangeStart) + over);
      // Changed after span and over are worked out, since both refer to the end that was just
      // passed.
      m_rangeEnd = m_loopEnd;
    } else {
      m_time = m_rangeEnd;
    }
    // Set on a wrap as well as on a stop, so SetAnimation with the same animation does not return
    // early after the first loop.
    m_finished = 1;
  }
  // The fade runs on elapsed time whichever way the animation plays, so backward play never
  // drives the blend factor below 0.
  const int64_t counter = static_cast<int64_t>(m_fadeCounter) + std::abs(static_cast<int64_t>(step));
  // Stopping at the duration ends the fade: with a duration of 200, a counter of 190 and a step of
  // 33 give 200, which is no longer below it.
  m_fadeCounter = ToS16(std::min<int64_t>(counter, m_fadeDuration));
  if (m_updateMode == kUpdateImmediate && m_animation && IsVisible()) ApplyAnimation(false);
}

// A shared pose is copied from joint j's block, position first and then rotation. Without one, the
// constants are filled in first so that a keyed track holding no keys still gives a defined value,
// and the slot's key caches speed up the search.
void AnimatedModel::SampleJoint(int j, const float* pose, Vector3* position, Quaternion* rotation) {
  if (pose) {
    const float* p = pose + static_cast<size_t>(j) * Animation::kPoseStride;
    *position = Vector3(p[0], p[1], p[2]);
    *rotation = Quaternion(p[3], p[4], p[5], p[6]);
    return;
  }
  const size_t at = static_cast<size_t>(j);
  *position = m_animation->ConstantPosition(j);
  if (!m_animation->PositionTrack(j).IsConstant()) {
    m_animation->SamplePosition(j, m_time, &m_joints[at].positionKey, position);
  }
  *rotation = m_animation->ConstantRotation(j);
  if (!m_animation->RotationTrack(j).IsConstant()) {
    m_animation->SampleRotation(j, m_time, &m_joints[at].rotationKey, rotation);
  }
}

bool AnimatedModel::WriteJoint(int j, SceneNode* node, const float* pose) {
  JointSlot& slot = m_joints[static_cast<size_t>(j)];
  // An all-constant joint has the same value at every time, so an unchanged word means the node
  // still holds it.
  if (!slot.animated && node->GetChangeWord() == slot.nodeCounters) return false;
  Vector3 position;
  Quaternion rotation;
  SampleJoint(j, pose, &position, &rotation);
  node->SetRotation(rotation);
  node->SetPosition(position);
  if (slot.scaleAnimated) {
    Vector3 scale = m_animation->ConstantScale(j);
    // The slot caches a key for rotation and for position but not for scale, so this searches the
    // track from scratch.
    m_animation->SampleScale(j, m_time, nullptr, &scale);
    node->SetScale(scale);
  }
  // Read after the setters, so this model's own writes do not look like someone else's at the next
  // call.
  slot.nodeCounters = node->GetChangeWord();
  return true;
}

void AnimatedModel::PrefetchPose() const {
  // In a crowd nothing of a model is still cached from the step before: asking for what the
  // pose reads, in the order it reads it, lets the misses overlap with one another and with
  // sampling the keys instead of stalling one at a time.
  const char* joints = reinterpret_cast<const char*>(m_joints.data());
  // The second argument is 1 where the memory will be written and 0 where it is only read. These
  // are hints and do not change the data.
  for (size_t at = 0; at < m_joints.size() * sizeof(JointSlot); at += 64) __builtin_prefetch(joints + at, 1, 2);
  for (uint32_t i = 0; i < m_nodeCount; ++i) {
    const char* node = reinterpret_cast<const char*>(&m_nodes[i]);
    __builtin_prefetch(node, 1, 2);
    __builtin_prefetch(node + 64, 1, 2);
    __builtin_prefetch(node + 128, 1, 2);
  }
  const char* list = reinterpret_cast<const char*>(m_dummies.data());
  for (size_t at = 0; at < m_dummies.size() * sizeof(DummyRecord*); at += 64) __builtin_prefetch(list + at, 0, 2);
  // The dummy offsets touch only a record's first line.
  for (size_t i = 0; i < m_dummyBlockSize; ++i) __builtin_prefetch(&m_dummyBlock[i], 1, 2);
}

void AnimatedModel::ApplyAnimation(bool force) {
  if (m_animation && (m_time != m_lastAppliedTime || force)) {
    // A forced apply does not record its time, so it does not by itself make the next ordinary
    // apply skip.
    if (!force) m_lastAppliedTime = m_time;
    m_poseApplied = 1;
    PrefetchPose();
    m_animation->EnsureKeys();
    const float* pose = m_animation->SampledPose(m_time);
    // A culled model gets the plain pose without blending. The counter being below the duration
    // also keeps the division on the next line from dividing by 0.
    const bool fading = GetCullResult() != kCullRejected && m_fadeCounter < m_fadeDuration;
    const float b = fading ? static_cast<float>(m_fadeCounter) / static_cast<float>(m_fadeDuration) : 1.0f;
    bool written = false;
    for (int j = JointCount() - 1; j >= 0; --j) {
      SceneNode* node = m_joints[static_cast<size_t>(j)].node;
      if (!node) continue;
      if (!fading) {
        // The call stands before the || on purpose: the other way round, the first written joint
        // would stop the rest from being written.
        written = WriteJoint(j, node, pose) || written;
        continue;
      }
      Vector3 position;
      Quaternion rotation;
      SampleJoint(j, pose, &position, &rotation);
      if (const JointBlend* blend = node->GetBlend()) {
        // b is the share of the new pose. At 50 ms of a 200 ms fade it is 0.25, so the position
        // lies three quarters of the way back to the captured one.
        if (blend->position && m_blendPositions) position = position + (*blend->position - position) * (1.0f - b);
        Quaternion::Slerp(rotation, blend->rotation, rotation, b);
      }
      node->SetRotation(rotation);
      node->SetPosition(position);
      if (m_joints[static_cast<size_t>(j)].scaleAnimated) {
        Vector3 scale = m_animation->ConstantScale(j);
        m_animation->SampleScale(j, m_time, nullptr, &scale);
        node->SetScale(scale);
      }
      written = true;
    }
    // In deferred mode the tree is left to the base class, which PrepareRender calls right after
    // this.
    if (written && m_updateMode != kUpdateDeferred && m_nodeCount > 0) {
      // Stamped as the prepare's own tree update stamps it, so the frame's prepare does not walk
      // the tree again when nothing moved since (an attached node's bump still makes it walk).
      m_treeStamp = m_nodesChanged;
      UpdateNodeTree();
      if (m_nodesChanged != m_boundsStamp) UpdateBounds();
    }
  }
  UpdateDummyOffsets();
}

void AnimatedModel::ApplyAnimationUnblended(bool force) {
  // Neither m_lastAppliedTime nor m_poseApplied is set here, because joints on ordinary nodes are
  // still unwritten. A later ApplyAnimation at the same time therefore still does the full work.
  if (m_animation && (m_time != m_lastAppliedTime || force)) {
    m_animation->EnsureKeys();
    const float* pose = m_animation->SampledPose(m_time);
    bool written = false;
    for (int j = JointCount() - 1; j >= 0; --j) {
      SceneNode* node = m_joints[static_cast<size_t>(j)].node;
      if (node && node->IsDummy()) written = WriteJoint(j, node, pose) || written;
    }
    if (written && m_updateMode != kUpdateDeferred && m_nodeCount > 0) {
      m_treeStamp = m_nodesChanged;
      UpdateNodeTree();
    }
  }
  UpdateDummyOffsets();
}

int AnimatedModel::PrepareRender() {
  if (m_updateMode == kUpdateDeferred && m_animation && IsVisible()) ApplyAnimation(false);
  return StaticModel::PrepareRender();
}
