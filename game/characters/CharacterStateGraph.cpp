// Building a character's state graph and its label tables.
#include "game/characters/CharacterStateGraph.h"

#include <new>

#include "game/characters/WeaponInstance.h"

namespace {
// Builds one CharacterState per state record, then indexes the states by label so that callers can
// ask for a label in a table instead of a position. The constructor runs the two steps in that
// order because the tables store positions in the state list and read each state's record and
// type. Lookups answer -1 for whatever has no entry. Weapon binding is a separate pass that sizes
// the weapons' per-state tables before the states fill them.
constexpr int32_t kTableSizes[CharacterStateGraph::kTableCount] = {81, 18, 7, 16, 0, 13};

// The first state to claim a label keeps it: if states 4 and 9 both carry label 2, slot 2 stays 4.
// Labels outside the table, including the -1 read for a missing attribute, are dropped.
void Enter(std::vector<int32_t>& table, int32_t label, int32_t index) {
  if (label >= 0 && static_cast<size_t>(label) < table.size() && table[static_cast<size_t>(label)] == -1) {
    table[static_cast<size_t>(label)] = index;
  }
}
}  // namespace

int32_t CharacterStateGraph::TableSize(int32_t table) {
  return table >= 0 && table < kTableCount ? kTableSizes[table] : 0;
}

CharacterStateGraph::CharacterStateGraph(StateMachineRecord* record, ModelInstance* model)
    : StateMachineSet(record), m_model(model) {
  BuildStates(record);
  BuildTables();
}

CharacterStateGraph::~CharacterStateGraph() = default;

void CharacterStateGraph::BuildStates(StateMachineRecord* record) {
  for (int32_t i = 0; i < m_stateCount; ++i) {
    delete m_states[static_cast<size_t>(i)];
    m_states[static_cast<size_t>(i)] =
        new (std::nothrow) CharacterState(record ? record->GetState(i) : nullptr, m_model, i);
  }
}

void CharacterStateGraph::BuildTables() {
  static const InternedString kStateLabel("StateLabel"), kHurt("HurtLabel"), kSpawn("SpawnLabel"), kAi("AILabel"),
      kFatality("FatalityLabel");
  // Table 4 gets size 0 here; lookups in it are answered from m_rideTables instead.
  for (int32_t t = 0; t < kTableCount; ++t) m_tables[t].assign(static_cast<size_t>(kTableSizes[t]), -1);
  std::vector<CharacterState*> rideStates;
  for (int32_t i = 0; i < m_stateCount; ++i) {
    CharacterState* state = GetStateAt(i);
    if (!state || !state->GetRecord()) continue;
    const StateRecord* record = state->GetRecord();
    // Table 0 takes states of any type, and some types get a second entry. A type 8 state at index
    // 12 with StateLabel 5 and HurtLabel 3 lands in m_tables[0][5] and m_tables[1][3].
    Enter(m_tables[0], record->GetIntAttribute(kStateLabel, -1), i);
    switch (state->GetStateType()) {
      case 8: Enter(m_tables[1], record->GetIntAttribute(kHurt, -1), i); break;
      case 12: Enter(m_tables[2], record->GetIntAttribute(kSpawn, -1), i); break;
      case 14: Enter(m_tables[3], record->GetIntAttribute(kAi, -1), i); break;
      case 20: Enter(m_tables[5], record->GetIntAttribute(kFatality, -1), i); break;
      case 19: rideStates.push_back(state); break;
      default: break;
    }
    if (state->HasAttackMarkers() && state->GetStateType() != 19) m_attackStates.push_back(state);
  }
  for (CharacterState* state : rideStates) {
    const int32_t actor = state->m_rideActor;
    // Ride actors outside the four tables have nowhere to go.
    if (actor < 0 || actor >= kRideActors) continue;
    std::vector<int32_t>& table = m_rideTables[actor];
    // An actor without ride states keeps an empty table, and the size check in GetStateIndex then
    // answers -1 for it.
    if (table.empty()) table.assign(kRideLabels, -1);
    Enter(table, state->GetSubLabel(), state->GetIndex());
  }
}

CharacterState* CharacterStateGraph::GetStateAt(int32_t index) const {
  return index >= 0 && index < m_stateCount ? static_cast<CharacterState*>(m_states[static_cast<size_t>(index)])
                                            : nullptr;
}

int32_t CharacterStateGraph::GetStateIndex(int32_t label, int32_t table, int32_t rideActor) const {
  if (table == kRideTable) {
    if (rideActor < 0 || rideActor >= kRideActors) return -1;
    const std::vector<int32_t>& ride = m_rideTables[rideActor];
    return label >= 0 && static_cast<size_t>(label) < ride.size() ? ride[static_cast<size_t>(label)] : -1;
  }
  if (table < 0 || table >= kTableCount) return -1;
  const std::vector<int32_t>& entries = m_tables[table];
  return label >= 0 && static_cast<size_t>(label) < entries.size() ? entries[static_cast<size_t>(label)] : -1;
}

void CharacterStateGraph::BindWeapons(WeaponInstance* const* weapons, int32_t count) const {
  const int32_t states = GetStateCount();
  for (int32_t w = 0; w < count; ++w) {
    if (!weapons[w]) continue;
    weapons[w]->AllocStateTables(states);
    weapons[w]->AllocPropTables(states);
    weapons[w]->AllocDamageTracks(states);
  }
  for (int32_t i = 0; i < states; ++i) {
    if (const CharacterState* state = GetStateAt(i)) state->BindWeapons(weapons, count);
  }
}
