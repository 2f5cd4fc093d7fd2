// The 3D gains of a mono voice: panning, the distance models, the cone and the doppler pitch,
// each checked against values worked out from the formulas.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "TONO/DriverSource.h"

namespace {

using tono::DriverCallbackSourceInterface;
using tono::DriverIPhoneRemoteIOSource;

class Gains3D : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverCallbackSourceInterface::s_distanceModel = 2;
    DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
    DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;
    SetListener({0, 0, 0}, {0, 0, 0});
    tono::TrackParams p{1, 32000, 16, 1000};
    m_voice = std::make_unique<DriverIPhoneRemoteIOSource>(&p, nullptr, 1);
    m_voice->Init();
  }
  void SetListener(std::array<float, 3> position, std::array<float, 3> velocity) {
    float* l = DriverCallbackSourceInterface::s_listenerParameters;
    const float rest[12] = {position[0], position[1], position[2], velocity[0], velocity[1], velocity[2], 0, 0, -1, 0, 1, 0};
    std::copy(rest, rest + 12, l);
  }
  void Set(int id, std::array<float, 3> v) { m_voice->Set3DParameter(id, v.data()); }
  void Set(int id, float f) { m_voice->Set3DParameter(id, &f); }
  std::unique_ptr<DriverIPhoneRemoteIOSource> m_voice;
};

TEST_F(Gains3D, Panning) {
  struct { std::array<float, 3> position; int relative; int left; int right; } cases[] = {
      {{0, 0, -5}, 0, 11585, 11585},  // straight ahead
      {{5, 0, 0}, 0, 0, 16384},       // to the right
      {{-5, 0, 0}, 0, 16384, 0},      // to the left
      {{0, 0, 0}, 1, 11585, 11585},   // relative at the listener
      {{3, 0, 0}, 1, 0, 16384},
  };
  for (auto& c : cases) {
    int relative = c.relative;
    m_voice->Set3DParameter(0, &relative);
    Set(8, c.position);
    int left = -1, right = -1;
    m_voice->GetStereoPanning(&left, &right);
    EXPECT_EQ(left, c.left) << c.position[0] << " " << c.position[2];
    EXPECT_EQ(right, c.right) << c.position[0] << " " << c.position[2];
  }
}

TEST_F(Gains3D, DistanceModels) {
  struct { int model; float ref; float max; float roll; float distance; int gain; } cases[] = {
      {3, 1, 100, 1, 0, 16549},   {3, 1, 100, 1, 100, 0},    {3, 1, 100, 1, 150, 0},
      {4, 1, 100, 1, 150, 0},     {4, 1, 100, 1, 0, 16384},  {2, 1, 1e30f, 1, 4, 4096},
      {1, 1, 1e30f, 1, 0, 16384}, {1, 2, 1e30f, 0.5f, 4, 10922}, {5, 0, 1e30f, 1, 4, 16384},
      {6, 1, 1e30f, 0, 4, 16384}, {5, 1, 1e30f, 1, 4, 4096}, {6, 2, 1e30f, 2, 1, 16384},
      {0, 1, 1e30f, 1, 50, 16384}, {9, 1, 1e30f, 1, 50, 16384},
      // Past the maximum distance: the clamped models hear the source as at the maximum.
      {1, 1, 4, 1, 16, 1024},     {2, 1, 4, 1, 16, 4096},    {2, 1, 4, 1, 4, 4096},
      {5, 1, 4, 2, 16, 64},       {6, 1, 4, 2, 16, 1024},    {6, 1, 4, 2, 4, 1024},
  };
  for (auto& c : cases) {
    DriverCallbackSourceInterface::s_distanceModel = c.model;
    Set(2, c.ref);
    Set(1, c.max);
    Set(3, c.roll);
    Set(8, {c.distance, 0, 0});
    EXPECT_EQ(m_voice->GetDistanceGain(), c.gain) << "model " << c.model << " distance " << c.distance;
  }
}

TEST_F(Gains3D, Cone) {
  Set(4, 90.0f);
  Set(5, 180.0f);
  Set(6, 0.25f);
  Set(10, {1, 0, 0});
  struct { std::array<float, 3> listener; int gain; } cases[] = {
      {{5, 0, 0}, 16384}, {{1, 1.7320508f, 0}, 12288}, {{0, 5, 0}, 4096}, {{-5, 0, 0}, 4096}, {{0, 0, 0}, 16384}};
  for (auto& c : cases) {
    SetListener(c.listener, {0, 0, 0});
    EXPECT_EQ(m_voice->GetDirectionalGain(), c.gain) << c.listener[0] << "," << c.listener[1];
  }
  Set(10, {0, 0, 0});
  SetListener({0, 5, 0}, {0, 0, 0});
  EXPECT_EQ(m_voice->GetDirectionalGain(), 16384);  // no direction: omnidirectional
}

TEST_F(Gains3D, Doppler) {
  Set(8, {0, 0, -10});
  SetListener({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(m_voice->GetDopplerPitch(), 16384);
  Set(9, {0, 0, 34.33f});  // toward the listener at a tenth of the speed of sound
  EXPECT_NEAR(m_voice->GetDopplerPitch(), 18204, 2);  // 1 / 0.9
  DriverCallbackSourceInterface::s_dopplerFactor = 0.0f;
  EXPECT_EQ(m_voice->GetDopplerPitch(), 16384);
  DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
  Set(9, {0, 0, 400.0f});  // faster than sound toward the listener
  EXPECT_EQ(m_voice->GetDopplerPitch(), 16384);
  Set(9, {0, 0, -300.0f});  // away fast: limited below at 0.001
  SetListener({0, 0, 0}, {0, 0, 1000.0f});
  EXPECT_EQ(m_voice->GetDopplerPitch(), 16);
  Set(9, {0, 0, 300.0f});   // toward, listener toward too: capped at 2.9
  SetListener({0, 0, 0}, {0, 0, -300.0f});
  EXPECT_EQ(m_voice->GetDopplerPitch(), static_cast<int>(2.9f * 16384.0f));
  Set(8, {0, 0, 0});
  SetListener({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(m_voice->GetDopplerPitch(), 16384);  // listener at the emitter
}

}  // namespace
