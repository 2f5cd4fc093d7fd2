// The state manager: installs a pending game state at the start of a simulation step, keeps
// the replaced states alive in a ten-entry history ring, steps the sound manager and the
// current state once per step, and renders the current state once per frame. Game thread only.
#pragma once
#include <cstdint>

class GameState;

namespace StateManager {
constexpr int kHistorySize = 10;
constexpr int32_t kSlowMotionPercent = 25;

// Forgets the current state and the history (the pending state is left as it is).
void Reset();
// Makes the state pending; the manager owns it from now on. A state that was already pending
// is deleted (unless it is this one).
void SetNextState(GameState* state);
// As SetNextState, and the switch deletes every state of the history.
void SetNextStateClearHistory(GameState* state);
bool IsClearHistoryPending();
GameState* GetCurrentState();
GameState* GetPendingState();
// -1 when there is no current state.
int32_t GetCurrentKind();
// The current state's sub-state; -1 when there is none.
int32_t GetSubState();
// One simulation step of dt ms.
void Update(int32_t dtMs);
void Render();
void PrepareUndrawnFrame();
// Deletes the current state, the pending state and the history.
void DestroyAll();

// The history ring, for the debug views and tests.
GameState* GetHistoryEntry(int index);
int GetHistoryIndex();

void SetSlowMotion(bool on);
bool IsSlowMotion();
// 1 while the current state is the gameplay state; the profiler's timings read it.
bool IsGameplayProfiling();
// The gameplay state clears it at every update and sets it again only while playing.
void SetGameplayProfiling(bool on);
}  // namespace StateManager
