// The mixing driver through the pull output unit: silence, hard clipping of the 32-bit sums,
// suspend and resume, the listener reaching every voice at the next mix, a generated tone
// rendered end to end, the WAV file output, and a driver whose output could not start.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "AudioTestUtil.h"
#include "TONO/DecoderMSWav.h"
#include "TONO/Driver.h"
#include "host/audio/AudioOutput.h"
#include "tools/bake/writers/WavWriter.h"

namespace {

using tono::DriverCallbackSourceInterface;
using tono::DriverInterface;
using tono::TrackParams;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetAudioOutputKind(host::AudioOutputKind::kPull);
    host::SetSystemVersion("4.1");
    m_driver = tono::CreateDriver();
    ASSERT_NE(m_driver, nullptr);
    m_pull = host::PullAudioOutput::Active();
    ASSERT_NE(m_pull, nullptr);
  }
  // The driver frees its list but not the voices: their owners (the emitters) destroy them first.
  void TearDown() override {
    auto* mixer = static_cast<tono::DriverCallbackInterface*>(m_driver);
    while (!mixer->m_voices.empty()) m_driver->DestroyDriverSource(mixer->m_voices.front());
    tono::TonoDelete(m_driver);
  }

  DriverCallbackSourceInterface* NewVoice(int rate, int channels) {
    TrackParams p{channels, rate, 16, 1000000};
    return static_cast<DriverCallbackSourceInterface*>(m_driver->CreateDriverSource(&p, nullptr, 0));
  }
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0x5555);
    m_pull->Render(out.data(), frames);
    return out;
  }

  DriverInterface* m_driver = nullptr;
  host::PullAudioOutput* m_pull = nullptr;
};

TEST_F(DriverTest, NoVoicesIsSilence) {
  EXPECT_EQ(host::PreferredHardwareSampleRate(), 32000.0);
  EXPECT_EQ(Render(1280), std::vector<int16_t>(2560, 0));
}

TEST_F(DriverTest, FullScaleVoicesClipInsteadOfWrapping) {
  std::vector<int16_t> data;
  for (int i = 0; i < 400; ++i) {
    data.push_back(i % 2 ? -32768 : 32767);
    data.push_back(i % 2 ? -32768 : 32767);
  }
  for (int v = 0; v < 2; ++v) {
    DriverCallbackSourceInterface* voice = NewVoice(32000, 2);
    ASSERT_NE(voice, nullptr);
    voice->UploadData(data.data(), 1600);
    voice->Play();
  }
  std::vector<int16_t> out = Render(300);
  // Past the 128-frame ramp both voices play at full gain: the 32-bit sums hold 65534 and
  // -65536, and only the final pass clips them.
  const int* sums = tono::DriverCallbackInterface::m_sMixingBuffer.data;
  EXPECT_EQ(sums[2 * 200], 65534);
  EXPECT_EQ(sums[2 * 201], -65536);
  EXPECT_EQ(out[2 * 200], 32767);
  EXPECT_EQ(out[2 * 201 + 1], -32768);
}

TEST_F(DriverTest, SuspendSilencesAndResumeContinues) {
  DriverCallbackSourceInterface* voice = NewVoice(32000, 1);
  std::vector<int16_t> data(4000, 8000);
  voice->UploadData(data.data(), 8000);
  voice->Play();
  Render(100);
  const int offset = voice->GetByteOffset();
  EXPECT_EQ(offset, 200);
  m_driver->Suspend();
  EXPECT_EQ(Render(100), std::vector<int16_t>(200, 0));
  EXPECT_EQ(voice->GetByteOffset(), offset);
  m_driver->Resume();
  std::vector<int16_t> out = Render(100);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(voice->GetByteOffset(), offset + 200);
}

TEST_F(DriverTest, ListenerChangeReachesTheNextMix) {
  DriverCallbackSourceInterface* voice = NewVoice(32000, 1);
  const float right[3] = {1, 0, 0};
  voice->Set3DParameter(8, const_cast<float*>(right));
  Render(16);
  int l = 0, r = 0;
  voice->GetStereoPanning(&l, &r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 16384);
  const float turned[6] = {0, 0, 1, 0, 1, 0};  // facing +z: +x is now on the left
  m_driver->Set3DParameter(5, const_cast<float*>(turned));
  voice->GetStereoPanning(&l, &r);
  EXPECT_EQ(r, 16384);  // not before the mix
  Render(16);
  voice->GetStereoPanning(&l, &r);
  EXPECT_EQ(l, 16384);
  EXPECT_EQ(r, 0);
}

