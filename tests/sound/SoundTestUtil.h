// Helpers of the sound tests: the engine on the pull output with a clean audio session and
// device music player, WAV bytes of known samples, and rendering what the mixer makes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TONO/Driver.h"
#include "TONO/Stream.h"
#include "TONO/TonoEngine.h"
#include "TONO/TonoEngineInternal.h"
#include "TONO/TonoIphone.h"
#include "host/audio/AudioOutput.h"
#include "host/audio/AudioSession.h"
#include "host/audio/DeviceMusicPlayer.h"
#include "tools/bake/writers/WavWriter.h"

namespace sound_test {

// Stereo 16-bit samples at the mixer's rate: the left channel a ramp, the right its negative,
// so a copy through the mixer is recognisable sample by sample.
inline std::vector<int16_t> Ramp(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const int16_t v = static_cast<int16_t>(1000 + (i % 2000) * 10);
    s[2 * static_cast<size_t>(i)] = v;
    s[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(-v);
  }
  return s;
}

inline std::string StereoWav(int frames, int rate = 32000) { return bake::WavPcm16(Ramp(frames), 2, rate); }

// Owns the bytes a memory stream refers to.
struct MemoryWav {
  explicit MemoryWav(std::string b) : bytes(std::move(b)) {
    params.data = bytes.data();
    params.size = static_cast<int>(bytes.size());
    params.copy = false;
  }
  std::string bytes;
  tono::StreamMemoryBufferParams params;
};

inline std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
  if (host::PullAudioOutput* unit = host::PullAudioOutput::Active()) unit->Render(out.data(), frames);
  return out;
}

inline int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// A fresh engine of either kind on the pull output; destroyed after each test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetAudioOutputKind(host::AudioOutputKind::kPull);
    host::AudioSession::Reset();
    if (host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get()) player->Reset();
  }
  void TearDown() override {
    tono::TonoEngine::DestroyTonoEngine();
    host::AudioSession::Reset();
    if (host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get()) player->Reset();
  }
  tono::TonoEngine* StartPlain() {
    engine = tono::TonoEngine::GetTonoEngine();
    engine->Initialize();
    return engine;
  }
  tono::TonoEngine* StartPhone() {
    engine = tono::TonoIphone::GetTonoEngine();
    engine->Initialize();
    return engine;
  }
  tono::TonoEngineInternal* Internal() { return tono::TonoEngine::m_internal; }
  tono::EmitterObj* Emitter(const tono::EmitterHandle& h) { return Internal()->FindEmitter(h.GetId()); }
  tono::DataObj* Data(const tono::DataHandle& h) { return Internal()->FindData(h.GetId()); }
  tono::DataHandle Load(MemoryWav& wav, int group = 0) {
    return engine->LoadDataSource(0, &wav.params, 1, nullptr, group);
  }
  // n engine updates of dt seconds.
  void Step(int n = 1, float dt = 0.04f) {
    for (int i = 0; i < n; ++i) engine->Update(dt);
  }

  tono::TonoEngine* engine = nullptr;
};

}  // namespace sound_test
