// The HUD's step on the demo's layout with real touches: the controls 0 to 7, the hold-off of a
// quick-time prompt, the highlight's time-out, the swipe flight, the cinematic stop of the hero,
// the weapon-set selector's wrap, the sliding wave notice, the input history and the cheat code.
#include <gtest/gtest.h>

#include "game/characters/CharacterStateMachine.h"
#include "core/Stream.h"
#include "game/interface/hud/HintPopup.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/interface/hud/SlidingTextPanel.h"
#include "game/interface/menus/CheatState.h"
#include "gui/HudFixture.h"
#include "tools/bake/writers/GuiLayoutWriter.h"

namespace hud_test {
namespace {

class HudStep : public HudTest {
 protected:
  void SetUp() override { Start(1); }
  void Tap(int x, int y) {
    Began(9, x, y);
    Steps(1);
    Ended(9, x, y);
    Steps(1);
  }
};

TEST_F(HudStep, EveryControlAnswersAndSitsWhereTheLayoutPutsIt) {
  if (!m_started) return;
  MiniGame::Get()->Init(&m_touches, nullptr, nullptr);
  EXPECT_EQ(m_hud->GetControl(GamePlayUI::kPromptButton), nullptr) << "no prompt, no button";
  MiniGame::Get()->Start(0, 5, 0.0f, 4000, nullptr, 0);
  struct Case {
    int32_t id;
    int x, y;  // a point inside, or -1 for the prompt's button
  };
  const Case cases[] = {{0, 80, 240}, {1, 360, 140}, {2, 420, 282}, {3, 150, 55},
                        {4, 80, 55},  {5, -1, -1},   {6, 25, 25},   {7, 330, 282}};
  for (const Case& c : cases) {
    TouchButton* control = m_hud->GetControl(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    if (c.x >= 0) {
      EXPECT_TRUE(control->Contains(c.x, c.y)) << c.id;
    }
  }
  EXPECT_EQ(m_hud->GetControl(8), nullptr);
  EXPECT_EQ(m_hud->GetControl(-1), nullptr);
  EXPECT_TRUE(m_hud->HitTestControls(360, 140));
  EXPECT_FALSE(m_hud->HitTestControls(240, 20));
}

TEST_F(HudStep, APromptHoldsTheControlsAndTheCornerButtonWaitsAfterIt) {
  if (!m_started) return;
  MiniGame* prompt = MiniGame::Get();
  prompt->Init(&m_touches, nullptr, nullptr);
  prompt->Start(0, 5, 0.0f, 4000, nullptr, 0);
  ASSERT_TRUE(MiniGame::IsPromptShown());
  // A tap inside the swipe area is the prompt's: the swipe area hears nothing.
  Began(1, 360, 140);
  Steps(1);
  EXPECT_EQ(m_hud->GetControl(GamePlayUI::kSwipeArea)->GetEvents(), 0u);
  EXPECT_EQ(m_hud->GetCornerHoldOff(), 2000);
  EXPECT_FLOAT_EQ(m_hud->GetSlideFraction(), 1.0f);
  Ended(1, 360, 140);
  Steps(1);
  prompt->Finish();
  // The corner button stays inert for 2000 ms while the HUD slides back in over 1000 ms.
  Began(2, 25, 25);
  Steps(1);
  EXPECT_EQ(m_hud->GetControl(GamePlayUI::kPauseButton)->GetEvents(), 0u);
  Steps(24);
  EXPECT_FLOAT_EQ(m_hud->GetSlideFraction(), 0.0f);
  Ended(2, 25, 25);
  Steps(30);
  Began(3, 25, 25);
  Steps(1);
  EXPECT_NE(m_hud->GetControl(GamePlayUI::kPauseButton)->GetEvents() & TouchButton::kPressBegan, 0u);
}

TEST_F(HudStep, TheHighlightGoesOffByItselfAndASwipeFliesItsMarkerSet) {
  if (!m_started) return;
  m_hud->StartInteractHighlight();
  Steps(12);  // 480 ms
  EXPECT_TRUE(m_hud->IsInteractHighlighted());
  m_hud->StartInteractHighlight();
  Steps(12);
  EXPECT_TRUE(m_hud->IsInteractHighlighted()) << "started again";
  Steps(1);
  EXPECT_FALSE(m_hud->IsInteractHighlighted());
  EXPECT_EQ(m_hud->GetHighlightTime(), 0);
  // A swipe to the left: marker set 2, gone 200 ms later.
  Began(1, 400, 140);
  Steps(1);
  Moved(1, 370, 140);
  Steps(1);
  Moved(1, 330, 140);
  Ended(1, 330, 140);
  int steps = 0;
  while (m_hud->GetFlightMarkerSet() != 2 && steps < 10) Steps(1), ++steps;
  ASSERT_EQ(m_hud->GetFlightMarkerSet(), 2);
  Steps(5);
  EXPECT_EQ(m_hud->GetFlightMarkerSet(), 2);
  Steps(1);
  EXPECT_EQ(m_hud->GetFlightMarkerSet(), -1);
}

TEST_F(HudStep, CinematicModeStopsTheHeroAndGivesTheControlBackAfterwards) {
  if (!m_started) return;
  g_hero = m_hero.get();
  EXPECT_EQ(m_hud->SetCinematicEnabled(true, false, false), 2000);
  EXPECT_FALSE(m_hero->IsActive());
  EXPECT_FALSE(m_hero->IsInputEnabled());
  Steps(50);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOn);
  EXPECT_EQ(m_hud->SetCinematicEnabled(false, false, false), 2000);
  EXPECT_TRUE(m_hero->IsActive());
  EXPECT_FALSE(m_hero->IsInputEnabled()) << "the control comes back with the HUD";
  Steps(25);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideIn);
  Steps(1);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOff);
  EXPECT_TRUE(m_hero->IsInputEnabled());
  g_hero = nullptr;
}

