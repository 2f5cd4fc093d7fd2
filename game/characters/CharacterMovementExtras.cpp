// What the ledge, wall, separation, hazard and proximity code of the movement asks of a
// character: the grab ahead, its team test, the bump into its target and
// the movement view of a labelled state.
#include <algorithm>

#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"

namespace {

constexpr int32_t kBumpedTargetEvent = 23;

}  // namespace

void Character::TryGrabEdgeAhead() {
  if (m_movement.GetMode() != MovementController::kModeHanging) m_movement.GrabEdgeAhead();
}

bool Character::IsFriendOf(const Character* other) const {
  if (m_team == 0) return true;
  return other && std::find(m_friendlyTeams.begin(), m_friendlyTeams.end(), other->m_team) != m_friendlyTeams.end();
}

void Character::OnBumpedTarget() { SendStateEvent(kBumpedTargetEvent); }

const CharacterStateInfo* Character::GetStateInfoForLabel(int32_t label, int32_t table) const {
  CharacterStateMachine* machine = const_cast<Character*>(this)->GetStateMachine();
  const CharacterStateGraph* graph = machine ? machine->GetGraph() : nullptr;
  if (!graph) return nullptr;
  const int32_t index = graph->GetStateIndex(label, table, m_rideActor);
  const CharacterState* state = index >= 0 ? machine->GetState(index) : nullptr;
  if (!state) return nullptr;
  m_labelStateInfo.flags = state->GetFlags();
  m_labelStateInfo.stateType = state->GetStateType();
  m_labelStateInfo.stateLabel = state->GetStateLabel();
  m_labelStateInfo.fallSpeed = state->m_fallSpeed;
  m_labelStateInfo.yawDelta = state->m_yawDelta;
  return &m_labelStateInfo;
}
