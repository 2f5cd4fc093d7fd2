// The mixer's voice: parameter conversion, ring sizes and the free-flag hand-over, states,
// the 128-frame gain ramp, the guard frame of the interpolation, and the error voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "TONO/Driver.h"
#include "TONO/DriverSource.h"
#include "TONO/TonoAlloc.h"

namespace {

using tono::DriverCallbackSourceInterface;
using tono::DriverIPhoneRemoteIOSource;
using tono::TrackParams;

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverCallbackSourceInterface::SetDriverSampleRate(32000);
    DriverCallbackSourceInterface::s_distanceModel = 2;
    DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
    DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;
    const float listener[12] = {0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0};
    std::copy(listener, listener + 12, DriverCallbackSourceInterface::s_listenerParameters);
  }
  std::unique_ptr<DriverIPhoneRemoteIOSource> Voice(int rate, int channels, uint32_t number = 1) {
    TrackParams p{channels, rate, 16, 100000};
    auto v = std::make_unique<DriverIPhoneRemoteIOSource>(&p, nullptr, number);
    v->Init();
    return v;
  }
  std::vector<int> Mix(DriverCallbackSourceInterface& v, int frames) {
    std::vector<int> mix(static_cast<size_t>(frames) * 2, 0);
    v.FillBuffer(mix.data(), frames);
    return mix;
  }
};

TEST_F(VoiceTest, GainAndPitchConversion) {
  auto v = Voice(32000, 1);
  struct { float in; int gain; } gains[] = {{1.5f, 16384}, {-0.2f, 0}, {0.3f, 4915}, {1.0f, 16384}, {0.0f, 0}};
  for (auto& c : gains) {
    v->SetGain(c.in);
    EXPECT_EQ(v->m_gain, c.gain) << c.in;
  }
  v->SetGain(0.3f);
  EXPECT_FLOAT_EQ(v->GetGain(), 0.29998779f);
  struct { float in; int pitch; } pitches[] = {{3.0f, 32768}, {0.0f, 1}, {-1.0f, 1}, {2.0f, 32768}, {0.5f, 8192}};
  for (auto& c : pitches) {
    v->SetPitch(c.in);
    EXPECT_EQ(v->m_pitch, c.pitch) << c.in;
  }
}

TEST_F(VoiceTest, StepsAndRecordCapacities) {
  struct { int rate; int channels; int step; int capacity; } cases[] = {
      {22050, 1, 11289, 11024}, {44100, 2, 22579, 44100}, {32000, 2, 16384, 32000}, {32000, 1, 16384, 16000}};
  for (auto& c : cases) {
    auto v = Voice(c.rate, c.channels);
    EXPECT_EQ(v->m_step, c.step) << c.rate;
    EXPECT_EQ(v->m_ringSize, 3);
    EXPECT_EQ(v->m_ring[0].capacity, c.capacity) << c.rate;
    EXPECT_EQ(v->GetState(), 0);
  }
}

TEST_F(VoiceTest, RingHandOverByFreeFlags) {
  auto v = Voice(32000, 1);
  std::vector<int16_t> a(100, 1000), b(50, 2000), c(10, 3000);
  EXPECT_TRUE(v->NeedData());
  v->UploadData(a.data(), 200);
  EXPECT_TRUE(v->NeedData());
  v->UploadData(b.data(), 100);
  EXPECT_FALSE(v->NeedData());
  v->UploadData(c.data(), 20);
  v->UploadData(a.data(), 200);  // the write record is taken: ignored
  EXPECT_FALSE(v->m_ring[0].free);
  EXPECT_FALSE(v->m_ring[2].free);
  EXPECT_EQ(v->m_writeIndex, 0);

  v->Play();
  EXPECT_EQ(v->GetState(), 1);
  v->m_currentLeftGain = v->m_currentRightGain = 11585;  // past the ramp
  Mix(*v, 120);  // all of record 0 and 20 frames of record 1
  EXPECT_TRUE(v->m_ring[0].free);
  EXPECT_FALSE(v->m_ring[1].free);
  EXPECT_EQ(v->m_readIndex, 1);
  EXPECT_EQ(v->m_ring[1].position, 20 << 14);
  EXPECT_EQ(v->GetByteOffset(), 240);
  EXPECT_FALSE(v->NeedData());  // only one record free

  std::vector<int> mix = Mix(*v, 100);  // 30 + 10 frames, then dry
  EXPECT_EQ(mix[0], (2000 * 11585) >> 14);
  EXPECT_EQ(mix[2 * 30], (3000 * 11585) >> 14);
  EXPECT_EQ(mix[2 * 40], 0);
  EXPECT_EQ(v->GetState(), 3);  // playing dry reads as stopped
  EXPECT_TRUE(v->NeedData());
  EXPECT_EQ(v->m_readIndex, 0);

  // The next upload fills exactly the read record and playing resumes from its start.
  v->UploadData(c.data(), 20);
  EXPECT_EQ(v->GetState(), 1);
  mix = Mix(*v, 5);
  EXPECT_EQ(mix[0], (3000 * 11585) >> 14);
}

TEST_F(VoiceTest, StopPauseResetStates) {
  auto v = Voice(32000, 2);
  std::vector<int16_t> data(200, 500);
  v->UploadData(data.data(), 400);
  v->Play();
  v->Pause();
  EXPECT_EQ(v->GetState(), 2);
  EXPECT_EQ(Mix(*v, 10), std::vector<int>(20, 0));
  v->Play();
  v->Stop();
  EXPECT_EQ(v->GetState(), 3);
  EXPECT_TRUE(v->m_ring[0].free);
  v->Play();
  EXPECT_EQ(v->GetState(), 3);  // nothing uploaded yet
  v->UploadData(data.data(), 400);
  EXPECT_EQ(v->GetState(), 1);
  v->Reset();
  EXPECT_EQ(v->GetState(), 0);
  EXPECT_EQ(v->GetByteOffset(), 0);
}

