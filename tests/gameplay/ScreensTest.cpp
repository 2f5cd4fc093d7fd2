// The further screens on the demo's levels, driven by touches through the GUI's input: the
// weapon screen from the pause menu (sets, investing orbs, the ring, equipping and removing a
// sign, the profile keeping it), the achievement list's pages and cells, the credits' scroll and
// drag, the help pages with their slide, the combo practice on the menu level, and a level
// script's presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/application/GameApp.h"
#include "game/characters/MainCharacter.h"
#include "game/level/CameraData.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/hud/Presentation.h"
#include "game/interface/menus/AchievementListScreen.h"
#include "game/interface/menus/CreditsScreen.h"
#include "game/interface/menus/HelpScreens.h"
#include "game/interface/menus/WeaponScreen.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/level/WeaponDisplayObject.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

using Point = ScreenPoint;
// Where the demo's layouts put things.
constexpr Point kPauseWeapons{175, 265}, kPauseHelp{305, 265};
constexpr Point kWeaponBack{54, 302}, kInvestDamage{458, 46}, kPreviousSet{218, 168};
constexpr Point kRingCentre{95, 150}, kSlot0{234, 284}, kSlot2{346, 284};
constexpr Point kExtras{100, 268}, kTrophies{320, 148}, kCredits{320, 98};
constexpr Point kGridCell0{144, 76}, kGridGap{200, 106}, kNextPage{412, 138}, kPreviousPage{68, 138};
constexpr Point kTopicControls{160, 88}, kTopicSigns{320, 88}, kPractice{240, 208};
constexpr Point kNextHelpPage{442, 158}, kPreviousHelpPage{38, 158}, kLevelTopicControls{160, 108};
constexpr Point kComboNext{322, 20};
constexpr float kPi = 3.14159265f;

class ScreensTest : public DemoScreensTest {
 protected:
  void SetUp() override {
    DemoScreensTest::SetUp();
    LoadScreens({44, 46, 48, 50, 52, 54, 62});
  }
  void TearDown() override {
    OrbMgr::Destroy();
    DemoScreensTest::TearDown();
  }

  void Down(Point p) { m_app->OnTouchBegan(2, p.x, p.y); }
  void Move(Point p) { m_app->OnTouchMoved(2, p.x, p.y); }
  void Up(Point p) { m_app->OnTouchEnded(2, p.x, p.y); }
  // Until the top screen has slid in (false after two seconds).
  bool SettleTop() {
    for (int i = 0; i < 50; ++i) {
      if (Top() && Top()->GetState() == MenuScreen::kActive && GuiManager::GetInstance()->GetTransition() == 0) return true;
      Step();
    }
    return false;
  }

