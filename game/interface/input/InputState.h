// The player's input as the game sees it in one 40 ms step: 10 touch slots and 31 key bits.
// Touches arrive on the platform's main thread at any moment and wait in a 64-entry ring (one
// writer, the main thread; one reader, the game thread) until the next step drains them into
// the slots. A "flag" of a position is its marker: 0 when set, -1 when clear.
#pragma once
#include <atomic>
#include <cstdint>

class InputState {
 public:
  static constexpr int kSlotCount = 10;
  static constexpr int kRingSize = 64;
  static constexpr int kKeyCount = 31;
  static constexpr int32_t kFlagSet = 0;
  static constexpr int32_t kFlagClear = -1;
  enum TouchType : int32_t { kBegan = 0, kMoved = 1, kEnded = 2 };

  struct Position {
    int32_t x = -1;
    int32_t y = -1;
    int32_t marker = kFlagClear;
    bool IsSet() const { return marker >= 0; }
  };
  // A slot's id when no touch owns it; real ids are 32-bit unsigned, so never this.
  static constexpr int64_t kFreeSlot = -1;
  struct Slot {
    int64_t id = kFreeSlot;  // owning touch
    Position began;   // began during this step
    Position ended;   // ended during this step
    Position down;    // down from its began step up to and including its ended step
    int32_t startX = -1, startY = -1;
    Position current;  // set while the touch is alive
    int32_t endX = -1, endY = -1;
  };
  struct Event {
    uint32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = kBegan;
  };

  InputState();
  ~InputState();
  InputState(const InputState&) = delete;
  InputState& operator=(const InputState&) = delete;

  // Main thread: append one event; the ring is never tested for fullness (the game drains it
  // every step, and more than 63 pending events wrap over the oldest).
  void PushTouchBegan(uint32_t id, int32_t x, int32_t y) { Push(id, x, y, kBegan); }
  void PushTouchMoved(uint32_t id, int32_t x, int32_t y) { Push(id, x, y, kMoved); }
  void PushTouchEnded(uint32_t id, int32_t x, int32_t y) { Push(id, x, y, kEnded); }

  // Game thread, first in every step: drain the ring into the slots, then fold the key queues.
  // gameTimeMs times key presses; stepMs counts the input lock down.
  void Update(int32_t gameTimeMs, int32_t stepMs);
  void DrainTouchEvents();
  void UpdateKeys(int32_t gameTimeMs, int32_t stepMs);
  // After every step: began markers clear; slots whose touch ended are emptied.
  void ClearStepTouches();
  // Frees the slot that holds the id; nothing when none does.
  void ReleaseTouch(uint32_t id);
  // Frees every slot and clears every flag; with all, queued and held-back events go too.
  void ResetTouches(bool all = true);
  void ClearKeys();
  void QueueKeyDown(uint32_t bits);
  void QueueKeyUp(uint32_t bits);
  // Disabled locks input (lock time 2147483647); enabled unlocks it.
  void SetEnabled(bool enabled);
  bool IsLocked() const { return m_lockTime >= 1; }
  // Frees the two per-key time buffers (shutdown).
  void FreeBuffers();

  const Slot& GetSlot(int index) const { return m_slots[index]; }
  // Events written by the main thread and not yet drained (modulo the ring size).
  int PendingEvents() const;

  // Key words of this step.
  uint32_t m_current = 0;
  uint32_t m_previous = 0;
  uint32_t m_newlyDown = 0;
  uint32_t m_pressed = 0;
  uint32_t m_released = 0;
  uint32_t m_tracked = 0;
  uint32_t m_doublePressed = 0;
  uint32_t m_longPressed = 0;
  int32_t m_lockTime = 0;

 private:
  struct RingEntry {
    // Each word is atomic so a lapped ring (more than 63 events between two drains) reads a
    // stale or mixed event, never a torn word.
    std::atomic<uint32_t> id{0};
    std::atomic<int32_t> x{0}, y{0}, type{0};
  };
  void Push(uint32_t id, int32_t x, int32_t y, int32_t type);
  void Apply(const Event& event, bool handled[kSlotCount], Event* heldBack, int* heldCount);
  void ClearSlots();

  RingEntry m_ring[kRingSize];
  std::atomic<uint32_t> m_writeIndex{0};  // main thread only advances it
  std::atomic<uint32_t> m_readIndex{0};   // game thread only advances it
  Event m_heldBack[kRingSize];            // began/ended events kept for the next step
  int m_heldBackCount = 0;
  Slot m_slots[kSlotCount];
  uint32_t m_queuedDowns = 0;
  uint32_t m_queuedUps = 0;
  int32_t* m_pressTime = nullptr;
  int32_t* m_releaseTime = nullptr;
};
