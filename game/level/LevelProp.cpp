// Scenery props: start, reset, the deferred animation start, the default sound, cinematic
// loading, the staggered pose evaluation and the property animation that moves them.
#include "game/level/LevelProp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SpatialCellMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"

namespace {

// Moved this far (squared) since the last refresh, the visibility-cell mask is recomputed.
constexpr float kCellRefreshMovement = 225.0f;
// Skipped pose evaluations: culled props by camera distance, small animations by a tenth of it.
constexpr int32_t kCulledSkipBase = 8;
constexpr float kCulledSkipPerUnit = 0.05f;
constexpr int32_t kSmallSkipBase = 3;
constexpr float kSmallSkipPerUnit = 0.01f;
// An animation is small when its bounds' squared diagonal is below this and the model's quarter
// squared diagonal below the second.
constexpr float kSmallAnimationDiagonal = 4.0f;
// A quarter of the squared diagonal is the square of half the diagonal, so 400 admits boxes with a
// diagonal under 40 units.
constexpr float kSmallModelDiagonal = 400.0f;

float SquaredDiagonal(const Vector3& lo, const Vector3& hi) { return (hi - lo).LengthSquared(); }

}  // namespace

LevelProp::~LevelProp() {
  m_defaultSound.Stop(0.0f);
  // Unhooked here so that the model cannot call back into a prop that is being torn down.
  m_model.SetHooks(nullptr);
}

void LevelProp::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, 0, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    LevelProp* prop = new (std::nothrow) LevelProp();
    if (prop) prop->Load(&record);
    return prop;
  });
}

void LevelProp::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kAnimation("Animation"), kEnabled("animEnabled"), kSound("DefaultSound"),
      kMaterial("Material"), kNodeMaterials("NodeMaterials"), kCutoff("Use Cutoff"), kInteract("Can_Interact"),
      kAnimation1("Animation1"), kAnimation2("Animation2"), kCinematics("UseForCinematics"),
      kUpdateOnUpdate("UpdateOnUpdate"), kMinDevice("minDeviceRender");
  record->GetTypedTable(kAnimation, m_propertyAnimation);
  bool playing = true;
  record->GetPropertyBool(kEnabled, playing);
  m_propertyAnimation.m_playing = playing;
  record->GetPropertyInt(kSound, m_defaultSoundId);
  int32_t material = -1;
  record->GetPropertyInt(kMaterial, material);
  m_model.SetMaterial(material);
  // One material for the whole model wins; the per-node list is read only when the record names
  // none.
  if (material < 0) {
    IdList nodeMaterials;
    nodeMaterials.header = -1;
    if (record->GetIdList(kNodeMaterials, nodeMaterials)) m_model.SetNodeMaterials(nodeMaterials);
  }
  record->GetPropertyBool(kCutoff, m_useCutoff);
  record->GetPropertyBool(kInteract, m_canInteract);
  if (m_canInteract) {
    record->GetPropertyInt(kAnimation1, m_interactionAnimationIds[0]);
    record->GetPropertyInt(kAnimation2, m_interactionAnimationIds[1]);
  }
  record->GetPropertyBool(kCinematics, m_cinematic);
  m_model.m_placementDrivesModel = !m_cinematic;
  record->GetPropertyBool(kUpdateOnUpdate, m_updateOnUpdate);
  if (m_updateOnUpdate) {
    m_model.m_staticPose = true;
    if (AnimatedModel* model = m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateImmediate;
  }
  int32_t minDevice = 0;
  record->GetPropertyInt(kMinDevice, minDevice);
  // Decided once, here. When false, Start sets up no model, and later requests to show, enable or
  // animate the prop are ignored.
  m_supported = IsSupportedOnDevice(minDevice);
}

// With initialiseModel false this does no more than Setup; the distances, cutoff and interaction
// animations belong to the full initialisation.
void LevelProp::SetupModel(bool playAnimation, bool initialiseModel) {
  Setup(playAnimation, initialiseModel);
  if (!initialiseModel || !m_modelBlock || m_modelBlock->m_modelId < 1) return;
  AnimatedModel* model = m_model.GetModel();
  if (!model) return;
  // The factor once more: a prop's distances carry it twice.
  m_model.SetLodFactor(m_modelBlock->m_lodFactor * m_modelBlock->m_lodFactor);
  model->SetCutoff(m_useCutoff);
  if (m_canInteract) {
    for (int i = 0; i < 2; ++i) {
      if (m_interactionAnimationIds[i] > 0) m_interactionAnimations[i] = AnimationCache::GetByIndex(m_interactionAnimationIds[i]);
    }
  }
}

