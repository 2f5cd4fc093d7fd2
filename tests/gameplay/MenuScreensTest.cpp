// The menu screens on the demo's menu level, driven by touches: the main menu's four button sets,
// new game and continue reaching their levels, the level carousel's difficulty, rail and start
// rule, the language screen saving its choice, the arena question over a level and the shell
// overlay state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/application/ShellBridge.h"
#include "game/interface/menus/ArenaEntryScreen.h"
#include "game/interface/menus/CarouselScreen.h"
#include "game/interface/menus/ExtrasScreen.h"
#include "game/interface/menus/LanguageScreen.h"
#include "game/interface/menus/MainMenuScreen.h"
#include "game/interface/menus/NewGameScreen.h"
#include "game/interface/menus/ShellOverlayState.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/LevelProp.h"
#include "game/level/LevelSettings.h"
#include "game/application/SaveStream.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

// Centres of the demo layouts' buttons.
using Point = ScreenPoint;
// The tests press fixed positions, so a moved button in the demo layouts needs its point changed
// here. kExtrasFull is pressed only after a checkpoint and a completed level 1 have been set up,
// the pair that gives button set 1.
constexpr Point kNewGame{100, 218}, kLevels{240, 218}, kContinue{100, 268}, kExtrasFull{240, 268};
constexpr Point kStart{400, 244}, kEasy{100, 98}, kHard{380, 98};
constexpr Point kBack{70, 290}, kDifficultyDown{168, 294}, kDifficultyUp{312, 294};
constexpr Point kArenaDecline{140, 238}, kArenaEnter{340, 238};

// The order of the helpers decides what the menu sees. A checkpoint written before MenuLevel is
// found as the menu enters, while one written afterwards goes unnoticed until the menu is entered
// or returned to.
class MenuScreensTest : public DemoScreensTest {
 protected:
  void SetUp() override {
    DemoScreensTest::SetUp();
    LoadScreens({44, 46, 48, 50, 54});
  }

  // The menu level with the main menu slid in.
  GameplayState* MenuLevel() {
    GameplayState* state = LoadAndPlay(100, true);
    // Twenty steps are 800 ms at 40 ms a step, enough for the slide: the button set test asserts
    // kActive straight after this helper.
    Steps(20);
    return state;
  }
  // A whole checkpoint header (level, checkpoint level, three flags, four counts): the menu moves
  // a cut-short one aside as damage.
  static void WriteCheckpointOf(int32_t level) {
    SaveStream save;
    Stream& out = save.GetStream();
    // The two level fields differ on purpose. Continue loads the second one, so the -1 written
    // here is what the continue test later finds in g_currentLevel, whatever level was passed in.
    ASSERT_TRUE(WriteS32(out, level) && WriteS32(out, -1));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteU8(out, 0));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(WriteS32(out, 0));
    ASSERT_TRUE(save.SaveToFile(kCheckpointFile));
  }
  // The cast is unchecked, which is enough here because the tests only compare the result with
  // null. It turns non-null once a level change is queued, and the following step makes that state
  // current.
  GameplayState* Pending() const { return static_cast<GameplayState*>(StateManager::GetPendingState()); }
};

