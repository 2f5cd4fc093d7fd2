// The hero's combos: ComboBuffer records the inputs that fired transitions with their timing and
// matches them against a row; ComboTable reads the rows off the hero's own state graph (every
// maximal chain of combat inputs from the current state). Both are level-wide singletons.
#pragma once
#include <cstdint>
#include <vector>

class CharacterStateMachine;
struct StateTransition;

// The flags of a transition's event code: -1 for a negative code, 0 above the table.
int32_t ComboEventFlags(int32_t event);

class ComboBuffer {
 public:
  static constexpr int32_t kCapacity = 15;
  static constexpr int32_t kHoldMs = 1000;

  static ComboBuffer* Get();
  static void Destroy();

  void Push(int32_t flags, int32_t kind);
  void PushTransition(const StateTransition& transition);
  int32_t GetFlags(int32_t index) const;
  int32_t GetKind(int32_t index) const;
  int32_t GetCount() const { return m_count; }
  int32_t GetHoldTimer() const { return m_holdTimer; }
  int32_t GetElapsed() const { return m_elapsed; }

  bool MatchesPrefix(int32_t row) const;
  bool MatchesRow(int32_t row) const;
  bool MatchesInput(int32_t row, int32_t index) const;
  int32_t InWindowCount(int32_t row) const;
  // One step of the matcher for a row (negative: any row that the inputs complete).
  bool Update(int32_t row, int32_t dtMs);
  void Clear();

 private:
  int32_t m_flags[kCapacity] = {};
  int32_t m_kinds[kCapacity] = {};
  int32_t m_count = 0;
  int32_t m_elapsed = 0;
  int32_t m_holdTimer = 0;
  int32_t m_lastSeen = 0;
};

class ComboTable {
 public:
  // The deepest path the walk follows; a state at this depth is a leaf.
  static constexpr int32_t kMaxDepth = 150;

  struct Row {
    std::vector<int32_t> flags;
    std::vector<int32_t> kinds;
    std::vector<int32_t> times;
  };

  static ComboTable* Get();
  static void Destroy();

  // Rebuilds the rows from the machine's graph, starting at its current state.
  void Build(CharacterStateMachine* machine);
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  int32_t GetRowLength(int32_t row) const;
  int32_t GetFlags(int32_t row, int32_t index) const;
  int32_t GetKind(int32_t row, int32_t index) const;
  int32_t GetTime(int32_t row, int32_t index) const;

 private:
  std::vector<Row> m_rows;
};
