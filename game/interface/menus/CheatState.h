// CheatState: the hidden cheat state, one instance created on first use. It watches three
// 100 x 100 zones in the screen corners (0 top-left, 1 top-right, 2 bottom-left) for a code of
// seven taps and keeps twelve cheat flags, which the cheat panel sets and the hero's damage and
// mana code and the debug menu (flag 9) read.
#pragma once
#include <cstdint>
#include <memory>

#include "game/interface/input/TouchButton.h"

class TouchManager;

class CheatState {
 public:
  static constexpr int32_t kFlagCount = 12;
  static constexpr int32_t kCodeLength = 7;
  static constexpr int32_t kTapWindowMs = 2000;
  // The flag that lets the debug menu react.
  static constexpr int32_t kDebugMenuFlag = 9;
  // The code the game ships with; the environment's SS_CHEAT_TAP_CODE ("2,0,0,1,0,2,0") or
  // SetTapCode replaces it.
  static constexpr int32_t kDefaultTapCode[kCodeLength] = {2, 0, 0, 1, 0, 2, 0};

  static CheatState* GetInstance();
  static CheatState* PeekInstance();
  static void DestroyInstance();

  virtual ~CheatState() = default;
  CheatState(const CheatState&) = delete;
  CheatState& operator=(const CheatState&) = delete;

  // The three corner zones on the touch manager, sized from the render driver's viewport; the
  // code starts again.
  void SetupTapZones(TouchManager* touches);
  // Steps the zones; 1 when the code has just been completed (it then starts again), else 0. A
  // wrong zone or 2000 ms without a correct tap start it again.
  int32_t UpdateTapCode(int32_t dtMs);
  // Seven zone indices separated by commas; false (the code unchanged) for anything else.
  bool SetTapCode(const char* text);
  const int32_t* GetTapCode() const { return m_tapCode; }
  int32_t GetTapIndex() const { return m_tapIndex; }
  int32_t GetTapTimer() const { return m_tapTimer; }
  TouchButton* GetZone(int32_t i) const { return i >= 0 && i < 3 ? m_zones[i].get() : nullptr; }

  // Stores the value and performs the flag's effect (flags 2, 7 and 8 are cleared again at once).
  void Apply(int32_t flag, uint8_t value);
  // 0 for a flag outside 0..11.
  uint8_t GetFlag(int32_t flag) const;
  // Ignored for a flag outside 0..11.
  void SetFlag(int32_t flag, uint8_t value);

 private:
  CheatState();
  std::unique_ptr<TouchButton> m_zones[3];
  int32_t m_tapIndex = 0;
  int32_t m_tapTimer = kTapWindowMs;
  uint8_t m_flags[kFlagCount] = {};
  int32_t m_tapCode[kCodeLength] = {2, 0, 0, 1, 0, 2, 0};
};
