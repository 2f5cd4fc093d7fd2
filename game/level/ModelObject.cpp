// The model-carrying level object: loading its blocks, the start sequence, the per-step model
// work and the effect slots.
#include "game/level/ModelObject.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"

ModelObject::ModelObject() { m_model.m_placementDrivesModel = true; }

ModelObject::~ModelObject() {
  delete m_placement;
  m_placement = nullptr;
  FreeModelBlock();
}

void ModelObject::FreeModelBlock() {
  if (m_ownsModelBlock) delete m_modelBlock;
  m_modelBlock = nullptr;
}

void ModelObject::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!m_modelBlock && m_ownsModelBlock) m_modelBlock = new (std::nothrow) ModelBlock();
  if (!m_placement || (m_ownsModelBlock && !m_modelBlock)) Log("model object %d: out of memory for its blocks", m_id);
  if (!record) return;
  static const InternedString kPosition("Position"), kModel("Model");
  if (m_placement) record->LoadBlock(kPosition, *m_placement);
  if (m_ownsModelBlock && m_modelBlock) record->LoadBlock(kModel, *m_modelBlock);
}

void ModelObject::Start() { Setup(true, true); }

void ModelObject::Setup(bool playAnimation, bool initialiseModel) {
  if (initialiseModel) {
    LevelObject::Start();
    if (m_modelBlock && m_modelBlock->m_modelId > 0 && m_model.LoadModel(m_modelBlock->m_modelId)) m_model.ApplyMaterial();
  }
  if (playAnimation && m_modelBlock && m_modelBlock->m_animationId > 0) {
    m_model.PlayAnimation(m_modelBlock->m_animationId, true, false, 100);
    if (AnimatedModel* model = m_model.GetModel()) model->m_looping = m_modelBlock->m_loop ? 1 : 0;
  }
  if (initialiseModel) {
    if (m_placement) {
      m_placement->Start();
      m_model.SetPosition(m_placement->m_position);
      m_model.SetRotation(m_placement->m_rotation);
      if (AnimatedModel* model = m_model.GetModel()) {
        if (SceneNode* root = model->GetNode(0)) root->SetScale(m_placement->m_scale);
      }
    }
    if (m_modelBlock) {
      m_model.m_faceCamera = m_modelBlock->m_faceCamera;
      m_model.SetLodFactor(m_modelBlock->m_lodFactor);
    }
    for (int32_t i = 0; i < kEffectCapacity; ++i) {
      m_effectEmitters[i] = -1;
      m_effectNodes[i] = nullptr;
    }
    m_effectCount = 0;
    m_nextEffectSlot = 0;
    m_effectsActive = false;
  }
}

void ModelObject::Update(int32_t dtMs) {
  if (m_placement) {
    if (m_placement->UpdatePosition(dtMs)) m_model.SetPosition(m_placement->m_position);
    if (m_placement->UpdateRotation()) m_model.SetRotation(m_placement->m_rotation);
  }
  if (m_effectsActive) UpdateEffects();
  if (m_model.GetModel() && m_model.IsDrawable()) m_model.Update(dtMs);
}

void ModelObject::GetPosition(float (&out)[3]) const {
  const Vector3 p = m_model.GetPosition();
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void ModelObject::PrepareRender() {
  if (m_model.IsVisible() && m_enabled) m_model.PrepareRender();
}

LevelObject* ModelObject::GetParent() const { return m_placement ? m_placement->m_parent : nullptr; }

void ModelObject::AttachEffect(int32_t emitterIndex, SceneNode* node) {
  if (m_effectCount >= kEffectCapacity) return;
  for (int32_t n = 0; n < kEffectCapacity; ++n) {
    const int32_t slot = (m_nextEffectSlot + n) % kEffectCapacity;
    if (m_effectNodes[slot]) continue;
    m_effectEmitters[slot] = emitterIndex;
    m_effectNodes[slot] = node;
    m_nextEffectSlot = (slot + 1) % kEffectCapacity;
    ++m_effectCount;
    m_effectsActive = true;
    return;
  }
}

int32_t ModelObject::GetEffectEmitter(int32_t slot) const {
  return slot >= 0 && slot < kEffectCapacity ? m_effectEmitters[slot] : -1;
}

void ModelObject::UpdateEffects() {
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  for (int32_t i = 0; i < kEffectCapacity; ++i) {
    SceneNode* node = m_effectNodes[i];
    if (!node) continue;
    ParticleEmitter* emitter = emitters ? emitters->GetEmitter(m_effectEmitters[i]) : nullptr;
    if (!emitter || (emitter->IsFinished() && emitter->GetLiveParticles() == 0)) {
      // An emitter the manager already deleted frees the slot too: left taken, it would hold
      // the slot for the rest of the level.
      m_effectEmitters[i] = -1;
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
    DirectionToRotation(rotation, nullptr, nullptr, Vector3(-world[4], -world[5], -world[6]), Vector3(0.0f, 0.0f, 1.0f));
    emitter->SetRotation(rotation);
  }
}