TEST_F(HudStep, TheSkipButtonSkipsASkippableCinematicUnderAFade) {
  if (!m_started) return;
  struct Case {
    bool unskippable;
    int32_t fadeBefore;  // a fade running when the skip comes, 0 none
    int32_t fadeAfter, duration;
  };
  const Case cases[] = {{false, 0, GamePlayUI::kFadeOut, 1500},
                        {false, GamePlayUI::kFadeIn, GamePlayUI::kFadeFromOpaque, 800},
                        {true, 0, GamePlayUI::kFadeNone, 1}};
  for (const Case& c : cases) {
    m_hud->StartFade(GamePlayUI::kFadeNone, 1, 1.0f);
    m_hud->SetCinematicEnabled(true, true, c.unskippable);
    if (c.fadeBefore) m_hud->StartFade(c.fadeBefore, 800, 0.5f);
    Tap(430, 292);
    EXPECT_EQ(m_hud->GetFadeMode(), c.fadeAfter) << c.unskippable << " " << c.fadeBefore;
    EXPECT_EQ(m_hud->GetFadeDuration(), c.duration) << c.unskippable << " " << c.fadeBefore;
    m_hud->EndSlide();
  }
}

TEST_F(HudStep, TheSelectorWrapsAmongTheAvailableSets) {
  if (!m_started) return;
  // The panel: 64 x 30 from (60, 40).
  struct Case {
    int32_t available, from;
    int gesture;  // 0 tap, 1 swipe right, 2 swipe left
    int32_t to;
  };
  const Case cases[] = {{3, 0, 0, 2}, {3, 2, 1, 0}, {3, 1, 2, 0}, {7, 4, 1, 0}, {7, 0, 0, 4}, {1, 0, 1, 0}, {0, 1, 1, 1}};
  for (const Case& c : cases) {
    g_weaponSetsAvailable = c.available;
    m_hero->SetWeaponSet(c.from);
    Steps(10);
    if (c.gesture == 0) {
      Tap(92, 55);
    } else {
      const int dir = c.gesture == 1 ? 1 : -1;
      Began(5, 92 - 14 * dir, 55);
      Steps(1);
      Moved(5, 92, 55);
      Steps(1);
      Moved(5, 92 + 14 * dir, 55);
      Ended(5, 92 + 14 * dir, 55);
      Steps(6);
    }
    EXPECT_EQ(m_hero->GetWeaponSet(), c.to) << c.available << " sets, from " << c.from << " gesture " << c.gesture;
    EXPECT_EQ(m_hud->GetSelector().GetSetCount(), std::min(c.available, 5));
  }
}

