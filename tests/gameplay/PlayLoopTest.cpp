// The play loop on demo level 1: the pause control and the pause menu, the pause on a lost focus,
// death with its retry dialog and the return at the checkpoint, the quit and restart dialogs, the
// level finish screen and the level end's profile, and the sub-states' entries and guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "game/application/LevelLists.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/application/SaveStream.h"
#include "game/characters/Character.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/menus/ConfirmScreen.h"
#include "game/interface/menus/FinishScreen.h"
#include "game/interface/menus/MessageDialog.h"
#include "game/interface/menus/OptionsScreen.h"
#include "game/interface/menus/SettingsScreen.h"
#include "game/interface/menus/Slider.h"
#include "game/sound/SoundMgr.h"
#include "host/audio/AudioOutput.h"
#include "host/audio/AudioSession.h"
#include "TONO/TonoEngine.h"
#include "game/level/Checkpoint.h"
#include "game/level/LevelProp.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/PlayLoopFixture.h"

namespace gameplay_test {
namespace {

// The screen point that TapAt() touches to press the pause control.
constexpr int32_t kPauseX = 25;
constexpr int32_t kPauseY = 25;
constexpr int32_t kCheckpointId = 225;
// A prop that moves by itself while the level runs. The tests read its position to tell whether
// the level runs, stands still or was set back.
constexpr int32_t kRiderId = 32;

// Returns the prop's own placement, which changes as the level steps. A test that wants to compare
// later must copy m_position first, as the callers do. The cast requires that record 32 is a
// LevelProp.
const PlacementBlock* RiderPath() { return static_cast<LevelProp*>(GetLevelObjectById(kRiderId))->GetPlacement(); }



class PlayLoop : public PlayLoopTest {
 protected:
  // Brings level 1 to the point where the hero can be steered and the pause control answers. The
  // checks are EXPECTs because gtest's ASSERT macros need a function that returns void, so a
  // failure here does not stop the test.
  GameplayState* Play() {
    GameplayState* state = LoadAndPlay(1);
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    EXPECT_NE(g_hero, nullptr);
    // The loading image fades out over the first half second of play.
    EXPECT_TRUE(StepUntil([&] { return !state->IsLoadingImageShown(); }, 20));
    // The opening cinematic holds the hero and the pause control.
    EXPECT_TRUE(StepPastTheOpening());
    return state;
  }
  // The hero walks into the checkpoint from just outside its box (east of it, clear of the hint
  // on the road south of it) and the checkpoint file is written.
  void ReachCheckpoint() {
    // The step at the outside point comes first, so that the level sees the hero outside the box
    // before he is in it. A failed ASSERT leaves only this helper, and the calling test goes on.
    const Vector3 centre = Checkpoint::Find(kCheckpointId)->GetPlacement().m_position;
    PutHero(centre + Vector3(3, 0, 0));
    Step();
    PutHero(centre);
    ASSERT_TRUE(StepUntil([] { return Checkpoint::GetCurrentId() == kCheckpointId; }, 20));
    ASSERT_EQ(ReadSavedGameLevel(), 1);
  }
  // The hero dies and the retry screen comes up.
  void DieIntoTheRetryScreen(GameplayState* state) {
    // Die() changes the sub-state within the call, before any step. The retry screen comes later,
    // after the dying phase, and is ready for TapRow() only once it is active.
    g_hero->m_health = 0.0f;
    g_hero->Die(0);
    ASSERT_EQ(state->GetSubState(), GameplayState::kSubDying);
    EXPECT_EQ(GamePlayUI::GetInstance()->GetSlideFraction(), 1.0f) << "the HUD goes at once";
    ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubDeathScreen; }));
    MenuScreen* confirm = Gui()->GetScreen(GameplayState::kConfirmScreen);
    ASSERT_TRUE(StepUntilActive(confirm));
    EXPECT_EQ(state->GetDeathMenu(), 1);
    // Answer 1 retries and answer 2 leaves for the menu; on this screen they are rows 6 and 5.
    EXPECT_EQ(Gui()->GetAnswer1Action(), GameplayState::kRetryAnswer);
    EXPECT_EQ(Gui()->GetAnswer2Action(), GameplayState::kMenuAnswer);
  }
};

