// The quick-time prompt driven by real touches through the input state and touch manager: tap
// meters filling, draining and finishing, their markers and tap zone, the time limit of every
// type, the chord counted only when all presses begin in one step, and the time bar drawn through
// a real GLES 2.0 context, clipped as the time runs.
#include <gtest/gtest.h>

#include "game/characters/MiniGame.h"
#include "input/TouchFixture.h"
#include "prompts/PromptFixture.h"
#include "sprites/SpriteFixture.h"
#include "support/PvrFixture.h"

namespace prompts_test {
namespace {

// Plays the quick-time prompt with simulated touches and checks its meters, markers, time limits,
// chords and time bar. Touches are queued with Began and Ended and take effect in the next Step,
// which advances the input and then the prompt by 40 ms. Expected numbers come from that step
// length and from the rectangles in the prompt bank. The prompt here is a member object, not the
// shared instance, so the tests leave nothing behind for each other. The drawing test at the end
// uses a separate GL fixture.
class MiniGameTest : public ::testing::Test, public input_test::TouchSim {
 protected:
  void SetUp() override {
    m_prompt = LoadBank(PromptBank());
    m_effects = LoadBank(EffectBank());
    ASSERT_TRUE(m_prompt && m_effects);
    m_game.Init(&m_touches, m_effects.get(), m_prompt.get());
  }
  // Runs one input frame and updates the prompt only while it is shown, so a finished prompt keeps
  // its final values for the checks. This overload would hide the base class's Step, hence the
  // using declaration after it.
  void Step() {
    Step([&] {
      if (m_game.IsShown()) m_game.Update(40);
    });
  }
  using TouchSim::Step;
  // A press and release at the tap button's centre: two steps.
  void Tap() {
    // The button's centre is read anew for each tap, because the tap zone moves with the active
    // marker.
    TouchButton* button = m_game.GetTapButton();
    const int x = button->GetCenterX(), y = button->GetCenterY();
    Began(1, x, y);
    Step();
    Ended(1, x, y);
    Step();
  }
  void PressChordButton(int id, int i) { Began(id, kChordX[i], kChordY[i]); }

