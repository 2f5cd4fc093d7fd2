// The GUI manager's screen stack with test screens: the state codes of pushes and pops and
// when they come, the bound of five, dropped requests, the covered screen and the dialog
// answers; buttons from layout rows (the fixed places in layouts 1 to 6), their click timing
// and the click lock.
#include <gtest/gtest.h>

#include <vector>

#include "GuiFixtures.h"
#include "WidgetFixtures.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/StateManager.h"
#include "host/Paths.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/MenuScreen.h"
#include "game/interface/menus/Slider.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/sprites/GuiLayout.h"
#include "input/TouchFixture.h"
#include "tools/bake/writers/GuiLayoutWriter.h"

namespace gui_test {
namespace {

// A standard screen that keeps every state code it is sent.
class RecordingScreen : public MenuScreen {
 public:
  explicit RecordingScreen(int32_t dialogKind = 0) : MenuScreen(40), m_dialogKind(dialogKind) {}
  // The code is stored before the standard handling runs, so the list keeps the order of arrival,
  // and the screen still behaves as a standard one.
  void SetState(int32_t code) override {
    codes.push_back(code);
    StandardSetState(code);
  }
  int32_t Update(int32_t dtMs) override {
    ++updates;
    return StandardUpdate(dtMs);
  }
  int32_t GetDialogKind() const override { return m_dialogKind; }
  std::vector<int32_t> codes;
  int updates = 0;

 private:
  int32_t m_dialogKind = 0;
};

class GuiStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui = GuiManager::GetInstance();
    // Ids 0 to 6 get a screen and higher ids stay empty, which the dropped-request test relies on
    // for id 9. Screen 6 is the one with a dialog kind, 8.
    for (int id = 0; id < 7; ++id) {
      screens[id] = new RecordingScreen(id == 6 ? 8 : 0);
      gui->SetScreen(id, screens[id]);
    }
  }
  void TearDown() override { GuiManager::DestroyInstance(); }
  // Steps until the manager has no transition; returns the steps taken.
  int Settle() {
    // The update has to come before the check: a push or pop is just a request until an update
    // serves it, so a loop that checked first would stop at once. The limit of 100 keeps a slide
    // that never ends from hanging the test.
    int steps = 0;
    do {
      gui->Update(40);
      ++steps;
    } while (gui->GetTransition() != GuiManager::kNoTransition && steps < 100);
    return steps;
  }
  GuiManager* gui = nullptr;
  RecordingScreen* screens[7] = {};
};

using Codes = std::vector<int32_t>;

// The codes as they appear here: 0 on entering, 1 when fully in, 2 when being covered, 3 when
// popped, 4 when uncovered again and 5 when fully out. A slide's start and end each send one, so a
// missing or repeated code shows in the lists.
TEST_F(GuiStackTest, PushAndPopSendTheirCodesWhenTheSlidesFinish) {
  EXPECT_TRUE(gui->Update(40)) << "empty";
  gui->PushScreen(0);
  EXPECT_FALSE(gui->Update(40));
  EXPECT_EQ(screens[0]->codes, Codes({0})) << "enter in the step that serves the push";
  // The update that served the push ran before Settle and is not among the 13.
  EXPECT_EQ(Settle(), 13) << "the 13th slide step finishes it";
  EXPECT_EQ(screens[0]->codes, Codes({0, 1}));
  const int before = screens[0]->updates;
  gui->Update(40);
  EXPECT_EQ(screens[0]->updates, before + 1) << "the active top screen is stepped";

  gui->PushScreen(1);
  gui->Update(40);
  EXPECT_EQ(screens[1]->codes, Codes({0}));
  EXPECT_EQ(screens[0]->codes, Codes({0, 1, 2})) << "covered in the same step";
  // The two slides share a step: 13 steps out and 13 in, less the one in which the first ends and
  // the second begins, make 25.
  EXPECT_EQ(Settle(), 25) << "the covered screen slides out, then the new one in from the step it ends";
  EXPECT_EQ(screens[1]->codes, Codes({0, 1}));
  EXPECT_EQ(screens[0]->codes, Codes({0, 1, 2, 5}));
  EXPECT_EQ(gui->GetTop(), 1);

  gui->PopScreen();
  gui->Update(40);
  // Serving the pop sends 3 to the leaving screen and 4 to the one below in the same step; their 5
  // and 1 come when the slides finish.
  EXPECT_EQ(screens[1]->codes, Codes({0, 1, 3}));
  EXPECT_EQ(screens[0]->codes, Codes({0, 1, 2, 5, 4}));
  Settle();
  EXPECT_EQ(screens[1]->codes, Codes({0, 1, 3, 5}));
  EXPECT_EQ(screens[0]->codes, Codes({0, 1, 2, 5, 4, 1}));
  EXPECT_EQ(gui->GetTop(), 0);
  EXPECT_EQ(gui->GetStackEntry(1), nullptr);

  gui->PopScreen();
  bool empty = gui->Update(40);
  EXPECT_FALSE(empty);
  // The update that returns true does not run the loop's body, so the count starts at 1 to include
  // it: 12 false results and 1 true make 13.
  int steps = 1;
  while (!(empty = gui->Update(40)) && steps < 100) ++steps;
  EXPECT_EQ(steps, 13) << "true in the step the last screen leaves";
  EXPECT_EQ(screens[0]->codes.back(), 5);
  EXPECT_TRUE(gui->Update(40)) << "and after";
}