  // Level 1 played, with two signs taken and 100 orbs, and the weapon screen opened from the
  // pause menu.
  WeaponScreen* OpenWeaponScreen(GameplayState** level = nullptr) {
    GameplayState* state = LoadAndPlay(1);
    if (level) *level = state;
    OrbMgr* orbs = OrbMgr::Get();
    orbs->SetSignValue(0, 1);
    orbs->SetSignValue(4, 1);
    if (g_hero) g_hero->SetOrbs(100);
    state->OpenPauseMenuHudOut();
    if (!SettleTop()) return nullptr;
    Press(kPauseWeapons);
    if (!SettleTop()) return nullptr;
    return dynamic_cast<WeaponScreen*>(Top());
  }
  // Where entry e sits on the weapon screen's ring now.
  static Point EntryPoint(const WeaponScreen& screen, int e) {
    float x = 0.0f, y = 0.0f;
    screen.EntryPlace(e, &x, &y);
    return Point{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
  }
  // A drag from one point to another: pressed, held for the drag delay, moved, lifted.
  void Drag(Point from, Point to) {
    Down(from);
    Steps(7);
    Move(to);
    Steps(2);
    Up(to);
    Steps(3);
  }

  // The menu level with the extras screen open.
  void OpenExtras() {
    LoadAndPlay(100, true);
    Steps(20);
    Press(kExtras);
    ASSERT_TRUE(SettleTop());
  }
};

TEST_F(ScreensTest, ThePauseMenuOpensTheWeaponScreenWithItsRingAndTheSetModel) {
  GameplayState* level = nullptr;
  WeaponScreen* screen = OpenWeaponScreen(&level);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPause);
  EXPECT_FALSE(GuiManager::GetInstance()->GetDrawLevelUnderMenus()) << "the level is not drawn under it";
  EXPECT_EQ(screen->GetTutorialStep(), -1) << "no tutorial from the pause menu";
  // Sign 0 is the first of kind 0 (entry 0), sign 4 the second of kind 1 (entry 4).
  EXPECT_EQ(screen->GetEntry(0).sign, 0);
  EXPECT_EQ(screen->GetEntry(4).sign, 4);
  EXPECT_TRUE(screen->GetEntry(0).available);
  EXPECT_TRUE(screen->GetEntry(4).available);
  EXPECT_FALSE(screen->GetEntry(1).available);
  const Point top = EntryPoint(*screen, 0);
  EXPECT_EQ(top.x, kRingCentre.x) << "entry 0 at the top of the ring";
  EXPECT_EQ(top.y, kRingCentre.y - 74);
  WeaponDisplayObject* model = screen->GetShownModel();
  ASSERT_NE(model, nullptr) << "level 1 shows its sets";
  EXPECT_EQ(model->GetWeaponSetId(), 0);
  EXPECT_TRUE(model->GetModelInstance().IsVisible());
  // The arrows switch the sets: two are available in level 1.
  Press(kPreviousSet);
  EXPECT_EQ(screen->GetCurrentSet(), 1) << "previous from set 0 wraps to the last";
  EXPECT_FALSE(model->GetModelInstance().IsVisible());
  EXPECT_TRUE(screen->GetShownModel()->GetModelInstance().IsVisible());
  Press(kPreviousSet);
  EXPECT_EQ(screen->GetCurrentSet(), 0);
  // Back saves and closes; the level is drawn again and play resumes with the pause menu.
  Press(kWeaponBack);
  Steps(15);
  EXPECT_TRUE(GuiManager::GetInstance()->GetDrawLevelUnderMenus());
  EXPECT_FALSE(model->GetModelInstance().IsVisible());
}

TEST_F(ScreensTest, HoldingTheDamageButtonSpendsTwoOrbsAStepWithItsLoopSound) {
  WeaponScreen* screen = OpenWeaponScreen();
  ASSERT_NE(screen, nullptr);
  WeaponSets& sets = g_hero->GetWeaponSets();
  const int32_t before = sets.GetDamageOrbs(0);
  Down(kInvestDamage);
  Steps(2);
  const int32_t orbsAtStart = g_hero->GetOrbs();
  Steps(10);
  EXPECT_EQ(orbsAtStart - g_hero->GetOrbs(), 20) << "0.05 orbs a millisecond: two a 40 ms step";
  Up(kInvestDamage);
  Steps(3);
  const int32_t spent = 100 - g_hero->GetOrbs();
  EXPECT_GE(spent, 20);
  EXPECT_EQ(sets.GetDamageOrbs(0) - before, spent) << "every orb spent went into the set's damage";
  EXPECT_EQ(screen->GetDamageSpendFraction(), 0.0f) << "letting go drops the unspent fraction";
  const int32_t after = g_hero->GetOrbs();
  Steps(10);
  EXPECT_EQ(g_hero->GetOrbs(), after) << "nothing spent while the button is not held";
}

