// The game's sound manager over the real engine: the 20 slots, loops that end when told, group
// volumes, pausing, positions and the lock shared with the focus handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SoundFixture.h"

using namespace sound_test;

namespace {

class SoundMgrTest : public SoundMgrFixture {};

TEST_F(SoundMgrTest, LoadsTheBundlesSoundsAndThe21stPlayIsRefused) {
  EXPECT_TRUE(mgr->IsLoaded(kShort));
  EXPECT_TRUE(mgr->IsLoaded(kMono));
  EXPECT_FALSE(mgr->IsLoaded(kMissing));
  // Play returns the lowest free slot, so nineteen endless loops take 0 to 18 and leave just the
  // last one for the one-shot.
  for (int i = 0; i < 19; ++i) EXPECT_EQ(mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), i);
  EXPECT_EQ(mgr->Play(kShort, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), 19);
  EXPECT_EQ(mgr->Play(kShort, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), -1);
  // Eight steps are 320 ms, ample for a sound of 100 ms. Slot 19 is then the only free one, so the
  // next play must get it.
  Steps(8);  // the 0.1 s one-shot ends and its slot is freed
  EXPECT_FALSE(mgr->GetSlot(19).active);
  EXPECT_EQ(mgr->Play(kShort, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), 19);
  EXPECT_EQ(mgr->Play(-1, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), -1);
  EXPECT_EQ(mgr->Play(407, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), -1);
}