TEST_F(PlayLoop, RetryAfterDeathPutsTheHeroAtTheCheckpointWithTheLevelAsItWasThere) {
  GameplayState* state = Play();
  // Set before the checkpoint so that the file holds half health. The retry must then give three
  // quarters, which is neither the saved value nor the zero he died with.
  g_hero->m_health = 0.5f * g_hero->GetMaxHealth();
  ReachCheckpoint();
  const Vector3 saved = RiderPath()->m_position;
  // 30 steps are 1.2 seconds of level time, enough for the crate to move more than one unit away.
  // Without that distance its return after the retry would prove nothing.
  for (int i = 0; i < 30; ++i) Step();
  ASSERT_GT((RiderPath()->m_position - saved).Length(), 1.0f) << "the crate has moved on since the checkpoint";
  // The hero dies away from the checkpoint, so standing there afterwards can only come from the
  // retry.
  PutHero(Vector3(2, -3, 0));  // short of the gauntlet

  DieIntoTheRetryScreen(state);
  const Vector3 corpse = HeroPosition();
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubDeathScreen) << "the dialog waits for an answer";
  EXPECT_LT((HeroPosition() - corpse).Length(), 1e-3f);

  ASSERT_TRUE(TapRow(6));  // retry
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  // No state change is waiting: the retry restores the running level in place and does not load it
  // anew.
  EXPECT_EQ(StateManager::GetPendingState(), nullptr);
  const Vector3 checkpoint = Checkpoint::Find(kCheckpointId)->GetPlacement().m_position;
  EXPECT_LT((HeroPosition() - checkpoint).Length(), 0.5f) << "at the checkpoint, not where he fell";
  EXPECT_FLOAT_EQ(g_hero->m_health, 0.75f * g_hero->GetMaxHealth())
      << "the saved half health, raised to three quarters";
  EXPECT_LT((RiderPath()->m_position - saved).Length(), 0.2f) << "the crate is back where the checkpoint found it";
  // A top of -1 means that the screen stack is empty.
  EXPECT_EQ(Gui()->GetTop(), -1);
}

TEST_F(PlayLoop, TheRetryScreensSecondAnswerLeavesForTheMenuLevelWithoutARevival) {
  GameplayState* state = Play();
  DieIntoTheRetryScreen(state);
  ASSERT_TRUE(TapRow(5));  // main menu
  // Leaving asks for a new state, which stays pending here, so the old level's hero still exists
  // and can be examined below.
  ASSERT_TRUE(StepUntil([] { return StateManager::GetPendingState() != nullptr; }));
  EXPECT_EQ(g_currentLevel, 100);
  EXPECT_TRUE(IsMenuLevel());
  EXPECT_TRUE(g_hero->m_dead) << "no revival on the way out";
}

TEST_F(PlayLoop, ThePauseControlFreezesTheLevelUntilResume) {
  GameplayState* state = Play();
  for (int i = 0; i < 5; ++i) Step();
  TapAt(kPauseX, kPauseY);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPause);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetSlideFraction(), 1.0f) << "slid out at once";
  MenuScreen* pause = Gui()->GetScreen(GameplayState::kPauseScreen);
  ASSERT_TRUE(StepUntilActive(pause));
  // Copied only when the pause screen has slid in, so the comparison covers 25 full steps, one
  // second, in which neither the crate nor the play clock may move.
  const Vector3 frozen = RiderPath()->m_position;
  const int32_t playTime = g_playTimeMs;
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_EQ(RiderPath()->m_position, frozen);
  EXPECT_EQ(g_playTimeMs, playTime);

  ASSERT_TRUE(TapRow(10));  // resume
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  EXPECT_TRUE(GamePlayUI::GetInstance()->IsVisible());
  // The fade out takes away the dimming that belongs to the pause.
  EXPECT_EQ(GamePlayUI::GetInstance()->GetFadeMode(), GamePlayUI::kFadeOut);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_GT((RiderPath()->m_position - frozen).Length(), 1.0f) << "the level runs again";
}

