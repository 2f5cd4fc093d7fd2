// The global AI switch (on at start): NPC brains think only while it is set. The debug menu
// flips it; level scripts set it.
#pragma once
#include <cstdint>

void SetAIEnabled(bool on);
// Flips the switch.
void ToggleAIEnabled();
bool IsAIEnabled();
