// The model-carrying level object: loading its blocks, the start sequence, the per-step model
// work, timed moves, the emitters on its nodes and its checkpoint state.
#include "game/level/ModelObject.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/application/SaveStream.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"

// Ties a model to its placement, its timed move and the emitters riding on its nodes. Load creates
// the blocks, and Start runs Setup, which loads the model and gives it the placement's transform.
// Each Update then advances the move, lets an attached placement set the transform, moves the
// emitters and last updates the model itself. A timed move passes through up to three phases that
// share one clock, restarted at each change. SaveState and LoadState must keep the same fields in
// the same order.
ModelObject::ModelObject() { m_model.m_placementDrivesModel = true; }

namespace {

Vector3 UnitOrZero(const Vector3& v) {
  Vector3 u = v;
  u.Normalize();
  return u;
}

}  // namespace

ModelObject::~ModelObject() {
  delete m_placement;
  m_placement = nullptr;
  FreeModelBlock();
}

// The block is deleted only if this object owns it; a borrowed one is merely let go. The ownership
// flag must therefore match where the pointer came from.
void ModelObject::FreeModelBlock() {
  if (m_ownsModelBlock) delete m_modelBlock;
  m_modelBlock = nullptr;
}

void ModelObject::Load(LevelNode* record) {
  LevelObject::Load(record);
  // Blocks that already exist are kept, so a second Load reads into them again. A failed
  // allocation leaves null and loading goes on, which is why the other methods test these
  // pointers.
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!m_modelBlock && m_ownsModelBlock) m_modelBlock = new (std::nothrow) ModelBlock();
  if (!m_placement || (m_ownsModelBlock && !m_modelBlock)) Log("model object %d: out of memory for its blocks", m_id);
  if (!record) return;
  static const InternedString kPosition("Position"), kModel("Model");
  if (m_placement) record->LoadBlock(kPosition, *m_placement);
  // A borrowed model block is left as its owner filled it.
  if (m_ownsModelBlock && m_modelBlock) record->LoadBlock(kModel, *m_modelBlock);
}

void ModelObject::Start() { Setup(true, true); }

// The two switches let a caller restart the animation without reloading the model, or the reverse.
// The model must be loaded before its materials are applied, its dummies counted or its animation
// started.
void ModelObject::Setup(bool playAnimation, bool initialiseModel) {
  if (initialiseModel) {
    LevelObject::Start();
    if (m_modelBlock && m_modelBlock->m_modelId > 0 && m_model.LoadModel(m_modelBlock->m_modelId)) m_model.ApplyMaterial();
    // The old emitters are stopped while their handles are still there; the assign below
    // overwrites them.
    StopDummyEmitters();
    m_dummyEmitters.assign(static_cast<size_t>(m_model.GetDummyCount(kEmitterDummyGroup)), EmitterHandle());
  }
  if (playAnimation && m_modelBlock && m_modelBlock->m_animationId > 0) {
    m_model.PlayAnimation(m_modelBlock->m_animationId, true, false, 100);
    if (AnimatedModel* model = m_model.GetModel()) model->m_looping = m_modelBlock->m_loop ? 1 : 0;
  }
  if (initialiseModel) {
    if (m_placement) {
      // Started before its position and rotation are read for the model.
      m_placement->Start();
      m_model.SetPosition(m_placement->m_position);
      m_model.SetRotation(m_placement->m_rotation);
      if (AnimatedModel* model = m_model.GetModel()) {
        if (SceneNode* root = model->GetNode(0)) root->SetScale(m_placement->m_scale);
      }
    }
    if (m_modelBlock) m_model.m_faceCamera = m_modelBlock->m_faceCamera;
    // A move left from before would otherwise pull the model away from its placement on the next
    // step.
    m_moveMode = kMoveNone;
    ResetEffects();
    if (m_modelBlock) m_model.SetLodFactor(m_modelBlock->m_lodFactor);
  }
}

// Forgets the effects without asking the manager to kill their emitters, unlike StopDummyEmitters.
void ModelObject::ResetEffects() {
  for (int32_t i = 0; i < kEffectCapacity; ++i) {
    m_effectEmitters[i].Reset();
    m_effectNodes[i] = nullptr;
  }
  m_effectCount = 0;
  m_nextEffectSlot = 0;
  m_effectsActive = false;
}

