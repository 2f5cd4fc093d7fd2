// The boss base and the level factory's "BossType" rows.
#include "game/characters/Boss.h"

#include <new>

#include "core/InternedString.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/level/LevelNode.h"

namespace {

// Loads a boss from its own record and brings it to its first state. LoadWithLibrary stores the
// library and the state machine id, which both MarkStateMachineUsed and Start rely on, so it has
// to run before them. Update and PrepareRender mostly pass on to the model object.
constexpr float kBodySize = 5.0f;

}  // namespace

void Boss::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  ModelObject::Load(record);
  m_library = library;
  // Without a record the library is still kept, while the machine and material ids stay as they
  // were.
  if (!record) return;
  static const InternedString kStateMachine("StateMachine"), kMaterial("Material"), kNodeMaterials("NodeMaterials");
  record->GetPropertyInt(kStateMachine, m_stateMachineId);
  m_materialId = -1;
  record->GetPropertyInt(kMaterial, m_materialId);
  m_model.SetMaterial(m_materialId);
  if (m_materialId < 0) {
    IdList nodeMaterials;
    if (record->GetIdList(kNodeMaterials, nodeMaterials)) m_model.SetNodeMaterials(nodeMaterials);
  }
}

void Boss::MarkStateMachineUsed(StateMachineLibrary* library) const {
  if (library) library->MarkUsed(m_stateMachineId);
}

void Boss::Start() {
  ModelObject::Start();
  m_stateMachine.Init(this, m_library, m_stateMachineId);
  m_weaponSets.SetOwner(this);
  // No definition, so no default state: label 0 is the boss's first state.
  SetStateMachine(nullptr, true);
  // The label is looked up in the machine installed just above, so the order matters.
  SetStateByLabel(0, kStateLabelTable);
  m_movement.Init(this, Vector3(kBodySize, kBodySize, kBodySize), &m_motion);
}

void Boss::Update(int32_t dtMs) { ModelObject::Update(dtMs); }

void Boss::PrepareRender() {
  ModelObject::PrepareRender();
  m_weaponSets.PrepareRender();
}
