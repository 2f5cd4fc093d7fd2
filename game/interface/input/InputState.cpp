// Touch ring, touch slots and key events of InputState.
#include "game/interface/input/InputState.h"

#include <cstring>

namespace {
// Turns raw touches and key bits into the state one game step reads. Push fills a ring entry and
// publishes it through the write index; DrainTouchEvents passes held-back events and then the new
// ones to Apply, which updates the slots. ClearStepTouches has to run after the step, or began and
// ended markers would show up again in the next one. Key downs and ups collect in two masks that
// UpdateKeys folds into the current word before it steps the state of each key. While the lock
// time is positive, the drain throws away whatever has arrived.
constexpr int32_t kLongPressMs = 400;
constexpr int32_t kDoublePressMs = 149;
constexpr int32_t kLockForever = 2147483647;
}  // namespace

InputState::InputState() {
  m_pressTime = new int32_t[kKeyCount];
  m_releaseTime = new int32_t[kKeyCount];
  if (m_pressTime) std::memset(m_pressTime, 0, sizeof(int32_t) * kKeyCount);
  if (m_releaseTime) std::memset(m_releaseTime, 0, sizeof(int32_t) * kKeyCount);
  ClearSlots();
}

InputState::~InputState() { FreeBuffers(); }

// The pointers are nulled so that the destructor can call this again after an early shutdown, and
// so that UpdateKeys stops before its per-key loop.
void InputState::FreeBuffers() {
  delete[] m_pressTime;
  delete[] m_releaseTime;
  m_pressTime = nullptr;
  m_releaseTime = nullptr;
}

void InputState::Push(uint32_t id, int32_t x, int32_t y, int32_t type) {
  uint32_t w = m_writeIndex.load(std::memory_order_relaxed);
  RingEntry& e = m_ring[w % kRingSize];
  e.id.store(id, std::memory_order_relaxed);
  e.x.store(x, std::memory_order_relaxed);
  e.y.store(y, std::memory_order_relaxed);
  e.type.store(type, std::memory_order_relaxed);
  // The entry is complete before the reader can see the new index.
  m_writeIndex.store((w + 1) % kRingSize, std::memory_order_release);
}

int InputState::PendingEvents() const {
  uint32_t w = m_writeIndex.load(std::memory_order_acquire);
  // Adding the ring size first keeps the difference from going below zero: write index 2 and read
  // index 60 give 6.
  return static_cast<int>((w + kRingSize - m_readIndex.load(std::memory_order_relaxed)) % kRingSize);
}

void InputState::ClearSlots() {
  for (Slot& s : m_slots) s = Slot();
}

void InputState::Update(int32_t gameTimeMs, int32_t stepMs) {
  DrainTouchEvents();
  UpdateKeys(gameTimeMs, stepMs);
}

void InputState::DrainTouchEvents() {
  if (IsLocked()) {
    ClearSlots();
    m_readIndex = m_writeIndex.load(std::memory_order_acquire);
    m_heldBackCount = 0;
    m_queuedDowns = m_queuedUps = 0;
    m_current = m_previous = m_newlyDown = 0;
    return;
  }
  // The end is read once, so events pushed while this drain runs wait for the next step.
  const uint32_t end = m_writeIndex.load(std::memory_order_acquire);
  bool handled[kSlotCount] = {};
  Event held[kRingSize];
  int heldCount = 0;
  // Events kept back by the last drain come before anything that arrived since.
  for (int i = 0; i < m_heldBackCount; ++i) Apply(m_heldBack[i], handled, held, &heldCount);
  for (uint32_t r = m_readIndex.load(std::memory_order_relaxed); r != end; r = (r + 1) % kRingSize) {
    const RingEntry& e = m_ring[r];
    Event event;
    event.id = e.id.load(std::memory_order_relaxed);
    event.x = e.x.load(std::memory_order_relaxed);
    event.y = e.y.load(std::memory_order_relaxed);
    event.type = e.type.load(std::memory_order_relaxed);
    Apply(event, handled, held, &heldCount);
  }
  m_readIndex = end;
  for (int i = 0; i < heldCount; ++i) m_heldBack[i] = held[i];
  m_heldBackCount = heldCount;
}