TEST_F(MenuScreensTest, TheButtonSetFollowsTheCheckpointAndTheFirstLevel) {
  MenuLevel();
  auto* menu = Screen<MainMenuScreen>(GuiManager::kMainMenu);
  ASSERT_EQ(Top(), menu);
  ASSERT_EQ(menu->GetState(), MenuScreen::kActive);
  struct Case {
    bool checkpoint, firstLevelDone;
    int32_t layout;
  };
  // The four rows cover each combination of the two conditions, and each has a layout of its own,
  // so a menu that ignored either condition would fail at least one row.
  const Case cases[] = {{true, true, 1}, {true, false, 5}, {false, true, 4}, {false, false, 3}};
  for (const Case& c : cases) {
    // The file outlives a pass of the loop: without the removal the third case, which wants no
    // checkpoint, would still find the one written for the second.
    std::filesystem::remove(m_documents + "/" + kCheckpointFile);
    if (c.checkpoint) WriteCheckpointOf(1);
    // Bit 0 stands for level 1, as bit 2 stands for level 3 in the carousel test; a mask of 0
    // means no level is completed.
    SetCompletionMask(kMaskAny, c.firstLevelDone ? 1u : 0u);
    menu->SetState(MenuScreen::kReturn);  // the checkpoint is looked at on entering and returning
    Steps(14);
    EXPECT_EQ(menu->GetSaveExists(), c.checkpoint);
    EXPECT_EQ(menu->GetButtonSetLayout(), c.layout) << c.checkpoint << c.firstLevelDone;
  }
}

// The new-game screen draws only Start's label and the chosen difficulty's at full alpha: every
// other labelled button of either set is a difficulty, so nothing else looks disabled.
TEST_F(MenuScreensTest, TheNewGameScreenDimsNoLabelButTheOtherDifficulties) {
  GuiManager* gui = GuiManager::GetInstance();
  constexpr int32_t kButtonTextColumn = 14;
  struct Set {
    int32_t layout, start;
    std::vector<int32_t> difficulties;
  };
  // The start and difficulty numbers are row indices within the layout, so inserting or reordering
  // rows in either layout shifts them and they must be updated here.
  for (const Set& set : {Set{12, 14, {5, 6, 7}}, Set{13, 4, {0, 1, 2}}}) {
    GuiLayout* layout = gui->GetLayout(set.layout);
    ASSERT_NE(layout, nullptr);
    int32_t labelled = 0;
    for (int32_t row = 0; row < layout->GetRowCount(); ++row) {
      if (layout->GetValue(row, GuiLayout::kColType) != GuiLayout::kButton || row == set.start) continue;
      // A negative text value means the button carries no label. Such a button has nothing to dim
      // and is left out of the count.
      if (layout->GetValue(row, kButtonTextColumn) < 0) continue;
      ++labelled;
      EXPECT_NE(std::find(set.difficulties.begin(), set.difficulties.end(), row), set.difficulties.end())
          << "layout " << set.layout << " row " << row << " has a label the screen always dims";
    }
    // The count keeps the loop from passing emptily: if a difficulty row lost its label or its
    // button type, the membership check above would just skip it, but fewer than three would be
    // counted.
    EXPECT_EQ(labelled, 3) << "layout " << set.layout;
  }
}

