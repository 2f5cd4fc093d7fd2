// The model component: loading through the model cache, animation playback and the percentage
// drive, the three shown switches, camera facing, the dummy groups and queries, the culled-model
// path and the checkpoint state. The level-material steps live in ModelInstanceMaterials.cpp.
#include "game/level/ModelInstance.h"

#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/DebugDraw.h"
#include "game/application/GameApp.h"
#include "game/application/MathHelpers.h"
#include "game/application/SaveStream.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/sprites/FontSet.h"
#include "game/level/SpatialCellMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"
#include "scene/StaticModel.h"

namespace {

// The position in this table is the group number callers pass, so reordering entries changes what
// each group query returns. It must hold exactly kDummyGroupCount strings: a missing one would be
// a null pointer that BuildDummyTables hands to strlen.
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
// The percentage drive closes this fraction of the gap per millisecond.
constexpr float kPercentDrivePerMs = 0.0033333336f;

// The write stands to the left of the &&, so later components are still written after one fails,
// and the result stays false once any write has failed.
bool WriteVector(Stream& out, const float* v, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) ok = WriteF32(out, v[i]) && ok;
  return ok;
}

// Stops at the first short read and leaves the remaining elements as they were. LoadState
// therefore reads into locals and applies the transform only once the whole model part has
// arrived.
bool ReadVector(Stream& in, float* v, int count) {
  for (int i = 0; i < count; ++i) {
    if (!ReadF32(in, v[i])) return false;
  }
  return true;
}

}  // namespace

uint32_t ModelInstance::s_rootChanges = 0;

ModelInstance::ModelInstance() = default;

ModelInstance::~ModelInstance() { ReleaseModel(); }

const char* ModelInstance::DummyGroupPrefix(int group) {
  return group >= 0 && group < kDummyGroupCount ? kDummyPrefixes[group] : "";
}

// A loaded model makes this return true whatever id is asked for, so changing the model needs
// ReleaseModel first.
bool ModelInstance::LoadModel(int32_t modelId) {
  if (m_model) return true;
  StaticModel* model = ModelCache::LoadByIndex(modelId, true);
  if (!model) {
    // A damaged pack is said once per entry, not once per instance that asks for it.
    static std::set<int32_t> saidMissing;
    static const PackArchive* saidOf = nullptr;
    // The ids already reported belong to one pack. When the pack pointer changes the set is
    // emptied, because the same index then means another entry and deserves its own message.
    if (saidOf != ModelCache::GetPack()) {
      saidMissing.clear();
      saidOf = ModelCache::GetPack();
    }
    if (saidMissing.insert(modelId).second) Log("model instance: model %d is not in the model pack", modelId);
    return false;
  }
  // The cache makes animated requests with the animated model's maker only.
  m_model = static_cast<AnimatedModel*>(model);
  m_root = m_model->GetNode(0);
  ++s_rootChanges;
  // m_staticPose is read here, at load time, so it has to be set before LoadModel to choose the
  // update mode.
  m_model->m_updateMode = m_staticPose ? AnimatedModel::kUpdateImmediate : AnimatedModel::kUpdateByOwner;
  GameApp* app = GameApp::GetInstance();
  m_model->SetScene(app ? app->GetScene() : nullptr);
  m_model->SetCutoff(true);
  // The switches may have been set while no model existed, when ApplyShown had nothing to act on;
  // this call hands their combined result to the new model.
  ApplyShown();
  BuildDummyTables();
  return true;
}

// The groups hold pointers to the model's own dummy records, so they are emptied before the model
// goes back to the cache. The root count moves only if there was a root, so a second release
// changes nothing. The animation id and the material ids are kept.
void ModelInstance::ReleaseModel(bool dropPrototype) {
  for (std::vector<DummyRecord*>& group : m_dummyGroups) group.clear();
  if (m_model) ModelCache::Release(m_model, dropPrototype);
  m_model = nullptr;
  if (m_root) ++s_rootChanges;
  m_root = nullptr;
  m_animation = nullptr;
  m_materialLayer = nullptr;
}

