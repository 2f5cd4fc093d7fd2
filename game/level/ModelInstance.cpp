// The model component: loading through the model cache, animation playback, the three shown
// switches, camera facing and the dummy groups.
#include "game/level/ModelInstance.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/level/SpatialCellMgr.h"
#include "game/application/MathHelpers.h"
#include "game/collision/camera/CameraMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"

namespace {

const char* const kDummyPrefixes[ModelInstance::kDummyGroupCount] = {
    "Position_Dummy", "FinalPosition_Dummy", "CameraFocus_Dummy", "Grab_Dummy", "Movement_Dummy",
    "Barrel_Dummy", "Dummy_Damage01", "Dummy_Damage02", "DummyT_", "Dummy_Hand_R",
    "Dummy_Hand_L", "Dummy_ForeArm_R", "Dummy_ForeArm_L", "DummyE_", "Dummy_ProjectileTarget",
    "Dummy_Ride", "Dummy_WingFlapR", "Dummy_WingFlapL", "DummyWart_", "Dummy_Parasite",
    "Dummy_Head", "Dummy_Claw_R", "Dummy_Claw_L", "Dummy_Meteor_R", "Dummy_Meteor_L",
    "Dummy_Fatality", "Dummy_CamFatality", "Dummy_Back"};

constexpr float kSamePosition = 5e-5f;
constexpr int32_t kMinRestartFadeMs = 100;
constexpr float kLodDistance1 = 60.0f;
constexpr float kLodDistance2 = 80.0f;

}  // namespace

ModelInstance::ModelInstance() = default;

ModelInstance::~ModelInstance() { ReleaseModel(); }

const char* ModelInstance::DummyGroupPrefix(int group) {
  return group >= 0 && group < kDummyGroupCount ? kDummyPrefixes[group] : "";
}

bool ModelInstance::LoadModel(int32_t modelId) {
  if (m_model) return true;
  StaticModel* model = ModelCache::LoadByIndex(modelId, true);
  if (!model) {
    Log("model instance: model %d is not in the model pack", modelId);
    return false;
  }
  // The cache makes animated requests with the animated model's maker only.
  m_model = static_cast<AnimatedModel*>(model);
  m_model->m_updateMode = m_staticPose ? AnimatedModel::kUpdateImmediate : AnimatedModel::kUpdateByOwner;
  GameApp* app = GameApp::GetInstance();
  m_model->SetScene(app ? app->GetScene() : nullptr);
  m_model->SetCutoff(true);
  ApplyShown();
  BuildDummyTables();
  return true;
}

void ModelInstance::ReleaseModel() {
  for (std::vector<DummyRecord*>& group : m_dummyGroups) group.clear();
  if (m_model) ModelCache::Release(m_model);
  m_model = nullptr;
  m_animation = nullptr;
  m_materialLayer = nullptr;
}

void ModelInstance::ApplyShown() {
  if (!m_model) return;
  const bool shown = IsDrawable();
  m_model->SetVisible(shown);
  m_model->SetActive(shown);
}

void ModelInstance::SetVisible(bool visible) {
  m_visible = visible;
  ApplyShown();
}

void ModelInstance::SetHiddenByCell(bool hidden) {
  m_hiddenByCell = hidden;
  ApplyShown();
}

void ModelInstance::SetDrawEnabled(bool enabled) {
  m_drawEnabled = enabled;
  ApplyShown();
}

void ModelInstance::SetPosition(const Vector3& position) {
  if (!m_model) return;
  SceneNode* root = m_model->GetNode(0);
  if (!root) return;
  const Vector3 current = root->GetPosition();
  if (std::fabs(current.x - position.x) <= kSamePosition && std::fabs(current.y - position.y) <= kSamePosition &&
      std::fabs(current.z - position.z) <= kSamePosition)
    return;
  root->SetPosition(position);
  m_transformChanged = true;
}

void ModelInstance::SetRotation(const Quaternion& rotation) {
  if (!m_model) return;
  SceneNode* root = m_model->GetNode(0);
  if (root && root->GetRotation() != rotation) root->SetRotation(rotation);
}

Vector3 ModelInstance::GetPosition() const {
  SceneNode* root = m_model ? m_model->GetNode(0) : nullptr;
  return root ? root->GetPosition() : Vector3();
}

Quaternion ModelInstance::GetRotation() const {
  SceneNode* root = m_model ? m_model->GetNode(0) : nullptr;
  return root ? root->GetRotation() : Quaternion();
}

void ModelInstance::PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) {
  if (animationId < 1) {
    m_animation = nullptr;
    m_animationId = -1;
    OnAnimationStarted();
    return;
  }
  if (m_model) {
    m_model->m_speed = 1.0f;
    m_model->m_paused = 0;
  }
  m_targetPercent = -1;
  m_animationClock = 0.0f;
  Animation* previous = m_animation;
  m_animation = AnimationCache::GetByIndex(animationId);
  if (m_animation) {
    if (m_model) {
      if (m_animation != previous) {
        m_model->SetAnimation(m_animation, crossFadeMs, true);
      } else if (restart) {
        m_model->SetAnimation(m_animation, crossFadeMs > kMinRestartFadeMs ? crossFadeMs : kMinRestartFadeMs, true);
      }
      m_model->m_finished = 0;
      m_model->m_looping = loop ? 1 : 0;
    }
    m_animationId = animationId;
  }
  OnAnimationStarted();
}

