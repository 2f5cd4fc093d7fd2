// The global AI switch.
#include "game/characters/AISwitch.h"

namespace {
// Keeps one byte-sized flag, on at start, that the three functions below share.
uint8_t s_aiEnabled = 1;
}

void SetAIEnabled(bool on) { s_aiEnabled = on ? 1 : 0; }
void ToggleAIEnabled() { s_aiEnabled = s_aiEnabled ? 0 : 1; }
bool IsAIEnabled() { return s_aiEnabled != 0; }