  std::unique_ptr<Sprite> m_prompt;
  std::unique_ptr<Sprite> m_effects;
  MiniGame m_game;
};

TEST_F(MiniGameTest, ATapFillsBy100OverTapsNeededAndDrainsAtTheDecay) {
  m_game.Start(0, 10, 20.0f, 0, nullptr, 0);
  Tap();
  EXPECT_EQ(m_game.GetTapCount(), 1);
  EXPECT_NEAR(m_game.GetMeter(), 10.0f - 0.8f, 1e-4f) << "10 points, less one step's decay";
  // One step drains 20 * 0.04 = 0.8 points. From 9.2, eleven steps leave 0.4, and the twelfth
  // would go below zero but stops at exactly 0.
  for (int i = 0; i < 11; ++i) Step();
  EXPECT_GT(m_game.GetMeter(), 0.0f);
  Step();
  EXPECT_EQ(m_game.GetMeter(), 0.0f) << "10 points at 20 a second are gone within half a second";
  EXPECT_TRUE(m_game.IsShown()) << "no time limit";
}

TEST_F(MiniGameTest, AFullMeterFinishesThePromptInItsStep) {
  m_game.Start(1, 4, 0.0f, 0, nullptr, 0);
  // Each tap adds 100 / 4 = 25 points and there is no decay, so three taps stop at 75 and the
  // fourth fills the meter.
  for (int i = 0; i < 3; ++i) Tap();
  EXPECT_TRUE(m_game.IsShown());
  EXPECT_EQ(m_game.GetPercent(), 75);
  Tap();
  EXPECT_FALSE(m_game.IsShown());
  EXPECT_GE(m_game.GetPercent(), 100);
  EXPECT_FALSE(m_game.IsLost());
}

TEST_F(MiniGameTest, TapsNeededBelowOneCountsAsOne) {
  // Zero would otherwise divide by zero in 100 / taps, and a negative count would drain the meter.
  // Treated as 1, a single tap is worth the full 100.
  for (int taps : {0, -5}) {
    m_game.Start(0, taps, 0.0f, 0, nullptr, 0);
    EXPECT_EQ(m_game.GetTapsNeeded(), 1) << taps;
    Tap();
    EXPECT_FALSE(m_game.IsShown()) << taps << ": one tap fills the meter";
    EXPECT_EQ(m_game.GetPercent(), 100) << taps;
  }
}

TEST_F(MiniGameTest, MarkersGlideTowardsTheMeterAndTheTapZoneRidesTheActiveOne) {
  m_game.Start(0, 2, 0.0f, 0, nullptr, 0);
  EXPECT_EQ(m_game.GetMarkerY(0), 150.0f) << "an upward meter starts at the bar's bottom";
  // The bar covers y 50 to 150 and the zone is 20 high, centred on the marker, so its top is 150 -
  // 10 = 140.
  EXPECT_EQ(m_game.GetTapButton()->GetZone()->GetTop(), 140);
  EXPECT_TRUE(m_game.IsMarkerToggled());
  Tap();
  EXPECT_FALSE(m_game.IsMarkerToggled()) << "flips at each tap";
  EXPECT_EQ(m_game.GetMarkerTarget(0), 100.0f) << "half the bar's height up";
  EXPECT_EQ(m_game.GetMarkerTarget(1), 100.0f);
  // The markers glide instead of jumping, so the test allows 1.6 seconds for them to settle. The
  // zone's top then comes to 100 - 10 = 90.
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_NEAR(m_game.GetMarkerY(1), 100.0f, 0.5f);
  EXPECT_NEAR(m_game.GetTapButton()->GetZone()->GetTop(), 90, 1) << "marker 1 carries the zone now";

  m_game.Start(1, 2, 0.0f, 0, nullptr, 0);
  EXPECT_EQ(m_game.GetMarkerY(0), 50.0f) << "a downward meter starts at the bar's top";
  Tap();
  EXPECT_EQ(m_game.GetMarkerTarget(0), 100.0f);
}

TEST_F(MiniGameTest, EveryTypeEndsAtItsTimeLimitAndIsLostThen) {
  for (int type = 0; type <= 4; ++type) {
    m_game.Start(type, 10, 0.0f, 200, nullptr, 0);
    // Four steps reach 160 ms of the 200, and the fifth reaches the limit exactly, which already
    // counts as the end.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_TRUE(m_game.IsShown()) << type;
    EXPECT_FALSE(m_game.IsLost()) << type;
    Step();
    EXPECT_FALSE(m_game.IsShown()) << type;
    EXPECT_TRUE(m_game.IsLost()) << type;
  }
  // A limit of 0 means no limit: after 4 seconds the prompt is still open.
  m_game.Start(2, 1, 0.0f, 0, nullptr, 0);
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_TRUE(m_game.IsShown()) << "no limit, no end";
  EXPECT_FALSE(m_game.IsLost());
}

TEST_F(MiniGameTest, AChordCountsOnlyWhenEveryPressBeginsInTheSameStep) {
  constexpr int kL1R1 = 0x9;
  m_game.Start(4, 1, 0.0f, 0, nullptr, 0);
  m_game.SetChord(kL1R1, false);
  EXPECT_EQ(m_game.GetButtonX(3), 400);
  // The zone is 40 wide and centred on the button's x of 400, so its left edge is at 380.
  EXPECT_EQ(m_game.GetChordButton(3)->GetZone()->GetLeft(), 380);
  EXPECT_EQ(m_game.GetPromptButton(), m_game.GetChordButton(0));

  PressChordButton(1, 0);
  Step();
  EXPECT_EQ(m_game.GetChordMask(), 0);
  EXPECT_TRUE(m_game.WasChordPressed());
  PressChordButton(2, 3);
  Step();
  EXPECT_EQ(m_game.GetChordMask(), 0) << "L1 began a step earlier";
  EXPECT_TRUE(m_game.IsRequired(0) && m_game.IsRequired(3));
  // Both fingers are lifted first, since only a press that begins in a step counts. Held buttons
  // could never complete the chord.
  Ended(1, kChordX[0], kChordY[0]);
  Ended(2, kChordX[3], kChordY[3]);
  Step();

  PressChordButton(3, 0);
  PressChordButton(4, 3);
  PressChordButton(5, 1);  // not required: no part of the chord
  Step();
  EXPECT_EQ(m_game.GetChordMask(), kL1R1);
  EXPECT_FALSE(m_game.IsRequired(0) || m_game.IsRequired(3));
  EXPECT_EQ(m_game.GetGlow(0), 1.0f);
  EXPECT_EQ(m_game.GetGlow(3), 1.0f);
  EXPECT_EQ(m_game.GetGlow(1), 0.0f);
  Step();
  EXPECT_EQ(m_game.GetChordMask(), 0) << "read for one step only";
  // One step takes 40 / 500 = 0.08 off the glow.
  EXPECT_NEAR(m_game.GetGlow(0), 1.0f - 0.08f, 1e-5f) << "fades in 500 ms";
}

TEST_F(MiniGameTest, AMissedChordPlaysTheMissOnTheRequiredButtonsOnly) {
  m_game.Start(4, 1, 0.0f, 0, nullptr, 0);
  // 0x12 has bits 1 and 4 set, which are the two buttons the loop below expects to play the miss.
  m_game.SetChord(0x12, false);  // L2 and R2
  m_game.ClearChord(false);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m_game.IsMissPlaying(i), i == 1 || i == 4) << i;
  EXPECT_FALSE(m_game.WasChordPressed());
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(m_game.IsMissPlaying(1)) << "the miss animation ran out";
  EXPECT_TRUE(m_game.IsChordEffectFinished());
}

TEST_F(MiniGameTest, AMissWithoutTheMissAnimationIsOverAtOnce) {
  // A boss waiting on the miss effect would otherwise wait for ever.
  struct Case {
    const char* what;
    Sprite* bank;
  };
  // The prompt bank has four animations, so passing it as the effect bank gives a real bank in
  // which number 38 does not exist.
  for (const Case& c : {Case{"no bank", nullptr}, Case{"a bank without animation 38", m_prompt.get()}}) {
    MiniGame game;
    game.Init(&m_touches, c.bank, m_prompt.get());
    game.Start(4, 1, 0.0f, 0, nullptr, 0);
    game.SetChord(0x1, false);
    game.ClearChord(false);
    EXPECT_TRUE(game.IsChordEffectFinished()) << c.what;
    game.Update(40);
    EXPECT_FALSE(game.IsMissPlaying(0)) << c.what;
    EXPECT_TRUE(game.IsChordEffectFinished()) << c.what;
  }
}

TEST_F(MiniGameTest, StepCountersGoDownButNotBelowZero) {
  m_game.Start(0, 10, 0.0f, 0, nullptr, 0);
  for (int i = 0; i < 3; ++i) Tap();
  // Three taps less two leave 1, and taking five more stops at 0.
  m_game.DecreaseSteps(2);
  EXPECT_EQ(m_game.GetTapCount(), 1);
  m_game.DecreaseSteps(5);
  EXPECT_EQ(m_game.GetTapCount(), 0);
  m_game.Start(3, 1, 0.0f, 0, nullptr, 0);
  // Type 3 counts steps in a counter of its own, which the test sets directly: 4 - 3 = 1.
  m_game.SetStepCount(4);
  m_game.DecreaseSteps(3);
  EXPECT_EQ(m_game.GetStepCount(), 1);
  EXPECT_NE(m_game.GetPromptButton(), nullptr);
}

// Adds a GL context and pixel readback, which the touch tests above do without.
class TimeBarDraw : public sprites_test::SpriteGLTest {};

TEST_F(TimeBarDraw, TheFillIsClippedFromTheRightAsTimeRuns) {
  std::unique_ptr<Sprite> bank = LoadBank(PromptBank());
  ASSERT_TRUE(bank);
  ASSERT_TRUE(bank->AddImage(ss_test::LoadTexture(driver, ss_test::PvrRGBA8(40, 20, BankTexels())), 1.0f / 40, 1.0f / 20));
  MiniGame game;
  // No touch manager or effect bank is passed, as the time bar needs neither.
  game.Init(nullptr, nullptr, bank.get());
  game.Start(2, 1, 0.0f, 1000, nullptr, 0);
  Frame([&] { game.Draw(); });
  EXPECT_EQ(At(135, 105), sprites_test::kGreen) << "full at the start";
  // Twelve steps of 40 and one of 20 give exactly 500 of 1000 ms. The fill is 40 wide from x 100,
  // so it is cut at 120: 118 is still green and 122 shows the red bar.
  for (int i = 0; i < 12; ++i) game.Update(40);  // 480 ms
  game.Update(20);                               // half time
  ASSERT_EQ(game.GetElapsed(), 500);
  Frame([&] { game.Draw(); });
  EXPECT_EQ(At(105, 105), sprites_test::kGreen);
  EXPECT_EQ(At(118, 105), sprites_test::kGreen);
  EXPECT_EQ(At(122, 105), sprites_test::kRed) << "the right half shows the bar behind";
  EXPECT_EQ(At(138, 105), sprites_test::kRed);
  EXPECT_EQ(At(105, 115), sprites_test::kBlack) << "nothing below the bar";
  // Clipping is a static state of Sprite, so one left on would cut whatever is drawn next.
  EXPECT_FALSE(Sprite::IsClipOn()) << "the clip is switched off again";
}

}  // namespace
}  // namespace prompts_test
