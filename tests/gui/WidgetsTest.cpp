// The HUD and menu widgets: text boxes placed by alignment and dismissed by time or tap, the
// sprite gauge's loss and gain timing and clipped fill read back from a GLES context, the
// growing fill area, slides and the slider's change reports.
#include <gtest/gtest.h>

#include "GuiFixtures.h"
#include "WidgetFixtures.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/menus/SlideTransition.h"
#include "game/interface/menus/Slider.h"
#include "game/interface/sprites/SpriteBar.h"
#include "game/interface/sprites/TextTable.h"
#include "input/TouchFixture.h"
#include "sprites/SpriteFixture.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

using sprites_test::kBlack;
using sprites_test::kGreen;
using sprites_test::kRed;
const sprites_test::Rgb kBlue{0, 0, 255};

// Draws a gauge into a GLES surface and reads single pixels back. The bar is 100 pixels wide at x
// 100 with a maximum of 100, so a value v fills x 100 to 100 + v - 1 when aligned left, and each
// expected edge can be read straight from the value.
class SpriteBarDraw : public sprites_test::SpriteGLTest {
 protected:
  void SetUp() override {
    SpriteGLTest::SetUp();
    // Without a surface the texture load below is left out and gauge stays null.
    if (!m_surface) return;
    gauge = LoadBank(GaugeBank());
    ASSERT_TRUE(gauge);
    // The two factors are one over the image's width and height, 1/100 and 1/30, and must follow
    // the size of GaugeTexels.
    ASSERT_TRUE(gauge->AddImage(ss_test::LoadTexture(driver, ss_test::PvrRGBA8(100, 30, GaugeTexels())), 0.01f,
                                1.0f / 30));
  }
  void Init(SpriteBar& bar, int32_t alignment) {
    bar.Init(gauge.get(), -1, 0, alignment, 0);
    bar.SetPosition(100, 100, 0);
    // The maximum comes first, then the value, so the bar starts full.
    bar.SetRange(100, 100);
  }
  // The colour at x along the gauge's middle row.
  sprites_test::Rgb Along(int x) const { return At(x, 105); }
  // Bars get the raw pointer, so the bank must outlive them; the tests keep their bars as locals.
  std::unique_ptr<Sprite> gauge;
};

TEST_F(SpriteBarDraw, LossShowsUntilTheValueRestsForASecondAndGainLikewise) {
  SpriteBar bar;
  Init(bar, 0);
  bar.SetLossFrame(1);
  bar.SetGainFrame(2);
  // The second argument picks the rectangle the fill is to take. Rectangle 1 is the full 100
  // pixels, and a first update takes it at once, without growing into it.
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(100), kRed);
  EXPECT_EQ(Along(199), kRed);
  EXPECT_EQ(Along(200), kBlack);

  bar.SetValue(60);
  // This update notices the change and starts the wait, so the 25 updates below add exactly 25 *
  // 40 = 1000 ms of rest. The wait must be exceeded, not just reached, which takes one more
  // update.
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(159), kRed) << "the fill drops at once";
  EXPECT_EQ(Along(160), kBlue) << "the part lost still shows";
  EXPECT_EQ(Along(199), kBlue);
  for (int i = 0; i < 25; ++i) bar.Update(40, 1);  // 1000 ms unchanged: not yet more
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(170), kBlue);
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(170), kBlack) << "caught up after more than 1000 ms";
  EXPECT_EQ(bar.GetDisplayedValue(), 60);

  // For a gain the roles swap: the fill stays at the displayed 60 and the gain frame covers 60 to
  // 80, x 160 to 179.
  bar.SetValue(80);
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(159), kRed);
  EXPECT_EQ(Along(160), kGreen) << "the part won shows in the gain frame";
  EXPECT_EQ(Along(179), kGreen);
  EXPECT_EQ(Along(180), kBlack);
  // A value that keeps changing never lets the display catch up.
  for (int i = 0; i < 60; ++i) {
    // The value flips between 81 and 80 on each step, so the wait restarts each time although 60 *
    // 40 = 2400 ms go by.
    bar.SetValue(i % 2 ? 80 : 81);
    bar.Update(40, 1);
  }
  EXPECT_EQ(bar.GetDisplayedValue(), 60);
  // Drawing clips the fill, and the clip state is shared by all sprites; left on, it would cut
  // whatever is drawn next.
  EXPECT_FALSE(Sprite::IsClipOn());
}

