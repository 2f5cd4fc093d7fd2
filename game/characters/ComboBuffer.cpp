// The combo buffer's matching and the combo rows read off a state graph.
#include "game/characters/ComboBuffer.h"

#include <new>

#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/CharacterStateMachine.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"

namespace {
// Matches the hero's recent inputs against combo rows taken from a state graph. ComboTable::Build
// walks the graph and stores flags, kinds and time windows for each row; PushTransition encodes
// fired transitions the same way, so the two sides can be compared entry by entry.
// ComboBuffer::Update, called once per step, judges new inputs, drops late ones and reports a
// completed row. Both objects are created on first use and live until Destroy, after which a new
// table is empty until Build runs again.
ComboBuffer* s_buffer = nullptr;
ComboTable* s_table = nullptr;

constexpr int32_t kEventFlags[11] = {0x2, 0x8, 0x1, 0x4, 0x0, 0x1, 0x40, 0x80, 0x20, 0x10, 0xC0};

// Cuts a flag set down to one input by priority. -1 has all bits set and would come out as 0x8, so
// it is passed through first; 0xC0 is tested before its single bits, or the pair would be reduced
// to 0x40.
int32_t Reduce(int32_t flags) {
  if (flags == -1) return -1;
  if (flags & 0x8) return 0x8;
  if ((flags & 0xC0) == 0xC0) return 0xC0;
  if (flags & 0x40) return 0x40;
  if (flags & 0x80) return 0x80;
  if (flags & 0x10) return 0x10;
  if (flags & 0x20) return 0x20;
  if (flags & 0x2) return 0x2;
  return flags;
}

// One shared bit is enough when the kinds agree: a recorded 0xC0 also satisfies a row entry of
// 0x40. Flags of 0 match nothing, while -1 matches any flags but 0.
bool InputsMatch(int32_t flagsA, int32_t kindA, int32_t flagsB, int32_t kindB) {
  return (flagsA & flagsB) != 0 && kindA == kindB;
}
}  // namespace

int32_t ComboEventFlags(int32_t event) {
  if (event < 0) return -1;
  // Codes above the table name no combat input.
  return event <= 10 ? kEventFlags[event] : 0;
}

// ---- ComboBuffer -----------------------------------------------------------------------------

ComboBuffer* ComboBuffer::Get() {
  if (!s_buffer) s_buffer = new (std::nothrow) ComboBuffer();
  return s_buffer;
}

void ComboBuffer::Destroy() {
  delete s_buffer;
  s_buffer = nullptr;
}

void ComboBuffer::Clear() {
  m_count = 0;
  m_elapsed = 0;
  m_lastSeen = 0;
  for (int32_t i = 0; i < kCapacity; ++i) m_flags[i] = m_kinds[i] = 0;
}

void ComboBuffer::Push(int32_t flags, int32_t kind) {
  // Inputs are ignored during the hold, so the judged sequence stays unchanged until the hold
  // ends.
  if (m_holdTimer > 0) return;
  if (m_count >= kCapacity) Clear();
  m_elapsed = 0;
  m_kinds[m_count] = kind;
  m_flags[m_count] = Reduce(flags);
  ++m_count;
}

void ComboBuffer::PushTransition(const StateTransition& transition) {
  Push(ComboEventFlags(transition.event), transition.inputSlot);
}

int32_t ComboBuffer::GetFlags(int32_t index) const { return index >= 0 && index < m_count ? m_flags[index] : 0; }

int32_t ComboBuffer::GetKind(int32_t index) const { return index >= 0 && index < m_count ? m_kinds[index] : 0; }

bool ComboBuffer::MatchesPrefix(int32_t row) const {
  const ComboTable* table = ComboTable::Get();
  if (!table) return false;
  const int32_t length = table->GetRowLength(row);
  // Compares only the entries both sides have. An empty buffer or a row out of range gives 0 and
  // counts as no match.
  const int32_t m = m_count < length ? m_count : length;
  if (m == 0) return false;
  for (int32_t i = 0; i < m; ++i) {
    if (!InputsMatch(m_flags[i], m_kinds[i], table->GetFlags(row, i), table->GetKind(row, i))) return false;
  }
  return true;
}

