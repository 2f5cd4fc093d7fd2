// InputHistory: a debugging aid that draws, in the top-left corner of the level view, the recent
// events of one on-screen control as rows of small icons: one row per step in which the control
// reported something, ten rows used as a ring, a cursor beside the newest. One instance, created
// on first use; the gameplay state binds it to the HUD's swipe area for each level, records after
// each playing step and draws it after the HUD. Off unless enabled (SS_INPUT_HISTORY=1 in the
// environment of the run).
#pragma once
#include <cstdint>

class MainCharacter;
class TouchButton;

class InputHistory {
 public:
  static constexpr int32_t kRowCount = 10;
  static constexpr int32_t kIconsPerRow = 6;

  static InputHistory* Get();
  static InputHistory* Peek();
  static void Destroy();

  // Binds the hero, the control and the icon bank, and empties the rows.
  void Setup(MainCharacter* hero, TouchButton* control, int32_t spriteBank);
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool IsEnabled() const { return m_enabled; }
  // When enabled and the control reported anything but a release: the current row is written
  // afresh with the icons of the event bits.
  void Record();
  // After a recorded step the next row becomes current.
  void EndFrame(int32_t dtMs);
  // Rows from (50, 50), 28 pixels apart, up to the first empty one; the cursor at the newest.
  void Draw();
  int32_t GetCurrentRow() const { return m_row; }
  // The icon frame at (row, column); -1 empty.
  int32_t GetIcon(int32_t row, int32_t column) const;

 private:
  MainCharacter* m_hero = nullptr;
  TouchButton* m_control = nullptr;
  int32_t m_spriteBank = -1;
  int32_t m_icons[kRowCount][kIconsPerRow] = {};
  int32_t m_row = 0;
  bool m_recorded = false;
  bool m_enabled = false;
  static inline InputHistory* s_instance = nullptr;
};
