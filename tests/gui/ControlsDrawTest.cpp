// The touch controls drawn through a real GLES 2.0 context: a button's frame at its zone or
// centre, the glow at the centre with the sprite's state put back afterwards, and the stick's
// base and knob.
#include <gtest/gtest.h>

#include "game/interface/input/TouchButton.h"
#include "game/interface/input/VirtualStick.h"
#include "sprites/SpriteFixture.h"

namespace gui_test {
namespace {

using sprites_test::kBlack;
using sprites_test::kGreen;
using sprites_test::kRed;

class ControlsDraw : public sprites_test::SpriteGLTest {};

TEST_F(ControlsDraw, AButtonDrawsItsFrameAtTheZoneOrTheCentre) {
  TouchButton button;
  button.Init(nullptr, new TouchRect(100, 100, 40, 40));
  Frame([&] { button.Draw(0, 0, false, -1); });
  EXPECT_EQ(At(106, 102), kBlack) << "no sprite, nothing";
  button.SetSprite(sprite.get(), 1);  // frame 1: the image 5 pixels right of the origin
  Frame([&] { button.Draw(0, 0, false, -1); });
  EXPECT_EQ(At(106, 102), kRed);
  EXPECT_EQ(At(116, 102), kGreen);
  Frame([&] { button.Draw(10, 0, true, -1); });
  EXPECT_EQ(At(136, 122), kRed) << "at the centre plus the offset";
  EXPECT_EQ(At(106, 102), kBlack);
  Frame([&] { button.Draw(0, 0, false, 0); });
  EXPECT_EQ(At(101, 101), kRed) << "the frame argument wins";
}

TEST_F(ControlsDraw, TheGlowShowsWhileItRunsAndLeavesTheSpriteAsItWas) {
  TouchButton button;
  button.Init(nullptr, new TouchRect(100, 100, 40, 40));
  button.SetGlow(sprite.get(), 0);
  Frame([&] { button.DrawGlow(0, 0, false); });
  EXPECT_EQ(At(120, 120), kBlack) << "off";
  button.UpdateGlow(40, TouchButton::kGlowOn);
  Frame([&] { button.DrawGlow(0, 0, false); });
  const sprites_test::Rgb centre = At(120, 120);
  EXPECT_GT(centre[0] + centre[1] + centre[2], 200) << "additive over black at the centre";
  EXPECT_GT(button.GetGlowSpin(), 0.0f) << "it turns a little every draw";
  EXPECT_FALSE(sprite->IsRotationOn());
  EXPECT_EQ(sprite->GetColor(), Sprite::kWhite);
  EXPECT_EQ(Sprite::GetBlendMode(), Sprite::kBlendAlpha);
}

TEST_F(ControlsDraw, TheStickDrawsItsBaseAndItsKnob) {
  VirtualStick stick;
  stick.Init(nullptr, new TouchRect(0, 120, 200, 200));  // centre (100, 220)
  stick.SetSprites(sprite.get(), 1, 0);
  stick.UpdateKnob(130, 220);  // 30 pixels right of the anchor, the centre
  EXPECT_EQ(stick.GetKnobX(), 130);
  Frame([&] { stick.Draw(0, 0, true, -1); });
  EXPECT_EQ(At(106, 222), kRed) << "the base at the centre";
  EXPECT_EQ(At(131, 222), kRed) << "the knob";
  EXPECT_EQ(At(141, 222), kGreen);
  Frame([&] { stick.Draw(0, 0, true, 1); });
  EXPECT_EQ(At(141, 222), kBlack) << "a frame argument draws the base alone";
}

}  // namespace
}  // namespace gui_test
