// The SDL2 audio device as the output unit: 16-bit stereo at the driver's rate; SDL's own
// thread calls the render callback. The device buffer follows the session's preferred duration.
#include <SDL.h>

#include <memory>

#include "host/Log.h"
#include "host/audio/AudioOutput.h"

namespace host {
namespace {

// Plays the client's rendered audio through an SDL device. Initialize stores the callback and
// opens the device paused, and Start and Stop only toggle that pause. While it runs, SDL's thread
// enters Fill, which renders the client's frames and then adds the mix-in source. Uninitialize
// undoes whatever part of the setup was reached, so it also serves failed opens, repeated
// initialisation and destruction.
class SdlAudioOutput : public AudioOutputUnit {
 public:
  ~SdlAudioOutput() override { Uninitialize(); }

  bool Initialize(int sampleRate, AudioRenderCallback callback, void* refCon) override {
    Uninitialize();
    if (sampleRate < 1 || !callback) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log("audio: SDL audio is not available: %s", SDL_GetError());
      return false;
    }
    m_subsystem = true;
    m_callback = callback;
    m_refCon = refCon;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // SDL wants a power of two; the nearest at or below the preferred duration.
    int frames = static_cast<int>(PreferredIOBufferDuration() * static_cast<float>(sampleRate));
    // Doubles from 256 up to at most 8192. For 0.023 s at 44100 Hz, frames is 1014, so samples
    // stops at 512 because 1024 would exceed it. A very short duration still gives 256.
    Uint16 samples = 256;
    while (samples < 8192 && samples * 2 <= frames) samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = &SdlAudioOutput::Fill;
    want.userdata = this;
    SDL_AudioSpec have;
    // Allowing no changes makes SDL convert to the hardware's format itself, so Fill can rely on
    // 16-bit stereo and the obtained spec need not be examined.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
      Log("audio: cannot open an audio device: %s", SDL_GetError());
      Uninitialize();
      return false;
    }
    return true;
  }

  bool Start() override {
    if (m_device == 0) return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  void Stop() override {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
  }

  void Uninitialize() override {
    // Closing comes first: SDL waits for its audio thread to finish, so Fill can no longer read
    // m_callback when it is cleared below.
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    m_device = 0;
    // SDL counts subsystem users, so the flag pairs one quit with each successful init.
    if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystem = false;
    m_callback = nullptr;
  }

 private:
  static void SDLCALL Fill(void* userdata, Uint8* stream, int len) {
    SdlAudioOutput* self = static_cast<SdlAudioOutput*>(userdata);
    // A stereo 16-bit frame takes 4 bytes, so a len of 2048 is 512 frames. Without a callback the
    // buffer is zeroed, since the mix-in adds to what is already there.
    if (self->m_callback) self->m_callback(self->m_refCon, reinterpret_cast<int16_t*>(stream), len / 4);
    else SDL_memset(stream, 0, static_cast<size_t>(len));
    MixInAudio(reinterpret_cast<int16_t*>(stream), len / 4);
  }

  SDL_AudioDeviceID m_device = 0;
  bool m_subsystem = false;
  AudioRenderCallback m_callback = nullptr;
  void* m_refCon = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutputUnit> NewSdlAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace host