// A 32000 Hz mono tone, written as WAV, decoded by the engine, uploaded a quarter second at a
// time and rendered through the pull unit: centred, so each side is the sample x 11585 / 16384
// (after the 128-frame ramp), within rounding.
TEST_F(DriverTest, GeneratedToneThroughThePullUnit) {
  const int frames = 20000;
  std::vector<int16_t> tone(frames);
  for (int i = 0; i < frames; ++i) tone[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(12000.0 * std::sin(i * 0.0863)));
  audio_test::Decoded decoded(bake::WavPcm16(tone, 1, 32000), tono::DecoderMSWavFactory);
  const TrackParams& params = decoded.cursor->GetTrackParams();
  DriverCallbackSourceInterface* voice = static_cast<DriverCallbackSourceInterface*>(
      m_driver->CreateDriverSource(const_cast<TrackParams*>(&params), nullptr, 0));
  ASSERT_NE(voice, nullptr);
  const int capacity = voice->m_ring[0].capacity;
  std::vector<std::vector<unsigned char>> buffers(4, std::vector<unsigned char>(static_cast<size_t>(capacity)));
  int next = 0;
  auto feed = [&] {
    while (voice->NeedData()) {
      int n = decoded.cursor->Decode(buffers[static_cast<size_t>(next)].data(), capacity);
      if (n <= 0) return;
      voice->UploadData(buffers[static_cast<size_t>(next)].data(), n);
      next = (next + 1) % 4;
    }
  };
  feed();
  voice->Play();
  std::vector<int16_t> out;
  while (static_cast<int>(out.size()) < frames * 2) {
    std::vector<int16_t> part = Render(1280);
    out.insert(out.end(), part.begin(), part.end());
    feed();
  }
  for (int i = 0; i < frames; ++i) {
    const double gain = std::min(i, 128) * 90 / 16384.0;
    const double expected = tone[static_cast<size_t>(i)] * gain;
    ASSERT_NEAR(out[static_cast<size_t>(2 * i)], expected, 1.0) << i;
    ASSERT_EQ(out[static_cast<size_t>(2 * i)], out[static_cast<size_t>(2 * i + 1)]) << i;
  }
  m_driver->DestroyDriverSource(voice);
}

TEST_F(DriverTest, PullUnitWritesAWavFile) {
  DriverCallbackSourceInterface* voice = NewVoice(32000, 2);
  std::vector<int16_t> data(6000, 3000);
  voice->UploadData(data.data(), 12000);
  voice->Play();
  std::string path = audio_test::TempPath("pull_out.wav");
  ASSERT_TRUE(m_pull->OpenWavFile(path));
  ASSERT_TRUE(m_pull->RenderToFile(1280));
  ASSERT_TRUE(m_pull->RenderToFile(1920));
  ASSERT_TRUE(m_pull->CloseWavFile());
  audio_test::Decoded d(path.c_str(), tono::DecoderMSWavFactory);
  const TrackParams& p = d.cursor->GetTrackParams();
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.sampleRate, 32000);
  EXPECT_EQ(p.samples, 3200);
  std::vector<int16_t> all = d.ReadAll16();
  ASSERT_EQ(all.size(), 6400u);
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(all[2 * 1000], 3000);
  EXPECT_EQ(all[2 * 2999 + 1], 3000);
  EXPECT_EQ(all[2 * 3000], 0);  // the voice ran dry after 3000 frames
}

TEST_F(DriverTest, FailedMixAllocationsGiveSilenceAndRetry) {
  DriverCallbackSourceInterface* voice = NewVoice(22050, 1);  // interpolated: needs the work buffer
  std::vector<int16_t> data(5000, 9000);
  voice->UploadData(data.data(), 10000);
  voice->Play();
  TonoFailAllocationAfter(0);  // the accumulator
  EXPECT_EQ(Render(256), std::vector<int16_t>(512, 0));
  TonoFailAllocationAfter(1);  // the accumulator succeeds, the work buffer fails
  EXPECT_EQ(Render(256), std::vector<int16_t>(512, 0));
  EXPECT_EQ(voice->GetByteOffset(), 0);
  TonoFailAllocationAfter(-1);
  std::vector<int16_t> out = Render(256);
  EXPECT_NE(out[2 * 200], 0);
  EXPECT_GT(voice->GetByteOffset(), 0);
}