TEST_F(ScreensTest, ASignDraggedOntoASlotIsEquippedAndDraggedToTheMiddleComesOff) {
  WeaponScreen* screen = OpenWeaponScreen();
  ASSERT_NE(screen, nullptr);
  WeaponSets& sets = g_hero->GetWeaponSets();
  Drag(EntryPoint(*screen, 0), kSlot0);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kIdle);
  EXPECT_EQ(screen->GetSlotEntry(0), 0);
  ASSERT_NE(sets.GetUpgradeSlot(0, 0), nullptr);
  EXPECT_EQ(sets.GetUpgradeSlot(0, 0)->m_sign, 0) << "the set's slot holds the sign's definition";
  EXPECT_TRUE(screen->GetEntry(0).equipped);
  EXPECT_EQ(screen->GetEntry(0).ownerSet, 0);
  // A second sign dropped on the same slot takes its place; the first goes back to the ring.
  Drag(EntryPoint(*screen, 4), kSlot0);
  EXPECT_EQ(screen->GetSlotEntry(0), 4);
  EXPECT_EQ(sets.GetUpgradeSlot(0, 0)->m_sign, 4);
  EXPECT_FALSE(screen->GetEntry(0).equipped);
  // Lifted out of its slot the ring turns the sign's place to the selection point.
  Down(kSlot0);
  Steps(2);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kDraggingFromSlot);
  EXPECT_EQ(screen->GetSlotEntry(0), -1);
  EXPECT_NEAR(screen->GetTargetAngle(), -4 * kPi / 6 + kPi / 2, 1e-4f);
  Steps(25);
  const Point selection = EntryPoint(*screen, 4);
  EXPECT_EQ(selection.x, screen->GetSelectionX());
  EXPECT_EQ(selection.y, screen->GetSelectionY());
  // Dropped in the middle of the ring it comes off.
  Move(kRingCentre);
  Steps(2);
  Up(kRingCentre);
  Steps(3);
  EXPECT_EQ(screen->GetSlotEntry(0), -1);
  EXPECT_EQ(sets.GetUpgradeSlot(0, 0), nullptr);
  EXPECT_FALSE(screen->GetEntry(4).equipped);
  // A drop outside every slot returns a ring icon unequipped.
  Drag(EntryPoint(*screen, 4), Point{400, 200});
  EXPECT_EQ(screen->GetSlotEntry(0), -1);
  EXPECT_FALSE(screen->GetEntry(4).equipped);
}

TEST_F(ScreensTest, TheRingSpinsUnderTheFingerAndAShortPressFlicksIt) {
  WeaponScreen* screen = OpenWeaponScreen();
  ASSERT_NE(screen, nullptr);
  // On the band, right of the centre, away from the two icons.
  const Point band{kRingCentre.x + 64, kRingCentre.y - 37};
  Down(band);
  Steps(2);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kSpinning);
  Move(Point{band.x, band.y + 40});
  Steps(2);
  EXPECT_NEAR(screen->GetRingAngle(), 40.0f / 320.0f * kPi, 1e-3f) << "a full screen height turns half a turn";
  Up(Point{band.x, band.y + 40});
  Steps(2);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kIdle);
  // A press on an icon that moves three pixels and lifts within 200 ms drags nothing.
  screen->SetRingAngle(0.0f);
  screen->LayoutRing();
  const Point icon = EntryPoint(*screen, 0);
  Down(icon);
  Steps(2);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kPressing);
  Move(Point{icon.x, icon.y - 3});
  Steps(1);
  Up(Point{icon.x, icon.y - 3});
  Steps(3);
  EXPECT_EQ(screen->GetRingMode(), WeaponScreen::kIdle);
  EXPECT_EQ(screen->GetSlotEntry(0), -1);
  EXPECT_FALSE(screen->GetEntry(0).equipped);
}

TEST_F(ScreensTest, WhatWasEquippedIsStillThereAfterARestart) {
  WeaponScreen* screen = OpenWeaponScreen();
  ASSERT_NE(screen, nullptr);
  Drag(EntryPoint(*screen, 0), kSlot2);
  ASSERT_EQ(screen->GetSlotEntry(2), 0);
  Press(kWeaponBack);
  Steps(15);
  // A new run of level 1 reads the profile that leaving wrote.
  StateManager::DestroyAll();
  LoadAndPlay(1);
  ASSERT_NE(g_hero, nullptr);
  const CollectableDef* slot = g_hero->GetWeaponSets().GetUpgradeSlot(0, 2);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->m_sign, 0);
}