TEST_F(MenuScreensTest, NewGameWaitsForTheScriptAndTheFadeThenStartsLevelOne) {
  MenuLevel();
  WriteCheckpointOf(1);  // written after the menu took its look: the new game must delete it
  Press(kNewGame);
  auto* newGame = Screen<NewGameScreen>(GuiManager::kNewGame);
  EXPECT_EQ(Top(), newGame) << "no checkpoint when the menu entered: no warning";
  Steps(30);
  ASSERT_EQ(newGame->GetState(), MenuScreen::kActive);
  EXPECT_EQ(newGame->GetDifficulty(), 1) << "the middle difficulty is preselected";
  EXPECT_FALSE(newGame->IsUnlocked());
  // The locked difficulty can still be selected; it is Start that refuses it. Both halves are
  // checked, then an open difficulty is chosen so that the same button works.
  Press(kHard);
  EXPECT_EQ(newGame->GetDifficulty(), 2);
  Press(kStart);
  EXPECT_FALSE(newGame->IsStarting()) << "the locked third difficulty cannot be started";
  Press(kEasy);
  EXPECT_EQ(newGame->GetDifficulty(), 0);
  Press(kStart);
  ASSERT_TRUE(newGame->IsStarting());
  EXPECT_EQ(newGame->GetState(), MenuScreen::kExit);
  EXPECT_EQ(Top(), newGame) << "it slides out but stays on the stack";
  // The new-game script dims the sun for 800 ms; the countdown waits for it.
  Steps(10);
  // Ten steps are 400 ms, well inside the script's 800 ms, so the script is still running and the
  // countdown must not have lost anything yet.
  EXPECT_FALSE(g_levelSettings->IsNewGameScriptDone());
  EXPECT_EQ(newGame->GetCountdown(), NewGameScreen::kCountdownMs);
  int steps = 0;
  // The limit of 100 steps, 4 seconds of game time, ends the loop if the level change never comes;
  // the assertion after it then reports the failure instead of the test hanging.
  while (!Pending() && steps < 100) {
    Step();
    ++steps;
  }
  ASSERT_NE(Pending(), nullptr);
  // 25 steps of 40 ms make the one second. It is a lower bound because the rest of the script's
  // run is counted in the same loop before the countdown starts.
  EXPECT_GE(steps, 25) << "one second behind the fade";
  EXPECT_EQ(GamePlayUI::PeekInstance()->GetFadeMode(), GamePlayUI::kFadeIn);
  // The level, menu flag and difficulty are already set while the new state is still pending, so
  // they can be read before the step that switches to it.
  EXPECT_EQ(g_currentLevel, 1);
  EXPECT_EQ(g_isMenuLevel, 0);
  EXPECT_EQ(g_difficulty, 0);
  EXPECT_FALSE(SaveGameExists()) << "a fresh profile";
  Step();
  ASSERT_NE(GetCurrentGameplayState(), nullptr);
  EXPECT_EQ(GetCurrentGameplayState()->GetSubState(), GameplayState::kSubLoading);
}

TEST_F(MenuScreensTest, ContinueLeavesForTheCheckpointLevelOnceTheMenuHasSlidOut) {
  // This has to come before MenuLevel, since the menu looks for a checkpoint as it enters and
  // would otherwise show a set without Continue.
  WriteCheckpointOf(1);
  MenuLevel();
  auto* menu = Screen<MainMenuScreen>(GuiManager::kMainMenu);
  ASSERT_EQ(menu->GetButtonSetLayout(), MainMenuScreen::kSaveNoProgressLayout);
  Press(kContinue);
  EXPECT_EQ(menu->GetState(), MenuScreen::kExit);
  // The two waits bracket the end of the slide: 11 steps after the press nothing may be queued,
  // and by 13 steps, 80 ms later, the level change must be.
  Steps(11);
  EXPECT_EQ(Pending(), nullptr) << "not before the slide has finished";
  Steps(2);
  ASSERT_NE(Pending(), nullptr);
  EXPECT_EQ(g_currentLevel, -1) << "the checkpoint's level";
  EXPECT_EQ(g_isMenuLevel, 0);
}

TEST_F(MenuScreensTest, ExtrasOpensAndItsBackReturnsToTheMainMenu) {
  WriteCheckpointOf(1);
  SetCompletionMask(kMaskAny, 1);
  MenuLevel();
  Press(kExtrasFull);
  EXPECT_EQ(Top(), Screen<ExtrasScreen>(GuiManager::kExtras));
  // kFadeIn is the direction that darkens the level, and kFadeOut, expected after Back, is the one
  // that brings it back.
  EXPECT_EQ(GamePlayUI::PeekInstance()->GetFadeMode(), GamePlayUI::kFadeIn) << "the level dims behind";
  Steps(30);
  Press(kBack);
  Steps(30);
  EXPECT_EQ(Top(), Screen<MainMenuScreen>(GuiManager::kMainMenu));
  EXPECT_EQ(GamePlayUI::PeekInstance()->GetFadeMode(), GamePlayUI::kFadeOut);
}

