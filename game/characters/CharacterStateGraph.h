// CharacterStateGraph: a character's state machine built from one library record: a
// CharacterState per state record, the label tables that turn the game's state labels into
// state indices, the ride tables of the four ride actors and the list of attack states.
#pragma once
#include <cstdint>
#include <vector>

#include "game/characters/CharacterState.h"
#include "game/characters/StateMachineLibrary.h"

class ModelInstance;
class WeaponInstance;

class CharacterStateGraph : public StateMachineSet {
 public:
  static constexpr int32_t kTableCount = 6;
  static constexpr int32_t kRideTable = 4;
  static constexpr int32_t kRideActors = 4;
  static constexpr int32_t kRideLabels = 21;

  CharacterStateGraph(StateMachineRecord* record, ModelInstance* model);
  ~CharacterStateGraph() override;

  // Creates the states only.
  void BuildStates(StateMachineRecord* record) override;
  CharacterState* GetStateAt(int32_t index) const override;
  // The state index of a label in a table (4: the ride actor's table); -1 when none.
  int32_t GetStateIndex(int32_t label, int32_t table, int32_t rideActor) const;
  const std::vector<CharacterState*>& GetAttackStates() const { return m_attackStates; }
  int32_t GetAttackStateCount() const { return static_cast<int32_t>(m_attackStates.size()); }
  // Entries of a label table (0 for table 4 and any other number).
  static int32_t TableSize(int32_t table);
  // Sizes every weapon's per-state tables to the graph, then binds each state's markers.
  void BindWeapons(WeaponInstance* const* weapons, int32_t count) const;

 private:
  void BuildTables();

  ModelInstance* m_model = nullptr;  // not owned
  std::vector<int32_t> m_tables[kTableCount];  // table 4 stays empty
  std::vector<int32_t> m_rideTables[kRideActors];  // made on first use
  std::vector<CharacterState*> m_attackStates;
};
