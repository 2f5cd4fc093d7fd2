// Player triggers: their record, the per-step test and the events, highlights and claw points it drives.
#include "game/level/PTrigger.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CameraData.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelObject.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/Path.h"
#include "game/level/PlacementStep.h"
#include "game/script/ScriptInstance.h"
#include "scene/AnimatedModel.h"

namespace {

// Turns the result bits of a trigger volume into script events, camera switches, HUD highlights
// and claw moves of the hero. LoadRecord settles the type and stores ids; Start resolves them to
// objects and arms the volume with the type's mask, so the hero and the linked objects must exist
// by then. Each Update carries the volume along with its placement, tests it and passes the bits
// to HandleVolume. An effect index of -1 means that no effect is running.
constexpr int32_t kAnimationBlendMs = 100;
// The bit of the hero's state flag word that allows a claw throw.
constexpr uint32_t kClawStateFlag = 0x1;

template <typename T>
T* ObjectOfRecordType(int32_t id, int32_t recordType) {
  // The record type is compared before the cast, so an id that names another kind of object gives
  // null just like an unknown id.
  LevelObject* object = GetLevelObjectById(id);
  return object && object->GetClassId() == recordType ? static_cast<T*>(object) : nullptr;
}

// The centre of a model object's engine model bounds, else its position.
Vector3 ModelCentre(const ModelObject& object) {
  const AnimatedModel* model = object.GetModelInstance().GetModel();
  if (!model) return object.GetModelInstance().GetPosition();
  return (model->GetBoxMin() + model->GetBoxMax()) * 0.5f;
}

}  // namespace

PTrigger::PTrigger(ScriptHost* host) : SwitchableObject(new TriggerVolume()), m_host(host) {}

PTrigger::~PTrigger() = default;

// The mask given to the volume for each trigger type. A two-way face has the one-way bit 0x04 plus
// 0x08; a claw point has the interaction bits 0x50 plus 0x03, which a plain volume also has. An
// unknown type gets no bits.
uint32_t PTrigger::MaskOfType(int32_t type) {
  switch (type) {
    case kVolume: return 0x33;
    case kOneWayFace: return 0x04;
    case kTwoWayFace: return 0x0C;
    case kInteraction: return 0x50;
    case kClawPoint: return 0x53;
    default: return 0;
  }
}

void PTrigger::RegisterLevelKind() {
  for (const int32_t type : {kRecordType, kForcedRecordType}) {
    const bool forced = type == kForcedRecordType;
    // The flag is captured by value because the creator is called after this loop has ended.
    LevelObjectFactory::RegisterKind(type, [forced](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
      PTrigger* trigger = new (std::nothrow) PTrigger(context.scriptHost);
      if (trigger) trigger->LoadRecord(&record, forced);
      return trigger;
    });
  }
}