TEST_F(DriverTest, DestroyingAVoiceOutsideTheListStillFreesIt) {
  TrackParams p{1, 32000, 16, 100};
  auto* stray = tono::TonoNew<tono::DriverIPhoneRemoteIOSource>(&p, nullptr, 99u);
  stray->Init();
  m_driver->DestroyDriverSource(stray);  // LeakSanitizer checks the free
  DriverCallbackSourceInterface* voice = NewVoice(32000, 1);
  EXPECT_EQ(voice->m_number, 1u);
  EXPECT_EQ(NewVoice(32000, 1)->m_number, 2u);
}

TEST(DriverVersions, MajorVersionAndPreferredRate) {
  struct { const char* version; int major; } cases[] = {{"2.2", 2}, {"4.1", 4}, {"10.3", 1}, {"", 0}, {"x", 0}};
  for (auto& c : cases) EXPECT_EQ(tono::MajorVersionOf(c.version), c.major) << c.version;
  host::SetAudioOutputKind(host::AudioOutputKind::kPull);
  for (const char* v : {"2.2", "1.0", "3.0"}) {
    host::SetSystemVersion(v);
    DriverInterface* d = tono::CreateDriver();
    EXPECT_EQ(host::PreferredHardwareSampleRate(), v[0] <= '2' ? 44100.0 : 32000.0) << v;
    EXPECT_FLOAT_EQ(host::PreferredIOBufferDuration(), 0.04f);
    tono::TonoDelete(d);
  }
  host::SetSystemVersion("4.1");
}

TEST(DriverFailure, OutputThatCannotOpenLeavesTheDriverSilent) {
  // An SDL audio driver name that does not exist: the device cannot be had.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  host::SetAudioOutputKind(host::AudioOutputKind::kSdl);
  DriverInterface* d = tono::CreateDriver();
  host::SetAudioOutputKind(host::AudioOutputKind::kPull);
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(d, nullptr);
  auto* callback = static_cast<tono::DriverCallbackInterface*>(d);
  EXPECT_FALSE(callback->IsInitialised());
  TrackParams p{1, 32000, 16, 100};
  EXPECT_EQ(d->CreateDriverSource(&p, nullptr, 0), nullptr);
  const float position[3] = {5, 5, 5};
  d->Set3DParameter(3, const_cast<float*>(position));
  EXPECT_EQ(callback->m_listenerPosition[0], 0.0f);
  std::vector<short> out(64, 7);
  d->FillBuffer(out.data(), 32);
  EXPECT_EQ(out, std::vector<short>(64, 0));
  tono::TonoDelete(d);
}

// SDL's dummy audio driver runs the device thread without sound hardware: the callback is
// called on that thread and reaches the mixer.
TEST(DriverSdl, DummyDeviceCallsTheMixer) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::SetAudioOutputKind(host::AudioOutputKind::kSdl);
  DriverInterface* d = tono::CreateDriver();
  host::SetAudioOutputKind(host::AudioOutputKind::kPull);
  unsetenv("SDL_AUDIODRIVER");
  auto* remote = static_cast<tono::DriverIPhoneRemoteIO*>(d);
  ASSERT_TRUE(remote->IsInitialised());
  TrackParams p{1, 32000, 16, 100000};
  auto* voice = static_cast<DriverCallbackSourceInterface*>(d->CreateDriverSource(&p, nullptr, 0));
  ASSERT_NE(voice, nullptr);
  std::vector<int16_t> data(8000, 1000);
  voice->UploadData(data.data(), 16000);
  voice->Play();
  // Wait for the device thread to take frames: an event on another thread, bounded generously.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (voice->GetByteOffset() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GT(voice->GetByteOffset(), 0);
  d->Suspend();
  d->Resume();
  d->DestroyDriverSource(voice);
  tono::TonoDelete(d);
}

}  // namespace