void ModelInstance::ApplyShown() {
  if (!m_model) return;
  const bool shown = IsDrawable();
  m_model->SetVisible(shown);
  m_model->SetActive(shown);
}

// Guards one call into the owner's hooks. The first call takes the guard; a call the hook makes on
// the same instance finds m_inHook set, converts to false and falls through to the model. For
// example SetPosition calls OnModelPosition, which may call SetPosition again and so reach
// SetRootPosition instead of recursing. The flag is shared by all hooked calls, so GetPosition
// inside that hook reads the root node too.
class ModelInstance::HookCall {
 public:
  explicit HookCall(const ModelInstance& instance) : m_instance(instance) {
    m_taken = instance.m_hooks && !instance.m_inHook;
    if (m_taken) instance.m_inHook = true;
  }
  ~HookCall() {
    // Only the guard that set the flag clears it. If a nested guard cleared it, the rest of the
    // running hook would be open to recursion.
    if (m_taken) m_instance.m_inHook = false;
  }
  HookCall(const HookCall&) = delete;
  HookCall& operator=(const HookCall&) = delete;
  explicit operator bool() const { return m_taken; }

 private:
  const ModelInstance& m_instance;
  bool m_taken = false;
};

// The hooked setters share this order: a redirect takes the call entirely, then a hook may answer
// it, and only then does the component change itself. With a redirect, m_visible stays as it is
// unless the target calls SetVisibleFlag. The guard lives only for the if statement, so it is
// already released when the fallback runs.
void ModelInstance::SetVisible(bool visible) {
  if (m_redirect) {
    m_redirect->SetEmitterVisible(visible);
    return;
  }
  if (HookCall call{*this}) {
    if (m_hooks->OnModelVisible(visible)) return;
  }
  SetVisibleFlag(visible);
}

void ModelInstance::SetVisibleFlag(bool visible) {
  m_visible = visible;
  ApplyShown();
}

void ModelInstance::SetHiddenByCell(bool hidden) {
  if (m_redirect) {
    m_redirect->SetEmitterHidden(hidden);
    return;
  }
  if (HookCall call{*this}) {
    if (m_hooks->OnModelHiddenByCell(hidden)) return;
  }
  SetHiddenByCellFlag(hidden);
}

void ModelInstance::SetHiddenByCellFlag(bool hidden) {
  m_hiddenByCell = hidden;
  ApplyShown();
}

// Unlike the other two switches, this one passes neither the redirect nor the hooks; it always
// acts on the component itself.
void ModelInstance::SetDrawEnabled(bool enabled) {
  m_drawEnabled = enabled;
  ApplyShown();
}

void ModelInstance::SetPosition(const Vector3& position) {
  if (m_redirect) {
    m_redirect->SetEmitterPosition(position);
    return;
  }
  if (HookCall call{*this}) {
    if (m_hooks->OnModelPosition(position)) return;
  }
  SetRootPosition(position);
}

void ModelInstance::SetRootPosition(const Vector3& position) {
  if (!m_model) return;
  SceneNode* root = m_model->GetNode(0);
  if (!root) return;
  const Vector3 current = root->GetPosition();
  // The comparison is with the node's present position, not with the last request. Starting at 0,
  // a request for 0.00004 is dropped, but a following request for 0.00008 moves the node. A caller
  // that keeps adding 0.00004 to GetPosition() would stay where it is. A dropped move also leaves
  // the cell mask valid.
  if (std::fabs(current.x - position.x) <= kSamePosition && std::fabs(current.y - position.y) <= kSamePosition &&
      std::fabs(current.z - position.z) <= kSamePosition)
    return;
  root->SetPosition(position);
  m_transformChanged = true;
}

