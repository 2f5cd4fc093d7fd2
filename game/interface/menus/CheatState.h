// CheatState: the hidden cheat state, one instance created on first use. It keeps the twelve
// cheat flags that the cheat panel sets and the debug menu (flag 9) and the hero's damage and
// mana code read. The corner tap zones and the tap-code detector arrive with the cheat panel.
#pragma once
#include <cstdint>

class CheatState {
 public:
  static constexpr int32_t kFlagCount = 12;
  // The flag that lets the debug menu react.
  static constexpr int32_t kDebugMenuFlag = 9;

  static CheatState* GetInstance();
  static CheatState* PeekInstance();
  static void DestroyInstance();

  virtual ~CheatState() = default;
  CheatState(const CheatState&) = delete;
  CheatState& operator=(const CheatState&) = delete;

  // 0 for a flag outside 0..11.
  uint8_t GetFlag(int32_t flag) const;
  // Ignored for a flag outside 0..11.
  void SetFlag(int32_t flag, uint8_t value);

 private:
  CheatState() = default;
  uint8_t m_flags[kFlagCount] = {};
};
