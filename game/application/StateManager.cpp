// State manager globals: the current and pending state, the history ring and the step order.
#include "game/application/StateManager.h"

#include <cstdio>

#include "game/application/GameState.h"
#include "game/application/ProfilerTimings.h"
#include "game/interface/sprites/FontSet.h"
#include "game/sound/SoundMgr.h"
#include "render/RenderDriver.h"

namespace {
// Holds one current and one pending game state and swaps them only at the start of Update, so a
// state asked for in mid-step never replaces the one that is running. The replaced state moves
// into a ring that owns it until its slot is reused or the history is cleared. Update then enters
// the new state, steps the sound and steps the state; Render draws whatever is current.
GameState* s_current = nullptr;
GameState* s_pending = nullptr;
bool s_enterPending = false;
bool s_clearHistory = false;
GameState* s_history[StateManager::kHistorySize] = {};
// The slot the next replaced state goes into; the newest entry sits one before it, modulo the ring
// size.
int s_historyIndex = 0;
bool s_slowMotion = false;
bool s_gameplayProfiling = false;
}  // namespace

namespace StateManager {

void Reset() {
  // Only the pointers are dropped here; DestroyAll is the call that deletes the states.
  s_current = nullptr;
  s_historyIndex = 0;
  s_clearHistory = false;
  for (GameState*& entry : s_history) entry = nullptr;
}

void SetNextState(GameState* state) {
  // A second request in one step replaces the first; the first would otherwise leak.
  if (s_pending && s_pending != state) delete s_pending;
  s_pending = state;
}

void SetNextStateClearHistory(GameState* state) {
  SetNextState(state);
  s_clearHistory = true;
}

bool IsClearHistoryPending() { return s_clearHistory; }
GameState* GetCurrentState() { return s_current; }
GameState* GetPendingState() { return s_pending; }
int32_t GetCurrentKind() { return s_current ? s_current->GetKind() : -1; }
int32_t GetSubState() { return s_current ? s_current->GetSubState() : -1; }
GameState* GetHistoryEntry(int index) {
  return index >= 0 && index < kHistorySize ? s_history[index] : nullptr;
}
int GetHistoryIndex() { return s_historyIndex; }
void SetSlowMotion(bool on) { s_slowMotion = on; }
bool IsSlowMotion() { return s_slowMotion; }
bool IsGameplayProfiling() { return s_gameplayProfiling; }
void SetGameplayProfiling(bool on) { s_gameplayProfiling = on; }

void Update(int32_t dtMs) {
  if (s_pending) {
    if (s_current) {
      // On a full ring this slot holds the oldest state, which is deleted to make room.
      delete s_history[s_historyIndex];
      s_history[s_historyIndex] = s_current;
      s_historyIndex = (s_historyIndex + 1) % kHistorySize;
    }
    s_current = s_pending;
    s_pending = nullptr;
    s_enterPending = true;
  }
  if (!s_current) return;
  if (s_clearHistory) {
    // The swap above has already filed the replaced state, so walking back from the newest entry
    // to the first empty slot deletes that one too.
    int i = (s_historyIndex + kHistorySize - 1) % kHistorySize;
    while (s_history[i]) {
      delete s_history[i];
      s_history[i] = nullptr;
      i = (i + kHistorySize - 1) % kHistorySize;
    }
    s_historyIndex = 0;
    s_clearHistory = false;
  }
  if (s_enterPending) {
    // A state requested inside Enter stays pending until the next Update.
    s_current->Enter();
    s_enterPending = false;
  }
  s_gameplayProfiling = s_current->GetKind() == GameState::kGameplay;
  // The step's first section starts its own stamp, not the end of the last frame's sections.
  ProfilerBreak();
  ProfilerMeasure(kProfSoundMgr, [dtMs] { SoundMgr::GetInstance()->Update(dtMs); });
  // Scaled after the sound step, so sound keeps full speed. Integer division drops the remainder:
  // 33 ms becomes 8.
  if (s_slowMotion) dtMs = dtMs * kSlowMotionPercent / 100;
  s_current->Update(dtMs);
}

void Render() {
  if (!s_current) return;
  s_current->Render();
  if (!s_slowMotion) return;
  // Slow motion is a debug switch: say so on screen, lest a tester take it for the game.
  FontSet* fonts = FontSet::GetInstance();
  RenderDriver* driver = GetRenderDriver();
  if (!fonts || !driver) return;
  char text[32];
  std::snprintf(text, sizeof text, "frameTime pgt %d", kSlowMotionPercent);
  const bool entered = driver->Begin2D();
  fonts->DrawString(text, 4, 316, FontSet::kBottom, 4, 0, false, true);
  // End2D is called only if Begin2D reported true.
  if (entered) driver->End2D();
}

void PrepareUndrawnFrame() {
  if (s_current) s_current->PrepareUndrawnFrame();
}

void DestroyAll() {
  delete s_current;
  s_current = nullptr;
  delete s_pending;
  s_pending = nullptr;
  for (GameState*& entry : s_history) {
    delete entry;
    entry = nullptr;
  }
  s_historyIndex = 0;
  s_clearHistory = false;
  s_enterPending = false;
}

}  // namespace StateManager