TEST_F(PlayLoop, FocusLostAndRegainedPausesAndThePauseMenuLeadsBackToPlay) {
  GameplayState* state = Play();
  // No step is needed between the two calls and the check: the pause is in place as soon as the
  // focus is back. The second pair arrives while the game is already paused.
  m_app->OnWillResignActive();
  m_app->OnDidBecomeActive();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPause);
  m_app->OnWillResignActive();
  m_app->OnDidBecomeActive();
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kPauseScreen)));
  EXPECT_EQ(Gui()->GetTop(), 0) << "a second focus loss pushes no second menu";
  ASSERT_TRUE(TapRow(10));
  EXPECT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
}

// The pause menu's two dialogs: the second answer only closes the dialog; the first runs its
// action once the dialog has slid out.
TEST_F(PlayLoop, PauseMenuDialogsAnswerWithTheirActions) {
  struct Case {
    int32_t row;
    int32_t action;
    int32_t title;
    int32_t message;
  };
  // Row 9 asks about leaving for the menu level and row 8 about reloading this one. The last two
  // numbers are the text ids of the dialog's title and message.
  const Case cases[] = {{9, GuiManager::kAnswerMenuLevel, 126, 125}, {8, GuiManager::kAnswerReloadLevel, 17, 50}};
  for (const Case& c : cases) {
    // Each row is run twice, first with the answer that only closes the dialog, then with the one
    // that acts.
    for (bool first : {false, true}) {
      SCOPED_TRACE(testing::Message() << "row " << c.row << (first ? " first answer" : " second answer"));
      // Every round starts from a clean set of states, because a first answer leaves a pending
      // state change that would otherwise reach into the next round.
      StateManager::DestroyAll();
      StateManager::Reset();
      GameplayState* state = Play();
      state->OpenPauseMenuHudOut();
      ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kPauseScreen)));
      ASSERT_TRUE(TapRow(c.row));
      auto* dialog = static_cast<MessageDialog*>(Gui()->GetScreen(8));
      ASSERT_TRUE(StepUntilActive(dialog));
      EXPECT_EQ(dialog->GetTitleText(), c.title);
      EXPECT_EQ(dialog->GetMessageText(), c.message);
      EXPECT_EQ(Gui()->GetAnswer1Action(), c.action);
      EXPECT_EQ(Gui()->GetAnswer2Action(), GuiManager::kAnswerClose);
      // In the dialog row 11 is the first answer and row 10 the second.
      ASSERT_TRUE(TapRow(first ? 11 : 10));
      if (!first) {
        EXPECT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kPauseScreen)));
        EXPECT_EQ(StateManager::GetPendingState(), nullptr);
        continue;
      }
      ASSERT_TRUE(StepUntil([] { return StateManager::GetPendingState() != nullptr; }));
      // Leaving sets level 100, the menu level; reloading keeps level 1. In both cases a state
      // change is pending, so the level number tells them apart.
      EXPECT_EQ(g_currentLevel, c.action == GuiManager::kAnswerMenuLevel ? 100 : 1);
      EXPECT_EQ(IsMenuLevel(), c.action == GuiManager::kAnswerMenuLevel);
    }
  }
}

// The continue menu (screen 20): "play on" closes it and play resumes; "finish" starts the level
// end only once the screen has slid out, with the default next level, and the report writes the
// progress to the profile.
TEST_F(PlayLoop, FinishScreenPlaysOnOrEndsTheLevelAfterItsSlide) {
  GameplayState* state = Play();
  ReachCheckpoint();
  // Both the checkpoint and its level number are in place before the level's end is asked for
  // without the arena flag. The later request passes true, which asks in any case.
  g_checkpointLevel = 1;
  EndLevel(-1, false);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubContinueMenu);
  EndLevel(-1, false);
  auto* finish = static_cast<FinishScreen*>(Gui()->GetScreen(GameplayState::kFinishScreen));
  ASSERT_TRUE(StepUntilActive(finish));
  EXPECT_EQ(Gui()->GetTop(), 0) << "a second request opens no second screen";
  ASSERT_TRUE(TapRow(10));  // play on
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  EXPECT_EQ(Gui()->GetTop(), -1);

  EndLevel(-1, true);  // an arena's end always asks
  ASSERT_TRUE(StepUntilActive(finish));
  ASSERT_TRUE(TapRow(11));  // finish
  // The tap itself already takes four steps, so the screen is caught while it slides out. At that
  // moment the level end must not have begun.
  ASSERT_TRUE(StepUntil([&] { return finish->GetState() == MenuScreen::kExit; }, 3));
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubContinueMenu) << "not before the slide has finished";
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubLevelEnd; }));
  EXPECT_EQ(state->GetLevelEndNext(), -1);
  EXPECT_FALSE(g_hero->IsInputEnabled());
  // The orbs are set after the level end has begun and before it is over, so finding 37 in the
  // profile shows that it was written by the report and not earlier.
  g_hero->SetOrbs(37);
  ASSERT_TRUE(StepUntil([] { return StateManager::GetPendingState() != nullptr; }));
  EXPECT_EQ(g_unlockedLevels & 1u, 1u);
  // The profile holds the level's end: the finished levels and the orbs.
  g_hero->SetOrbs(0);
  // The values in memory are wiped, so that what is checked next can only come from the file.
  g_unlockedLevels = 0;
  LoadProfile(true);
  EXPECT_EQ(g_hero->GetOrbs(), 37);
  EXPECT_EQ(g_unlockedLevels & 1u, 1u);
}

