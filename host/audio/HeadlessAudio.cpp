// HeadlessAudio: frame-exact rendering of the pull output for headless runs.
#include "host/audio/HeadlessAudio.h"

#include "host/Log.h"
#include "host/audio/AudioOutput.h"

namespace host {
namespace {
// Advances the active pull unit by one game frame's audio at a time. OpenRecording sets
// s_recording once the file is open, and that flag decides whether RenderFrame writes to the file
// or to s_scratch. A pull unit must already be initialised for either to succeed.
bool s_recording = false;
int64_t s_frames = 0;
std::vector<int16_t> s_scratch;
}  // namespace

bool HeadlessAudio::OpenRecording(const std::string& path) {
  PullAudioOutput* unit = PullAudioOutput::Active();
  if (!unit) {
    Log("audio: no pull output to record from; %s not written", path.c_str());
    return false;
  }
  if (!unit->OpenWavFile(path)) {
    Log("audio: cannot create %s", path.c_str());
    return false;
  }
  s_recording = true;
  s_frames = 0;
  return true;
}

bool HeadlessAudio::RenderFrame(int32_t frameMs) {
  PullAudioOutput* unit = PullAudioOutput::Active();
  if (!unit || frameMs <= 0) return false;
  const int rate = unit->SampleRate() > 0 ? unit->SampleRate() : 32000;
  // Multiplying in 64 bits avoids overflow, and the division rounds down: 33 ms gives 1056 frames
  // at 32000 Hz and 727 at 22050 Hz.
  const int frames = static_cast<int>(static_cast<int64_t>(rate) * frameMs / 1000);
  s_frames += frames;
  if (s_recording) return unit->RenderToFile(frames);
  s_scratch.resize(static_cast<size_t>(frames) * 2);
  unit->Render(s_scratch.data(), frames);
  return true;
}

bool HeadlessAudio::CloseRecording() {
  if (!s_recording) return true;
  // Cleared before closing, so a repeated call returns true without touching the unit.
  s_recording = false;
  PullAudioOutput* unit = PullAudioOutput::Active();
  return unit && unit->CloseWavFile();
}

int64_t HeadlessAudio::FramesRendered() { return s_frames; }

}  // namespace host
