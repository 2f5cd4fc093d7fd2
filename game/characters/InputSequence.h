// InputSequence: a level definition (record type 183) of a timed series of button chords over the
// six prompt buttons L1, L2, L3, R1, R2 and R3, kept in the level's table of input sequences.
#pragma once
#include <cstdint>

class LevelNode;

class InputSequence {
 public:
  static constexpr int32_t kRecordType = 183;
  static constexpr int32_t kMaxSteps = 10;
  static constexpr int32_t kButtons = 6;

  struct Step {
    bool buttons[kButtons] = {false, false, false, false, false, false};  // L1 L2 L3 R1 R2 R3
    int32_t stepTime = 0;  // ms
  };

  InputSequence() = default;
  virtual ~InputSequence() = default;

  // Reads the "InputSequence" list; elements past the tenth are ignored (logged).
  void Load(LevelNode* record);

  int32_t GetStepCount() const { return m_stepCount; }
  const Step* GetStep(int32_t index) const { return index >= 0 && index < m_stepCount ? &m_steps[index] : nullptr; }

 private:
  int32_t m_stepCount = 0;
  Step m_steps[kMaxSteps];
};