class CarouselTest : public MenuScreensTest {
 protected:
  // The checks are EXPECT and not ASSERT because a googletest ASSERT returns without a value,
  // which does not compile in a function that returns a pointer.
  CarouselScreen* OpenCarousel() {
    MenuLevel();
    Press(kLevels);
    auto* carousel = Screen<CarouselScreen>(GuiManager::kCarousel);
    EXPECT_EQ(Top(), carousel);
    Steps(30);
    EXPECT_EQ(carousel->GetState(), MenuScreen::kActive);
    return carousel;
  }
};

TEST_F(CarouselTest, DifficultyButtonsCycleThroughTheAvailableDifficulties) {
  struct Case {
    bool thirdAvailable;
    int32_t from;
    Point button;
    int32_t to;
  };
  // Both buttons wrap around at the number of available difficulties. Down from 0 gives 1 when
  // there are two and 2 when there are three; up from 1 gives 0 with two, but 2 with three.
  const Case cases[] = {{false, 0, kDifficultyDown, 1}, {true, 0, kDifficultyDown, 2}, {true, 2, kDifficultyUp, 0},
                        {false, 1, kDifficultyUp, 0},   {true, 1, kDifficultyUp, 2}};
  for (const Case& c : cases) {
    SetCompletionMask(kMaskAny, c.thirdAvailable ? 1u << 2 : 0u);  // level 3 is carousel entry 11's
    // The carousel takes its starting difficulty from this global, so it is set before the screen
    // opens.
    g_difficulty = c.from;
    CarouselScreen* carousel = OpenCarousel();
    EXPECT_EQ(carousel->GetDifficulty(), c.from);
    Press(c.button);
    EXPECT_EQ(carousel->GetDifficulty(), c.to) << c.thirdAvailable << " " << c.from;
    // Each case needs a fresh menu level and carousel, so the states of this one are torn down
    // before the loop opens the next.
    StateManager::DestroyAll();
    StateManager::Reset();
  }
}

TEST_F(CarouselTest, AFingerInTheBandDragsTheRailAndTheRailSnapsAfterRelease) {
  CarouselScreen* carousel = OpenCarousel();
  ASSERT_EQ(carousel->GetLastEntry(), 4) << "five demo levels on the rail";
  // Entries lie 6 units apart towards negative values. With 15 pixels of scroll to a unit, one
  // entry is 90 pixels, the figure the snap checks below rely on.
  EXPECT_FLOAT_EQ(carousel->GetBasePosition(1) - carousel->GetBasePosition(0), -6.0f);
  // Every entry has two models, one for being selected and one for not, and the checks expect just
  // one of the pair to be visible.
  EXPECT_TRUE(carousel->GetSelectedModel(0)->GetModelInstance().IsVisible());
  EXPECT_FALSE(carousel->GetUnselectedModel(0)->GetModelInstance().IsVisible());
  EXPECT_TRUE(carousel->GetUnselectedModel(1)->GetModelInstance().IsVisible());

  // Above the band nothing moves.
  const float before = carousel->GetScroll();
  // A height of 10 lies outside the band. The finger makes the same ten-pixel move left that
  // scrolls the rail by ten further down, so only the starting height makes the difference.
  m_app->OnTouchBegan(3, 300, 10);
  Step();
  m_app->OnTouchMoved(3, 290, 10);
  Step();
  m_app->OnTouchEnded(3, 290, 10);
  Step();
  EXPECT_FLOAT_EQ(carousel->GetScroll(), before);

  // Ten pixels left per step: the rail scrolls ten a step.
  m_app->OnTouchBegan(3, 400, 150);
  Step();
  int x = 400;
  for (int i = 0; i < 8; ++i) {
    x -= 10;
    const float previous = carousel->GetScroll();
    m_app->OnTouchMoved(3, x, 150);
    Step();
    EXPECT_FLOAT_EQ(carousel->GetScroll() - previous, 10.0f) << i;
    EXPECT_TRUE(carousel->IsDragging());
    EXPECT_FALSE(carousel->IsTapCandidate());
  }
  // 5.3 units is short of the 6 to the next entry but nearer to it than to entry 0, so entry 1 is
  // selected before the finger lifts.
  EXPECT_EQ(carousel->GetSelected(), 1) << "80 / 15 = 5.3 units: a sweep of a finger moves one level, not two";
  m_app->OnTouchEnded(3, x, 150);
  Step();
  EXPECT_FALSE(carousel->IsDragging());
  EXPECT_FLOAT_EQ(carousel->GetVelocity(), 5.0f) << "halved after release";
  Steps(2);
  // The speed of 5 left after release halves in each of these two steps, to 2.5 and then 1.25, and
  // that last remainder still sits on top of the snapped 90.
  EXPECT_NEAR(carousel->GetScroll(), 90.0f + 1.25f, 1e-3f) << "snapped to the selected entry (6 units x 15) as the glide dies";
  Steps(40);
  EXPECT_NEAR(carousel->GetScroll(), 90.0f, 1e-3f);
  EXPECT_TRUE(carousel->GetSelectedModel(1)->GetModelInstance().IsVisible());
  EXPECT_FALSE(carousel->GetSelectedModel(0)->GetModelInstance().IsVisible());
  // Scrolling by 90 pixels moves the rail 6 units, which cancels entry 1's offset of -6 and puts
  // it where entry 0 stood at the start.
  EXPECT_NEAR(carousel->GetSelectedModel(1)->GetModelInstance().GetPosition().y, carousel->GetBasePosition(0), 0.05f)
      << "the selected entry stands in front";
  EXPECT_FALSE(carousel->IsTapCandidate()) << "a drag is no tap";
  EXPECT_FALSE(carousel->IsLaunching());
}