bool ComboBuffer::MatchesRow(int32_t row) const {
  const ComboTable* table = ComboTable::Get();
  return table && MatchesPrefix(row) && m_count == table->GetRowLength(row);
}

bool ComboBuffer::MatchesInput(int32_t row, int32_t index) const {
  const ComboTable* table = ComboTable::Get();
  if (!table || index < 0 || index >= m_count) return false;
  return InputsMatch(m_flags[index], m_kinds[index], table->GetFlags(row, index), table->GetKind(row, index));
}

// Gives the whole input count while the last input's window is open, else 0. With two inputs, 300
// ms elapsed and a window of 500 ms the result is 2; from 500 ms on it is 0.
int32_t ComboBuffer::InWindowCount(int32_t row) const {
  const ComboTable* table = ComboTable::Get();
  if (!table || m_count == 0) return 0;
  return m_elapsed < table->GetTime(row, m_count - 1) ? m_count : 0;
}

bool ComboBuffer::Update(int32_t row, int32_t dtMs) {
  const ComboTable* table = ComboTable::Get();
  if (row < 0) {
    const int32_t rows = table ? table->GetRowCount() : 0;
    for (int32_t r = 0; r < rows; ++r) {
      if (MatchesRow(r)) {
        // Without a chosen row the buffer is emptied on each step, match or not, so only inputs
        // pushed since the previous step are compared.
        Clear();
        return true;
      }
    }
    Clear();
    return false;
  }
  if (m_holdTimer <= 0) {
    // Inputs are judged once, when the count has grown since the last step. A correct but
    // incomplete prefix starts no hold and simply waits for more.
    if (m_count > m_lastSeen) {
      if (MatchesRow(row)) {
        m_holdTimer = kHoldMs;
      } else if (!MatchesPrefix(row)) {
        // A wrong first input is dropped at once; a wrong later one is shown for the hold.
        if (m_lastSeen == 0) {
          Clear();
        } else {
          m_holdTimer = kHoldMs;
        }
      }
      m_lastSeen = m_count;
    }
    if (m_count == 0) {
      m_elapsed = 0;
    } else {
      m_elapsed += dtMs;
      // Each push restarts the clock, so the window belongs to the newest input. If the inputs
      // outgrow the row, GetTime returns 0 and they are cleared here.
      if (table && m_elapsed >= table->GetTime(row, m_count - 1)) Clear();
    }
  }
  if (m_holdTimer > 0) {
    // The hold already runs in the step that sets it: at 16 ms a step, 1000 ms end in the 63rd
    // step. The row is compared before Clear, which would erase the answer.
    m_holdTimer -= dtMs;
    if (m_holdTimer < 1) {
      m_holdTimer = 0;
      const bool matched = MatchesRow(row);
      Clear();
      return matched;
    }
  }
  return false;
}

// ---- ComboTable ------------------------------------------------------------------------------

ComboTable* ComboTable::Get() {
  if (!s_table) s_table = new (std::nothrow) ComboTable();
  return s_table;
}

void ComboTable::Destroy() {
  delete s_table;
  s_table = nullptr;
}

