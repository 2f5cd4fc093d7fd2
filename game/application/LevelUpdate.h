// The level step's trace seam: a function told the name of every step of one level update and
// the time it was given, in order (tests and diagnostics; null turns it off).
#pragma once
#include <cstdint>

using LevelStepTrace = void (*)(const char* step, int32_t dtMs);
void SetLevelStepTrace(LevelStepTrace trace);