void ModelObject::Update(int32_t dtMs) {
  UpdateAroundModel(dtMs);
  if (m_model.GetModel() && m_model.IsDrawable()) m_model.Update(dtMs);
}

void ModelObject::UpdateAroundModel(int32_t dtMs) {
  if (m_moveMode != kMoveNone) AdvanceMove(dtMs);
  PlacementBlock* placement = m_placement;
  // A free placement with no path has nothing to follow, so the model keeps the position that a
  // timed move or a caller gave it. Otherwise the placement comes after the move, and its position
  // wins for the step.
  if (m_model.m_placementDrivesModel && placement &&
      (placement->m_attachType != PlacementBlock::kFree || placement->m_runPath)) {
    // Saved before UpdatePosition can change it.
    placement->m_previousPosition = placement->m_position;
    if (placement->UpdatePosition(dtMs)) m_model.SetPosition(placement->m_position);
    const int32_t type = placement->m_attachType;
    // Rotation follows only for the bound types, and on a path only in path state 0.
    const bool turns = type == PlacementBlock::kBoundToObject || type == PlacementBlock::kBoundToNode ||
                       (type == PlacementBlock::kOnPath && placement->m_pathState == 0);
    if (turns && placement->UpdateRotation()) m_model.SetRotation(placement->m_rotation);
  }
  if (m_dummyEmittersActive) UpdateDummyEmitters();
  if (m_effectsActive) UpdateEffects();
}

// Splits the time by the two percentages and works out where each phase ends. Over 100 units in
// 1000 ms with 20 and 20 percent, the phases last 200, 600 and 200 ms and the speed is 0.1 per ms.
// Each ramp covers 0.1 * 200 * 0.5 = 10 units, so cruising runs from 10 to 90.
void ModelObject::StartMove(const Vector3& from, const Vector3& to, int32_t durationMs, int32_t accelerationPercent,
                            int32_t decelerationPercent) {
  // With no time to spend the model jumps to the target; this also keeps the speed below from
  // dividing by zero.
  if (durationMs <= 0) {
    m_moveMode = kMoveNone;
    m_model.SetPosition(to);
    return;
  }
  m_model.SetPosition(from);
  m_moveFrom = from;
  m_moveTarget = to;
  // Widened because time multiplied by percent can pass 32 bits: 30000000 ms at 100 percent is
  // already 3000000000.
  const int64_t total = durationMs;
  m_accelerationTime = static_cast<int32_t>(total * accelerationPercent / 100);
  m_decelerationTime = static_cast<int32_t>(total * decelerationPercent / 100);
  // Cruising takes the remainder, so rounding loses no time: 999 ms at 33 and 33 percent gives
  // 329, 329 and 341.
  m_cruiseTime = durationMs - m_accelerationTime - m_decelerationTime;
  const float distance = (to - from).Length();
  m_moveSpeed = distance / static_cast<float>(durationMs);
  m_acceleration = m_accelerationTime != 0 ? m_moveSpeed / static_cast<float>(m_accelerationTime) : 0.0f;
  m_deceleration = m_decelerationTime != 0 ? -m_moveSpeed / static_cast<float>(m_decelerationTime) : 0.0f;
  const Vector3 u = UnitOrZero(to - from);
  m_moveAccelerationEnd = from + u * (m_moveSpeed * static_cast<float>(m_accelerationTime) * 0.5f);
  m_moveDecelerationStart = from + u * (distance - m_moveSpeed * static_cast<float>(m_decelerationTime) * 0.5f);
  m_moveClock = 0;
  // Without an acceleration phase the move starts out cruising.
  m_moveMode = m_accelerationTime < 1 ? kMoveCruising : kMoveAccelerating;
}

void ModelObject::MoveTo(const Vector3& target, float speed) {
  // Written as a negated test so that a NaN speed is refused too.
  if (!(speed > 0.0f)) {
    Log("model object %d: a move at speed %g never arrives; refused", m_id, static_cast<double>(speed));
    return;
  }
  const Vector3 from = m_model.GetPosition();
  // The factor turns speed per second into speed per millisecond: 50 units at speed 10 take about
  // 5000 ms.
  const float duration = (target - from).Length() / (speed * 0.001f);
  // A float too large for the integer would make the cast undefined, so it is capped. A duration
  // under 1 ms becomes 0, and StartMove then jumps to the target.
  StartMove(from, target, duration < 2147483647.0f ? static_cast<int32_t>(duration) : INT32_MAX, 0, 0);
}