TEST_F(PlayLoop, ADamagedProfileIsKeptAsideAndTheLevelEndWritesAFreshOne) {
  GameplayState* state = Play();
  const std::string profile = m_documents + "/" + GetProfileFileName(g_difficulty);
  // The temporary stream closes at the end of this statement, so the three bytes are on disk
  // before LoadProfile() reads them.
  std::ofstream(profile, std::ios::binary | std::ios::trunc) << "dam";
  LoadProfile(true);
  const std::string kept = profile + kDamagedSuffix;
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_EQ(std::filesystem::file_size(kept), 3u) << "the damaged bytes, as they were";
  g_hero->SetOrbs(12);
  // Starts the level end directly, without the continue menu. It must write a new profile under
  // the usual name and leave the copy that was set aside alone.
  state->BeginLevelEnd(-1, 1);
  ASSERT_TRUE(StepUntil([] { return StateManager::GetPendingState() != nullptr; }));
  // More than three bytes shows that the profile was written anew, while the kept copy still has
  // its three.
  EXPECT_GT(std::filesystem::file_size(profile), 3u);
  EXPECT_EQ(std::filesystem::file_size(kept), 3u);
  g_hero->SetOrbs(0);
  LoadProfile(true);
  EXPECT_EQ(g_hero->GetOrbs(), 12);
}

TEST_F(PlayLoop, TheLevelEndLogsAProfileItCannotWriteAndKeepsTheOldOne) {
  GameplayState* state = Play();
  g_hero->SetOrbs(5);
  // A good profile with 5 orbs has to exist first; the failed write must leave this one in place.
  ASSERT_TRUE(SaveProfile());
  const std::string profile = m_documents + "/" + GetProfileFileName(g_difficulty);
  const auto before = std::filesystem::file_size(profile);
  // The sink is a lambda without captures, so the lines are gathered in TraceLog() rather than in
  // a local variable.
  SetPrintSink([](const char* line, bool) { TraceLog().push_back(line); });
  // A folder where the new profile's bytes would go first: the write fails even for root.
  std::filesystem::create_directory(profile + ".tmp");
  g_hero->SetOrbs(9);
  state->BeginLevelEnd(-1, 1);
  // The result is kept and checked only after the folder and the sink are cleared away. An ASSERT
  // at this point would return early and leave both behind.
  const bool ended = StepUntil([] { return StateManager::GetPendingState() != nullptr; });
  std::filesystem::remove(profile + ".tmp");
  SetPrintSink([](const char*, bool) {});
  ASSERT_TRUE(ended);
  bool logged = false;
  for (const std::string& line : TraceLog()) logged = logged || line.find("not written to the profile") != std::string::npos;
  EXPECT_TRUE(logged);
  // An equal size alone would not rule out a rewritten file, so the profile is loaded as well: it
  // must give 5 orbs and not the 9 set before the level end.
  EXPECT_EQ(std::filesystem::file_size(profile), before);
  g_hero->SetOrbs(0);
  LoadProfile(true);
  EXPECT_EQ(g_hero->GetOrbs(), 5);
}

