// Clears the current drawing surface's colour and depth: the shell's own first frame, and the
// picture the game shows while no render driver draws.
#pragma once
#include <cstdint>

namespace host {
// argb: alpha in the top byte. Works on a GLES 2.0 or 1.1 context alike.
void ClearCurrentSurface(uint32_t argb);
}  // namespace host
