// The level's trace seam: a function told the name of every step of one level update (with the
// time it was given) and of the render passes, in order (tests and diagnostics; null turns it off).
#pragma once
#include <cstdint>

using LevelStepTrace = void (*)(const char* step, int32_t dtMs);
void SetLevelStepTrace(LevelStepTrace trace);