// Entries guarded by unless-already-in: a second request changes nothing; each way out.
TEST_F(PlayLoop, SubStateEntriesAreGuardedAndLeadBack) {
  GameplayState* state = Play();
  state->OpenWeaponScreen();
  EXPECT_TRUE(state->IsWeaponScreenOpen());
  EXPECT_EQ(GamePlayUI::GetInstance()->GetSlideFraction(), 1.0f);
  // Asked for again while the screen is open; the stack check below shows that it was pushed once.
  state->OpenWeaponScreen();
  // The weapon screen closed: play resumes with the HUD sliding back in.
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kWeaponScreen)));
  EXPECT_EQ(Gui()->GetTop(), 0) << "guarded: pushed once";
  // The screen is popped directly instead of by a tap. The sub-state has to notice by itself that
  // its screen is gone and return to play.
  Gui()->PopScreen();
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  EXPECT_TRUE(GamePlayUI::GetInstance()->IsVisible());

  state->GoToArena(2);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubArenaMenu);
  EXPECT_EQ(state->GetArenaLevel(), 2);
  // The second request names another arena, so an unchanged level of 2 shows that it was refused
  // as a whole.
  state->GoToArena(3);
  EXPECT_EQ(state->GetArenaLevel(), 2) << "guarded";
  // Its question screen closed: play resumes in the level.
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kArenaScreen)));
  Gui()->PopScreen();
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  EXPECT_EQ(g_currentLevel, 1);

  // Credits: the checkpoint files go once the credits close.
  ASSERT_TRUE(SaveGameExists());
  state->ShowCredits();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubCredits);
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kCreditsScreen)));
  EXPECT_TRUE(SaveGameExists()) << "not while the credits run";
  Gui()->PopScreen();
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }));
  // The files were there before and during the credits, so the return to play is what removed
  // them.
  EXPECT_FALSE(SaveGameExists());
}

TEST_F(PlayLoop, TutorialSlowsTheLevelToAStopAndEndsWithTheHerosGesture) {
  GameplayState* state = Play();
  // On difficulty 2 the request is dropped and play goes on. Difficulty 0 is set before the
  // request that is meant to be shown.
  g_difficulty = 2;
  state->ShowTutorial(90, 0, true, -1, 0, -1, 0, 0);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying) << "no tutorial on the hardest difficulty";
  g_difficulty = 0;
  state->ShowTutorial(90, 0, true, GamePlayUI::kButton, 5, -1, 0, 0);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubTutorial);
  EXPECT_EQ(state->GetTutorialDuration(), 2000) << "0 means the default duration";
  EXPECT_TRUE(Character::IsTutorialInvulnerable());
  // Asks for 500 ms while the first tutorial runs; the duration stays at 2000, so the running one
  // is not replaced.
  state->ShowTutorial(90, 500, true, -1, 0, -1, 0, 0);
  EXPECT_EQ(state->GetTutorialDuration(), 2000) << "guarded";
  Step();
  EXPECT_EQ(state->GetTutorialElapsed(), 40);
  // With the step before, this makes 25 steps of 40 ms, or 1000 of the 2000 ms. The time scale
  // falls evenly with the time: 1 - 1000/2000 = 0.5.
  for (int i = 0; i < 24; ++i) Step();
  EXPECT_EQ(state->GetTutorialElapsed(), 1000);
  EXPECT_NEAR(g_timeScale, 0.5f, 1e-5f) << "half way, half speed";
  // 60 more steps would bring the time to 3400 ms, well past the duration. The scale stops at 0
  // and does not turn negative, and the tutorial does not end by itself.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(g_timeScale, 0.0f);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubTutorial) << "waiting for the gesture";
  // A tap on the HUD's button (any gesture will do for kind 5).
  TouchButton* button = GamePlayUI::GetInstance()->GetControl(GamePlayUI::kButton);
  // The finger stays down while the test waits, so the touch alone ends the tutorial. It is lifted
  // afterwards so that no touch is left over.
  m_app->OnTouchBegan(3, button->GetCenterX(), button->GetCenterY());
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubPlaying; }, 5));
  m_app->OnTouchEnded(3, button->GetCenterX(), button->GetCenterY());
  Step();
  EXPECT_EQ(g_timeScale, 1.0f);
  EXPECT_FALSE(Character::IsTutorialInvulnerable());
}