TEST_F(CarouselTest, ATapStartsTheFrontLevelOnlyWhenItIsCompletedOnTheDifficulty) {
  g_difficulty = 1;
  CarouselScreen* carousel = OpenCarousel();
  Press({240, 150});
  EXPECT_FALSE(carousel->IsLaunching()) << "level 1 is not completed";
  // 30 steps are 1200 ms, longer than the 1000 ms a launch takes, so a launch that had wrongly
  // begun would show up as a pending state.
  Steps(30);
  EXPECT_EQ(Pending(), nullptr);

  // The carousel stays open while the mask changes, so this also shows that completion is looked
  // up at the tap and not remembered from when the screen opened.
  SetCompletionMask(2, 1u);  // level 1 on difficulty 1
  Press({240, 150});
  ASSERT_TRUE(carousel->IsLaunching());
  EXPECT_EQ(carousel->GetLaunchCountdown(), 920) << "launched in the step that saw the finger gone";
  int steps = 0;
  while (!Pending() && steps < 100) {
    Step();
    ++steps;
  }
  ASSERT_NE(Pending(), nullptr);
  // The 920 ms left after Press, divided by 40 ms a step, give exactly 23; the other 80 ms had
  // already been counted down when Press returned.
  EXPECT_EQ(steps, 23) << "1000 ms after the tap";
  EXPECT_EQ(g_currentLevel, 1);
  EXPECT_EQ(g_isMenuLevel, 0);
  EXPECT_EQ(g_difficulty, 1);
}

TEST_F(MenuScreensTest, TheLanguageScreenSwitchesSavesAndPops) {
  m_app->LoadSettings();  // settings are written only once they have been read
  MenuLevel();
  GuiManager::GetInstance()->PushScreen(GuiManager::kLanguage);
  Steps(30);
  ASSERT_EQ(Top(), Screen<LanguageScreen>(GuiManager::kLanguage));
  // The row on the screen is not the language number: tapping row 11 selects language 6.
  Press({256 + 56, 180 + 16});  // row 11, Korean
  EXPECT_EQ(m_app->GetLanguage(), 6);
  EXPECT_EQ(GuiManager::GetInstance()->GetTransition(), GuiManager::kPopping);
  Steps(30);
  EXPECT_EQ(Top(), Screen<MainMenuScreen>(GuiManager::kMainMenu));
  EXPECT_EQ(Top()->GetLayout(), MainMenuScreen::kKoreanLayout) << "the main menu takes the Korean layout at once";
  // Read back from the settings file.
  m_app->SetLanguage(0);
  // The language in memory was just set to 0, so the 6 expected next can only come from the file.
  m_app->LoadSettings();
  EXPECT_EQ(m_app->GetLanguage(), 6);
}