void InputState::Apply(const Event& event, bool handled[kSlotCount], Event* heldBack, int* heldCount) {
  if (event.type != kBegan && event.type != kMoved && event.type != kEnded) return;
  int slot = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_slots[i].id == event.id) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    for (int i = 0; i < kSlotCount; ++i) {
      if (m_slots[i].id == kFreeSlot) {
        slot = i;
        // A slot freed earlier in this drain can be taken again here, but its handled mark stays.
        // The new touch's began is then held back while the slot is already reserved for its id.
        m_slots[i].id = event.id;
        break;
      }
    }
  }
  // An eleventh finger finds no slot: its events are dropped, the rest of the game never
  // sees more than ten touches.
  if (slot < 0) return;
  Slot& s = m_slots[slot];
  if (event.type != kMoved) {
    // One began or ended per slot is let through in a drain. When a quick tap delivers both
    // together, the began is applied and the ended waits, so the game sees the finger down for a
    // step before it lifts.
    if (handled[slot]) {
      if (*heldCount < kRingSize) heldBack[(*heldCount)++] = event;
      return;
    }
    handled[slot] = true;
  }
  switch (event.type) {
    case kBegan:
      s.began = {event.x, event.y, kFlagSet};
      s.down = {event.x, event.y, kFlagSet};
      s.startX = event.x;
      s.startY = event.y;
      s.current = {event.x, event.y, kFlagSet};
      s.endX = s.endY = -1;
      break;
    case kMoved:
      s.current = {event.x, event.y, kFlagSet};
      s.down.x = event.x;
      s.down.y = event.y;
      break;
    case kEnded:
      s.ended = {event.x, event.y, kFlagSet};
      s.endX = event.x;
      s.endY = event.y;
      s.startX = s.startY = -1;
      s.current = {event.x, event.y, kFlagClear};
      // The slot is free for a new id at once, while its ended and down markers stay readable
      // until ClearStepTouches.
      s.id = kFreeSlot;
      break;
    default:
      break;
  }
}

void InputState::ClearStepTouches() {
  for (Slot& s : m_slots) {
    s.began.marker = kFlagClear;
    if (s.ended.IsSet()) {
      s.ended.marker = kFlagClear;
      s.down.marker = kFlagClear;
      s.began.marker = kFlagClear;
    }
  }
}

void InputState::ReleaseTouch(uint32_t id) {
  for (Slot& s : m_slots) {
    if (s.id == id) {
      s.id = kFreeSlot;
      return;
    }
  }
}

void InputState::ResetTouches(bool all) {
  ClearSlots();
  if (all) {
    m_readIndex = m_writeIndex.load(std::memory_order_acquire);
    m_heldBackCount = 0;
  }
}

void InputState::ClearKeys() {
  m_queuedDowns = m_queuedUps = 0;
  m_current = m_previous = m_newlyDown = 0;
}

void InputState::QueueKeyDown(uint32_t bits) {
  if (!IsLocked()) m_queuedDowns |= bits;
}

void InputState::QueueKeyUp(uint32_t bits) { m_queuedUps |= bits; }

void InputState::SetEnabled(bool enabled) { m_lockTime = enabled ? 0 : kLockForever; }

void InputState::UpdateKeys(int32_t now, int32_t stepMs) {
  if (IsLocked()) {
    m_pressed = m_doublePressed = m_longPressed = m_released = 0;
    // Subtracted after the test, so a lock of 100 ms blocks three steps of 40 ms: 100, 60 and 20
    // are locked, -20 is not.
    m_lockTime -= stepMs;
    return;
  }
  // An up wins over a down queued for the same step.
  m_current = (m_current | m_queuedDowns) & ~m_queuedUps;
  m_queuedDowns = m_queuedUps = 0;
  // Must come before m_previous is overwritten, or no key would count as new.
  m_newlyDown = m_current & ~m_previous;
  m_previous = m_current;
  m_pressed = m_released = 0;
  if (!m_pressTime || !m_releaseTime) return;
  for (int k = 0; k < kKeyCount; ++k) {
    const uint32_t bit = 1u << k;
    const bool down = (m_current & bit) != 0;
    // A press time of 0 means none is recorded. A key pressed at 1000 becomes long at 1400.
    const bool heldLong = down && m_pressTime[k] >= 1 && now - m_pressTime[k] >= kLongPressMs;
    if (m_tracked & bit) {
      if (heldLong) {
        m_tracked &= ~bit;
        m_longPressed |= bit;
      } else if (!down) {
        m_pressTime[k] = 0;
        m_releaseTime[k] = now;
        m_tracked &= ~bit;
        m_released |= bit;
      }
    } else if (m_doublePressed & bit) {
      m_releaseTime[k] = 0;
      if (heldLong) {
        m_doublePressed &= ~bit;
        m_longPressed |= bit;
      } else if (!down) {
        m_released |= bit;
        m_doublePressed &= ~bit;
      }
    } else if (m_longPressed & bit) {
      if (!down) {
        m_longPressed &= ~bit;
        m_released |= bit;
        // With the release time at 0, a press soon after a long one is not taken for a double
        // press.
        m_pressTime[k] = m_releaseTime[k] = 0;
      }
    } else if (down) {
      // After a release at 2000, a press at 2149 is a double press and one at 2150 is not.
      if (m_releaseTime[k] >= 1 && now - m_releaseTime[k] <= kDoublePressMs) m_doublePressed |= bit;
      m_pressed |= bit;
      m_tracked |= bit;
      m_pressTime[k] = now;
      m_releaseTime[k] = 0;
    }
  }
}
