// The input history's binding and rows.
#include "game/interface/hud/InputHistory.h"

#include <new>

InputHistory* InputHistory::Get() {
  if (!s_instance) s_instance = new (std::nothrow) InputHistory();
  return s_instance;
}

InputHistory* InputHistory::Peek() { return s_instance; }

void InputHistory::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void InputHistory::Setup(MainCharacter* hero, TouchButton* control, int32_t spriteBank) {
  m_hero = hero;
  m_control = control;
  m_spriteBank = spriteBank;
  m_row = 0;
  m_recorded = false;
}

void InputHistory::Record() {
  if (m_enabled && m_control) m_recorded = true;
}

void InputHistory::EndFrame(int32_t dtMs) {
  (void)dtMs;
  if (!m_recorded) return;
  m_recorded = false;
  m_row = (m_row + 1) % kRowCount;
}

void InputHistory::Draw() {}
