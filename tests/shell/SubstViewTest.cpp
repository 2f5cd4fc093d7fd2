// The movie overlay's skip button and labels, with its timers on a loop whose clock the test
// moves: nothing in the first 8 seconds, then a tap calls the button up for a second, it fades
// over the next, a tap hides it, and a tap on the button skips.
#include <gtest/gtest.h>

#include "host/RunLoop.h"
#include "platform/SubstView.h"

namespace {
class SubstViewTest : public ::testing::Test {
 protected:
  SubstViewTest() : m_loop([this] { return m_now; }) { m_loop.AttachToCurrentThread(); }
  // Moves the clock in 10 ms steps, running the timers as the game thread's turns do.
  void Pass(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) {
      m_now += 10;
      m_loop.RunOnce(0);
    }
  }
  // The skip button's centre, and a point away from it, as game-view portrait points.
  void Tap(SubstView& view, float x, float y, uint32_t id = 1) {
    view.TouchBegan(id, x, y);
    m_skipped = view.TouchEnded(id, x, y);
  }
  int64_t m_now = 0;
  host::RunLoop m_loop;
  bool m_skipped = false;
};

constexpr float kAwayX = 160, kAwayY = 240;
constexpr float kSkipX = 295, kSkipY = 40;

TEST_F(SubstViewTest, TheSkipButtonComesAfterEightSecondsStaysASecondAndFadesInTheNext) {
  SubstView view(m_loop, false);
  EXPECT_EQ(view.Text(), "");
  Tap(view, kAwayX, kAwayY);
  Pass(7990);
  Tap(view, kAwayX, kAwayY);
  Tap(view, kSkipX, kSkipY);
  EXPECT_EQ(view.SkipAlpha(), 0.0f) << "taps in the first 8 seconds show nothing";
  EXPECT_FALSE(m_skipped);
  Pass(20);
  EXPECT_TRUE(view.SkipEnabledToShow());

  Tap(view, kAwayX, kAwayY);
  EXPECT_EQ(view.SkipAlpha(), 1.0f);
  EXPECT_TRUE(view.SkipButtonEnabled());
  Pass(990);  // 19 fade ticks of 50 ms: fully shown all along
  EXPECT_EQ(view.SkipAlpha(), 1.0f);
  Pass(510);
  EXPECT_NEAR(view.SkipAlpha(), 0.45f, 0.01f);
  Pass(500);
  EXPECT_EQ(view.SkipAlpha(), 0.0f);
  EXPECT_FALSE(view.SkipButtonEnabled());
  Pass(500);
  EXPECT_EQ(view.SkipAlpha(), 0.0f) << "the fade timer ended with the fade";

  // A tap while it shows hides it at once; the next shows it again.
  Tap(view, kAwayX, kAwayY);
  EXPECT_EQ(view.SkipAlpha(), 1.0f);
  Tap(view, kAwayX, kAwayY);
  EXPECT_EQ(view.SkipAlpha(), 0.0f);
  EXPECT_FALSE(m_skipped);
  // Shown again while the first timer still runs: both count the one countdown down, so it
  // fades in half the time.
  Tap(view, kAwayX, kAwayY);
  Pass(450);
  EXPECT_EQ(view.SkipAlpha(), 1.0f);
  Pass(550);
  EXPECT_EQ(view.SkipAlpha(), 0.0f) << "two timers: gone after one second, not two";

  // Shown once more, then a tap on the button itself.
  Tap(view, kAwayX, kAwayY);

  Tap(view, kSkipX, kSkipY);
  EXPECT_TRUE(m_skipped);
}

TEST_F(SubstViewTest, PlacesAndFlipsTheButtonAndTheLabels) {
  // The quarter-turned button sits at (275, 5), 40 x 70; the labels over the long side.
  const host::Rect skip = SubstView::SkipFrame();
  EXPECT_EQ(skip.x, 275);
  EXPECT_EQ(skip.y, 5);
  EXPECT_EQ(skip.width, 40);
  EXPECT_EQ(skip.height, 70);
  const host::Rect label = SubstView::LabelFrame(), shadow = SubstView::ShadowFrame();
  EXPECT_EQ(label.x, 0);
  EXPECT_EQ(label.y, 10);
  EXPECT_EQ(label.width, 40);
  EXPECT_EQ(label.height, 450);
  EXPECT_EQ(shadow.x, -2);
  EXPECT_EQ(shadow.y, 12);

  // Flipped, the button is found half a turn away.
  SubstView flipped(m_loop, true);
  Pass(8010);
  Tap(flipped, kAwayX, kAwayY);
  ASSERT_EQ(flipped.SkipAlpha(), 1.0f);
  Tap(flipped, kSkipX, kSkipY);
  EXPECT_FALSE(m_skipped);
  EXPECT_EQ(flipped.SkipAlpha(), 0.0f) << "off the button: the tap hid it";
  Tap(flipped, kAwayX, kAwayY);
  Tap(flipped, 320 - kSkipX, 480 - kSkipY);
  EXPECT_TRUE(m_skipped);

  // The subtitle buttons' toggles and the hiding.
  flipped.SetSubstText("Hello");
  EXPECT_EQ(flipped.Text(), "Hello");
  flipped.BtnTappedSubtitles();
  EXPECT_EQ(flipped.LabelAlpha(), 0.0f);
  flipped.BtnTappedSubtitles();
  EXPECT_EQ(flipped.LabelAlpha(), 1.0f);
  flipped.HideSubtitle();
  EXPECT_TRUE(flipped.LabelsHidden());
}

TEST_F(SubstViewTest, ItsTimersDieWithIt) {
  {
    SubstView view(m_loop, false);
    Pass(8010);
    Tap(view, kAwayX, kAwayY);
    EXPECT_GT(m_loop.TimerCount(), 0);
  }
  EXPECT_EQ(m_loop.TimerCount(), 0);
  Pass(200);  // nothing runs on the gone overlay
}
}  // namespace