void ModelInstance::SetRotation(const Quaternion& rotation) {
  if (m_redirect) {
    m_redirect->SetEmitterRotation(rotation);
    return;
  }
  if (HookCall call{*this}) {
    if (m_hooks->OnModelRotation(rotation)) return;
  }
  SetRootRotation(rotation);
}

void ModelInstance::SetRootRotation(const Quaternion& rotation) {
  if (!m_model) return;
  SceneNode* root = m_model->GetNode(0);
  // Any exact difference is written, with no tolerance as for positions. A turn does not mark the
  // cell mask stale; only a move does.
  if (root && root->GetRotation() != rotation) root->SetRotation(rotation);
}

Vector3 ModelInstance::GetPosition() const {
  if (m_redirect) return m_redirect->GetEmitterPosition();
  if (HookCall call{*this}) {
    Vector3 position;
    if (m_hooks->OnModelGetPosition(position)) return position;
  }
  return GetRootPosition();
}

Vector3 ModelInstance::GetRootPosition() const { return m_root ? m_root->GetPosition() : Vector3(); }

Quaternion ModelInstance::GetRotation() const {
  if (m_redirect) return m_redirect->GetEmitterRotation();
  if (HookCall call{*this}) {
    Quaternion rotation;
    if (m_hooks->OnModelGetRotation(rotation)) return rotation;
  }
  return GetRootRotation();
}

Quaternion ModelInstance::GetRootRotation() const {
  SceneNode* root = m_model ? m_model->GetNode(0) : nullptr;
  return root ? root->GetRotation() : Quaternion();
}

void ModelInstance::ResetRootMotion() {
  if (HookCall call{*this}) m_hooks->OnModelResetRootMotion();
}

void ModelInstance::PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) {
  if (HookCall call{*this}) {
    if (m_hooks->OnModelPlayAnimation(animationId, loop, restart, crossFadeMs)) return;
  }
  PlayOwnAnimation(animationId, loop, restart, crossFadeMs);
}

void ModelInstance::PlayOwnAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) {
  // Stopping only makes the component forget the animation. The engine model is not touched, and
  // Update neither drives nor advances it while m_animation is null. OnAnimationStarted is still
  // called.
  if (animationId < 1) {
    m_animation = nullptr;
    m_animationId = -1;
    OnAnimationStarted();
    return;
  }
  // Undoes a pause and the negative speed left by PlayInverse. Together with the two resets below,
  // this happens before the lookup, so it holds even when the cache has no such animation.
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
      // A different animation takes the fade as given. The same one with restart fades over at
      // least 100 ms: 0 becomes 100, while 250 stays 250. The same one without restart keeps
      // running from where it is, and only its finished and looping flags are renewed below.
      if (m_animation != previous) {
        m_model->SetAnimation(m_animation, crossFadeMs, true);
      } else if (restart) {
        m_model->SetAnimation(m_animation, crossFadeMs > kMinRestartFadeMs ? crossFadeMs : kMinRestartFadeMs, true);
      }
      m_model->m_finished = 0;
      m_model->m_looping = loop ? 1 : 0;
    }
    // Set only after a successful lookup, which is what lets LoadState compare ids to learn
    // whether its start took effect.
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
  // The loop bounds are only pulled in, never widened: a loop of 0..1000 under a range of 200..800
  // becomes 200..800, and one of 300..500 stays. SetLoopRange does not check against the range, so
  // a narrower loop is best set after this call.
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
  // A negative previous time falls back to the current time, so a caller that subtracts the two
  // gets a step of 0.
  return m_model && m_model->m_previousTime >= 0 ? m_model->m_previousTime : GetAnimationTime();
}

bool ModelInstance::IsAnimationFinished() const { return m_model && m_model->m_finished != 0; }

bool ModelInstance::IsAnimationLooping() const { return m_model && m_model->m_looping != 0; }

