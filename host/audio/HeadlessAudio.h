// What a headless run calls to let the mixer's time pass with the game's: each frame renders
// exactly that frame's samples from the pull output (32 per millisecond at 32000 Hz), into a
// WAV file when one was opened with --audio-out, else into a scratch buffer that is dropped.
// Without it voices in a headless run never play their buffers, so one-shots never end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class HeadlessAudio {
 public:
  // Starts recording into path (after the engine's driver exists); false (logged) when there is
  // no pull output or the file cannot be created.
  static bool OpenRecording(const std::string& path);
  // Renders frameMs of output; false when a recording write failed or there is no pull output.
  static bool RenderFrame(int32_t frameMs);
  // Completes the recording's header; true when none was open.
  static bool CloseRecording();
  // Frames rendered since the last OpenRecording (or since start).
  static int64_t FramesRendered();
};

}  // namespace host