void LevelProp::Start() {
  // A cinematic prop gets its model later, when SetVisible shows it.
  if (m_cinematic || !m_supported) {
    ResetEffects();
    m_animationStarted = true;
  } else {
    // While animations are deferred, the model is initialised without playing, and
    // m_animationStarted stays false so that Reset starts the animation.
    const bool play = !s_deferAnimations;
    SetupModel(play, true);
    m_animationStarted = play;
  }
  m_propertyAnimation.Seek(0);
  const ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::GetOrCreate();
  const SoundDef* sound = sounds ? sounds->Find(m_defaultSoundId) : nullptr;
  m_hasSound = sound != nullptr;
  if (sound) m_defaultSound.CopyFrom(*sound);
  m_skipCounter = 0;
}

void LevelProp::Reset() {
  if (!m_supported) {
    SetVisible(false);
    LevelObject::SetEnabled(false);
    return;
  }
  // The sound waits for the first step, when the model's place tells its visibility cell.
  m_soundPending = m_hasSound && m_model.IsVisible();
  if (m_cinematic) {
    SetVisible(false);
    return;
  }
  if (m_animationStarted) return;
  // Reached only by a prop whose animation was deferred: Start has already initialised the model,
  // hence the false.
  SetupModel(true, false);
  m_animationStarted = true;
}

// Disabling always passes. Enabling an unsupported prop is refused, also when a checkpoint asks
// for it through LoadState.
void LevelProp::SetEnabled(bool enabled) {
  if (enabled && !m_supported) return;
  LevelObject::SetEnabled(enabled);
}

// The middle of the model's box moved by its position: a box from (0,0,0) to (2,4,2) on a model at
// (10,0,0) gives (11,2,1). Without a model the position alone is used.
Vector3 LevelProp::GetSoundPoint() const {
  const AnimatedModel* model = m_model.GetModel();
  const Vector3 centre = model ? (model->GetBoxMin() + model->GetBoxMax()) * 0.5f : Vector3();
  return centre + m_model.GetPosition();
}

void LevelProp::PlaySound() {
  const Vector3 point = GetSoundPoint();
  m_defaultSound.Play(&point.x);
}

void LevelProp::Update(int32_t dtMs) {
  if (!m_supported) return;
  ModelObject::Update(dtMs);
  if (m_propertyAnimation.GetTrackCount() > 0 && m_propertyAnimation.GetKeyCount() > 0 && m_propertyAnimation.m_playing) {
    m_propertyAnimation.Advance(dtMs);
  }
  if (m_soundPending) {
    m_soundPending = false;
    // In a cell that does not hold the hero the prop stays hidden by it, and silent, until the
    // render pass shows it. Its bounds follow its place only once prepared for drawing.
    if (AnimatedModel* model = m_model.GetModel()) model->PrepareRender();
    const uint32_t cells = SpatialCellMgr::ComputeCellMask(m_model);
    // With a cell mask of 4 and a visible mask of 3 the AND is 0, so the prop is hidden. A cell
    // mask of 0 does not hide it.
    if (cells != 0 && (cells & SpatialCellMgr::GetVisibleMask()) == 0) m_model.SetHiddenByCellFlag(true);
    else if (m_model.IsVisible() && !m_model.IsHiddenByCell()) PlaySound();
  }
  if (m_hasSound) {
    const Vector3 point = GetSoundPoint();
    m_defaultSound.Update(dtMs, &point.x);
  }
}

void LevelProp::PrepareRender() {
  if (!m_supported || !m_model.IsVisible()) return;
  AnimatedModel* model = m_model.GetModel();
  if (!m_updateOnUpdate) {
    // Counts down the calls that reuse the last pose. At zero the pose is evaluated and the next
    // wait is chosen from the camera distance.
    if (m_skipCounter >= 1) {
      --m_skipCounter;
    } else if (model && model->GetAnimation()) {
      if (model->IsVisible()) model->ApplyAnimation(false);
      const float d = model->GetCameraDistance();
      const int32_t r = GetStagger();
      if (model->GetCullResult() == kCullRejected) {
        // The wait grows with distance up to a cap: 110 units give 5.5, truncated to 5 skips,
        // while 400 units give 20, so with r = 2 the cap of 10 applies.
        m_skipCounter = std::min(kCulledSkipBase + r, static_cast<int32_t>(d * kCulledSkipPerUnit));
      } else if (m_smallAnimation) {
        m_skipCounter = std::min(kSmallSkipBase + r, static_cast<int32_t>(d * kSmallSkipPerUnit));
      } else {
        // Neither culled nor small, so the pose is evaluated again on the next call.
        m_skipCounter = 0;
      }
    }
  }
  if (m_cinematic && !model) return;
  m_model.RefreshMaterials();
}