TEST_F(HudStep, TheWaveNoticeSlidesForFourSecondsAndItsTextIsNeverAFormat) {
  if (!m_started) return;
  m_hud->ShowCounterMessage(3);
  EXPECT_EQ(m_hud->GetWaveLabel(), "Wave 3 begins");
  SlidingTextPanel& panel = m_hud->GetSlidingPanel();
  Steps(12);  // 480 ms: nearly half the slide-in
  EXPECT_EQ(panel.GetState(), SlidingTextPanel::kSlidingIn);
  EXPECT_NEAR(panel.GetOffset(480), 480 - 480 * 480 / 1000, 1);
  // The state changes come 1000, 3000 and 4000 ms after the start, give or take a step.
  int step = 12;
  std::vector<int> changes;
  for (int state = panel.GetState(); step < 110; ++step) {
    Steps(1);
    if (panel.GetState() != state) changes.push_back((step + 1) * 40), state = panel.GetState();
  }
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_NEAR(changes[0], 1000, 40);
  EXPECT_NEAR(changes[1], 3000, 40);
  EXPECT_NEAR(changes[2], 4000, 40);
  EXPECT_EQ(panel.GetState(), SlidingTextPanel::kIdle);
  // The current and best wave on two panels; nothing when both are 0.
  g_arenaWaveCurrent = 0;
  g_arenaWaveBest = 0;
  m_hud->ShowWaveCounter();
  EXPECT_EQ(panel.GetState(), SlidingTextPanel::kIdle);
  g_arenaWaveCurrent = 4;
  g_arenaWaveBest = 12;
  m_hud->ShowWaveCounter();
  EXPECT_EQ(m_hud->GetWaveLabel(), "Wave 4");
  EXPECT_EQ(m_hud->GetWaveLabel2(), "Best 12");
  EXPECT_STREQ(panel.GetText2(), "Best 12");
  g_arenaWaveCurrent = g_arenaWaveBest = 0;
}

TEST_F(HudStep, TheInputHistoryKeepsTenRowsOfEventIcons) {
  if (!m_started) return;
  InputHistory history;
  TouchButton* swipe = m_hud->GetControl(GamePlayUI::kSwipeArea);
  history.Setup(m_hero.get(), swipe, 40);
  history.SetEnabled(true);
  const auto stepWith = [&] {
    Step([&] {
      m_hud->Update(40, m_hero.get());
      history.Record();
      history.EndFrame(40);
    });
  };
  // A tap: the press (14) in one step, the tap (7) with its release in the next.
  Began(1, 360, 140);
  stepWith();
  Ended(1, 360, 140);
  stepWith();
  EXPECT_EQ(history.GetIcon(0, 0), 14);
  EXPECT_EQ(history.GetIcon(0, 1), -1);
  EXPECT_EQ(history.GetIcon(1, 0), 7) << "the tap; its release bit writes no icon";
  EXPECT_EQ(history.GetCurrentRow(), 2);
  for (int i = 0; i < 10; ++i) stepWith();
  EXPECT_EQ(history.GetCurrentRow(), 2) << "quiet steps write nothing";
  // A hold: the press, the held event (8) at 250 ms, then a release alone, which writes no row.
  // Five holds write ten rows: the ring wraps over the tap's two rows.
  for (int i = 0; i < 5; ++i) {
    Began(2, 360, 140);
    for (int k = 0; k < 10; ++k) stepWith();
    Ended(2, 360, 140);
    stepWith();
    for (int k = 0; k < 3; ++k) stepWith();
  }
  EXPECT_EQ(history.GetCurrentRow(), 2);
  for (int r = 0; r < InputHistory::kRowCount; ++r) EXPECT_EQ(history.GetIcon(r, 0), r % 2 == 0 ? 14 : 8) << r;
  history.SetEnabled(false);
  Began(3, 360, 140);
  stepWith();
  EXPECT_EQ(history.GetCurrentRow(), 2) << "off: nothing recorded";
}