void PTrigger::LoadRecord(LevelNode* record, bool forceInteraction) {
  SwitchableObject::Load(record);
  // Without a record the trigger keeps its defaults and gets no script, which is why later code
  // tests m_script.
  if (!record) return;
  if (forceInteraction) {
    // A forced record is an interaction whatever its own type property says; the claw icon below
    // can still turn it into a claw point.
    m_type = kInteraction;
  } else {
    record->GetPropertyInt(InternedString("PTriggerType"), m_type);
  }
  record->LoadBlock(InternedString("Position"), m_placement);
  record->LoadBlock(InternedString("CollisionData"), m_box);
  record->GetPropertyBool(InternedString("SetCamera"), m_setCamera);
  if (m_setCamera) {
    record->GetPropertyInt(InternedString("TransitionTime"), m_transitionTime1);
    record->GetPropertyInt(InternedString("InputAxisUpdate1"), m_inputAxisUpdate1);
    record->GetPropertyBool(InternedString("UsePreset"), m_usePreset);
    if (m_usePreset) {
      record->GetPropertyInt(InternedString("CameraPreset"), m_cameraPreset1);
    } else {
      record->LoadBlock(InternedString("Camera"), m_inlineCamera1);
    }
  }
  // The second camera belongs to the back face, so only a two-way face reads one.
  if (m_type == kTwoWayFace) {
    record->GetPropertyBool(InternedString("SetCamera2"), m_setCamera2);
    if (m_setCamera2) {
      record->GetPropertyInt(InternedString("TransitionTime2"), m_transitionTime2);
      record->GetPropertyInt(InternedString("InputAxisUpdate2"), m_inputAxisUpdate2);
      record->GetPropertyBool(InternedString("UsePreset2"), m_usePreset2);
      if (m_usePreset2) {
        record->GetPropertyInt(InternedString("CameraPreset2"), m_cameraPreset2);
      } else {
        record->LoadBlock(InternedString("Camera2"), m_inlineCamera2);
      }
    }
  }
  if (m_type == kInteraction) {
    record->GetPropertyInt(InternedString("InteractionIcon"), m_interactionIcon);
    if (m_interactionIcon == kClawIcon) {
      // The type must change before Start, which picks the mask from it: 0x53 instead of 0x50. The
      // flag makes CanInteract look at the hero's state.
      m_type = kClawPoint;
      m_flags |= kNeedsClawState;
      record->GetPropertyInt(InternedString("ClawPoint"), m_clawPointId);
      record->GetPropertyInt(InternedString("ClawPointActiveEmitter"), m_clawActiveEmitterId);
      record->GetPropertyInt(InternedString("ClawInTriggerEmitter"), m_clawInTriggerEmitterId);
      record->GetPropertyInt(InternedString("ClawPointActiveAnim"), m_clawPointActiveAnim);
      record->GetPropertyInt(InternedString("ClawPath"), m_clawPathId);
      record->GetPropertyInt(InternedString("ClawTime"), m_clawTime);
    }
  }
  // The script has neither context nor owner yet; Start supplies both.
  m_script.reset(new ScriptInstance(m_host, nullptr));
  m_script->Load(*record);
}

void PTrigger::Start() {
  LevelObject::Start();
  // The hero is taken once. If there is none at this point, Update moves the volume but never
  // tests it.
  m_hero = g_hero;
  if (m_script) m_script->SetContext(m_hero);
  // A box of zero size leaves the volume without a shape or mask.
  if (m_box.m_size.LengthSquared() > 0.0f && m_volume) {
    m_volume->SetupFromBlocks(m_hero, MaskOfType(m_type), m_placement, m_box);
  }
  if (m_type == kClawPoint) {
    LevelObject* point = GetLevelObjectById(m_clawPointId);
    // Any object with a model will do as claw point, so the test is HasModel and not one record
    // type as for the path and emitters.
    m_clawPoint = point && point->HasModel() ? static_cast<ModelObject*>(point) : nullptr;
    Path* path = ObjectOfRecordType<Path>(m_clawPathId, Path::kRecordType);
    m_clawPath = path ? path->GetCurve() : nullptr;
    m_clawActiveEmitter = ObjectOfRecordType<ParticleEmitterObject>(m_clawActiveEmitterId, ParticleEmitterObject::kRecordType);
    m_clawInTriggerEmitter =
        ObjectOfRecordType<ParticleEmitterObject>(m_clawInTriggerEmitterId, ParticleEmitterObject::kRecordType);
    m_clawActiveEffect = -1;
    m_clawInTriggerEffect = -1;
  }
  m_placement.Start();
  if (m_script) m_script->SetOwner(this);
  m_camera1 = LinkCamera(m_setCamera, m_usePreset, m_cameraPreset1, "Camera", m_inlineCamera1);
  m_camera2 = LinkCamera(m_setCamera2, m_usePreset2, m_cameraPreset2, "Camera2", m_inlineCamera2);
}

// Gives the camera to switch to, or null when none is wanted or the preset is missing. An inline
// camera is a member of this trigger, so the pointer is good only as long as the trigger lives.
CameraConfig* PTrigger::LinkCamera(bool set, bool usePreset, int32_t presetId, const char* key, CameraConfig& inlineCamera) {
  if (!set) return nullptr;
  if (usePreset) {
    CameraData* preset = CameraData::Find(presetId);
    if (!preset) Log("player trigger %d: camera preset %d names no camera data", m_id, presetId);
    return preset ? &preset->GetConfig() : nullptr;
  }
  if (m_record) m_record->LinkBlock(InternedString(key), inlineCamera);
  return &inlineCamera;
}