class ArenaEntryTest : public MenuScreensTest {};

TEST_F(ArenaEntryTest, EnteringCommitsTheCheckpointOnlyAfterTheSlideDecliningResumes) {
  for (bool enter : {false, true}) {
    GameplayState* state = LoadAndPlay(1);
    ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    // The backup file is the sign that the checkpoint was committed, so one left from earlier has
    // to go before its absence or presence can mean anything.
    std::filesystem::remove(m_documents + "/" + kCheckpointBackupFile);
    state->GoToArena(3);
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubArenaMenu);
    Steps(20);
    ASSERT_EQ(Top(), Screen<ArenaEntryScreen>(GuiManager::kArenaEntry));
    Press(enter ? kArenaEnter : kArenaDecline);
    // As with Continue, the answer takes effect only when the slide is over: at 11 steps the level
    // still waits in the arena menu state, and 2 steps later the choice has been carried out.
    Steps(11);
    EXPECT_FALSE(std::filesystem::exists(m_documents + "/" + kCheckpointBackupFile)) << "not during the slide";
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubArenaMenu);
    Steps(2);
    if (enter) {
      EXPECT_TRUE(std::filesystem::exists(m_documents + "/" + kCheckpointBackupFile));
      EXPECT_EQ(state->GetSubState(), GameplayState::kSubLevelEnd);
      // The 3 given to GoToArena has been kept through the question and is now the level to go to
      // next.
      EXPECT_EQ(state->GetLevelEndNext(), 3);
    } else {
      EXPECT_FALSE(std::filesystem::exists(m_documents + "/" + kCheckpointBackupFile));
      EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    }
    StateManager::DestroyAll();
    StateManager::Reset();
  }
}

// A shell that records what it is asked to open.
class RecordingShell : public QuietShellBridge {
 public:
  void ShowKinnet(int language) override { opened.push_back("social " + std::to_string(language)); }
  void StartXPROnMainThread(int language) override { opened.push_back("promotion " + std::to_string(language)); }
  std::vector<std::string> opened;
};

TEST_F(MenuScreensTest, TheShellOverlayOpensItsPageAndReloadsTheMenuTwoUpdatesLater) {
  RecordingShell shell;
  SetShellBridge(&shell);
  struct Case {
    int32_t mode;
    std::vector<std::string> opened;
  };
  // Mode 5 opens no page, yet it must go through the same steps and return to the menu like the
  // other two.
  const Case cases[] = {{1, {"social 0"}}, {0, {"promotion 0"}}, {5, {}}};
  for (const Case& c : cases) {
    shell.opened.clear();
    StateManager::SetNextStateClearHistory(new ShellOverlayState(c.mode));
    // The first step opens the page, the second passes with nothing queued, the third queues menu
    // level 100 and the fourth makes it the current state. The null checks in between would catch
    // a reload that came too early.
    Step();
    EXPECT_EQ(shell.opened, c.opened) << c.mode;
    EXPECT_EQ(Pending(), nullptr);
    Step();
    EXPECT_EQ(Pending(), nullptr);
    Step();
    ASSERT_NE(Pending(), nullptr) << c.mode;
    EXPECT_EQ(g_currentLevel, 100);
    EXPECT_EQ(g_isMenuLevel, 1);
    Step();
    EXPECT_EQ(StateManager::GetCurrentKind(), GameState::kGameplay);
  }
  SetShellBridge(nullptr);
}

}  // namespace
}  // namespace gameplay_test
