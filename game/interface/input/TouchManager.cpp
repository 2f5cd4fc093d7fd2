// TouchManager's per-step lists over the input state's slots.
#include "game/interface/input/TouchManager.h"

#include "game/interface/input/InputState.h"

// Turns the input state's slots into the began, ended and down lists that the controls read during
// a step. Update empties and refills them, so the pointers from the list getters show new contents
// after the next Update. The per-slot getters skip the lists and read the input state itself.
void TouchManager::Clear() { m_began.count = m_ended.count = m_down.count = 0; }

void TouchManager::Update() {
  Clear();
  if (!m_input) return;
  // A slot adds at most one point to each list, so the fixed arrays suffice as long as the slot
  // count does not exceed kMaxTouches.
  for (int i = 0; i < InputState::kSlotCount; ++i) {
    const InputState::Slot& s = m_input->GetSlot(i);
    if (s.began.IsSet()) m_began.points[m_began.count++] = {s.began.x, s.began.y, i};
    // An ended slot stays out of the down list even if its down position is still set. Began is
    // tested separately, so a touch that starts and ends within one step appears in both of those
    // lists.
    if (s.ended.IsSet()) {
      m_ended.points[m_ended.count++] = {s.ended.x, s.ended.y, i};
    } else if (s.down.IsSet()) {
      m_down.points[m_down.count++] = {s.down.x, s.down.y, i};
    }
  }
}

const TouchManager::TouchPoint* TouchManager::GetBeganTouches(int* count) const {
  if (count) *count = m_began.count;
  return m_began.points;
}
const TouchManager::TouchPoint* TouchManager::GetEndedTouches(int* count) const {
  if (count) *count = m_ended.count;
  return m_ended.points;
}
const TouchManager::TouchPoint* TouchManager::GetDownTouches(int* count) const {
  if (count) *count = m_down.count;
  return m_down.points;
}

namespace {
bool ReadPosition(const InputState::Position& p, int32_t* x, int32_t* y) {
  if (!p.IsSet()) return false;
  if (x) *x = p.x;
  if (y) *y = p.y;
  return true;
}
}  // namespace

bool TouchManager::GetBeganTouch(int slot, int32_t* x, int32_t* y) const {
  if (!m_input || slot < 0 || slot >= InputState::kSlotCount) return false;
  return ReadPosition(m_input->GetSlot(slot).began, x, y);
}
bool TouchManager::GetEndedTouch(int slot, int32_t* x, int32_t* y) const {
  if (!m_input || slot < 0 || slot >= InputState::kSlotCount) return false;
  return ReadPosition(m_input->GetSlot(slot).ended, x, y);
}
bool TouchManager::GetDownTouch(int slot, int32_t* x, int32_t* y) const {
  if (!m_input || slot < 0 || slot >= InputState::kSlotCount) return false;
  return ReadPosition(m_input->GetSlot(slot).down, x, y);
}