// The clock counts from the start of the current phase, not of the move. When a phase ends it
// restarts at 0, so the part of a step beyond the end is not carried over.
void ModelObject::AdvanceMove(int32_t dtMs) {
  m_moveClock += dtMs;
  const float t = static_cast<float>(m_moveClock);
  const Vector3 u = UnitOrZero(m_moveTarget - m_moveFrom);
  Vector3 position = m_model.GetPosition();
  switch (m_moveMode) {
    case kMoveAccelerating:
      position = m_moveFrom + u * (m_acceleration * t * t * 0.5f);
      if (m_moveClock >= m_accelerationTime) {
        m_moveMode = kMoveCruising;
        m_moveClock = 0;
      }
      break;
    case kMoveCruising:
      // With acceleration and deceleration taking the whole time there is no cruise to divide.
      if (m_cruiseTime >= 1) {
        // Blends back from the cruise end towards its start: between 10 and 90 over 600 ms, t =
        // 150 gives 90 - 80 * 0.75 = 30.
        position = m_moveDecelerationStart +
                   (m_moveAccelerationEnd - m_moveDecelerationStart) * (1.0f - t / static_cast<float>(m_cruiseTime));
      } else {
        position = m_moveDecelerationStart;
      }
      if (m_moveClock >= m_cruiseTime) {
        m_moveClock = 0;
        if (m_decelerationTime < 1) {
          m_moveMode = kMoveNone;
          // Ends exactly on the target, whatever the last step overshot.
          position = m_moveTarget;
        } else {
          m_moveMode = kMoveDecelerating;
        }
      }
      break;
    case kMoveDecelerating:
      // The deceleration is negative, so it takes away from the distance at full speed. From 90
      // with speed 0.1 and a 200 ms ramp, t = 100 gives 90 + 10 - 2.5 = 97.5.
      position = m_moveDecelerationStart + u * (m_deceleration * t * t * 0.5f + m_moveSpeed * t);
      if (m_moveClock >= m_decelerationTime) {
        m_moveMode = kMoveNone;
        position = m_moveTarget;
      }
      break;
    default:
      m_moveMode = kMoveNone;
      return;
  }
  m_model.SetPosition(position);
}

void ModelObject::FaceToYaw(const Vector3& point) {
  Vector3 direction = point - m_model.GetPosition();
  // Dropping the height keeps the model upright when the point lies above or below it.
  direction.z = 0.0f;
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
  m_model.SetRotation(rotation);
}

void ModelObject::RunPath(PathCurve* path, int32_t durationMs) {
  // A timed move writes the model's position as well, so it is cancelled before the path takes
  // over.
  m_moveMode = kMoveNone;
  if (!m_placement) return;
  m_placement->SetRunPath(path, durationMs);
  if (path) m_model.SetPosition(m_placement->m_position);
}

Vector3 ModelObject::GetTargetPoint() const { return m_model.GetPosition(); }

void ModelObject::CopyPathAttachment(const PlacementBlock& source) {
  if (!m_placement) return;
  m_placement->CopyPathAttachment(source);
  m_model.SetPosition(m_placement->m_position);
  m_model.SetRotation(m_placement->m_rotation);
}

void ModelObject::DetachFromPath(const PlacementBlock& source) {
  if (!m_placement) return;
  m_placement->DetachFromPath(source);
  m_model.SetPosition(m_placement->m_position);
  m_model.SetRotation(m_placement->m_rotation);
}

// Yields 0 to 3, from the installed source if there is one. Otherwise two bits of the address
// decide, so 0x1300 gives 3, and the result depends on where the object was allocated.
int32_t ModelObject::GetStagger() const {
  if (s_staggerSource) return s_staggerSource(*this) & 3;
  return static_cast<int32_t>((reinterpret_cast<uintptr_t>(this) >> 8) & 3u);
}

void ModelObject::SetDummyEmitter(int32_t index, int32_t emitterIndex) {
  if (index < 0 || index >= GetDummyEmitterCount()) return;
  // Handles, not bare slots: a slot whose emitter ended may hold another's by now.
  EmitterHandle& slot = m_dummyEmitters[static_cast<size_t>(index)];
  // The old emitter is killed only if it still lives and is a different one; setting the same
  // index again must not kill the emitter being kept.
  if (slot.Get() && slot.GetIndex() != emitterIndex) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(slot.GetIndex());
  }
  slot = EmitterHandle::FromIndex(emitterIndex);
  m_dummyEmittersActive = true;
}