void ModelInstance::SetAnimationTime(int32_t ms) {
  if (m_model) m_model->SetTime(ms);
}

void ModelInstance::SetBlendTime(int32_t ms) {
  if (m_model) m_model->SetCrossFadeTime(ms < 0 ? 0 : ms);
}

void ModelInstance::SetAnimationRange(int32_t startMs, int32_t endMs) {
  if (!m_model || startMs < 0 || endMs < startMs) return;
  m_model->m_rangeStart = startMs;
  m_model->m_rangeEnd = endMs;
  if (m_model->m_loopStart < startMs) m_model->m_loopStart = startMs;
  if (m_model->m_loopEnd > endMs) m_model->m_loopEnd = endMs;
  m_model->SetTime(startMs);
}

void ModelInstance::SetLoopRange(int32_t startMs, int32_t endMs) {
  if (!m_model || startMs < 0 || endMs < startMs) return;
  m_model->m_loopStart = startMs;
  m_model->m_loopEnd = endMs;
}

int32_t ModelInstance::GetAnimationLength() const {
  return m_model ? m_model->m_rangeEnd - m_model->m_rangeStart : 0;
}

int32_t ModelInstance::GetAnimationTime() const { return m_model ? m_model->m_time : 0; }

int32_t ModelInstance::GetPreviousAnimationTime() const {
  return m_model && m_model->m_previousTime >= 0 ? m_model->m_previousTime : GetAnimationTime();
}

bool ModelInstance::IsAnimationFinished() const { return m_model && m_model->m_finished != 0; }

bool ModelInstance::IsAnimationLooping() const { return m_model && m_model->m_looping != 0; }

void ModelInstance::SetLodFactor(float factor) {
  // From the engine's own distances rather than the current ones, so that a pooled model spawned
  // again does not compound the factor.
  if (m_model) m_model->SetLodDistances(kLodDistance1 * factor, kLodDistance2 * factor);
}

void ModelInstance::ApplyMaterial() {
  // Level materials resolve through the material manager, which is not part of the game yet:
  // no layer is found, so the model keeps the materials of its own data.
  m_materialLayer = nullptr;
}

void ModelInstance::Update(int32_t dtMs) {
  if (!m_model) return;
  if (m_faceCamera == 1 || m_faceCamera == 2) {
    if (CameraMgr* camera = CameraMgr::PeekInstance()) {
      float eye[3] = {0.0f, 0.0f, 0.0f};
      camera->GetCameraPosition(eye);
      Vector3 direction = Vector3(eye[0], eye[1], eye[2]) - GetPosition();
      if (m_faceCamera == 1) direction.z = 0.0f;
      Quaternion facing;
      DirectionToRotation(facing, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
      SetRotation(facing);
    }
  }
  if (!m_model->IsVisible()) m_model->SetVisible(true);
  const uint16_t loops = m_model->m_loopCount;
  if (m_animation) {
    if (m_targetPercent >= 0) {
      const float target = static_cast<float>(m_targetPercent) * static_cast<float>(m_animation->GetLength()) / 100.0f;
      m_animationClock += (target - m_animationClock) * static_cast<float>(dtMs) * 0.0033333336f;
      const int32_t length = m_model->m_rangeEnd - m_model->m_rangeStart;
      int32_t clock = static_cast<int32_t>(m_animationClock);
      if (length >= 1 && clock >= length) clock %= length;
      m_model->SetTime(clock);
    }
    if (m_model->GetAnimation() && !m_model->m_paused) m_model->Advance(dtMs);
  }
  if (m_model->m_loopCount != loops) OnAnimationStarted();
}

void ModelInstance::PrepareRender() {
  if (!m_model || m_staticPose) return;
  if (m_model->GetAnimation() && m_model->IsVisible()) m_model->ApplyAnimation(false);
}

void ModelInstance::BuildDummyTables() {
  for (std::vector<DummyRecord*>& group : m_dummyGroups) group.clear();
  if (!m_model) return;
  for (int g = 0; g < kDummyGroupCount; ++g) {
    const char* prefix = kDummyPrefixes[g];
    const size_t length = std::strlen(prefix);
    for (DummyRecord* dummy : m_model->GetDummies()) {
      if (!dummy || !dummy->node) continue;
      const InternedString& name = dummy->node->GetName();
      if (name.IsNull()) continue;
      if (name.length() >= length && strncasecmp(name.c_str(), prefix, length) == 0) m_dummyGroups[g].push_back(dummy);
    }
  }
}

DummyRecord* ModelInstance::GetDummy(int group, int index) const {
  if (group < 0 || group >= kDummyGroupCount || index < 0) return nullptr;
  const std::vector<DummyRecord*>& members = m_dummyGroups[group];
  return static_cast<size_t>(index) < members.size() ? members[static_cast<size_t>(index)] : nullptr;
}

int32_t ModelInstance::GetDummyCount(int group) const {
  return group >= 0 && group < kDummyGroupCount ? static_cast<int32_t>(m_dummyGroups[group].size()) : 0;
}

void ModelInstance::UpdateCellMask() {
  m_cellMask = SpatialCellMgr::ComputeCellMask(*this);
  m_cellMaskStale = false;
}