void ModelInstance::SetLodFactor(float factor) {
  // From the engine's own distances rather than the current ones, so that a pooled model spawned
  // again does not compound the factor.
  if (m_model) m_model->SetLodDistances(kLodDistance1 * factor, kLodDistance2 * factor);
}

void ModelInstance::Update(int32_t dtMs) {
  if (!m_model) return;
  if (m_faceCamera == 1 || m_faceCamera == 2) {
    if (CameraMgr* camera = CameraMgr::PeekInstance()) {
      float eye[3] = {0.0f, 0.0f, 0.0f};
      camera->GetCameraPosition(eye);
      Vector3 direction = Vector3(eye[0], eye[1], eye[2]) - GetPosition();
      // Dropping the height difference leaves a level direction, so mode 1 only turns the model
      // about the vertical axis; mode 2 keeps it and tilts as well. The result goes through
      // SetRotation, so a redirect or the owner can take it over.
      if (m_faceCamera == 1) direction.z = 0.0f;
      Quaternion facing;
      DirectionToRotation(facing, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
      SetRotation(facing);
    }
  }
  if (!m_model->IsVisible()) m_model->SetVisible(true);
  // Remembered before the time is moved, so that a loop completed in this step shows as a changed
  // count and is announced through OnAnimationStarted like a fresh start.
  const uint16_t loops = m_model->m_loopCount;
  if (m_animation) {
    if (m_targetPercent >= 0) {
      const float target = static_cast<float>(m_targetPercent) * static_cast<float>(m_animation->GetLength()) / 100.0f;
      // An easing step: with a target of 50 percent, a length of 2000 and 30 ms per step, the
      // clock goes from 0 to 100, then to 190, always closing a tenth of the remaining gap to
      // 1000. A step of 300 ms closes all of it.
      m_animationClock += (target - m_animationClock) * static_cast<float>(dtMs) * kPercentDrivePerMs;
      const int32_t length = m_model->m_rangeEnd - m_model->m_rangeStart;
      int32_t clock = static_cast<int32_t>(m_animationClock);
      // With a range of 1000, a clock of 1250 shows time 250. The test for at least 1 avoids a
      // division by zero on an empty range and leaves a reversed range unwrapped. Only the local
      // value wraps; m_animationClock keeps approaching its target.
      if (length >= 1 && clock >= length) clock %= length;
      m_model->SetTime(clock);
    }
    // The normal advance also runs after the percentage drive. A paused model skips it but still
    // follows the drive, because SetTime comes before this test.
    if (m_model->GetAnimation() && !m_model->m_paused) m_model->Advance(dtMs);
  } else if (MaterialLayerAnimatesTexture()) {
    m_model->m_finished = 1;
  }
  if (m_model->m_loopCount != loops) OnAnimationStarted();
  UpdateMaterials();
}

void ModelInstance::PrepareRender() {
  if (!m_model) return;
  // A culled model still gets its pose evaluated, unless it has a static pose, no animation or is
  // not visible, but it returns before the material work.
  if (m_model->GetCullResult() == kCullRejected) {
    if (m_staticPose || !m_model->GetAnimation() || !m_model->IsVisible()) return;
    // Behind the camera nobody sees the blend: the pose is taken straight from the animation.
    bool inFront = true;
    Scene* scene = m_model->GetScene();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    SceneNode* root = m_model->GetNode(0);
    if (camera && root) {
      const Vector3 offset = root->GetWorldPosition() - camera->GetWorldPosition();
      // The sign of the dot product tells on which side of the camera the root lies; zero counts
      // as in front. Without a camera or a root node the default stays, and the full blend is
      // used.
      inFront = offset.Dot(camera->GetForward()) >= 0.0f;
    }
    if (inFront) m_model->ApplyAnimation(false);
    else m_model->ApplyAnimationUnblended(false);
    return;
  }
  if (!m_staticPose && m_model->GetAnimation() && m_model->IsVisible()) m_model->ApplyAnimation(false);
  PrepareMaterials();
}

void ModelInstance::PrefetchInstance() const {
  constexpr size_t kLine = 64;
  // The dummy groups close the instance and the preparation does not read them.
  constexpr size_t kHead = sizeof(ModelInstance) - kDummyGroupCount * sizeof(std::vector<DummyRecord*>);
  const uintptr_t start = reinterpret_cast<uintptr_t>(this);
  // The start is rounded down to its cache line, so an object at address 100 begins with the line
  // at 64 and its first bytes are covered.
  for (uintptr_t line = start & ~uintptr_t{kLine - 1}; line < start + kHead; line += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(line));
}

void ModelInstance::PrefetchModel() const {
  if (!m_model) return;
  const char* model = reinterpret_cast<const char*>(m_model);
  for (size_t at = 0; at < sizeof(AnimatedModel); at += 64) __builtin_prefetch(model + at);
}

void ModelInstance::PrefetchPose() const {
  if (m_model && !m_staticPose) m_model->PrefetchPose();
}

void ModelInstance::AddToRenderList() {
  if (!m_model) return;
  if (Scene* scene = m_model->GetScene()) scene->AddToDrawList(m_model);
}

// A clock of exactly 0 counts as not started and takes the model's time, so the drive begins at
// the pose on show. PlayOwnAnimation resets both the target and the clock, so the percentage has
// to be set after the animation is started. A negative percentage turns the drive off.
void ModelInstance::SetAnimPercent(int32_t percent) {
  m_targetPercent = percent;
  if (m_model && m_animationClock == 0.0f) m_animationClock = static_cast<float>(m_model->m_time);
}

int32_t ModelInstance::GetAnimPercent() const {
  if (!m_model) return 0;
  const int32_t length = m_model->m_rangeEnd - m_model->m_rangeStart;
  // An empty range has no percentage to give.
  if (length == 0) return 0;
  // The product is formed in 64 bits because times from 21474837 ms on would overflow 32 bits when
  // multiplied by 100.
  return static_cast<int32_t>(static_cast<int64_t>(m_model->m_time) * 100 / length);
}

void ModelInstance::ResumeAnimation() {
  if (m_model) m_model->m_paused = 0;
  m_targetPercent = -1;
}

void ModelInstance::PlayInverse(int32_t to, int32_t from) {
  if (!m_model) return;
  // The fields are written directly because SetAnimationRange refuses an end before the start.
  // PlayInverse(0, 800) leaves a range of 800..0, so GetAnimationLength then gives -800. Starting
  // an animation puts the speed back to 1, so this call must follow the start.
  m_model->m_time = from;
  m_model->m_rangeStart = from;
  m_model->m_rangeEnd = to;
  m_model->m_speed = -1.0f;
}

namespace {
// The first eight bytes of a text, ASCII lower-cased, as one word (zeros past its length).
uint64_t FoldedHead(const char* text, size_t length) {
  uint64_t head = 0;
  for (size_t k = 0; k < 8 && k < length; ++k) {
    // Byte k lands in bits 8k and up, so "Ab" gives 0x6261. The cast to uint8_t keeps a character
    // above 127 from being sign-extended over the bytes after it.
    head |= static_cast<uint64_t>(static_cast<uint8_t>(AsciiToLower(text[k]))) << (8 * k);
  }
  return head;
}

// One prepared prefix: its folded first bytes, a mask covering just those bytes, and its full
// length. A name can only match if its own masked head equals this head.
struct DummyPrefix {
  uint64_t head = 0;
  uint64_t mask = 0;
  size_t length = 0;
};
}  // namespace

void ModelInstance::BuildDummyTables() {
  for (std::vector<DummyRecord*>& group : m_dummyGroups) group.clear();
  if (!m_model) return;
  // Every pooled NPC's spawn builds these. A name meets each prefix (compared as strncasecmp
  // does in the C locale) through its folded first eight bytes first, so most prefixes cost
  // one comparison; each group still takes its members in record order.
  static const auto prefixes = [] {
    std::array<DummyPrefix, kDummyGroupCount> table{};
    for (int g = 0; g < kDummyGroupCount; ++g) {
      DummyPrefix& p = table[static_cast<size_t>(g)];
      p.length = std::strlen(kDummyPrefixes[g]);
      p.head = FoldedHead(kDummyPrefixes[g], p.length);
      // A seven-letter prefix such as "DummyE_" gets a mask of the low 56 bits. Eight or more take
      // the full mask separately, since shifting a 64-bit value by 64 is undefined.
      p.mask = p.length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * p.length)) - 1;
    }
    return table;
  }();
  // Two passes: the first counts each group's members, so that each group grows once.
  std::array<size_t, kDummyGroupCount> counts{};
  for (int pass = 0; pass < 2; ++pass) {
    for (DummyRecord* dummy : m_model->GetDummies()) {
      // Records without a node never enter a group, which is why the dummy queries use dummy->node
      // without testing it.
      if (!dummy || !dummy->node) continue;
      const InternedString& name = dummy->node->GetName();
      if (name.IsNull()) continue;
      const char* text = name.c_str();
      const size_t length = name.length();
      const uint64_t head = FoldedHead(text, length);
      for (int g = 0; g < kDummyGroupCount; ++g) {
        const DummyPrefix& p = prefixes[static_cast<size_t>(g)];
        // The length test also keeps the loop below inside the name, since it reads text up to the
        // prefix's length.
        if (length < p.length || (head & p.mask) != p.head) continue;
        const char* prefix = kDummyPrefixes[g];
        // The first eight characters were settled by the head comparison. A shorter prefix skips
        // the loop and has already matched. Only the start has to agree and case is ignored, so
        // "dummy_head_01" joins group 20.
        size_t k = 8;
        while (k < p.length && AsciiToLower(text[k]) == AsciiToLower(prefix[k])) ++k;
        if (k < p.length) continue;
        if (pass == 0) {
          ++counts[static_cast<size_t>(g)];
        } else {
          m_dummyGroups[g].push_back(dummy);
        }
      }
    }
    if (pass == 0) {
      for (int g = 0; g < kDummyGroupCount; ++g) m_dummyGroups[g].reserve(counts[static_cast<size_t>(g)]);
    }
  }
}