TEST_F(ScreensTest, TheAchievementListPagesAndSelectsItsCells) {
  OpenExtras();
  Press(kTrophies);
  ASSERT_TRUE(SettleTop());
  auto* list = Screen<AchievementListScreen>(10);
  ASSERT_EQ(Top(), list);
  EXPECT_EQ(list->GetPerPage(), 12);
  EXPECT_EQ(list->GetPageCount(), 5);
  Press(kPreviousPage);
  EXPECT_EQ(list->GetPage(), 4) << "previous on the first page goes to the last";
  Press(kNextPage);
  EXPECT_EQ(list->GetPage(), 0) << "next on the last page goes to the first";
  Press(kNextPage);
  Press(kGridCell0);
  EXPECT_EQ(list->GetSelected(), 12) << "the first cell of the second page";
  Press(kGridGap);
  EXPECT_EQ(list->GetSelected(), -1) << "a tap between cells clears the selection";
  EXPECT_TRUE(AchievementListScreen::IsLocked(0));
}

TEST_F(ScreensTest, TheCreditsScrollAPixelAStepAndFollowADrag) {
  m_app->CreateTextResources();
  m_app->SetLanguage(0);
  OpenExtras();
  Press(kCredits);
  ASSERT_TRUE(SettleTop());
  auto* credits = Screen<CreditsScreen>(18);
  ASSERT_EQ(Top(), credits);
  ASSERT_GT(credits->GetContentHeight(), 0);
  const int32_t start = credits->GetScroll();
  EXPECT_LE(start, credits->GetBoxHeight());
  Steps(10);
  EXPECT_EQ(credits->GetScroll(), start - 10) << "one pixel a step";
  // A quick upward flick on the drag area pushes the text up by the finger's speed.
  Down(Point{240, 250});
  Steps(1);
  Move(Point{240, 190});
  Steps(1);
  Move(Point{240, 130});
  Steps(1);
  Up(Point{240, 130});
  const int32_t beforeRelease = credits->GetScroll();
  Steps(1);
  EXPECT_LT(credits->GetScroll() - beforeRelease, -10) << "the push outruns the steady scroll";
  Steps(60);
  EXPECT_EQ(credits->GetStep(), 1) << "the push has died out";
  // Past the last line the text starts again at the bottom of the box.
  for (int i = 0; i < 3000 && credits->GetScroll() < credits->GetBoxHeight() - 1; ++i) Step();
  EXPECT_GE(credits->GetScroll(), credits->GetBoxHeight() - 1);
}

TEST_F(ScreensTest, TheHelpPagesSlideAndWrapWithTheirButtonsHiddenMeanwhile) {
  OpenExtras();
  Press(Point{160, 98});
  ASSERT_TRUE(SettleTop());
  ASSERT_EQ(Top(), Screen<HelpMenuScreen>(15));
  Press(kTopicControls);
  ASSERT_TRUE(SettleTop());
  auto* pages = Screen<HelpPagesScreen>(17);
  ASSERT_EQ(Top(), pages);
  EXPECT_EQ(pages->GetPage(), 77);
  EXPECT_EQ(pages->GetLastPage(), 81);
  Down(kPreviousHelpPage);
  Steps(3);
  Up(kPreviousHelpPage);
  Steps(1);
  while (pages->GetPageMove() == HelpPagesScreen::kNoMove && m_time < 600000) Step();
  EXPECT_EQ(pages->GetPageMove(), HelpPagesScreen::kOutLeft);
  EXPECT_EQ(pages->GetMoveProgress(), 0.0f);
  Steps(13);
  EXPECT_EQ(pages->GetPageMove(), HelpPagesScreen::kInFromRight) << "500 ms out, then the new page comes in";
  EXPECT_EQ(pages->GetPage(), 81) << "before the first page comes the last";
  EXPECT_EQ(pages->PageOffset(0, 480), static_cast<int32_t>(480.0f * (1.0f - pages->GetMoveProgress())));
  Steps(13);
  EXPECT_EQ(pages->GetPageMove(), HelpPagesScreen::kNoMove);
  Press(kNextHelpPage);
  Steps(30);
  EXPECT_EQ(pages->GetPage(), 77) << "after the last page comes the first";
  // A topic of one page has no page buttons.
  Press(Point{54, 300});
  ASSERT_TRUE(SettleTop());
  Press(kTopicSigns);
  ASSERT_TRUE(SettleTop());
  EXPECT_EQ(pages->GetPage(), 70);
  Press(kNextHelpPage);
  EXPECT_EQ(pages->GetPageMove(), HelpPagesScreen::kNoMove);
}