// Any value other than 1 means the second camera. When the camera could not be linked the view
// stays as it is, but the input axis is still set.
void PTrigger::SwitchToCamera(int32_t which) {
  CameraConfig* camera = which == 1 ? m_camera1 : m_camera2;
  if (camera) CameraMgr::GetInstance()->SetCamera(camera, which == 1 ? m_transitionTime1 : m_transitionTime2, true);
  // The stick follows the new view as the camera bindings have it: not while a held stick keeps
  // the stored yaw.
  if (m_hero) m_hero->SetInputAxis(which == 1 ? m_inputAxisUpdate1 : m_inputAxisUpdate2, false);
}

void PTrigger::FireEvent(int32_t event) {
  if (m_script && m_script->IsEventBound(event)) m_script->CallEvent(event);
}

// A trigger without the claw flag passes at once, even with no hero. A claw point needs a hero
// whose state carries the claw bit.
bool PTrigger::CanInteract() const {
  if ((m_flags & kNeedsClawState) == 0) return true;
  const CharacterState* state = m_hero ? m_hero->GetStateMachine()->GetState(-1) : nullptr;
  return state && (state->GetFlags() & kClawStateFlag) != 0;
}

// Asked only for plain interactions. Claw points go by CanInteract alone, so the hero may use them
// off the ground.
bool PTrigger::IsHeroReadyToInteract() const {
  return m_hero && m_hero->GetMovementController().IsGrounded() && m_hero->m_parasites.empty();
}

void PTrigger::SetInteractHighlight(bool on) {
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  if (!hud) return;
  if (on) hud->StartInteractHighlight();
  else hud->StopInteractHighlight();
}

// Called on each step while the hero is inside, so both directions must do nothing when repeated.
void PTrigger::SetClawPointActive(bool on) {
  if (!m_clawPoint) return;
  ModelInstance& model = m_clawPoint->GetModelInstance();
  if (on) {
    if (m_clawActiveEmitter && m_clawActiveEffect < 0) {
      m_clawActiveEffect = m_clawActiveEmitter->SpawnOriented(ModelCentre(*m_clawPoint), model.GetRotation(), 0);
    }
    // The old animation is remembered only when it differs from the active one. With 3 playing and
    // 7 as the active animation, the first call stores 3 and plays 7, the next finds 7 and leaves
    // the 3 alone, and switching off plays 3 again.
    if (m_clawPointActiveAnim > 0 && model.GetAnimationId() != m_clawPointActiveAnim) {
      m_rememberedAnim = model.GetAnimationId();
      model.PlayAnimation(m_clawPointActiveAnim, true, false, kAnimationBlendMs);
    }
    return;
  }
  if (m_clawActiveEffect >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_clawActiveEffect);
    // The index is cleared even when the emitter manager is already gone, so a later activation
    // can spawn the effect anew.
    m_clawActiveEffect = -1;
  }
  if (m_rememberedAnim >= 1 && model.GetAnimationId() != m_rememberedAnim) {
    model.PlayAnimation(m_rememberedAnim, true, false, kAnimationBlendMs);
  }
}

// Follows entering and leaving only, not whether the claw can be used, so it may show while the
// claw point itself is inactive.
void PTrigger::SetClawInTriggerEffect(bool on) {
  if (on) {
    if (m_clawInTriggerEmitter && m_clawPoint && m_clawInTriggerEffect < 0) {
      m_clawInTriggerEffect = m_clawInTriggerEmitter->SpawnOriented(
          ModelCentre(*m_clawPoint), m_clawPoint->GetModelInstance().GetRotation(), 0);
    }
  } else if (m_clawInTriggerEffect >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_clawInTriggerEffect);
    m_clawInTriggerEffect = -1;
  }
}