DummyRecord* ModelInstance::GetDummy(int group, int index) const {
  // A negative index is refused before the cast to size_t, which would turn it into a huge value.
  // The other queries by group and index rely on this function for their bounds checks.
  if (group < 0 || group >= kDummyGroupCount || index < 0) return nullptr;
  const std::vector<DummyRecord*>& members = m_dummyGroups[group];
  return static_cast<size_t>(index) < members.size() ? members[static_cast<size_t>(index)] : nullptr;
}

int32_t ModelInstance::GetDummyCount(int group) const {
  return group >= 0 && group < kDummyGroupCount ? static_cast<int32_t>(m_dummyGroups[group].size()) : 0;
}

Vector3 ModelInstance::GetDummyWorldPosition(int group, int index) const {
  const DummyRecord* dummy = GetDummy(group, index);
  return dummy ? MatrixTranslation(dummy->node->GetWorldMatrix().m) : Vector3();
}

Quaternion ModelInstance::GetDummyWorldRotation(int group, int index) const {
  DummyRecord* dummy = GetDummy(group, index);
  if (!dummy) return Quaternion();
  Quaternion rotation;
  Quaternion::FromMatrix(rotation, dummy->node->GetWorldMatrix().m);
  dummy->worldRotation[0] = rotation.x;
  dummy->worldRotation[1] = rotation.y;
  dummy->worldRotation[2] = rotation.z;
  dummy->worldRotation[3] = rotation.w;
  return rotation;
}

