// The phone layer: audio session activation, interruptions (gate, fade-in, watchdog) and the
// device's music player silencing the interruptable groups.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SoundTestUtil.h"

using namespace sound_test;
using tono::EmitterObj;
using tono::TonoIphone;
using tono::TonoIphoneInternal;

namespace {

class PhoneLayerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    StartPhone();
    phone = TonoIphoneInternal::GetInstance();
    ASSERT_NE(phone, nullptr);
  }
  TonoIphoneInternal* phone = nullptr;
};

TEST_F(PhoneLayerTest, TheSessionIsActiveInTheAmbientCategory) {
  EXPECT_TRUE(host::AudioSession::IsActive());
  EXPECT_EQ(host::AudioSession::Category(), host::kAudioSessionCategoryAmbientSound);
  EXPECT_EQ(host::AudioSession::Category(), 1634558569u);
}

TEST_F(PhoneLayerTest, AnInterruptionSilencesTheOutputAndItsEndRestoresIt) {
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle loop = engine->CreateEmitter(data, 1, nullptr);
  tono::EmitterHandle once = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(loop, true, 0.0f);
  engine->Play(once, false, 0.0f);
  Step();
  EXPECT_GT(Peak(Render(1000)), 1000);

  host::AudioSession::BeginInterruption();
  EXPECT_FALSE(host::AudioSession::IsActive());
  EXPECT_TRUE(phone->IsGateHeld());
  EXPECT_EQ(Peak(Render(1000)), 0);
  const float before = Emitter(loop)->m_stateFade.time;
  engine->Pause(loop, 1.0f);  // no emitter update runs while the gate is held
  Step(5);
  EXPECT_EQ(Emitter(loop)->m_stateFade.time, 0.0f);
  (void)before;
  engine->Resume(loop, 0.0f);

  TonoIphone::ApplicationDidBecomeActive();
  host::AudioSession::EndInterruption();
  EXPECT_TRUE(host::AudioSession::IsActive());
  EXPECT_FALSE(phone->IsGateHeld());
  Step();
  // The one-shot is gone, the loop plays on and the mix fades in over 0.5 s.
  EXPECT_TRUE(engine->IsDone(once));
  EXPECT_FALSE(engine->IsDone(loop));
  EXPECT_LT(Internal()->GetGroupGainValue(0), 0.5f);
  Step(13);
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(0), 1.0f);
  Render(1000);
  EXPECT_GT(Peak(Render(1000)), 1000);
}

TEST_F(PhoneLayerTest, AnEndSeenWhileInactiveIsFinishedByTheWatchdog) {
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle once = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(once, false, 0.0f);
  Step();
  host::AudioSession::BeginInterruption();
  host::AudioSession::EndInterruption();  // the application has not become active again
  EXPECT_EQ(phone->InterruptionCount(), -1);
  EXPECT_TRUE(phone->IsGateHeld());
  EXPECT_FALSE(host::AudioSession::IsActive());
  // About 1.5 s of updates later the sound comes back without a fade-in; the one-shot continues.
  Step(30);
  EXPECT_TRUE(phone->IsGateHeld());
  Step(20);
  EXPECT_FALSE(phone->IsGateHeld());
  EXPECT_EQ(phone->InterruptionCount(), 0);
  EXPECT_TRUE(host::AudioSession::IsActive());
  Step();
  EXPECT_FALSE(engine->IsDone(once));
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(0), 1.0f);
  EXPECT_GT(Peak(Render(1000)), 1000);
}

TEST_F(PhoneLayerTest, OverlappingInterruptionsSuspendOnceAndResumeOnce) {
  host::AudioSession::BeginInterruption();
  TonoIphone::ApplicationDidBecomeActive();
  host::AudioSession::BeginInterruption();
  EXPECT_EQ(host::AudioSession::DeactivationCount(), 1);
  EXPECT_EQ(phone->InterruptionCount(), 2);
  host::AudioSession::EndInterruption();
  EXPECT_TRUE(phone->IsGateHeld());
  EXPECT_FALSE(host::AudioSession::IsActive());
  host::AudioSession::EndInterruption();
  EXPECT_FALSE(phone->IsGateHeld());
  EXPECT_TRUE(host::AudioSession::IsActive());
}

TEST_F(PhoneLayerTest, AnInterruptionEndedFromAnotherThreadReleasesTheGate) {
  host::AudioSession::BeginInterruption();
  TonoIphone::ApplicationDidBecomeActive();
  std::thread other([] { host::AudioSession::EndInterruption(); });
  other.join();
  EXPECT_FALSE(phone->IsGateHeld());
  Step();
}

