// The loading bar's gauge drawn through the real sprite batch: the fill frame is cut to the
// displayed share of the range, the display follows the value over steps, and values are clamped.
#include <gtest/gtest.h>

#include "game/interface/sprites/SpriteBar.h"
#include "tests/sprites/SpriteFixture.h"

namespace gameplay_test {
namespace {

using sprites_test::kBlack;
using sprites_test::kGreen;
using sprites_test::kRed;

class SpriteBarDraw : public sprites_test::SpriteGLTest {
 protected:
  // Fill frame 1 is the 20 x 20 image at (5, 0): red on its left half, green on its right. The
  // background frame is out of range, so only the fill shows.
  void SetUp() override {
    SpriteGLTest::SetUp();
    if (!m_surface) return;
    bar.Init(-1, 99, 1, 0, 0);
    bar.SetSprite(sprite.get());
    bar.SetPosition(0, 100, 0);
    bar.SetRange(100, 0);
  }
  SpriteBar bar;
};

TEST_F(SpriteBarDraw, FillIsCutToTheDisplayedShare) {
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(At(7, 105), kBlack) << "empty at 0";

  bar.SetValue(50);
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(At(7, 105), kRed);
  EXPECT_EQ(At(13, 105), kRed);
  EXPECT_EQ(At(20, 105), kBlack) << "the right half of the fill is cut off";

  bar.SetValue(100);
  bar.Update(40, 1);
  Frame([&] { bar.Draw(0, 0); });
  EXPECT_EQ(At(20, 105), kGreen);
  EXPECT_EQ(At(7, 105), kRed);
  EXPECT_FALSE(Sprite::IsClipOn()) << "the bar leaves no clip behind";
}

TEST(SpriteBar, ValueIsClampedAndTheDisplayFollowsIt) {
  SpriteBar bar;
  bar.SetRange(100, 0);
  bar.SetValue(250);
  EXPECT_EQ(bar.GetValue(), 100);
  bar.SetValue(-3);
  EXPECT_EQ(bar.GetValue(), 0);
  bar.SetValue(60);
  bar.Update(40, 0);  // 200 per second: 8 of 100 in 40 ms
  EXPECT_FLOAT_EQ(bar.GetDisplayed(), 8.0f);
  for (int i = 0; i < 20; ++i) bar.Update(40, 0);
  EXPECT_FLOAT_EQ(bar.GetDisplayed(), 60.0f) << "it stops at the value";
  bar.SetValue(10);
  bar.Update(40, 1);
  EXPECT_FLOAT_EQ(bar.GetDisplayed(), 10.0f);
  bar.SetRange(0, 5);
  EXPECT_EQ(bar.GetMaximum(), 1);
  EXPECT_EQ(bar.GetValue(), 1);
}

}  // namespace
}  // namespace gameplay_test