SceneNode* ModelInstance::GetDummyNode(int group, int index) const {
  const DummyRecord* dummy = GetDummy(group, index);
  if (!dummy) return nullptr;
  dummy->node->UpdateWorldTransformRecursive();
  return dummy->node;
}

Vector3 ModelInstance::GetDummyLocalPosition(int group, int index) const {
  const DummyRecord* dummy = GetDummy(group, index);
  return dummy ? dummy->node->GetPosition() : Vector3();
}

Quaternion ModelInstance::GetDummyLocalRotation(int group) const {
  const DummyRecord* dummy = GetDummy(group, 0);
  return dummy ? dummy->node->GetRotation() : Quaternion();
}

const char* ModelInstance::GetDummyName(int group, int index) const {
  const DummyRecord* dummy = GetDummy(group, index);
  if (!dummy || dummy->node->GetName().IsNull()) return "";
  return dummy->node->GetName().c_str();
}

void ModelInstance::AttachModelToDummy(int group, int index, ModelInstance& other) {
  if (!other.m_model) return;
  SceneNode* root = other.m_model->GetNode(0);
  if (!root) return;
  const DummyRecord* dummy = GetDummy(group, index);
  // A missing dummy gives a null parent, so the other model ends up detached with its root at the
  // local origin. The node is changed directly, without the other instance's redirect, hooks or
  // stale mark for its cell mask.
  root->AttachTo(dummy ? dummy->node : nullptr);
  root->SetPosition(Vector3());
  root->SetRotation(Quaternion());
  other.m_model->SetAttached(dummy != nullptr);
}