// The threads as the device has them: interruptions on the main thread (here the test's), the
// emitter updates with their watchdog on the game thread, the mix on the render thread. Run
// under ThreadSanitizer this shows that nothing they share is touched without a lock or atomic.
TEST_F(PhoneLayerTest, InterruptionsWhileTheGameUpdatesAndTheDeviceRenders) {
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle loop = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(loop, true, 0.0f);
  std::atomic<bool> done{false};
  std::thread game([&] {
    // Enough updates for the watchdog to count and, some of the time, to close an interruption.
    for (int i = 0; i < 400 || !done.load(); ++i) Step(1, 0.1f);
  });
  std::thread device([&] {
    while (!done.load()) Render(64);
  });
  for (int i = 0; i < 200; ++i) {
    host::AudioSession::BeginInterruption();
    TonoIphone::ApplicationDidBecomeActive();
    host::AudioSession::EndInterruption();
  }
  done = true;
  game.join();
  device.join();
  // Whichever closed each interruption, the last end or the watchdog, the engine runs again.
  // (The render thread here is not paced as a device's is, so the first loop may have run dry.)
  EXPECT_EQ(phone->InterruptionCount(), 0);
  EXPECT_FALSE(phone->IsGateHeld());
  EXPECT_TRUE(host::AudioSession::IsActive());
  // The first loop may still hold the bank's place (or have run dry): free it, so that what is
  // checked is the engine running again, not which thread won the place.
  engine->Stop(loop, 0.0f);
  Step(2);
  tono::EmitterHandle again = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(again, true, 0.0f);
  Step(20);
  EXPECT_FALSE(engine->IsDone(again));
  EXPECT_GT(Peak(Render(1000)), 1000);
}

// An end that arrives after the watchdog closed the interruption leaves the engine running.
TEST_F(PhoneLayerTest, AnEndAfterTheWatchdogClosedTheInterruptionChangesNothing) {
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle loop = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(loop, true, 0.0f);
  Step();
  host::AudioSession::BeginInterruption();
  TonoIphone::ApplicationDidBecomeActive();
  Step(50);
  ASSERT_FALSE(phone->IsGateHeld());
  ASSERT_EQ(phone->InterruptionCount(), 0);
  host::AudioSession::EndInterruption();
  EXPECT_EQ(phone->InterruptionCount(), 0);
  EXPECT_FALSE(phone->IsGateHeld());
  // The sources keep decoding: the loop still sounds a good while later.
  for (int i = 0; i < 100; ++i) {
    Step();
    Render(1280);
  }
  EXPECT_GT(Peak(Render(1000)), 1000);
}

TEST_F(PhoneLayerTest, DeviceMusicSilencesTheInterruptableGroups) {
  TonoIphone::SetInterruptableGroup(1u << 1);
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle music = Load(wav, 1);
  tono::DataHandle effects = Load(wav, 2);
  tono::EmitterHandle m = engine->CreateEmitter(music, 1, nullptr);
  tono::EmitterHandle fx = engine->CreateEmitter(effects, 1, nullptr);
  engine->Play(m, true, 0.0f);
  engine->Play(fx, true, 0.0f);
  phone->SetGroupGain(1u << 2, 0.6f, 0.0f);
  Step();

  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  player->Play("Song");
  EXPECT_TRUE(phone->IsDeviceMusicPlaying());
  Step(13);
  EXPECT_EQ(Internal()->GetGroupGainValue(1), 0.0f);
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(2), 0.6f);
  EXPECT_EQ(Emitter(m)->m_outputGain, 0.0f);

  // While it plays a request for group 2 is remembered and applied; group 1 stays silent.
  phone->SetGroupGain(1u << 2, 0.3f, 0.0f);
  Step();
  EXPECT_FLOAT_EQ(phone->GetSavedGain(2), 0.3f);

  player->SetPlaybackState(host::kMusicPaused);
  EXPECT_FALSE(phone->IsDeviceMusicPlaying());
  Step(13);
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(1), 1.0f);
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(2), 0.3f);

  // The game taking its music back pauses the device's player.
  player->Play("Other");
  phone->SetGroupGain(1u << 1, 1.0f, 0.0f);
  EXPECT_EQ(player->PlaybackState(), host::kMusicPaused);
}

int g_lastState = -1;
int g_songs = 0;
int g_libraries = 0;

TEST_F(PhoneLayerTest, PlayerStatesReachTheGameAndSurviveALibraryChange) {
  g_lastState = -1;
  g_songs = 0;
  g_libraries = 0;
  TonoIphone::SetiPodPlayerStateChangedCallback([](int s) { g_lastState = s; });
  TonoIphone::SetiPodPlayerNowPlayingChangedCallback([] { ++g_songs; });
  TonoIphone::SetiPodLibraryChangedCallback([] { ++g_libraries; });
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  const std::pair<int, int> table[] = {{1, 0}, {4, 0}, {5, 0}, {2, 1}, {3, 1}, {0, 2}, {7, 3}};
  for (auto [state, want] : table) {
    player->SetPlaybackState(state);
    EXPECT_EQ(g_lastState, want) << state;
  }
  player->Play("A song");
  EXPECT_EQ(g_songs, 1);

  player->ChangeLibrary({"One", "Two"});
  EXPECT_EQ(g_libraries, 1);
  EXPECT_EQ(player->PlaybackState(), host::kMusicStopped);
  EXPECT_EQ(player->ObserverCount(host::MusicNotification::kPlaybackStateChanged), 1);
  player->SetPlaybackState(host::kMusicInterrupted);
  EXPECT_EQ(g_lastState, 1);
}

TEST_F(PhoneLayerTest, TeardownLeavesNoObserverOrListener) {
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  EXPECT_EQ(player->ObserverCount(host::MusicNotification::kLibraryChanged), 1);
  tono::TonoEngine::DestroyTonoEngine();
  EXPECT_EQ(player->ObserverCount(host::MusicNotification::kPlaybackStateChanged), 0);
  EXPECT_EQ(player->ObserverCount(host::MusicNotification::kLibraryChanged), 0);
  host::AudioSession::BeginInterruption();  // no listener any more: nothing happens
  player->SetPlaybackState(host::kMusicPlaying);
}

}  // namespace
