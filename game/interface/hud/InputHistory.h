// InputHistory: the debug display of the recent inputs of one control: a grid of rows, one per
// recorded input, off unless enabled. Created on first use, deleted by the gameplay state.
// This holds the binding, the enable switch and the row bookkeeping; the icon drawing arrives
// with the HUD's controls.
#pragma once
#include <cstdint>

class MainCharacter;
class TouchButton;

class InputHistory {
 public:
  static constexpr int32_t kRowCount = 8;

  static InputHistory* Get();
  static InputHistory* Peek();
  static void Destroy();

  // Binds the hero, the control and the icon bank, and clears the grid.
  void Setup(MainCharacter* hero, TouchButton* control, int32_t spriteBank);
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool IsEnabled() const { return m_enabled; }
  // When enabled, notes that this step recorded an input of the control.
  void Record();
  // Moves to the next row after a recorded input.
  void EndFrame(int32_t dtMs);
  void Draw();
  int32_t GetCurrentRow() const { return m_row; }

 private:
  MainCharacter* m_hero = nullptr;
  TouchButton* m_control = nullptr;
  int32_t m_spriteBank = -1;
  bool m_enabled = false;
  bool m_recorded = false;
  int32_t m_row = 0;
  static inline InputHistory* s_instance = nullptr;
};