TEST_F(PlayLoop, TheTutorialsClockWaitsWhileTheHudSlides) {
  GameplayState* state = Play();
  state->ShowTutorial(90, 0, true, GamePlayUI::kButton, 5, -1, 0, 0);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubTutorial);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  // A slide fraction of 0 is the HUD fully in place and 1 is fully out. Starting a slide while the
  // tutorial is up gives a fraction above 0, which holds the tutorial's clock.
  hud->SlideIn();
  ASSERT_GT(hud->GetSlideFraction(), 0.0f);
  Step();
  EXPECT_EQ(state->GetTutorialElapsed(), 0) << "the hint waits for the slide";
  ASSERT_TRUE(StepUntil([&] { return hud->GetSlideFraction() == 0.0f; }, 40));
  // The step that completes the slide does not count yet; the first one after it adds the full 40
  // ms.
  EXPECT_EQ(state->GetTutorialElapsed(), 0);
  Step();
  EXPECT_EQ(state->GetTutorialElapsed(), 40);
}

TEST_F(PlayLoop, HidingTheTutorialEndsItsDimmingAtOnce) {
  GameplayState* state = Play();
  state->ShowTutorial(90, 0, true, GamePlayUI::kButton, 5, -1, 0, 0);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubTutorial);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  ASSERT_EQ(hud->GetFadeMode(), GamePlayUI::kFadeIn) << "the level dims behind the hint";
  Step();
  // Ends the tutorial from outside, without the hero's gesture and while the dimming is still
  // coming up.
  state->HideTutorial();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // Unlike the return from the pause, which ends in kFadeOut, the dimming is dropped at once and
  // its alpha is 0.
  EXPECT_EQ(hud->GetFadeMode(), GamePlayUI::kFadeNone);
  EXPECT_EQ(hud->GetFadeAlpha(), 0) << "no fade back from black over the level";
}

// The pause menu's sound settings with the real sound manager on the demo's sounds.
class SoundSettings : public PlayLoop {
 protected:
  void SetUp() override {
    PlayLoop::SetUp();
    // The output kind is chosen before the engine starts. The settings are loaded last, because
    // loading them sets the group volumes of the sound manager.
    host::SetAudioOutputKind(host::AudioOutputKind::kPull);
    host::AudioSession::Reset();
    ASSERT_TRUE(SoundMgr::GetInstance()->InitEngine());
    LoadSettings(-1);
  }
  void TearDown() override {
    // Taken down in the reverse order of use: the sound manager first, then the engine, then the
    // audio session, and the level after them.
    SoundMgr::DestroyInstance();
    tono::TonoEngine::DestroyTonoEngine();
    host::AudioSession::Reset();
    PlayLoop::TearDown();
  }
  int SampleVoices() {
    int n = 0;
    for (int i = 0; i < SoundMgr::kSlotCount; ++i) {
      const SoundMgr::Slot slot = SoundMgr::GetInstance()->GetSlot(i);
      // Adds 1 for each slot that is active and plays the sample sound, so the result is the
      // number of samples sounding now.
      n += slot.active && slot.sound == VolumeSettingsScreen::kSampleSound;
    }
    return n;
  }
};