TEST_F(GuiStackTest, ASixthScreenIsRefusedAndBadRequestsAreDropped) {
  // No Settle between the pushes: each needs one update to be served, so the stack fills while the
  // first slides are still running.
  for (int id = 0; id < 5; ++id) {
    gui->PushScreen(id);
    gui->Update(40);  // served at once, even while a slide runs
  }
  EXPECT_EQ(gui->GetTop(), 4);
  gui->PushScreen(5);
  gui->Update(40);
  EXPECT_EQ(gui->GetTop(), 4) << "the stack holds five";
  EXPECT_TRUE(screens[5]->codes.empty());
  // Screen 4 has neither a 1, since its slide has not finished, nor a 2, since the refusal comes
  // before the top screen is told that it is covered.
  EXPECT_EQ(screens[4]->codes, Codes({0})) << "the top was not covered";
  for (int id : {-1, 21, 9}) {  // outside 0..20, or never created
    gui->PushScreen(id);
    gui->Update(40);
    EXPECT_EQ(gui->GetTop(), 4) << id;
  }
  // Requests that cannot be served are cleared as well, so they are not tried again in later
  // updates.
  EXPECT_EQ(gui->GetRequest(), GuiManager::kNoRequest);

  // Clearing takes effect at once, without an update, and the screens on the stack get no leaving
  // code.
  gui->ClearStack();
  EXPECT_EQ(gui->GetTop(), -1);
  EXPECT_EQ(gui->GetTransition(), -1);
  EXPECT_EQ(screens[4]->codes, Codes({0})) << "no codes on clearing";
  gui->PopScreen();
  EXPECT_TRUE(gui->Update(40)) << "a pop on an empty stack only clears the request";
  EXPECT_EQ(gui->GetRequest(), GuiManager::kNoRequest);
}

// The manager holds one request at a time. The second push overwrites the first before an update
// serves it, so screen 0 is not even entered.
TEST_F(GuiStackTest, ALaterRequestReplacesAnEarlierOne) {
  gui->PushScreen(0);
  gui->PushScreen(2);
  gui->Update(40);
  EXPECT_EQ(gui->GetStackEntry(0), screens[2]);
  EXPECT_TRUE(screens[0]->codes.empty());
}

TEST_F(GuiStackTest, TheCoveredScreenCanBeRemovedAndItsDialogKindRead) {
  gui->PushScreen(6);  // a message dialog
  Settle();
  gui->PushScreen(2);
  Settle();
  EXPECT_EQ(gui->GetCoveredDialogKind(), 8);
  // Screen 2 moves down from entry 1 to entry 0. With nothing beneath it any more, the covered
  // dialog kind reads 0.
  gui->RemoveCoveredScreen();
  EXPECT_EQ(gui->GetTop(), 0);
  EXPECT_EQ(gui->GetStackEntry(0), screens[2]);
  EXPECT_EQ(gui->GetCoveredDialogKind(), 0);
  EXPECT_EQ(screens[6]->codes, Codes({0, 1, 2, 5})) << "left without a code";
}