// Each help page is more than a line in a panel: beside its wrapped text it shows the control or
// the piece of the HUD the text explains, below the text and inside the panel (layout 65 row 1).
TEST_F(ScreensTest, EveryHelpPageShowsAPictureBelowItsText) {
  ASSERT_TRUE(LoadBankData({60}, m_banks, &m_sprites));  // the HUD's pieces
  GuiManager* gui = GuiManager::GetInstance();
  Sprite* const* banks = m_banks;
  int32_t px = 0, py = 0, pbank = 0, pframe = 0;
  ASSERT_TRUE(gui->GetRowSpriteFrame(65, 1, &pbank, &px, &py, &pframe));
  SpriteBounds panel;
  ASSERT_TRUE(banks[pbank] && banks[pbank]->GetFrameBounds(pframe, &panel));
  for (int32_t page = 68; page <= 81; ++page) {
    GuiLayout* layout = gui->GetLayout(page);
    ASSERT_NE(layout, nullptr) << page;
    int32_t textBottom = -1, pictures = 0;
    for (int32_t row = 0; row < layout->GetRowCount(); ++row) {
      if (layout->GetValue(row, GuiLayout::kColType) == GuiLayout::kText)
        textBottom = std::max(textBottom, layout->GetValue(row, GuiLayout::kColY) +
                                              layout->GetValue(row, GuiLayout::kColHeight));
    }
    for (int32_t row = 0; row < layout->GetRowCount(); ++row) {
      int32_t bank = 0, x = 0, y = 0, frame = -1;
      if (layout->GetValue(row, GuiLayout::kColType) != GuiLayout::kSprite ||
          !gui->GetRowSpriteFrame(page, row, &bank, &x, &y, &frame))
        continue;
      if (frame < 0) {  // drawn by the screen itself: page 73's picture of the weapon set in use
        ++pictures;
        continue;
      }
      SpriteBounds b;
      ASSERT_TRUE(bank >= 0 && bank < GameApp::kSpriteBankCount && banks[bank] && banks[bank]->GetFrameBounds(frame, &b))
          << "page " << page << " row " << row << ": bank " << bank << " frame " << frame;
      ++pictures;
      EXPECT_GE(b.top + y, textBottom) << "page " << page << " row " << row << " lies on the text";
      EXPECT_TRUE(b.left + x >= panel.left + px && b.right + x <= panel.right + px && b.bottom + y <= panel.bottom + py)
          << "page " << page << " row " << row << " leaves the panel";
    }
    EXPECT_GT(textBottom, 0) << page;
    EXPECT_GT(pictures, 0) << "page " << page << " is a text alone";
  }
}

TEST_F(ScreensTest, OverALevelTheHelpMenuAnswersThroughItsOwnRows) {
  GameplayState* level = LoadAndPlay(1);
  level->OpenPauseMenuHudOut();
  ASSERT_TRUE(SettleTop());
  Press(kPauseHelp);
  ASSERT_TRUE(SettleTop());
  auto* help = Screen<HelpMenuScreen>(15);
  ASSERT_EQ(Top(), help);
  int32_t count = 0;
  SpriteButton** inUse = help->ButtonsInUse(&count);
  ASSERT_EQ(count, help->GetLevelButtonCount());
  ASSERT_GT(count, 0);
  EXPECT_NE(inUse[0], help->GetButton(0)) << "the level's button set, not the menu level's";
  Press(kLevelTopicControls);
  ASSERT_TRUE(SettleTop());
  EXPECT_EQ(Top(), Screen<HelpPagesScreen>(17));
  EXPECT_EQ(HelpPagesScreen::GetTopic(), 0);
}