TEST_F(SoundSettings, SlidersSetTheGroupVolumesWhileDraggedAndBackSavesThem) {
  GameplayState* state = Play();
  SoundMgr* sound = SoundMgr::GetInstance();
  // Set before the settings screen opens, so that its effects knob starts at 50.
  sound->SetGroupVolume(2, 0.5f);
  state->OpenPauseMenuHudOut();
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kPauseScreen)));
  ASSERT_TRUE(TapRow(6));
  auto* settings = static_cast<VolumeSettingsScreen*>(Gui()->GetScreen(4));
  ASSERT_TRUE(StepUntilActive(settings));
  EXPECT_EQ(settings->GetMusicSlider()->m_value, 100);
  EXPECT_EQ(settings->GetEffectsSlider()->m_value, 50) << "the knob at half the bar";

  // The effects bar runs from x 140 over 200 pixels at y 150: 2 pixels a percent.
  m_app->OnTouchBegan(8, 240, 156);
  Step();
  // (248 - 140) / 2 = 54 percent. The volume follows while the finger is still down, but 4 away
  // from 50 is too little for a sample.
  m_app->OnTouchMoved(8, 248, 156);
  Step();
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(2), 0.54f);
  EXPECT_EQ(SampleVoices(), 0) << "not yet 5 away from 50";
  // (256 - 140) / 2 = 58 percent. That is only 4 from the last value but 8 from 50, so the
  // distance is measured from where the drag began and not from one move to the next.
  m_app->OnTouchMoved(8, 256, 156);
  Step();
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(2), 0.58f);
  EXPECT_EQ(SampleVoices(), 1) << "one sample at 58";
  m_app->OnTouchEnded(8, 256, 156);
  Step();
  Step();
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(2), 0.58f) << "the lifted finger leaves the volume";

  ASSERT_EQ(g_settings.autoRotate, 1);
  ASSERT_TRUE(TapRow(14));  // rotation off
  EXPECT_EQ(g_settings.autoRotate, 0);
  // Leaving by this row is what saves, so the file now holds 0.58 and rotation off.
  ASSERT_TRUE(TapRow(8));  // back: the settings file is written
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kPauseScreen)));

  // What a restart reads.
  sound->SetGroupVolume(2, 1.0f);
  // Volume and rotation are both changed in memory first, so the saved values found below must
  // have come from the file.
  g_settings.autoRotate = 1;
  ASSERT_EQ(LoadSettings(-1), 1);
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(2), 0.58f);
  EXPECT_EQ(g_settings.autoRotate, 0);
}

TEST_F(PlayLoop, PracticeHintPhasesHoldTheLevelStillAndPracticeLeadsBackToTheMenu) {
  GameplayState* state = Play();
  state->EnterPractice();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPractice);
  EXPECT_EQ(g_hero->GetWeaponSet(), 0);
  state->StartPracticeHint();
  ASSERT_EQ(state->GetPracticePhase(), 1);
  // Copied before the first hint phase runs and compared after the third, so it covers all the
  // steps in between.
  const Vector3 still = RiderPath()->m_position;
  // The phases last 1000 ms, 5000 ms and 1000 ms (to a step).
  for (const auto& [phase, ms] : {std::pair<int, int>{1, 1000}, {2, 5000}, {3, 1000}}) {
    // At 40 ms a step, 1000 ms are 25 steps and 5000 ms are 125. The limit of 500 steps keeps a
    // phase that never ends from hanging the test, and the tolerance allows one step either way.
    int steps = 0;
    while (state->GetPracticePhase() == phase && steps < 500) Step(), ++steps;
    EXPECT_NEAR(steps * 40, ms, 40) << "phase " << phase;
  }
  EXPECT_EQ(state->GetPracticePhase(), 4);
  EXPECT_EQ(RiderPath()->m_position, still) << "the level holds still while the hint shows";
  Step();
  EXPECT_NE(RiderPath()->m_position, still) << "phase 4 runs the level again";
  state->LeavePractice();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu);
  // A second call must not move the state on from the main menu.
  state->LeavePractice();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu) << "guarded";
}


// Frames that are not drawn (the headless --no-drawing run) still pose the characters, so root
// motion moves them as it does when frames are drawn: level 1's first grunts walk up to the hero.
TEST_F(PlayLoop, UndrawnFramesPoseTheCharactersSoTheGruntsWalk) {
  Play();
  std::map<Character*, Vector3> last;
  std::map<Character*, float> travelled;
  for (int i = 0; i < 60; ++i) {
    // Has to come before each step, as it stands in for the drawing that would otherwise pose the
    // characters.
    StateManager::PrepareUndrawnFrame();
    Step();
    for (LevelObject* object : CharacterList) {
      auto* character = static_cast<Character*>(object);
      // The hero is left out because the test is about characters that walk by themselves.
      if (!character || character == g_hero) continue;
      Vector3 p;
      character->GetCharacterPosition(p);
      // At first sight a character has no earlier position, so only its place is noted; otherwise
      // its distance from the origin would count as a walk. After that the path of each step is
      // added up.
      if (last.count(character)) travelled[character] += (p - last[character]).Length();
      last[character] = p;
    }
  }
  // One character that has covered more than one unit in the 60 steps, 2.4 seconds, is enough; the
  // others may stand still.
  float farthest = 0.0f;
  for (const auto& entry : travelled) farthest = std::max(farthest, entry.second);
  EXPECT_GT(farthest, 1.0f) << "no grunt walked";
}

}  // namespace
}  // namespace gameplay_test
