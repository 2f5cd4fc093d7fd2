// The profiler overlay: builds the debug menu's page text every rendered frame while the menu
// is open (status line, memory, options, checkpoints, the timing table) and draws it; and the
// slow-frame capture that keeps the timings of the slowest measured frame.
#pragma once
#include <cstdint>

class DebugMenu;

namespace ProfilerOverlay {
// Every rendered frame while the debug menu exists.
void Draw(DebugMenu* menu);
// Builds the page's lines without drawing them (Draw's first half).
void BuildLines(DebugMenu* menu);
// Every rendered frame: keeps the timings of a measured frame at or below the reference rate
// whose sum is at least the peak sum.
void CaptureSlowFrame();
// Last values, snapshots, peak sum and its frame rate := 0; the maxima stay.
void ResetTimings();
// "2G", "3G" or "3GS" from the device class bits.
const char* DeviceName(int32_t deviceClass);
}  // namespace ProfilerOverlay
