// The cheat state singleton and its flags.
#include "game/interface/menus/CheatState.h"

namespace {
CheatState* s_instance = nullptr;
}

CheatState* CheatState::GetInstance() {
  if (!s_instance) s_instance = new CheatState;
  return s_instance;
}

CheatState* CheatState::PeekInstance() { return s_instance; }

void CheatState::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

uint8_t CheatState::GetFlag(int32_t flag) const { return flag >= 0 && flag < kFlagCount ? m_flags[flag] : 0; }

void CheatState::SetFlag(int32_t flag, uint8_t value) {
  if (flag >= 0 && flag < kFlagCount) m_flags[flag] = value;
}