TEST_F(VoiceTest, MonoGainRampsOver128Frames) {
  auto v = Voice(32000, 1);
  std::vector<int16_t> data(1000, 10000);
  v->UploadData(data.data(), 2000);
  v->Play();
  std::vector<int> mix = Mix(*v, 300);
  // Centred target 11585 on both sides; increment 11585 / 128 = 90 after each frame.
  for (int i = 0; i < 300; ++i) {
    int gain = 90 * std::min(i, 128);
    ASSERT_EQ(mix[static_cast<size_t>(2 * i)], (10000 * gain) >> 14) << i;
    ASSERT_EQ(mix[static_cast<size_t>(2 * i + 1)], (10000 * gain) >> 14) << i;
  }
  // The residual 65 is within 127: the gain stays where the ramp left it.
  EXPECT_EQ(v->m_currentLeftGain, 11520);
  mix = Mix(*v, 10);
  EXPECT_EQ(mix[0], (10000 * 11520) >> 14);
  EXPECT_EQ(v->m_currentLeftGain, 11520);
}

TEST_F(VoiceTest, SilentGainsStillAdvance) {
  auto v = Voice(32000, 1);
  std::vector<int16_t> data(100, 10000);
  v->UploadData(data.data(), 200);
  v->Play();
  v->SetGain(0.0f);
  EXPECT_EQ(Mix(*v, 40), std::vector<int>(80, 0));
  EXPECT_EQ(v->m_ring[0].position, 40 << 14);
}

TEST_F(VoiceTest, StereoVoiceIsNeitherAttenuatedNorPanned) {
  auto v = Voice(32000, 2);
  const float far[3] = {1000.0f, 0.0f, 0.0f};
  v->Set3DParameter(8, const_cast<float*>(far));
  std::vector<int16_t> data = {100, -200, 300, -400};
  v->UploadData(data.data(), 8);
  v->Play();
  v->m_currentLeftGain = 16384;
  EXPECT_EQ(Mix(*v, 2), (std::vector<int>{100, -200, 300, -400}));
}

TEST_F(VoiceTest, InterpolatesBetweenFrames) {
  auto v = Voice(16000, 1);  // half the output rate: step 8192
  std::vector<int16_t> data(400);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 1000 % 30000);
  v->UploadData(data.data(), 800);
  v->Play();
  v->m_currentLeftGain = v->m_currentRightGain = 11585;
  std::vector<int> mix = Mix(*v, 50);
  for (int i = 0; i < 50; ++i) {
    int s = (i / 2) * 1000 + ((i & 1) ? 500 : 0);
    ASSERT_EQ(mix[static_cast<size_t>(2 * i)], (s * 11585) >> 14) << i;
  }
  EXPECT_EQ(v->m_ring[0].position, 25 << 14);
}

TEST_F(VoiceTest, GuardFrameFromAnEmptyRecordIsSilence) {
  auto v = Voice(32000, 1);
  std::vector<int16_t> first = {1, 2, 3, 4};
  v->UploadData(first.data(), 8);
  unsigned char dest[12];
  std::memset(dest, 0xAB, sizeof dest);
  // Six frames asked, a step of two frames: four delivered plus the guard frame, which the
  // never-filled next record cannot give.
  EXPECT_EQ(v->GetWorkData(dest, 12, 2 << 14), 10);
  int16_t got[5];
  std::memcpy(got, dest, 10);
  EXPECT_EQ(std::vector<int16_t>(got, got + 5), (std::vector<int16_t>{1, 2, 3, 4, 0}));

  std::vector<int16_t> second = {9, 8};
  v->UploadData(second.data(), 4);
  v->m_ring[0].position = 0;
  EXPECT_EQ(v->GetWorkData(dest, 12, 2 << 14), 10);
  std::memcpy(got, dest, 10);
  EXPECT_EQ(got[4], 9);
}

TEST_F(VoiceTest, ErrorVoices) {
  auto zero = Voice(32000, 1, 0);  // number 0: no ring
  EXPECT_EQ(zero->GetState(), -1);
  EXPECT_FALSE(zero->NeedData());
  std::vector<int16_t> data(10, 1);
  zero->UploadData(data.data(), 20);
  zero->Play();
  zero->Stop();
  EXPECT_EQ(zero->GetState(), -1);
  EXPECT_EQ(Mix(*zero, 4), std::vector<int>(8, 0));

  // A ring that cannot be allocated leaves no partial ring behind: the voice is in error.
  TrackParams p{1, 32000, 16, 1000};
  DriverIPhoneRemoteIOSource failed(&p, nullptr, 7);
  TonoFailAllocationAfter(0);
  failed.Init();
  TonoFailAllocationAfter(-1);
  EXPECT_EQ(failed.m_ringSize, 0);
  EXPECT_EQ(failed.m_bufferCount, 0);
  EXPECT_EQ(failed.GetState(), -1);
  EXPECT_FALSE(failed.NeedData());
  failed.UploadData(data.data(), 20);
  failed.Play();
  EXPECT_EQ(failed.GetState(), -1);

  // Formats the mixer cannot play give no ring either.
  TrackParams wide{1, 500000, 16, 1000};
  DriverIPhoneRemoteIOSource tooFast(&wide, nullptr, 8);
  tooFast.Init();
  EXPECT_EQ(tooFast.GetState(), -1);
}

}  // namespace