TEST_F(HudStep, TheCheatCodeRestartsAfterAPauseOrAWrongZone) {
  if (!m_started) return;
  CheatState* cheats = CheatState::GetInstance();
  cheats->SetupTapZones(&m_touches);
  const int zones[3][2] = {{20, 20}, {460, 20}, {20, 300}};
  int completed = 0;
  const auto tap = [&](int zone, int waitSteps) {
    Began(7, zones[zone][0], zones[zone][1]);
    Step([&] { completed += cheats->UpdateTapCode(40); });
    Ended(7, zones[zone][0], zones[zone][1]);
    for (int i = 0; i < waitSteps; ++i) Step([&] { completed += cheats->UpdateTapCode(40); });
  };
  const int* code = cheats->GetTapCode();
  for (int i = 0; i < 7; ++i) tap(code[i], 37);  // 1520 ms apart
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(cheats->GetTapIndex(), 0);
  // A gap of 2100 ms restarts the code at the gap.
  completed = 0;
  for (int i = 0; i < 7; ++i) tap(code[i], i == 3 ? 52 : 10);
  EXPECT_EQ(completed, 0);
  // After the gap the code starts again: of the last three taps (0, 2, 0) the first is wrong
  // for a first tap, the next two match the code's start (2, 0).
  EXPECT_EQ(cheats->GetTapIndex(), 2);
  // A wrong zone after four correct taps restarts it, and is not counted as a first tap.
  for (int i = 0; i < 60; ++i) Step([&] { cheats->UpdateTapCode(40); });
  for (int i = 0; i < 4; ++i) tap(code[i], 5);
  EXPECT_EQ(cheats->GetTapIndex(), 4);
  tap(2, 5);  // the code's first zone, but the fifth entry is 0
  EXPECT_EQ(cheats->GetTapIndex(), 0);
  // The code is a setting.
  EXPECT_FALSE(cheats->SetTapCode("2,0,3,1,0,2,0"));
  EXPECT_FALSE(cheats->SetTapCode("1,1"));
  EXPECT_TRUE(cheats->SetTapCode("1,1,1,1,1,1,1"));
  completed = 0;
  for (int i = 0; i < 7; ++i) tap(1, 2);
  EXPECT_EQ(completed, 1);
  CheatState::DestroyInstance();
}