void ModelObject::StopDummyEmitters() {
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  for (EmitterHandle& slot : m_dummyEmitters) {
    if (slot.Get() && emitters) emitters->Kill(slot.GetIndex());
    slot.Reset();
  }
  m_dummyEmittersActive = false;
}

// Gives -1 for an index out of range, an empty slot and an emitter that has ended alike.
int32_t ModelObject::GetDummyEmitter(int32_t index) const {
  if (index < 0 || index >= GetDummyEmitterCount()) return -1;
  const EmitterHandle& slot = m_dummyEmitters[static_cast<size_t>(index)];
  return slot.Get() ? slot.GetIndex() : -1;
}

void ModelObject::UpdateDummyEmitters() {
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  bool any = false;
  for (size_t i = 0; i < m_dummyEmitters.size(); ++i) {
    EmitterHandle& slot = m_dummyEmitters[i];
    if (slot.IsEmpty()) continue;
    ParticleEmitter* emitter = emitters ? slot.Get() : nullptr;
    if (!emitter) {
      // The manager already let it go.
      slot.Reset();
      continue;
    }
    // A finished emitter stays until its last particle is gone, so that those in the air can fade
    // out.
    if (emitter->IsFinished() && emitter->GetLiveParticles() == 0) {
      emitters->Remove(emitter);
      slot.Reset();
      continue;
    }
    // Counted before the node is looked up: an emitter without a node stays put but is still
    // watched for its end.
    any = true;
    SceneNode* node = m_model.GetDummyNode(kEmitterDummyGroup, static_cast<int>(i));
    if (!node) continue;
    emitter->SetPosition(node->GetWorldPosition());
    Quaternion rotation;
    Quaternion::FromMatrix(rotation, node->GetWorldMatrix().m);
    emitter->SetRotation(rotation);
  }
  // Once the last slot is empty, later steps skip this loop until SetDummyEmitter turns it on
  // again.
  m_dummyEmittersActive = any;
}

bool ModelObject::SaveState(Stream& out) {
  bool ok = LevelObject::SaveState(out);
  // The call stands to the left of ok, so the later parts are still attempted after an earlier
  // failure.
  ok = m_model.SaveState(out) && ok;
  if (m_placement) ok = m_placement->SaveState(out) && ok;
  else ok = WriteS32(out, PlacementBlock::kFree) && ok;
  ok = WriteS32(out, m_moveMode) && ok;
  // Without a move the record ends here, and LoadState stops at the same point.
  if (m_moveMode == kMoveNone) return ok;
  for (const Vector3* v : {&m_moveFrom, &m_moveAccelerationEnd, &m_moveDecelerationStart, &m_moveTarget}) {
    ok = WriteF32(out, v->x) && WriteF32(out, v->y) && WriteF32(out, v->z) && ok;
  }
  ok = WriteS32(out, m_moveClock) && WriteS32(out, m_cruiseTime) && WriteS32(out, m_accelerationTime) &&
       WriteS32(out, m_decelerationTime) && ok;
  return WriteF32(out, m_moveSpeed) && WriteF32(out, m_acceleration) && WriteF32(out, m_deceleration) && ok;
}