TEST_F(ScreensTest, TheMenuLevelsHelpMenuStartsThePractice) {
  OpenExtras();
  Press(Point{160, 98});
  ASSERT_TRUE(SettleTop());
  Press(kPractice);
  ASSERT_TRUE(SettleTop());
  EXPECT_EQ(Top(), Screen<ComboListScreen>(16));
  GameplayState* state = GetCurrentGameplayState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPractice);
  EXPECT_EQ(state->GetPracticePhase(), 1) << "the hint starts once the list has slid in";
}

// The menu level's practice hero: the practice started from the help menu turns the practice
// camera on him and lists the combos of his sword's set.
TEST_F(ScreensTest, ThePracticeShowsTheComboListOfTheHerosSet) {
  OpenExtras();
  ASSERT_NE(g_hero, nullptr);
  Press(Point{160, 98});
  ASSERT_TRUE(SettleTop());
  Press(kPractice);
  ASSERT_TRUE(SettleTop());
  GameplayState* state = GetCurrentGameplayState();
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPractice);
  ASSERT_NE(CameraData::Find(501), nullptr);
  EXPECT_EQ(CameraMgr::GetInstance()->GetCurrentCamera(), &CameraData::Find(501)->GetConfig());
  auto* combos = Screen<ComboListScreen>(16);
  ASSERT_EQ(Top(), combos);
  EXPECT_EQ(g_hero->GetWeaponSet(), 0);
  EXPECT_EQ(combos->GetWeaponSet(), g_hero->GetWeaponSet());
  EXPECT_EQ(combos->GetRowCount(), state->GetComboRowCount());
  ASSERT_GT(combos->GetRowCount(), 1);
  EXPECT_EQ(combos->GetRow(), 0);
  // The hint darkens, holds and brightens (seven seconds) before the list answers again.
  for (int i = 0; i < 250 && state->GetPracticePhase() != 4; ++i) Step();
  ASSERT_EQ(state->GetPracticePhase(), 4);
  Press(kComboNext);
  EXPECT_EQ(combos->GetRow(), 1);
  EXPECT_FALSE(g_hero->m_dead);
}

TEST_F(ScreensTest, AScriptsPresentationFadesInHoldsFadesOutAndFreesItsPicture) {
  m_app->Init();  // the application's sprite table, where the picture goes
  StateManager::DestroyAll();
  StateManager::Reset();
  GameplayState* level = LoadAndPlay(1);
  ASSERT_TRUE(level->GetScriptHost()->RunString("ShowPresentation(48)"));
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPresentation);
  Presentation& presentation = level->GetPresentation();
  EXPECT_EQ(presentation.GetState(), Presentation::kFadingIn);
  EXPECT_EQ(presentation.GetSlot(), 126) << "the picture of row 0 of layout 48";
  ASSERT_NE(m_app->GetSpriteBanks()[126], nullptr);
  int ms = 0;
  while (presentation.GetState() == Presentation::kFadingIn && ms < 2000) Step(), ms += 40;
  EXPECT_EQ(ms, 520) << "500 ms of fade at 40 ms a step";
  const int holdStart = ms;
  while (presentation.GetState() == Presentation::kHolding && ms < 9000) Step(), ms += 40;
  EXPECT_NEAR(ms - holdStart, 4000, 40) << "4000 ms of holding";
  const int fadeStart = ms;
  while (level->GetSubState() == GameplayState::kSubPresentation && ms < 9000) Step(), ms += 40;
  EXPECT_EQ(ms - fadeStart, 520);
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_EQ(m_app->GetSpriteBanks()[126], nullptr) << "the picture is freed";
  // A number without a layout still runs its timing.
  ASSERT_TRUE(level->GetScriptHost()->RunString("ShowPresentation(90)"));
  EXPECT_EQ(level->GetSubState(), GameplayState::kSubPresentation);
  EXPECT_EQ(presentation.GetSlot(), -1);
}

}  // namespace
}  // namespace gameplay_test