// The HUD sets the loss and gain frames before its range, and the hero may start a level at any
// health, then regain it a little every step: the gauge shows that health in the fill's colour
// from its first update, and only what is won afterwards in the gain frame.
TEST_F(SpriteBarDraw, TheFirstValueShownIsNeitherLostNorWon) {
  // With a start of 15 the value ends at 18: fill x 100 to 114, gain 115 to 117, black from 118.
  // The changes come ten steps, 400 ms, apart, so the display has no chance to catch up and stays
  // at the start value.
  for (int32_t start : {15, 60}) {
    SpriteBar bar;
    bar.Init(gauge.get(), -1, 0, 0, 0);
    bar.SetPosition(100, 100, 0);
    bar.SetLossFrame(1);
    bar.SetGainFrame(2);
    bar.SetRange(100, 100);
    // The range has just set the value to 100. The drop to the start value comes before the first
    // update, so it must not count as a loss.
    bar.SetValue(start);
    bar.Update(40, 1);
    for (int i = 1; i <= 30; ++i) {  // a point regained every ten steps
      bar.SetValue(start + i / 10);
      bar.Update(40, 1);
    }
    Frame([&] { bar.Draw(0, 0); });
    EXPECT_EQ(Along(100), kRed) << start;
    EXPECT_EQ(Along(100 + start - 1), kRed) << start;
    EXPECT_EQ(Along(100 + start + 1), kGreen) << start << ": only what was won since shows as won";
    EXPECT_EQ(Along(100 + start + 4), kBlack) << start;
  }
}

TEST_F(SpriteBarDraw, RightAndCentreAlignmentAndAZeroMaximum) {
  SpriteBar right;
  // Half of the 100 pixels, pushed to the right end, is x 150 to 199; centred it is 25 pixels in
  // from each end, x 125 to 174.
  Init(right, SpriteBar::kAlignRight);
  right.SetValue(50);
  right.Update(40, 1);
  Frame([&] { right.Draw(0, 0); });
  EXPECT_EQ(Along(149), kBlack);
  EXPECT_EQ(Along(150), kRed) << "the right half";
  EXPECT_EQ(Along(199), kRed);

  SpriteBar centre;
  Init(centre, SpriteBar::kAlignCentre);
  centre.SetValue(50);
  centre.Update(40, 1);
  // The draw offset of 20 is added to the bar's position, so the middle row moves from y 105 to
  // 125.
  Frame([&] { centre.Draw(0, 20); });
  EXPECT_EQ(At(124, 125), kBlack);
  EXPECT_EQ(At(125, 125), kRed);
  EXPECT_EQ(At(174, 125), kRed);
  EXPECT_EQ(At(175, 125), kBlack);

  SpriteBar empty;
  Init(empty, 0);
  empty.SetRange(0, 5);
  // The value 5 is held down to the maximum of 0.
  EXPECT_EQ(empty.GetValue(), 0);
  empty.Update(40, 1);
  Frame([&] { empty.Draw(0, 0); });  // a maximum of 0 counts as 1: no division by zero
  EXPECT_EQ(Along(100), kBlack);
}

TEST_F(SpriteBarDraw, TheFillAreaGrowsOverASecondAndCanBeSnapped) {
  SpriteBar bar;
  Init(bar, 0);
  // The first update settles on rectangle 0, 50 pixels wide. The value is still full, so the red
  // ends where the rectangle does.
  bar.Update(40, 0);
  int32_t x, y, w, h;
  bar.GetFillRect(&x, &y, &w, &h);
  EXPECT_EQ(w, 50);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(Along(149), kRed);
  EXPECT_EQ(Along(150), kBlack);
  // 12 * 40 = 480 ms into the growth the width lies between 50 and 100, and the current index
  // keeps naming the rectangle left behind until the growth is over.
  for (int i = 0; i < 12; ++i) bar.Update(40, 1);
  bar.GetFillRect(&x, &y, &w, &h);
  EXPECT_EQ(bar.GetCurrentRectIndex(), 0);
  EXPECT_GT(w, 50);
  EXPECT_LT(w, 100);
  // 26 steps towards rectangle 1 make 1040 ms, just past the second.
  for (int i = 0; i < 14; ++i) bar.Update(40, 1);
  EXPECT_EQ(bar.GetCurrentRectIndex(), 1) << "grown within a second";
  bar.GetFillRect(&x, &y, &w, &h);
  EXPECT_EQ(w, 100);

  SpriteBar snapped;
  Init(snapped, 0);
  snapped.Update(40, 0);
  for (int i = 0; i < 5; ++i) snapped.Update(40, 1);
  // Snapping after 200 ms gives up the growth: the target goes back to rectangle 0 and the width
  // to 50, rather than jumping on to 100.
  snapped.FinishRectTransition();
  EXPECT_EQ(snapped.GetCurrentRectIndex(), 0);
  EXPECT_EQ(snapped.GetTargetRectIndex(), 0);
  snapped.GetFillRect(&x, &y, &w, &h);
  EXPECT_EQ(w, 50);
}

