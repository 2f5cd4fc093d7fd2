// Reading an input sequence definition.
#include "game/characters/InputSequence.h"

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/level/LevelNode.h"

// Fills the fixed step array from a level record, step i from list element i. The count is zeroed
// first and set only at the end, so a null record or a missing list leaves a sequence without
// steps.
void InputSequence::Load(LevelNode* record) {
  m_stepCount = 0;
  if (!record) return;
  static const InternedString kList("InputSequence"), kTime("StepTime");
  static const InternedString kKeys[kButtons] = {"L1", "L2", "L3", "R1", "R2", "R3"};
  NodeList list;
  if (!record->GetNodeList(kList, list)) return;
  int32_t count = list.GetCount();
  if (count > kMaxSteps) {
    Log("input sequence %d: %d steps, only the first %d are kept", record->m_id, count, kMaxSteps);
    count = kMaxSteps;
  }
  for (int32_t i = 0; i < count; ++i) {
    const LevelNode* element = list.GetNode(i);
    // A null element still uses up its index: its step is left as it was and later steps do not
    // move down.
    if (!element) continue;
    Step& step = m_steps[i];
    for (int32_t b = 0; b < kButtons; ++b) element->GetPropertyBool(kKeys[b], step.buttons[b]);
    element->GetPropertyInt(kTime, step.stepTime);
  }
  m_stepCount = count;
}