namespace {

bool OnPath(const std::vector<int32_t>& path, int32_t state) {
  for (int32_t s : path) {
    if (s == state) return true;
  }
  return false;
}

// Decides whether a transition continues a combo: it must lead to an existing state by a combat
// input. States already on the path are refused, which keeps loops in the graph from making the
// walk endless.
bool Extends(const CharacterStateGraph& graph, const StateTransition& t, const std::vector<int32_t>& path) {
  if (!t.named || t.targetIndex < 0 || t.kind != 0 || t.event == 1) return false;
  const CharacterState* target = graph.GetStateAt(t.targetIndex);
  if (!target) return false;
  const bool combat = t.inputSlot == 1 || t.inputSlot == 2 ||
                      (t.inputSlot == -1 && target->HasAttackMarkers() && target->GetStateType() != 19) ||
                      (t.inputSlot == 0 && t.event == 5);
  return combat && !OnPath(path, t.targetIndex);
}

bool HasExtension(const CharacterStateGraph& graph, int32_t state, const std::vector<int32_t>& path) {
  const CharacterState* s = graph.GetStateAt(state);
  if (!s) return false;
  for (const StateTransition& t : s->GetTransitions()) {
    if (Extends(graph, t, path)) return true;
  }
  return false;
}

// The animation of the state an input leads to sets how long the next input may take. No animation
// gives 0, which leaves no window.
int32_t AnimationLength(const CharacterState* state) {
  const int32_t index = state ? state->GetPickedAnimation() : -1;
  Animation* animation = index >= 1 ? AnimationCache::GetByIndex(index) : nullptr;
  return animation ? animation->GetLength() : 0;
}

}  // namespace

void ComboTable::Build(CharacterStateMachine* machine) {
  m_rows.clear();
  CharacterStateGraph* graph = machine ? machine->GetGraph() : nullptr;
  CharacterState* start = machine ? machine->GetState(-1) : nullptr;
  if (!graph || !start) return;
  struct Frame {
    int32_t state;
    size_t next;
  };
  // Depth-first walk with its own stack. At the top of the loop path holds one state per frame,
  // and inputs one entry fewer, since no input leads to the start state.
  std::vector<Frame> stack = {{start->GetIndex(), 0}};
  std::vector<int32_t> path = {start->GetIndex()};
  Row inputs;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const CharacterState* state = graph->GetStateAt(frame.state);
    const std::vector<StateTransition>* transitions = state ? &state->GetTransitions() : nullptr;
    if (!transitions || frame.next >= transitions->size()) {
      stack.pop_back();
      path.pop_back();
      if (!inputs.flags.empty()) {
        inputs.flags.pop_back();
        inputs.kinds.pop_back();
        inputs.times.pop_back();
      }
      continue;
    }
    // The index advances before anything is pushed, as a push may move the frames and invalidate
    // the reference.
    const StateTransition& t = (*transitions)[frame.next++];
    if (!Extends(*graph, t, path)) continue;
    inputs.flags.push_back(ComboEventFlags(t.event));
    inputs.kinds.push_back(t.inputSlot);
    inputs.times.push_back(AnimationLength(graph->GetStateAt(t.targetIndex)));
    path.push_back(t.targetIndex);
    // A path as deep as the walk goes ends there.
    if (static_cast<int32_t>(path.size()) >= kMaxDepth || !HasExtension(*graph, t.targetIndex, path)) {
      // Only the end of a chain becomes a row: start to A to B gives one row of two inputs, none
      // for A alone. The last input is then taken back so that sibling transitions share the same
      // prefix.
      m_rows.push_back(inputs);
      inputs.flags.pop_back();
      inputs.kinds.pop_back();
      inputs.times.pop_back();
      path.pop_back();
    } else {
      stack.push_back({t.targetIndex, 0});
    }
  }
}

int32_t ComboTable::GetRowLength(int32_t row) const {
  return row >= 0 && row < GetRowCount() ? static_cast<int32_t>(m_rows[static_cast<size_t>(row)].flags.size()) : 0;
}

// Out of range reads as 0, which InputsMatch never accepts.
int32_t ComboTable::GetFlags(int32_t row, int32_t index) const {
  return index >= 0 && index < GetRowLength(row) ? m_rows[static_cast<size_t>(row)].flags[static_cast<size_t>(index)] : 0;
}

int32_t ComboTable::GetKind(int32_t row, int32_t index) const {
  return index >= 0 && index < GetRowLength(row) ? m_rows[static_cast<size_t>(row)].kinds[static_cast<size_t>(index)] : 0;
}

int32_t ComboTable::GetTime(int32_t row, int32_t index) const {
  return index >= 0 && index < GetRowLength(row) ? m_rows[static_cast<size_t>(row)].times[static_cast<size_t>(index)] : 0;
}