void LevelProp::PlayAnimation(int32_t animationId, bool loop, bool restart, int32_t crossFadeMs) {
  if (!m_supported) return;
  // Must come before the play call: showing a hidden cinematic prop is what sets up its model.
  if (m_cinematic && !m_model.IsVisible()) SetVisible(true);
  m_model.PlayOwnAnimation(animationId, loop, restart, crossFadeMs);
  AnimatedModel* model = m_model.GetModel();
  if (m_updateOnUpdate || !model || !model->GetAnimation()) return;
  m_smallAnimation = false;
  Vector3 lo, hi;
  model->GetAnimation()->GetBounds(&lo, &hi);
  // Both tests must pass before PrepareRender may thin out the poses. Animation bounds of 1 unit a
  // side give 3, below 4; a model box of 20 units a side gives 1200 * 0.25 = 300, below 400.
  if (SquaredDiagonal(lo, hi) < kSmallAnimationDiagonal &&
      SquaredDiagonal(model->GetBoxMin(), model->GetBoxMax()) * 0.25f < kSmallModelDiagonal) {
    m_smallAnimation = true;
  }
}

void LevelProp::SetPosition(const Vector3& position) { m_model.SetRootPosition(position); }

void LevelProp::SetRotation(const Quaternion& rotation) { m_model.SetRootRotation(rotation); }

// Placements are kept only for cinematic props, whose bindings SetVisible switches along with the
// model. The flag comes from the record, so Load must have run first.
void LevelProp::AddAttachedObject(PlacementBlock* placement) {
  if (m_cinematic && placement) m_attachedPlacements.push_back(placement);
}

void LevelProp::SetVisible(bool visible) {
  if (visible && !m_supported) return;
  // Taken before the flag changes, so a cinematic prop builds or releases its model only on a real
  // change and not on a repeated call.
  const bool wasVisible = m_model.IsVisible();
  m_model.SetVisibleFlag(visible);
  if (m_cinematic && visible && !wasVisible) {
    SetupModel(true, true);
    for (PlacementBlock* placement : m_attachedPlacements) placement->SetBindingEnabled(true);
  }
  if (m_hasSound) {
    if (visible) {
      PlaySound();
      return;
    }
    m_defaultSound.Stop(0.0f);
  }
  if (m_cinematic && !visible && wasVisible) {
    // Fetched before the release, after which the model can no longer be asked for it. The cache
    // entry is removed and the meshes are purged only once the model has let go of them.
    Animation* animation = m_model.GetAnimation();
    m_model.ReleaseModel(true);
    if (animation) AnimationCache::Remove(animation);
    MeshRegistry::PurgeUnused();
    for (PlacementBlock* placement : m_attachedPlacements) placement->SetBindingEnabled(false);
  }
}

void LevelProp::SetHiddenByCell(bool hidden) {
  m_model.SetHiddenByCellFlag(hidden);
  if (!m_hasSound) return;
  if (hidden) {
    m_defaultSound.Stop(0.0f);
  } else {
    PlaySound();
  }
}

// Starts a round of changes from the current place, so a table that animates only the position
// keeps the rotation. SetProperty then overwrites parts of it and ApplyChanges moves the prop.
bool LevelProp::ClearChanges() {
  m_animatedChanged = false;
  // Without a model, the placement is what still knows where the prop is.
  if (m_placement && !m_model.GetModel()) {
    m_animatedPosition = m_placement->m_position;
    m_animatedRotation = m_placement->m_rotation;
  } else {
    m_animatedPosition = m_model.GetPosition();
    m_animatedRotation = m_model.GetRotation();
  }
  return true;
}

bool LevelProp::SetProperty(PropertyAnimationTrack& track, const void* value) {
  // The name is compared only until the track is bound. The stored pointer leads into this prop,
  // so a bound track must not be used for another one.
  if (!track.boundProperty) {
    if (CompareNoCase(track.name, "Position/Position") == 0 && (track.type == 64 || track.type == 32)) {
      track.boundProperty = &m_animatedPosition;
    } else if (CompareNoCase(track.name, "Position/Rotation") == 0 && track.type == 128) {
      track.boundProperty = &m_animatedRotation;
    } else {
      return false;
    }
  }
  StorePlacementKey(track, value, m_animatedPosition, m_animatedRotation);
  m_animatedChanged = true;
  return true;
}

bool LevelProp::ApplyChanges() {
  if (!m_animatedChanged) return true;
  // Read before the placement is overwritten below; otherwise a prop without a model would measure
  // no movement.
  const Vector3 current = m_placement && !m_model.GetModel() ? m_placement->m_position : m_model.GetPosition();
  // Adds up squared steps, not the distance covered: nine steps of 5 units add 25 each and reach
  // 225, as does a single move of 15 units.
  m_accumulatedMovement += (m_animatedPosition - current).LengthSquared();
  if (m_placement) {
    m_placement->m_position = m_animatedPosition;
    m_placement->m_rotation = m_animatedRotation;
  }
  SetPosition(m_animatedPosition);
  SetRotation(m_animatedRotation);
  // Decided after both setters have run, so this value of the flag is the one that stays.
  if (m_accumulatedMovement >= kCellRefreshMovement) {
    m_accumulatedMovement = 0.0f;
    m_model.m_transformChanged = true;
  } else {
    m_model.m_transformChanged = false;
  }
  return true;
}