TEST_F(GuiStackTest, DialogAnswersNavigate) {
  // After the screen id come the actions of the first and second answer, then the two text ids. An
  // answer returns 1 when it asks for a push and 2 when it asks for a pop: action 2 pushes, action
  // 1 pops.
  gui->PushDialog(6, 2, 1, 10, 53);
  EXPECT_EQ(gui->GetDialogText1(), 10);
  EXPECT_EQ(gui->GetDialogText2(), 53);
  gui->Update(40);
  EXPECT_EQ(gui->RunFirstAnswerNavigation(), 1);
  EXPECT_EQ(gui->GetRequest(), GuiManager::kPushRequest);
  // No update runs between the two answers, so the pop request simply replaces the push request.
  EXPECT_EQ(gui->RunSecondAnswerNavigation(), 2);
  EXPECT_EQ(gui->GetRequest(), GuiManager::kPopRequest);
  gui->PushDialog(6, 5, 7, -1, -1);
  // The answer runs before the dialog's own push is served. Both use the same request slot, so the
  // next update puts screen 2, and not the dialog, above the first dialog.
  EXPECT_EQ(gui->RunFirstAnswerNavigation(), 1);
  gui->Update(40);
  EXPECT_EQ(gui->GetStackEntry(1), screens[2]) << "the carousel replaced the dialog's own push";
  EXPECT_EQ(gui->RunSecondAnswerNavigation(), 2) << "any other action pops";
}

class DialogStateChangeTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    // The documents folder is a process-wide setting. It is saved here, pointed at the fixture's
    // folder and put back in TearDown before the base class finishes.
    m_oldDocuments = host::DocumentsDir();
    host::SetDocumentsDir(m_dir);
  }
  void TearDown() override {
    StateManager::DestroyAll();
    GuiManager::DestroyInstance();
    // The level is a global that the answers change, so it is put back for the tests that follow.
    g_currentLevel = -1;
    host::SetDocumentsDir(m_oldDocuments);
    BundleTest::TearDown();
  }
  std::string m_oldDocuments;
};

TEST_F(DialogStateChangeTest, AnswersMakeTheNextGameState) {
  GuiManager* gui = GuiManager::GetInstance();
  // The answers use the actions stored by PushDialog itself, so no update is needed to bring the
  // dialog onto the stack first.
  gui->PushDialog(7, 1, 0, -1, -1);  // the retry dialog: its second answer goes to the menu
  gui->RunFirstAnswerStateChange();
  EXPECT_EQ(StateManager::GetPendingState(), nullptr) << "action 1 changes no state";
  gui->RunSecondAnswerStateChange();
  // The pending state comes back as a general state and the cast is not checked at run time; it
  // relies on this action making a GameplayState.
  auto* menu = static_cast<GameplayState*>(StateManager::GetPendingState());
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(StateManager::IsClearHistoryPending());
  EXPECT_EQ(g_currentLevel, 100);
  EXPECT_TRUE(IsMenuLevel());
  EXPECT_TRUE(menu->GetReloadMenuSprites());

  // Action 4 replays whatever level is current, so the 100 left by the menu answer is replaced by
  // 3 first. The new state then takes the place of the menu state that was still pending.
  g_currentLevel = 3;
  gui->PushDialog(7, 4, 1, -1, -1);  // reload the level being played
  gui->RunFirstAnswerStateChange();
  auto* replay = static_cast<GameplayState*>(StateManager::GetPendingState());
  ASSERT_NE(replay, nullptr);
  EXPECT_NE(replay, menu);
  EXPECT_EQ(g_currentLevel, 3);
  EXPECT_FALSE(IsMenuLevel());
  EXPECT_FALSE(replay->GetReloadMenuSprites());
}

class MenuButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank = LoadBank(ButtonBank());
    ASSERT_TRUE(bank);
    // The test rows name bank 7, so the one loaded bank goes into that slot.
    banks[7] = bank.get();
    gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(banks, 60);
    gui->SetTouchManager(&sim.m_touches);
    g_menuClickLock = 0;
  }
  void TearDown() override {
    // The manager holds pointers to this fixture's banks and touches. Destroying it here, before
    // the members go, keeps it from outliving them.
    GuiManager::DestroyInstance();
    g_menuClickLock = 0;
  }
  // Four button rows between other rows, at x 10, 80, 150, 220 and y 100: rows 1, 3, 4, 6.
  void LoadFourButtons(int32_t layout) {
    bake::GuiLayoutWriter w;
    w.Row(0, 0, 0, {0, 7, 0});
    // The extra rows before the second and fourth buttons make button numbers differ from row
    // numbers: buttons 0, 1, 2, 3 are rows 1, 3, 4, 6. Code that mixed the two up would fail.
    for (int i = 0; i < 4; ++i) {
      if (i == 1 || i == 3) w.Row(1, 0, 0, {0});
      w.Row(7, 10 + 70 * i, 100, {0, 7, 2 * i, 0, 2, 0, 1, 1, 4, -1, 0});
    }
    // The bytes need a name: the stream is given a pointer into them, which has to stay valid
    // until Load is done.
    const std::string bytes = w.Build();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    ASSERT_TRUE(gui->GetLayout(layout)->Load(stream, static_cast<int32_t>(bytes.size())));
  }
  void StepButtons(SpriteButton** buttons, int32_t count) {
    sim.Step([&] { gui->UpdateButtons(40, buttons, count); });
  }
  input_test::TouchSim sim;
  std::unique_ptr<Sprite> bank;
  Sprite* banks[60] = {};
  GuiManager* gui = nullptr;
};

TEST_F(MenuButtonsTest, LayoutsOneToSixPlaceTheThirdAndFourthButtons) {
  // Layouts 1, 3 and 6 cover both ends and the middle of the range with fixed places; layout 8 is
  // outside it and keeps the x from its rows.
  for (int32_t layout : {1, 3, 6, 8}) {
    LoadFourButtons(layout);
    int32_t count = 0;
    SpriteButton** buttons = gui->CreateButtons(layout, &count);
    ASSERT_EQ(count, 4);
    const bool fixed = layout <= 6;
    EXPECT_EQ(buttons[0]->GetX(), 10) << layout;
    EXPECT_EQ(buttons[1]->GetX(), 80) << layout;
    EXPECT_EQ(buttons[2]->GetX(), fixed ? 340 : 150) << layout;
    EXPECT_EQ(buttons[3]->GetX(), fixed ? 999 : 220) << layout;
    EXPECT_EQ(buttons[2]->GetZone()->GetLeft(), buttons[2]->GetX()) << "the zone moves with it";
    // The search takes a layout row: row 4 is the third button, while row 2 is no button and gives
    // null.
    EXPECT_EQ(gui->FindButtonByRow(layout, buttons, count, 4), buttons[2]);
    EXPECT_EQ(gui->FindButtonByRow(layout, buttons, count, 2), nullptr);
    // The caller owns the result, both the buttons and the array that holds them, so each button
    // is deleted before the array.
    for (int32_t i = 0; i < count; ++i) delete buttons[i];
    delete[] buttons;
  }
  int32_t none = -1;
  // Nothing was loaded into layout 50. The result is null and the count is written as 0, so a
  // caller's loop over the count does nothing.
  EXPECT_EQ(gui->CreateButtons(50, &none), nullptr);
  EXPECT_EQ(none, 0);
}

TEST_F(MenuButtonsTest, ASliderFromARowGrowsTheBarIntoItsZone) {
  bake::GuiLayoutWriter w;
  w.Row(0, 0, 0, {0});
  w.Row(3, 120, 80, {0, 7, 0, 1});  // bank 7, bar frame 0 (60 x 30), knob frame 1
  const std::string bytes = w.Build();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
  ASSERT_TRUE(gui->GetLayout(12)->Load(stream, static_cast<int32_t>(bytes.size())));
  std::unique_ptr<Slider> slider(gui->CreateRowSlider(12, 1));
  ASSERT_TRUE(slider);
  // The zone is the bar widened by 25 at each side and by 7 above and below: 120 - 25 = 95, 80 - 7
  // = 73, 60 + 50 = 110 and 30 + 14 = 44.
  EXPECT_EQ(slider->GetZone()->GetLeft(), 95);
  EXPECT_EQ(slider->GetZone()->GetTop(), 73);
  EXPECT_EQ(slider->GetZone()->GetWidth(), 110);
  EXPECT_EQ(slider->GetZone()->GetHeight(), 44);
  sim.Began(1, 150, 90);  // half way along the bar
  sim.Step([&] { slider->Update(); });
  EXPECT_EQ(slider->m_value, 50);
}