TEST_F(HudStep, CheatFlagsTakeEffectOnTheHero) {
  if (!m_started) return;
  g_hero = m_hero.get();
  CheatState* cheats = CheatState::GetInstance();
  cheats->Apply(2, 1);
  cheats->Apply(2, 1);
  EXPECT_EQ(m_hero->GetOrbs(), 40000);
  EXPECT_EQ(cheats->GetFlag(2), 0) << "one-time";
  m_hero->m_health = 10.0f;
  cheats->Apply(3, 1);
  EXPECT_EQ(m_hero->m_health, 100.0f);
  m_hero->TakeHit(nullptr, 30.0f, true);
  EXPECT_EQ(m_hero->m_health, 100.0f) << "no damage while set";
  m_hero->m_mana = 5.0f;
  cheats->Apply(4, 1);
  EXPECT_EQ(m_hero->m_mana, 80.0f);
  m_hero->SpendMana(50.0f);
  EXPECT_EQ(m_hero->m_mana, 80.0f) << "magic costs nothing";
  // The panel (screen 5, the demo's layout 10): row 9 sets flag 9, row 10 closes it.
  GuiManager* gui = GuiManager::GetInstance();
  gui->CreateScreens(&m_touches);
  gui->PushScreen(5);
  const auto stepGui = [&](int n) {
    for (int i = 0; i < n; ++i) Step([&] { gui->Update(40); });
  };
  stepGui(20);
  ASSERT_EQ(gui->GetTop(), 0);
  Began(4, 155, 200);
  stepGui(2);
  Ended(4, 155, 200);
  stepGui(2);
  EXPECT_EQ(cheats->GetFlag(CheatState::kDebugMenuFlag), 1) << "the debug menu reacts";
  EXPECT_EQ(cheats->GetFlag(0), 0);
  Began(4, 325, 200);
  stepGui(2);
  Ended(4, 325, 200);
  stepGui(30);
  EXPECT_EQ(gui->GetTop(), -1) << "back";
  EXPECT_EQ(cheats->GetFlag(CheatState::kDebugMenuFlag), 1) << "no button clears a flag";
  CheatState::DestroyInstance();
  g_hero = nullptr;
}

TEST_F(HudStep, TheHintBoxSpansTheTopAndKind38ShowsItsIconsInTurn) {
  if (!m_started) return;
  // Layout 38: icon B (row 0), A (row 1), D (row 2) play the up arrow (animation 0 of the HUD
  // bank); icon C (row 3) plays the flight spark once (animation 22, 200 ms).
  bake::GuiLayoutWriter w;
  w.Row(0, 100, 200, {0, GamePlayUI::kHudBank, 0, 0, 0, 0, 0});
  w.Row(0, 200, 200, {0, GamePlayUI::kHudBank, 0, 0, 0, 0, 0});
  w.Row(0, 300, 200, {0, GamePlayUI::kHudBank, 0, 0, 0, 0, 0});
  w.Row(0, 400, 200, {0, GamePlayUI::kHudBank, 0, 22, 0, 0, 0});
  const std::string bytes = w.Build();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
  ASSERT_TRUE(GuiManager::GetInstance()->GetLayout(38)->Load(stream, static_cast<int32_t>(bytes.size())));
  HintPopup hint(&m_touches);
  int32_t x = 0, y = 0, width = 0, height = 0;
  hint.Show(31, 90);
  hint.GetText().GetBox(&x, &y, &width, &height);
  EXPECT_EQ(std::vector<int32_t>({x, y, width, height}), std::vector<int32_t>({48, 27, 384, 53}));
  hint.Show(38, 90);
  hint.GetText().GetBox(&x, &y, &width, &height);
  EXPECT_EQ(std::vector<int32_t>({x, width}), std::vector<int32_t>({60, 360}));
  ASSERT_NE(hint.GetIcon(2), nullptr);
  EXPECT_FALSE(hint.GetIcon(2)->IsLooping());
  const auto drawHint = [&] {
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    ASSERT_TRUE(m_driver->Begin2D());
    hint.Draw();
    m_driver->End2D();
    ASSERT_TRUE(m_driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
  };
  hint.Update(40);
  drawHint();
  EXPECT_GT(At(300, 202)[0], 150) << "icon D";
  EXPECT_GT(At(400, 200)[0], 150) << "icon C and its highlight";
  EXPECT_LT(At(200, 202)[0], 40) << "icon A waits for C's run";
  EXPECT_LT(At(100, 202)[0], 40) << "and so does B";
  for (int i = 0; i < 8; ++i) hint.Update(40);
  drawHint();
  EXPECT_GT(At(200, 202)[0], 150) << "icon A with its glow";
  EXPECT_GT(At(100, 202)[0], 150) << "icon B";
}

}  // namespace
}  // namespace hud_test
