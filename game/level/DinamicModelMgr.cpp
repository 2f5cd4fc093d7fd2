// The effect-model pool: slot choice (reuse by model, else the most recently stamped free slot),
// spawning, preloading, stopping and the per-step update.
#include "game/level/DinamicModelMgr.h"

#include <new>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/level/ModelBlock.h"
#include "game/level/ModelInstance.h"
#include "scene/AnimatedModel.h"

namespace {

// Hands out slots of a fixed pool of effect models and takes them back without unloading. Spawn
// asks AllocateSlot for a slot, sets up the instance and returns the index that AllocateSlot left
// in m_lastSlot. Stop, or Update for an auto-stop slot, hides the instance and clears the active
// flag. The loaded model and its time stamp stay in the free slot, and the next choice of a slot
// works from them.
int32_t ApplicationTime() {
  GameApp* app = GameApp::GetInstance();
  return app ? app->m_totalSimTime : 0;
}

int32_t (*s_now)() = ApplicationTime;

constexpr int32_t kBlendMs = 100;

}  // namespace

DinamicModelMgr* DinamicModelMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) DinamicModelMgr();
  return s_instance;
}

void DinamicModelMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void DinamicModelMgr::SetTimeSource(int32_t (*now)()) { s_now = now ? now : ApplicationTime; }

DinamicModelMgr::~DinamicModelMgr() {
  for (Slot& slot : m_slots) {
    delete slot.instance;
    slot.instance = nullptr;
  }
}

ModelInstance* DinamicModelMgr::AllocateSlot(int32_t modelId, bool autoStop) {
  m_lastSlot = -1;
  int chosen = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    const Slot& s = m_slots[i];
    if (s.active || s.modelId != modelId || !s.instance) continue;
    // Of several free copies the one used longest ago wins, the lower index on a tie: stamps 500
    // in slot 3 and 200 in slot 7 pick slot 7.
    if (chosen < 0 || s.timeStamp < m_slots[chosen].timeStamp) chosen = i;
  }
  if (chosen < 0) {
    // A never-used slot first: taking the latest stamped one while empty slots remain would
    // throw away a model loaded moments ago (every preload of a level happens at one time).
    for (int i = 0; i < kSlotCount && chosen < 0; ++i) {
      if (!m_slots[i].active && !m_slots[i].instance) chosen = i;
    }
    if (chosen < 0) {
      for (int i = 0; i < kSlotCount; ++i) {
        if (m_slots[i].active) continue;
        // Here the newest stamp wins, the reverse of the search above: with stamps 500 and 200 the
        // model stamped 500 is the one replaced.
        if (chosen < 0 || m_slots[i].timeStamp > m_slots[chosen].timeStamp) chosen = i;
      }
    }
    if (chosen < 0) return nullptr;
    Slot& s = m_slots[chosen];
    if (s.instance) {
      s.instance->ReleaseModel();
    } else {
      s.instance = new (std::nothrow) ModelInstance();
      if (!s.instance) {
        Log("effect models: out of memory for slot %d", chosen);
        return nullptr;
      }
    }
    s.modelId = modelId;
    s.instance->m_staticPose = false;
    if (!s.instance->LoadModel(modelId)) {
      // The slot holds nothing now; a later request for any model may take it.
      s.modelId = 0;
      return nullptr;
    }
    s.instance->ApplyMaterial();
  }
  Slot& s = m_slots[chosen];
  m_lastSlot = chosen;
  s.active = true;
  s.timeStamp = s_now();
  s.autoStop = autoStop;
  if (AnimatedModel* model = s.instance->GetModel()) {
    // A reused model may still have this set from its last run, and Update would then free an
    // auto-stop slot at once.
    model->m_finished = 0;
    model->m_looping = 0;
  }
  s.instance->PlayAnimation(0, false, false, 0);
  s.instance->SetVisible(true);
  s.instance->SetHiddenByCell(false);
  return s.instance;
}

int32_t DinamicModelMgr::Spawn(const ModelBlock& block, const Vector3& position, const Quaternion& rotation,
                               int32_t materialId, bool autoStop) {
  if (block.m_modelId <= 0) return -1;
  ModelInstance* instance = AllocateSlot(block.m_modelId, autoStop);
  if (!instance) return -1;
  instance->SetVisible(true);
  instance->SetPosition(position);
  instance->SetRotation(rotation);
  // A reused instance keeps what its last user gave it, so node materials and the material layer
  // are cleared before the new material goes on.
  instance->FreeNodeMaterials();
  instance->ClearMaterialLayer();
  if (block.m_animationId > 0) instance->PlayAnimation(block.m_animationId, block.m_loop, false, kBlendMs);
  instance->SetLodFactor(block.m_lodFactor);
  instance->m_faceCamera = block.m_faceCamera;
  instance->SetAnimationTime(0);
  instance->SetMaterial(materialId);
  instance->ApplyMaterial();
  return m_lastSlot;
}

void DinamicModelMgr::Preload(const ModelBlock& block) {
  if (block.m_modelId < 1) return;
  // Spawning and stopping leaves the model loaded in a free slot, and a second preload of the same
  // model finds that slot instead of loading again.
  const int32_t slot = Spawn(block, Vector3(), Quaternion(), -1, true);
  if (slot >= 0) Stop(slot);
}

void DinamicModelMgr::Stop(int32_t slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  Slot& s = m_slots[slot];
  s.active = false;
  if (!s.instance) return;
  s.instance->SetVisible(false);
  if (AnimatedModel* model = s.instance->GetModel()) {
    // The model stays loaded for the next user, who must not inherit this one's scale.
    if (SceneNode* root = model->GetNode(0)) root->SetScale(1.0f, 1.0f, 1.0f);
  }
}

ModelInstance* DinamicModelMgr::GetModel(int32_t slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return m_slots[slot].active ? m_slots[slot].instance : nullptr;
}

void DinamicModelMgr::Update(int32_t dtMs) {
  for (Slot& s : m_slots) {
    if (!s.active || !s.instance) continue;
    if (s.instance->IsDrawable()) s.instance->Update(dtMs);
    AnimatedModel* model = s.instance->GetModel();
    // Looping models and slots without auto-stop stay active until Stop is called.
    if (s.autoStop && model && model->m_finished && !model->m_looping) {
      s.instance->SetVisible(false);
      s.active = false;
    }
  }
}

void DinamicModelMgr::PrepareRender() {
  for (Slot& s : m_slots) {
    if (s.active && s.instance) s.instance->PrepareRender();
  }
}