// Loads a table with one English string, id 5, and simulates touches. The widgets are given just
// the id, so the table has to stay loaded for as long as a test shows text.
class TextWidgetTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    bake::TextTableWriter texts;
    ASSERT_TRUE(texts.Set(0, TextTable::MakeId(0, 5), "Press here"));
    Write("texts", texts.BuildPack());
    m_texts = std::make_unique<TextTable>(8, 22);
    ASSERT_TRUE(m_texts->LoadLanguage(0));
  }
  void TearDown() override {
    // The table goes before the base fixture is taken down, the reverse of SetUp.
    m_texts.reset();
    BundleTest::TearDown();
  }
  input_test::TouchSim m_rig;
  std::unique_ptr<TextTable> m_texts;
};

// The screen is 480 x 320 and the box 200 x 50. Centred that gives (480 - 200) / 2 = 140 and (320
// - 50) / 2 = 135; at an edge a margin of 2 is kept, so the far side is 480 - 200 - 2 = 278 and
// 320 - 50 - 2 = 268.
TEST_F(TextWidgetTest, AlignedPlacement) {
  TextBoxWidget box(&m_rig.m_touches);
  struct Case {
    int h, v, x, y;
  } cases[] = {{1, 1, 140, 135}, {0, 0, 2, 2}, {2, 2, 278, 268}, {2, 0, 278, 2}};
  for (const Case& c : cases) {
    box.ShowAligned(TextTable::MakeId(0, 5), 4, 200, 50, c.h, c.v, -1);
    int32_t x, y, w, h;
    box.GetBox(&x, &y, &w, &h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // Measured on the last case, the box at 278, 2: 278 + 200 / 2 = 378 and 2 + 50 / 2 = 27.
  EXPECT_EQ(box.GetAnchorX(), 378) << "centred in the box";
  EXPECT_EQ(box.GetAnchorY(), 27);
  EXPECT_STREQ(box.GetText(), "Press here");
}

// The last argument of Show picks how the text goes away: a positive time in ms, 0 for a tap, -1
// for Clear alone.
TEST_F(TextWidgetTest, DismissedByTimeByTapOrOnlyWhenCleared) {
  TextWidget widget(&m_rig.m_touches);
  const int32_t id = TextTable::MakeId(0, 5);
  widget.Show(id, 4, 100, 100, 200, 50, 0, 0, 3000);
  EXPECT_EQ(widget.GetDismissMode(), TextWidget::kDismissAfterTime);
  // 74 * 40 = 2960 ms, one step short; the next reaches 3000 exactly, and that is enough.
  for (int i = 0; i < 74; ++i) widget.Update(40);
  EXPECT_TRUE(widget.IsVisible());
  widget.Update(40);
  EXPECT_FALSE(widget.IsVisible()) << "gone after 3000 ms";

  widget.Show(id, 4, 100, 100, 200, 50, 0, 0, 0);
  EXPECT_EQ(widget.GetTouchZone()->GetLeft(), 100) << "the zone is the box";
  m_rig.Began(1, 20, 20);  // outside the box
  m_rig.Step([&] { widget.Update(40); });
  EXPECT_TRUE(widget.IsVisible());
  m_rig.Ended(1, 20, 20);
  m_rig.Step([&] { widget.Update(40); });
  EXPECT_TRUE(widget.IsVisible());
  // This is a fresh touch that starts inside the box, x 100 to 300 and y 100 to 150. The text goes
  // as the finger lands, without waiting for the release.
  m_rig.Began(2, 150, 120);
  m_rig.Step([&] { widget.Update(40); });
  EXPECT_FALSE(widget.IsVisible()) << "a touch on the box takes it away";

  widget.Show(id, 4, 100, 100, 200, 50, 0, 0, -1);
  // The finger from the last tap lifts over the new text, which must not dismiss it; nor may the
  // 8000 ms that follow.
  m_rig.Ended(2, 150, 120);
  for (int i = 0; i < 200; ++i) m_rig.Step([&] { widget.Update(40); });
  EXPECT_TRUE(widget.IsVisible());
  widget.Clear();
  EXPECT_FALSE(widget.IsVisible());

  // Without a text the time of 100 ms is not applied: 400 ms later the widget is still visible.
  widget.Show(-1, 4, 100, 100, 200, 50, 0, 0, 100);
  for (int i = 0; i < 10; ++i) widget.Update(40);
  EXPECT_TRUE(widget.IsVisible()) << "no text: visible until cleared";
  EXPECT_EQ(widget.GetText(), nullptr);
}

TEST_F(TextWidgetTest, AFramedBoxTakesItsBoxAndTapZoneFromTheFrames) {
  // Frame 0 spans x -6..14, y -12..-2 (its box); frame 1 spans x -10..10, y 0..16 (the zone).
  bake::SpriteWriter s;
  s.modules = {{0, 0, 0, 20, 10}, {0, 0, 0, 20, 16}};
  s.frames = {bake::SpriteFrameDesc{{{0, -6, -12, 0}}, {}}, bake::SpriteFrameDesc{{{1, -10, 0, 0}}, {}}};
  std::unique_ptr<Sprite> frames = LoadBank(s);
  ASSERT_TRUE(frames);
  TextBoxWidget box(&m_rig.m_touches);
  box.SetFrame(frames.get(), 0, 1);
  // The bottom would be 280 + 50 = 330, below the screen's 320, so the box moves up by frame 0's
  // height of 10. That frame starts at x -6, which insets the box by 6 on both sides: x 100 + 6 =
  // 106 and width 200 - 12 = 188.
  box.Show(TextTable::MakeId(0, 5), 4, 100, 280, 200, 50, 0, 0, 0);
  int32_t x, y, w, h;
  box.GetBox(&x, &y, &w, &h);
  EXPECT_EQ(y, 270) << "past the bottom edge: up by the frame's height";
  EXPECT_EQ(x, 106);
  EXPECT_EQ(w, 188);
  const TouchRect* zone = box.GetTouchZone();
  // The zone is frame 1 placed at the middle of the box's bottom edge: 94 is half of 188 and -10
  // the frame's own left, giving x 190 and y 320. Its size is the frame's 20 x 16, not the box's.
  EXPECT_EQ(zone->GetLeft(), 106 - 10 + 94);
  EXPECT_EQ(zone->GetTop(), 270 + 50);
  EXPECT_EQ(zone->GetWidth(), 20);
  EXPECT_EQ(zone->GetHeight(), 16);
  box.Show(TextTable::MakeId(0, 5), 4, 100, 100, 200, 50, 0, 0, 0);
  box.GetBox(&x, &y, &w, &h);
  EXPECT_EQ(y, 100) << "clear of the bottom: stays";
  EXPECT_EQ(box.GetFrameColor(), 0x69000000u);
}

// A slide covers 480 pixels in 500 ms, so a 40 ms step moves 38.4. Twelve steps make 460.8, and
// the thirteenth would overshoot and is held at the end.
TEST(SlideTransition, OffsetsReachTheirEndsInThe13thStep) {
  SlideTransition in;
  in.Start(SlideTransition::kInFromLeft);
  EXPECT_FLOAT_EQ(in.GetOffset(), -480.0f);
  EXPECT_EQ(in.Step(40), 0);
  EXPECT_NEAR(in.GetOffset(), -441.6f, 1e-3);
  EXPECT_EQ(in.Step(40), 0);
  EXPECT_NEAR(in.GetOffset(), -403.2f, 1e-3);
  // Two steps are already taken. The loop counts the unfinished ones, so the finishing step is
  // step + 1; the bound of 50 keeps a slide that doesn't finish from hanging the test.
  int step = 2;
  while (in.Step(40) == 0 && step < 50) ++step;
  EXPECT_EQ(step + 1, 13);
  EXPECT_EQ(in.GetOffset(), 0.0f);
  EXPECT_EQ(in.Step(40), 1) << "stays finished";

  struct Case {
    int mode;
    float end;
  } cases[] = {{0, -480.0f}, {1, 480.0f}, {3, 0.0f}};
  for (const Case& c : cases) {
    SlideTransition s;
    s.Start(c.mode);
    // 600 ms is longer than the whole slide, so one step must finish it and stop exactly at the
    // end offset.
    EXPECT_EQ(s.Step(600), 1) << c.mode;
    EXPECT_EQ(s.GetOffset(), c.end);
  }
  SlideTransition other;
  other.Start(9);
  // The same 600 ms that completes the modes above leaves an unknown mode running, so a caller
  // waiting for the 1 would wait on.
  EXPECT_EQ(other.Step(600), 0) << "never finishes";
}

// A bar 200 pixels wide with a 10 x 10 knob, so one percent is 2 pixels. The touch zone reaches 25
// pixels past either end of the bar.
class SliderTest : public input_test::TouchRig {
 protected:
  void SetUp() override {
    bake::SpriteWriter s;
    s.modules = {{0, 0, 0, 200, 10}, {0, 0, 10, 10, 10}};
    s.frames = {bake::SpriteFrameDesc{{{0, 0, 0, 0}}, {{0, 0, 200, 10}}},
                bake::SpriteFrameDesc{{{1, 0, 0, 0}}, {{0, 0, 10, 10}}}};
    bank = LoadBank(s);
    ASSERT_TRUE(bank);
    slider.Init(&m_touches, bank.get(), 0, 1, 100, 150);  // bar x 100..299, zone 75..324
  }
  void StepSlider() {
    // The update runs inside the rig's step, so the slider sees the touches of that step; a touch
    // call alone changes nothing in it.
    Step([&] { slider.Update(); });
  }
  // Declared before slider, which holds a raw pointer to it, so that the bank is destroyed after
  // it.
  std::unique_ptr<Sprite> bank;
  Slider slider;
};

TEST_F(SliderTest, DragsReportChangesAboveFiveAndTheRelease) {
  EXPECT_EQ(slider.GetZone()->GetLeft(), 75);
  EXPECT_EQ(slider.GetZone()->GetTop(), 143);
  // (160 - 100) * 100 / 200 = 30.
  Began(1, 160, 155);  // 30 percent
  StepSlider();
  EXPECT_EQ(slider.m_value, 30);
  EXPECT_TRUE(slider.m_changed);
  Moved(1, 166, 155);
  StepSlider();
  EXPECT_EQ(slider.m_value, 33);
  EXPECT_FALSE(slider.m_changed) << "3 is not above 5";
  Moved(1, 180, 300);  // off the zone vertically: slot 0 is still followed
  StepSlider();
  EXPECT_EQ(slider.m_value, 40);
  EXPECT_TRUE(slider.m_changed);
  EXPECT_EQ(slider.m_reportedValue, 40);
  // x 182 is 41 percent, 1 more than the 40 reported, so the move alone is too small to report.
  // The release reports it all the same, which leaves the reported value at the final 41.
  Moved(1, 182, 155);
  StepSlider();
  Ended(1, 182, 155);
  StepSlider();
  EXPECT_FALSE(slider.m_released) << "slot 0 is still down in the step it ends";
  StepSlider();
  EXPECT_TRUE(slider.m_released);
  EXPECT_EQ(slider.m_reportedValue, 41);
  StepSlider();
  EXPECT_FALSE(slider.m_released) << "for one step";

  // A touch left of the bar sets the value to 0 but starts no drag, so lifting it reports no
  // release.
  Began(2, 90, 155);  // in the zone, left of the bar
  StepSlider();
  EXPECT_EQ(slider.m_value, 0);
  EXPECT_FALSE(slider.m_dragging);
  Ended(2, 90, 155);
  StepSlider();
  StepSlider();
  EXPECT_FALSE(slider.m_released);

  // What counts is where the touch began: x 200 would be 50 percent, but this finger came down
  // outside the zone and is ignored.
  Began(3, 20, 155);  // outside, then onto the bar
  StepSlider();
  Moved(3, 200, 155);
  StepSlider();
  EXPECT_EQ(slider.m_value, 0);
  EXPECT_FALSE(slider.m_changed);
  // Finger 3 is still down and keeps slot 0, so finger 4 has no effect although x 320 lies inside
  // the zone.
  Began(4, 320, 155);  // a second finger is not slot 0
  StepSlider();
  EXPECT_EQ(slider.m_value, 0);
}

}  // namespace
}  // namespace gui_test