void PTrigger::Update(int32_t dtMs) {
  // The volume is moved before it is tested, so the bits describe this step's place. The placement
  // advances even with no hero to watch.
  const PlacementStepResult step = StepPlacement(m_placement, dtMs);
  if (m_volume) {
    if (step.moved) m_volume->SetPosition(m_placement.m_position);
    if (step.turned) m_volume->SetRotation(m_placement.m_rotation);
  }
  // Outside a level, or in one without a hero, there is nobody to watch.
  if (!m_hero || !m_volume) return;
  HandleVolume(m_volume->Test());
}

// One test can set several bits, and they are handled in this fixed order: entering comes before
// the inside work, and the interaction comes last.
void PTrigger::HandleVolume(uint32_t bits) {
  if (bits == 0 || !m_hero) return;
  const bool riding = m_hero->GetMount() != nullptr;
  if (bits & TriggerVolume::kEntered) {
    // A claw point fires no enter or exit event and switches no camera on entry; only its
    // interaction reaches the script.
    if (m_type == kClawPoint) {
      SetClawInTriggerEffect(true);
    } else {
      FireEvent(ScriptInstance::kOnEnter);
      if (m_setCamera) SwitchToCamera(1);
    }
  }
  if (bits & TriggerVolume::kLeft) {
    if (m_type == kClawPoint) {
      SetClawPointActive(false);
      SetClawInTriggerEffect(false);
    } else {
      FireEvent(ScriptInstance::kOnExit);
    }
  }
  // Crossing the front face counts as entering: same event, same camera. The back face has its own
  // event and the second camera.
  if (bits & TriggerVolume::kFrontFace) {
    FireEvent(ScriptInstance::kOnEnter);
    if (m_setCamera) SwitchToCamera(1);
  }
  if (bits & TriggerVolume::kBackFace) {
    FireEvent(ScriptInstance::kOnBackFace);
    if (m_setCamera2) SwitchToCamera(2);
  }
  if (bits & TriggerVolume::kInside) {
    // The range test relies on the volume and the two face types having consecutive values.
    if (m_type >= kVolume && m_type <= kTwoWayFace) {
      FireEvent(ScriptInstance::kWhileIn);
    } else if (m_type == kClawPoint && !riding) {
      // Asked anew on each step, so the point lights up or goes dark as the hero's state changes
      // without his leaving the volume.
      const bool can = CanInteract();
      SetInteractHighlight(can);
      SetClawPointActive(can);
    } else if (m_type == kInteraction && !riding) {
      SetInteractHighlight(IsHeroReadyToInteract());
    }
  }
  if (bits & TriggerVolume::kOutside) FireEvent(ScriptInstance::kWhileOut);
  if ((bits & TriggerVolume::kInteraction) && CanInteract()) {
    if (m_type == kClawPoint) {
      FireEvent(ScriptInstance::kOnInteract);
      // The event fires even when the point or path could not be resolved; only the claw move
      // needs both.
      if (m_clawPoint && m_clawPath) {
        if (ClawPathMover* mover = m_hero->GetClawPathMover()) mover->Start(m_clawPoint, m_clawPath, m_clawTime);
      }
      // Undoes the activation the inside branch may have made earlier in this same call. If the
      // hero stays inside, the next step can switch the point on again.
      SetClawPointActive(false);
    } else if (m_type == kInteraction && IsHeroReadyToInteract()) {
      FireEvent(ScriptInstance::kOnInteract);
    }
  }
}

bool PTrigger::LoadState(Stream& in) {
  // What the volume remembers about the hero being inside comes from before the restore, so it is
  // dropped first.
  if (m_volume) m_volume->ResetInside();
  return SwitchableObject::LoadState(in);
}

void PTrigger::GetPosition(float (&out)[3]) const {
  // The volume is asked first because SetPosition moves only the volume and leaves the placement
  // behind.
  const Vector3 p = m_volume ? m_volume->GetPosition() : m_placement.m_position;
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The placement is not told, so the position set here lasts until the placement next moves and
// Update copies its own position over it. Rotation behaves the same way.
void PTrigger::SetPosition(const Vector3& position) {
  if (m_volume) m_volume->SetPosition(position);
}

void PTrigger::SetRotation(const Quaternion& rotation) {
  if (m_volume) m_volume->SetRotation(rotation);
}

Quaternion PTrigger::GetRotation() const { return m_volume ? m_volume->GetRotation() : Quaternion(); }