TEST_F(SoundMgrTest, ALoopEndsWhenToldAndOnlyThen) {
  // The fourth argument is how long a loop lasts in milliseconds. Both 0 and -1 mean no end, as
  // the next two plays show.
  const int timed = mgr->Play(kLong, 1, true, 3000, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  const int endless = mgr->Play(kLong, 1, true, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  const int untimed = mgr->Play(kLong, 1, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  // 74 steps make 2960 ms, so the loop must still be heard; the 75th reaches 3000 ms and frees the
  // slot.
  Steps(74);
  EXPECT_TRUE(mgr->IsPlaying(timed));
  Steps(1);  // 3000 ms
  EXPECT_FALSE(mgr->GetSlot(timed).active);
  Steps(100);  // past the file's 2 s: looping voices play on
  EXPECT_TRUE(mgr->IsPlaying(endless));
  EXPECT_TRUE(mgr->IsPlaying(untimed));
  mgr->Stop(untimed, 0.0f);
  EXPECT_FALSE(mgr->GetSlot(untimed).active);
  EXPECT_FALSE(mgr->IsPlaying(untimed));
  // 20 is one past the last slot. Slot numbers out of range, here and in the two calls below, must
  // be ignored and not index the slot array.
  EXPECT_FALSE(mgr->IsPlaying(20));
  mgr->Stop(-1, 0.0f);
  mgr->Pause(99, 0.0f);
}

TEST_F(SoundMgrTest, AMissingFileTakesASlotForOneUpdate) {
  // A valid slot number is returned even though no voice can start, so a slot number alone does
  // not prove that something is heard; IsPlaying tells the difference.
  EXPECT_EQ(mgr->Play(kMissing, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), 0);
  EXPECT_EQ(mgr->Play(kMissing, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), 1);
  EXPECT_FALSE(mgr->IsPlaying(0));
  Steps(1);
  EXPECT_FALSE(mgr->GetSlot(0).active);
  EXPECT_FALSE(mgr->GetSlot(1).active);  // a looping request is not held forever either
}

TEST_F(SoundMgrTest, GroupVolumesApplyToPlayingAndLaterVoices) {
  const int music = mgr->Play(kLong, 1, true, -1, 0.0f, nullptr, 0.0f, 0.8f, 1.0f);
  const int other = mgr->Play(kLong, 3, true, -1, 0.0f, nullptr, 0.0f, 0.8f, 1.0f);
  mgr->SetGroupVolume(1, 0.5f);
  mgr->SetGroupVolume(3, 0.5f);
  // Each voice's own volume of 0.8 times the new group volume of 0.5 gives 0.4, in both groups.
  EXPECT_FLOAT_EQ(SlotEmitter(music)->m_gainFade.to, 0.4f);
  EXPECT_FLOAT_EQ(SlotEmitter(other)->m_gainFade.to, 0.4f);
  // Group 1 keeps its new volume for voices started later. Group 3 changes only the voices already
  // playing: its stored volume stays 1, and so does the gain of laterOther.
  EXPECT_FLOAT_EQ(mgr->GetGroupVolume(1), 0.5f);
  EXPECT_FLOAT_EQ(mgr->GetGroupVolume(3), 1.0f);
  const int laterMusic = mgr->Play(kLong, 1, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  const int laterOther = mgr->Play(kLong, 3, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(SlotEmitter(laterMusic)->m_gainFade.to, 0.5f);
  EXPECT_FLOAT_EQ(SlotEmitter(laterOther)->m_gainFade.to, 1.0f);
  Steps(1);
  // The checks above read the gain the fade is heading for; the gain in use follows only with an
  // update.
  EXPECT_FLOAT_EQ(SlotEmitter(music)->m_outputGain, 0.4f);
}

TEST_F(SoundMgrTest, PauseAllAndResumeAllKeepASlotPausedOnItsOwn) {
  const int own = mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  const int other = mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  Steps(2);
  // Paused singly before PauseAll, so the slot's own flag and the manager's pause overlap.
  // ResumeAll may lift only the second, and it takes Resume on the slot to start it again.
  mgr->Pause(own, 0.0f);
  Steps(1);
  mgr->PauseAll();
  EXPECT_TRUE(mgr->IsPaused());
  // The driver state changes during an update, not in the call that asks for it, hence a step
  // before each check of it.
  Steps(1);
  EXPECT_EQ(SlotEmitter(other)->m_driverState, tono::EmitterObj::kPaused);
  EXPECT_EQ(Peak(Render(1000)), 0);
  mgr->ResumeAll();
  Steps(1);
  EXPECT_EQ(SlotEmitter(other)->m_driverState, tono::EmitterObj::kPlaying);
  EXPECT_EQ(SlotEmitter(own)->m_driverState, tono::EmitterObj::kPaused);
  EXPECT_TRUE(mgr->GetSlot(own).paused);
  mgr->Resume(own, 0.0f);
  Steps(1);
  EXPECT_EQ(SlotEmitter(own)->m_driverState, tono::EmitterObj::kPlaying);
}

TEST_F(SoundMgrTest, PositionalSoundsFadeWithDistanceAndOthersDoNot) {
  CameraAt(100.0f, 0.0f, 0.0f);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Unlike a definition, the manager does not refuse a sound that is out of range: it takes a slot
  // and plays at zero gain, so it can become audible when the camera comes closer.
  const int far = mgr->Play(kMono, 2, true, -1, 0.0f, origin, 20.0f, 1.0f, 1.0f);
  Steps(2);
  EXPECT_EQ(Peak(Render(1000)), 0);
  mgr->Stop(far, 0.0f);
  const int near = mgr->Play(kMono, 2, true, -1, 0.0f, origin, 20.0f, 1.0f, 1.0f);
  CameraAt(20.0f, 0.0f, 0.0f);  // exactly at the max distance: silent
  Steps(2);
  EXPECT_EQ(Peak(Render(1000)), 0);
  CameraAt(2.0f, 0.0f, 0.0f);
  Steps(2);
  EXPECT_GT(Peak(Render(1000)), 1000);
  mgr->Stop(near, 0.0f);
  CameraAt(500.0f, 0.0f, 0.0f);
  // Without a position the camera's distance does not matter, even at 500.
  mgr->Play(kMono, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  Steps(2);
  EXPECT_GT(Peak(Render(1000)), 6000);
}

TEST_F(SoundMgrTest, DisabledManagerPlaysNothing) {
  const int slot = mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  mgr->Disable();
  EXPECT_FALSE(mgr->GetSlot(slot).active);
  EXPECT_EQ(mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), -1);
  mgr->Enable();
  // Getting slot 0 again shows that Disable freed the earlier voice's slot and did not merely
  // silence it.
  const int again = mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  mgr->Disable();
  mgr->Enable();
  EXPECT_EQ(again, 0);
  const int kept = mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  mgr->Disable();
  mgr->StopAll(0.0f);  // disabled: does nothing (and there is nothing left)
  mgr->Enable();
  EXPECT_FALSE(mgr->GetSlot(kept).active);
  // After shutdown every call is harmless.
  mgr->Shutdown();
  // Play reports failure by -1 once the engine is gone. The calls after it have no result to
  // check; returning normally is what is tested.
  EXPECT_EQ(mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f), -1);
  mgr->Update(40);
  mgr->PauseAll();
  mgr->ResumeAll();
}

TEST_F(SoundMgrTest, FocusHandlersFromAnotherThreadAreSerialisedWithTheStep) {
  std::atomic<bool> done{false};
  std::thread focus([&] {
    // The flag ends the thread early if the main loop finishes first, so the join below does not
    // wait for all 300 rounds.
    for (int i = 0; i < 300 && !done; ++i) {
      mgr->PauseAll();
      mgr->ResumeAll();
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Every tenth step starts a one-shot, short and long in turn, so slots are taken and freed
    // while the other thread pauses. The result is ignored, since a full table is no failure here.
    if (i % 10 == 0) mgr->Play(i % 20 == 0 ? kShort : kLong, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
    mgr->Update(40);
    Render(1280);
  }
  done = true;
  // After the join no other thread calls the manager, so the final state can be read without a
  // race. The extra ResumeAll has no matching PauseAll and must still leave it unpaused.
  focus.join();
  mgr->ResumeAll();
  EXPECT_FALSE(mgr->IsPaused());
}

}  // namespace