bool ModelObject::LoadState(Stream& in) {
  if (!LevelObject::LoadState(in) || !m_model.LoadState(in)) return false;
  if (m_placement) {
    if (!m_placement->LoadState(in)) return false;
  } else {
    // A record saved with a placement still has to be read past when this object has none, or the
    // fields after it would be read from the wrong place.
    PlacementBlock scratch;
    if (!scratch.LoadState(in)) return false;
  }
  if (m_placement && m_model.GetModel()) {
    // The model's restored transform wins over the placement's own, so that the two agree from the
    // first step.
    m_placement->m_position = m_model.GetPosition();
    m_placement->m_rotation = m_model.GetRotation();
  }
  int32_t mode = kMoveNone;
  if (!ReadS32(in, mode)) {
    Log("model object %d: checkpoint state ends before its move mode", m_id);
    return false;
  }
  if (mode == kMoveNone) {
    m_moveMode = kMoveNone;
    return true;
  }
  // Everything goes into locals first, so a record cut short leaves the object's move fields as
  // they were.
  float points[12] = {};
  int32_t words[4] = {};
  float rates[3] = {};
  bool ok = true;
  for (float& f : points) ok = ok && ReadF32(in, f);
  for (int32_t& w : words) ok = ok && ReadS32(in, w);
  for (float& f : rates) ok = ok && ReadF32(in, f);
  if (!ok) {
    Log("model object %d: checkpoint state of its move is cut short", m_id);
    return false;
  }
  // Checked after the fields are read, so even an unknown mode leaves the stream at the end of
  // this record.
  if (mode < kMoveAccelerating || mode > kMoveDecelerating) {
    Log("model object %d: saved move mode %d is unknown; no move runs", m_id, mode);
    m_moveMode = kMoveNone;
    return true;
  }
  m_moveMode = mode;
  m_moveFrom = Vector3(points[0], points[1], points[2]);
  m_moveAccelerationEnd = Vector3(points[3], points[4], points[5]);
  m_moveDecelerationStart = Vector3(points[6], points[7], points[8]);
  m_moveTarget = Vector3(points[9], points[10], points[11]);
  m_moveClock = words[0];
  m_cruiseTime = words[1];
  m_accelerationTime = words[2];
  m_decelerationTime = words[3];
  m_moveSpeed = rates[0];
  m_acceleration = rates[1];
  m_deceleration = rates[2];
  return true;
}

void ModelObject::GetPosition(float (&out)[3]) const {
  const Vector3 p = m_model.GetPosition();
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void ModelObject::PrefetchPrepare(int stage) const {
  if (stage == 1) m_model.PrefetchInstance();
  else if (stage == 2) m_model.PrefetchModel();
  else if (stage == 3) m_model.PrefetchPose();
}

void ModelObject::PrepareRender() {
  if (m_model.IsVisible() && m_enabled) m_model.PrepareRender();
}

LevelObject* ModelObject::GetParent() const { return m_placement ? m_placement->m_parent : nullptr; }

// A slot is taken while its node is set. The search starts after the slot used last and wraps
// round, so freed slots are reused in turn. With a full table the request is ignored.
void ModelObject::AttachEffect(int32_t emitterIndex, SceneNode* node) {
  if (m_effectCount >= kEffectCapacity) return;
  for (int32_t n = 0; n < kEffectCapacity; ++n) {
    const int32_t slot = (m_nextEffectSlot + n) % kEffectCapacity;
    if (m_effectNodes[slot]) continue;
    m_effectEmitters[slot] = EmitterHandle::FromIndex(emitterIndex);
    m_effectNodes[slot] = node;
    m_nextEffectSlot = (slot + 1) % kEffectCapacity;
    ++m_effectCount;
    m_effectsActive = true;
    return;
  }
}

int32_t ModelObject::GetEffectEmitter(int32_t slot) const {
  return slot >= 0 && slot < kEffectCapacity && m_effectEmitters[slot].Get() ? m_effectEmitters[slot].GetIndex() : -1;
}

void ModelObject::UpdateEffects() {
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  for (int32_t i = 0; i < kEffectCapacity; ++i) {
    SceneNode* node = m_effectNodes[i];
    if (!node) continue;
    ParticleEmitter* emitter = emitters ? m_effectEmitters[i].Get() : nullptr;
    // A slot is freed when its emitter is gone, or has finished with no particles left.
    if (!emitter || (emitter->IsFinished() && emitter->GetLiveParticles() == 0)) {
      // An emitter the manager already deleted frees the slot too: left taken, it would hold
      // the slot for the rest of the level.
      m_effectEmitters[i].Reset();
      m_effectNodes[i] = nullptr;
      if (--m_effectCount <= 0) {
        m_effectCount = 0;
        m_effectsActive = false;
      }
      continue;
    }
    const float* world = node->GetWorldMatrix().m;
    emitter->SetPosition(MatrixTranslation(world));
    Quaternion rotation;
    // The effect faces along the negated elements 4 to 6 of the node's matrix with z as up,
    // whereas a dummy emitter takes the node's whole rotation.
    DirectionToRotation(rotation, nullptr, nullptr, Vector3(-world[4], -world[5], -world[6]), Vector3(0.0f, 0.0f, 1.0f));
    emitter->SetRotation(rotation);
  }
}