void ModelInstance::DetachModel(ModelInstance& other) {
  if (!other.m_model) return;
  if (SceneNode* root = other.m_model->GetNode(0)) root->AttachTo(nullptr);
  other.m_model->SetAttached(false);
}

void ModelInstance::DrawDummies() const {
  for (const std::vector<DummyRecord*>& group : m_dummyGroups) {
    for (const DummyRecord* dummy : group) {
      const float* world = dummy->node->GetWorldMatrix().m;
      const Vector3 origin = MatrixTranslation(world);
      const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
      for (int axis = 0; axis < 3; ++axis) {
        // Each of the first three matrix rows is one axis, four floats apart: axis 2 reads
        // elements 8, 9 and 10. The rows are not normalised, so scaling shows in the length of the
        // lines.
        const Vector3 direction(world[axis * 4], world[axis * 4 + 1], world[axis * 4 + 2]);
        DrawWorldLine(origin, origin + direction, colours[axis], axis == 0);
      }
      // WorldToScreen replaces its argument with screen coordinates, so it works on a copy of the
      // origin.
      Vector3 screen = origin;
      FontSet* fonts = FontSet::GetInstance();
      if (fonts && !dummy->node->GetName().IsNull() && WorldToScreen(screen)) {
        fonts->DrawString(dummy->node->GetName().c_str(), static_cast<int32_t>(screen.x),
                          static_cast<int32_t>(screen.y) + 10, 0, 0, 0, false, false);
      }
    }
  }
}

void ModelInstance::UpdateCellMask() {
  if (m_redirect) {
    m_redirect->UpdateEmitterCells();
    return;
  }
  m_transformChanged = false;
  m_cellMask = m_model ? SpatialCellMgr::ComputeCellMask(*this) : 0;
}

