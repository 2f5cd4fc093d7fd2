// CharacterStateMachine: a character's running state machine over a state graph: the current
// state and its animation on the owner's model, event and input transitions (with the waiting
// transition and the buffered input slots), the flag word of change notifications the owner
// reads, and once per step the timed tracks of the current state's animation.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Character;
class Npc;
class CharacterState;
class CharacterStateGraph;
class CharacterDef;
class StateMachineLibrary;
struct EmissionMarker;
struct StateTransition;
class WeaponInstance;

// The level's step-time scale (the gameplay update multiplies each step's dt by it); USPEED_
// tracks set it and every state change restores 1.0.
extern float g_timeScale;

class CharacterStateMachine {
 public:
  static constexpr int32_t kInputSlots = 8;
  // The hurt event: overrides the "transition" lock and may re-enter the current state.
  static constexpr int32_t kHurtEvent = 3;

  CharacterStateMachine() = default;
  ~CharacterStateMachine();
  CharacterStateMachine(const CharacterStateMachine&) = delete;
  CharacterStateMachine& operator=(const CharacterStateMachine&) = delete;

  // Builds and owns a graph from the library record of the id against the owner's model.
  void Init(Character* owner, StateMachineLibrary* library, int32_t id);
  // The same with a shared graph that the machine does not own.
  void InitWithGraph(Character* owner, StateMachineLibrary* library, CharacterStateGraph* graph);
  void Release();
  // The graph's weapon binding with the weapons of one set.
  void BindWeapons(WeaponInstance* const* weapons, int32_t count);

  // -1 gives the current state; an index beyond the count gives state 0; null without a graph.
  CharacterState* GetState(int32_t index) const;
  int32_t GetStateCount() const;
  CharacterStateGraph* GetGraph() const { return m_graph; }
  StateMachineLibrary* GetLibrary() const { return m_library; }
  Character* GetOwner() const { return m_owner; }
  int32_t GetCurrentIndex() const { return m_currentIndex; }

  void ResetEvents();
  // Whether the current state has an event transition for the event with a named target.
  bool HasEvent(int32_t event);
  // Stores an input in its slot unless the transition's trigger window excludes the present
  // animation time.
  void QueueInput(int32_t event, int32_t slot, int32_t value);
  void PostInputMarker(int32_t event, int32_t slot, int32_t value) { QueueInput(event, slot, value); }

  void ChangeState(int32_t index, bool forced, bool notifyLeave);
  int32_t SendEvent(int32_t event);
  int32_t ProcessInputMarkers(bool force);
  void Update(int32_t dtMs);
  void UpdateEvents();
  void ApplyPendingState();
  void SetStateByLabel(int32_t label, int32_t table, int32_t actor, bool forced);
  bool HasState(int32_t label, int32_t table, int32_t actor) const;

  // Invulnerable (block false) or blocking (block true) in the window of a state's HURT_ track.
  static bool IsInvulnerable(const CharacterState* state, int32_t from, int32_t to, bool block);
  static bool IsHurtReactionSuppressed(const CharacterState* state, int32_t from, int32_t to);
  int32_t GetHurtTimer(int32_t from, int32_t to) const;
  // The global AI switch, and the character separation of the hero and of his mount with it.
  static void SetGlobalAIActive(bool active);

  // The character definition a SPAWN_ event value names: field 0 indexes the character
  // definitions; null unless that entry exists and is an NPC definition.
  static CharacterDef* SpawnDefinition(int32_t value);
  // A SPAWN_ event: a free pooled NPC of that definition appears at the owner's dummy (field 1's
  // group, index 0) and is queued for release; null when the definition or a free NPC is missing.
  static Npc* SpawnFromMarker(Character& owner, int32_t value);

  int32_t GetInput(int32_t slot) const { return slot >= 0 && slot < kInputSlots ? m_inputs[slot] : -1; }
  int32_t GetInputValue(int32_t slot) const { return slot >= 0 && slot < kInputSlots ? m_inputValues[slot] : 0; }
  const StateTransition* GetWaitingTransition() const { return m_waiting; }
  CharacterState* GetSavedState() const { return m_savedState; }

  int32_t m_lastLabel = -1;
  uint32_t m_flags = 1;
  int32_t m_lastEmissionTime = 0;
  int32_t m_playbackDuration = -1;
  int32_t m_playbackElapsed = 0;
  uint32_t m_askedEvents = 0;
  uint32_t m_availableEvents = 0;
  bool m_useBlend = true;
  bool m_acceptInputsAnytime = false;

 private:
  void ClearInputs();
  // Clones the marker's emitter template onto the owner's DummyE_ dummy.
  void StartEmission(const EmissionMarker& marker);
  int32_t OwnerTime() const;

  StateMachineLibrary* m_library = nullptr;  // not owned
  bool m_ownsGraph = false;
  CharacterStateGraph* m_graph = nullptr;
  CharacterState* m_currentState = nullptr;
  CharacterState* m_savedState = nullptr;
  int32_t m_savedTime = 0;
  const StateTransition* m_waiting = nullptr;
  int32_t m_currentIndex = -1;
  Character* m_owner = nullptr;  // not owned
  int32_t m_inputs[kInputSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t m_inputValues[kInputSlots] = {};
};
