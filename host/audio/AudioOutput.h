// The audio output unit that stands in for the phone's RemoteIO unit: it asks a render callback
// for interleaved signed 16-bit stereo frames at a fixed rate, on its own thread (SDL2 device,
// for players) or on demand (the pull unit, for tests and headless runs, optionally written to
// a WAV file). Also the audio-session preferences and the system version the driver reads.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace host {

// Fills `frames` frames (2 x frames samples) at out.
using AudioRenderCallback = void (*)(void* refCon, int16_t* out, int frames);

class AudioOutputUnit {
 public:
  virtual ~AudioOutputUnit() = default;
  // Fixes the format (rate, stereo, 16-bit) and the callback; false when the output cannot be had.
  virtual bool Initialize(int sampleRate, AudioRenderCallback callback, void* refCon) = 0;
  // Starts asking for frames; false on failure.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual void Uninitialize() = 0;
};

// Which unit NewAudioOutputUnit makes: the shell picks the device for windowed runs; the pull
// unit is the default so nothing headless ever opens a sound device.
enum class AudioOutputKind { kPull, kSdl };
void SetAudioOutputKind(AudioOutputKind kind);
AudioOutputKind GetAudioOutputKind();
// A new unit of the chosen kind (never null).
std::unique_ptr<AudioOutputUnit> NewAudioOutputUnit();

// Frames on demand: Render calls the callback on the caller's thread (silence while stopped).
// Start, Stop and Render may come from different threads; the WAV file is the renderer's.
class PullAudioOutput : public AudioOutputUnit {
 public:
  PullAudioOutput();
  ~PullAudioOutput() override;
  bool Initialize(int sampleRate, AudioRenderCallback callback, void* refCon) override;
  bool Start() override;
  void Stop() override;
  void Uninitialize() override;

  // Renders frames into out (2 x frames samples); also appends them to the WAV file when open.
  void Render(int16_t* out, int frames);
  // Renders frames into the open WAV file only; false when none is open or a write failed.
  bool RenderToFile(int frames);
  // Starts a 16-bit stereo WAV file at the unit's rate; false when it cannot be created.
  bool OpenWavFile(const std::string& path);
  // Completes the header and closes; false when a write failed.
  bool CloseWavFile();
  int SampleRate() const { return m_sampleRate; }
  bool IsRunning() const { return m_running.load(); }

  // The most recently initialised pull unit, or null: how a headless run or a test reaches the
  // unit the engine's driver made.
  static PullAudioOutput* Active();

 private:
  bool WriteFrames(const int16_t* samples, int frames);

  int m_sampleRate = 0;
  // Stop and Start come from the game or main thread while another thread renders.
  std::atomic<AudioRenderCallback> m_callback{nullptr};
  std::atomic<void*> m_refCon{nullptr};
  std::atomic<bool> m_running{false};
  std::FILE* m_wav = nullptr;
  uint32_t m_wavDataBytes = 0;
  bool m_wavFailed = false;
};

// The audio session's preferences: the driver asks, the SDL unit follows them when it can.
void SetPreferredIOBufferDuration(float seconds);
float PreferredIOBufferDuration();
void SetPreferredHardwareSampleRate(double rate);
double PreferredHardwareSampleRate();

// The device's system version text ("4.1" unless set): the driver reads its major number.
void SetSystemVersion(const std::string& version);
std::string SystemVersion();

// Sound added into every output buffer after the mixer has filled it (the movie's sound): the
// source is called on the output's thread with stereo frames to add to. One source at a time.
using AudioMixInFn = void (*)(void* refCon, int16_t* out, int frames);
void SetAudioMixIn(AudioMixInFn fn, void* refCon);
// Clears the source when it is still refCon's; returns once no call to it is running.
void ClearAudioMixIn(void* refCon);
// What the output units call after their render callback.
void MixInAudio(int16_t* out, int frames);

}  // namespace host