// The order and types of the fields are a format shared with LoadState, so both must change
// together. The transform is taken through GetPosition and GetRotation, so what a redirect or hook
// answers is what gets saved.
bool ModelInstance::SaveState(Stream& out) const {
  bool ok = WriteU8(out, m_visible ? 1 : 0) && WriteU8(out, m_hiddenByCell ? 1 : 0) &&
            WriteU8(out, m_transformChanged ? 1 : 0);
  // The stream does not say whether a model part follows. The instance must have a model on
  // loading exactly when it had one on saving, or the reads after it are out of step.
  if (!m_model) return ok;
  const Vector3 position = GetPosition();
  const Quaternion rotation = GetRotation();
  const float p[3] = {position.x, position.y, position.z};
  const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  ok = WriteVector(out, p, 3) && WriteVector(out, q, 4) && ok;
  ok = WriteS32(out, m_animationId) && WriteS32(out, m_model->m_time) && WriteU8(out, m_model->m_looping) && ok;
  return WriteS32(out, m_model->m_rangeStart) && WriteS32(out, m_model->m_rangeEnd) &&
         WriteF32(out, m_model->m_speed) && ok;
}

bool ModelInstance::LoadState(Stream& in) {
  uint8_t visible = 0, hidden = 0, changed = 0;
  if (!ReadU8(in, visible) || !ReadU8(in, hidden) || !ReadU8(in, changed)) {
    Log("model instance: checkpoint state ends before its switches");
    return false;
  }
  // The switches take effect before the model part is read, so a record cut short there returns
  // false with them already applied.
  SetVisible(visible != 0);
  SetHiddenByCell(hidden != 0);
  m_transformChanged = changed != 0;
  if (!m_model) return true;
  float p[3] = {}, q[4] = {};
  int32_t animationId = -1, time = 0, rangeStart = 0, rangeEnd = 0;
  uint8_t loop = 0;
  float speed = 1.0f;
  if (!ReadVector(in, p, 3) || !ReadVector(in, q, 4) || !ReadS32(in, animationId) || !ReadS32(in, time) ||
      !ReadU8(in, loop) || !ReadS32(in, rangeStart) || !ReadS32(in, rangeEnd) || !ReadF32(in, speed)) {
    Log("model instance: checkpoint state of the model is cut short");
    return false;
  }
  SetPosition(Vector3(p[0], p[1], p[2]));
  SetRotation(Quaternion(q[0], q[1], q[2], q[3]));
  if (animationId < 1) return true;
  PackArchive* pack = AnimationCache::GetPack();
  // Without a pack the count is -1 and the upper bound is not tested; with 10 entries, id 9 passes
  // and id 10 is skipped.
  const int count = pack ? pack->GetCount() : -1;
  if (count >= 0 && animationId >= count) {
    Log("model instance: saved animation %d is not in the animation pack; skipped", animationId);
    return true;
  }
  const int32_t updateMode = m_model->m_updateMode;
  // For the start alone, the model is made visible and updated immediately, then the saved
  // switches and the former update mode come back. The flags are written directly, so the owner's
  // visibility hooks do not see the brief change. A model with drawing disabled stays hidden even
  // here.
  if (m_restoreShown) {
    m_model->m_updateMode = AnimatedModel::kUpdateImmediate;
    m_hiddenByCell = false;
    m_visible = true;
    ApplyShown();
  }
  PlayAnimation(animationId, loop != 0, true, 0);
  if (m_restoreShown) {
    m_visible = visible != 0;
    m_hiddenByCell = hidden != 0;
    ApplyShown();
    m_model->m_updateMode = updateMode;
  }
  // If a hook took over the start or the cache had no such animation, the ids can differ, and the
  // saved time, range and speed must not land on another animation.
  if (m_animationId != animationId) return true;
  m_model->SetTime(time);
  // Only the signs are tested, not the order, so the reversed range of PlayInverse, such as
  // 800..0, is restored. Its negative speed follows below, after the start has reset the speed to
  // 1; a NaN or infinite speed is ignored.
  if (rangeStart >= 0 && rangeEnd >= 0) {
    m_model->m_rangeStart = rangeStart;
    m_model->m_rangeEnd = rangeEnd;
  } else {
    Log("model instance: saved animation range %d..%d is negative; skipped", rangeStart, rangeEnd);
  }
  if (std::isfinite(speed)) m_model->m_speed = speed;
  return true;
}