TEST_F(MenuButtonsTest, ClicksComeOnReleaseAfterARestAndNotThroughTheLock) {
  LoadFourButtons(8);
  int32_t count = 0;
  SpriteButton** buttons = gui->CreateButtons(8, &count);
  ASSERT_EQ(count, 4);
  // The result is a bit mask indexed by layout row, not by button: the first button is row 1 and
  // so sets bit 1.
  auto clicked = [&] { return gui->GetClickedRows(8, buttons, count); };

  // Press and release are queued together before the first step, yet the touch is still seen as
  // down for two steps. Those two steps of 40 ms are the 80 ms of rest, and the click comes in the
  // third.
  sim.Began(1, 20, 110);  // the first button, row 1
  sim.Ended(1, 20, 110);
  StepButtons(buttons, count);
  EXPECT_EQ(buttons[0]->GetLook(), SpriteButton::kLookPressed);
  EXPECT_EQ(clicked(), 0u);
  StepButtons(buttons, count);
  EXPECT_EQ(clicked(), 0u) << "slot 0 is still down in the step it ends";
  StepButtons(buttons, count);
  EXPECT_EQ(clicked(), 1u << 1) << "clicked once slot 0 is empty, after 80 ms on it";
  EXPECT_EQ(buttons[0]->GetLook(), SpriteButton::kLookNormal);
  StepButtons(buttons, count);
  // A click is reported for one step, so the caller has to read the mask after each update or miss
  // it.
  EXPECT_EQ(clicked(), 0u);

  // A touch cancelled after resting 40 ms clicks nothing.
  sim.Began(2, 230, 110);  // the fourth button, row 6
  StepButtons(buttons, count);
  // The touch has rested for one step, 40 ms, half the time that gave a click above.
  sim.m_input.ResetTouches(true);
  StepButtons(buttons, count);
  EXPECT_EQ(clicked(), 0u);

  // A finger that slides off before lifting clicks nothing; the look returns at once.
  sim.Began(3, 160, 110);
  // Two steps give the same 80 ms rest that clicked before, so it is leaving the button that
  // prevents the click here, not a short press.
  StepButtons(buttons, count);
  StepButtons(buttons, count);
  EXPECT_EQ(buttons[2]->GetLook(), SpriteButton::kLookPressed);
  sim.Moved(3, 160, 10);
  StepButtons(buttons, count);
  EXPECT_EQ(buttons[2]->GetLook(), SpriteButton::kLookNormal);
  sim.Ended(3, 160, 10);
  StepButtons(buttons, count);
  StepButtons(buttons, count);
  EXPECT_EQ(clicked(), 0u);

  // The lock: ten button updates (one tick each) while the application is active.
  LockMenuClicks();
  sim.Began(4, 90, 110);  // row 3
  sim.Ended(4, 90, 110);
  // The same press clicked in its third step above; here the lock holds it back. Each step takes
  // one tick off the lock, not one per button, so three steps bring it from 10 to 7.
  for (int i = 0; i < 3; ++i) {
    StepButtons(buttons, count);
    EXPECT_EQ(clicked(), 0u) << "locked";
  }
  if (!g_platform) g_platform = new Platform;
  g_platform->m_inactive = true;
  // Twenty ticks would more than use up the remaining 7 if they counted while the application is
  // inactive.
  for (int i = 0; i < 20; ++i) SpriteButton::TickClickLock();
  EXPECT_EQ(g_menuClickLock.load(), 7) << "paused: the lock holds";
  g_platform->m_inactive = false;
  // Six ticks take 7 down to 1, leaving the last one to the button update below.
  for (int i = 0; i < 6; ++i) SpriteButton::TickClickLock();
  EXPECT_EQ(g_menuClickLock.load(), 1);
  // This press begins while the lock is still 1. The first step brings it to 0 and the click is
  // due in the third, so it gets through as bit 3, the second button's row.
  sim.Began(5, 90, 110);
  sim.Ended(5, 90, 110);
  StepButtons(buttons, count);  // the tenth tick
  StepButtons(buttons, count);
  StepButtons(buttons, count);
  EXPECT_EQ(clicked(), 1u << 3);
  for (int32_t i = 0; i < count; ++i) delete buttons[i];
  delete[] buttons;
}

}  // namespace
}  // namespace gui_test
