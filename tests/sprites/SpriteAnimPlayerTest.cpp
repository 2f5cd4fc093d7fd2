// SpriteAnimPlayer: frame timing by tick durations, loops, the rest on the last frame of a
// non-looping animation and its finished report, animations out of range, and drawing the
// current animation frame (at its offset, its flip bits leaving the picture unmirrored, its
// blend mode restored) on a real GLES 2.0 context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"

namespace {

using sprites_test::kBlack;
using sprites_test::kGreen;
using sprites_test::kRed;

// Module 0 the 20 x 20 image's left half, module 1 its right half. Frame f shows module f % 2
// at (0, 0), for frames 0 to 3. Animation a plays the given frames with their durations.
struct AnimDesc {
  std::vector<int> durations;  // frame f of the bank, duration durations[f]
  uint8_t flags = 0;           // flag bits of every animation frame
};

std::string AnimBank(const std::vector<AnimDesc>& anims) {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0);
  w.U16(2).U8(0).U16(0).U16(0).U16(10).U16(20).U8(0).U16(10).U16(0).U16(10).U16(20);
  w.U16(4);
  for (int f = 0; f < 4; ++f) w.U16(static_cast<uint16_t>(f % 2)).S16(0).S16(0).U8(0);
  w.U16(4);
  for (int f = 0; f < 4; ++f) w.U8(1).U8(0).U16(static_cast<uint16_t>(f));
  w.Zeros(4 * 8);
  size_t total = 0;
  for (const AnimDesc& a : anims) total += a.durations.size();
  w.U16(static_cast<uint16_t>(total));
  for (const AnimDesc& a : anims)
    for (size_t f = 0; f < a.durations.size(); ++f)
      w.U8(static_cast<uint8_t>(f % 4)).U8(static_cast<uint8_t>(a.durations[f])).S16(static_cast<int16_t>(f * 30))
          .S16(0).U8(a.flags);
  w.U16(static_cast<uint16_t>(anims.size()));
  size_t first = 0;
  for (const AnimDesc& a : anims) {
    w.U8(static_cast<uint8_t>(a.durations.size())).U8(0).U16(static_cast<uint16_t>(first));
    first += a.durations.size();
  }
  return w.AsString();
}

std::unique_ptr<Sprite> LoadBank(std::string bank) {
  auto sprite = std::make_unique<Sprite>();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bank.size()), bank.data());
  if (!sprite->Load(stream)) return nullptr;
  return sprite;
}

struct TimingCase {
  const char* name;
  std::vector<int> durations;
  bool loop;
  int dt;
  // After each update: the current animation frame, and whether the player reports finished.
  std::vector<int> frames;
  std::vector<bool> finished;
};

TEST(SpriteAnimPlayerTest, StepsThroughFramesByTheirDurations) {
  const TimingCase cases[] = {
      // A non-looping frame of duration d is left after d + 1 ticks; the last frame is kept
      // and the player finishes in the update that would have passed its end.
      {"2,2,2 once", {2, 2, 2}, false, 40, {0, 0, 1, 1, 2, 2, 2, 2},
       {false, false, false, false, false, false, true, true}},
      // Looping: a frame of duration d is left after d ticks; frame 0 again after six updates.
      // Elapsed restarts from the ticks left over, so the update that wraps reads finished.
      {"2,2,2 looped", {2, 2, 2}, true, 40, {0, 1, 1, 2, 2, 0, 0, 1},
       {false, false, false, false, false, true, false, false}},
      // Below 30 ms no tick is counted; the animation never moves.
      {"dt 29", {1, 1}, true, 29, {0, 0, 0, 0}, {false, false, false, false}},
      // 100 ms is 3 ticks a step: several frames are passed in one update.
      {"dt 100 looped", {1, 1, 1, 1}, true, 100, {3, 2, 1, 0}, {false, true, true, true}},
      {"dt 100 once", {1, 1, 1, 1}, false, 100, {2, 3, 3}, {false, true, true}},
      // Frames of duration 0 are passed over; a loop of them alone does not hang.
      {"zero durations looped", {0, 0}, true, 40, {0, 0}, {false, false}},
      {"zero then two once", {0, 2}, false, 40, {1, 1, 1}, {false, false, true}},
      // dt 0 adds nothing: finished (elapsed did not grow) though the animation loops.
      {"dt 0", {2, 2}, true, 0, {0, 0}, {true, true}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Sprite> sprite = LoadBank(AnimBank({{c.durations}}));
    ASSERT_TRUE(sprite);
    SpriteAnimPlayer player(sprite.get());
    player.SetAnimation(0, c.loop);
    ASSERT_EQ(player.GetAnimation(), 0);
    EXPECT_FALSE(player.IsFinished()) << "a start sets previous elapsed to -1";
    for (size_t i = 0; i < c.frames.size(); ++i) {
      player.Update(c.dt);
      EXPECT_EQ(player.GetCurrentFrame(), c.frames[i]) << "after update " << i + 1;
      EXPECT_EQ(player.IsFinished(), c.finished[i]) << "after update " << i + 1;
    }
  }
}

TEST(SpriteAnimPlayerTest, LoopingRestartsElapsedAndANewAnimationStartsOver) {
  std::unique_ptr<Sprite> sprite = LoadBank(AnimBank({{{2, 2, 2}}, {{1, 1}}}));
  ASSERT_TRUE(sprite);
  SpriteAnimPlayer player(sprite.get());
  EXPECT_EQ(player.GetAnimation(), -1);
  player.Update(40);
  EXPECT_EQ(player.GetElapsed(), 0.0f) << "no animation: updates do nothing";
  player.SetAnimation(0, true);
  for (int i = 0; i < 5; ++i) player.Update(40);
  EXPECT_NEAR(player.GetElapsed(), 5 * 40 * 0.033333335f, 1e-4);
  player.Update(40);
  EXPECT_EQ(player.GetCurrentFrame(), 0);
  EXPECT_EQ(player.GetElapsed(), 0.0f) << "a loop sets elapsed to the ticks left over";
  player.SetAnimation(1, false);
  EXPECT_EQ(player.GetAnimation(), 1);
  EXPECT_EQ(player.GetCurrentFrame(), 0);
  EXPECT_EQ(player.GetTickCounter(), 0);
  EXPECT_FALSE(player.IsLooping());
  // Indices out of range leave the player without an animation.
  for (int bad : {2, -1, 200}) {
    player.SetAnimation(1, true);
    player.SetAnimation(bad, true);
    EXPECT_EQ(player.GetAnimation(), -1) << bad;
  }
  SpriteAnimPlayer none(nullptr);
  none.SetAnimation(0, true);
  EXPECT_EQ(none.GetAnimation(), -1);
  none.Update(40);
  none.Draw();
}

class SpriteAnimPlayerDrawTest : public sprites_test::SpriteGLTest {
 protected:
  void SetUp() override {
    SpriteGLTest::SetUp();
    if (!m_surface) return;
    // Frame 0 (left half, red) at offset 0, frame 1 (right half, green) at offset 30; the
    // animation frames carry flip bits, which do not mirror the picture.
    m_bank = LoadBank(AnimBank({{{1, 1}, 0x3}}));
    ASSERT_TRUE(m_bank);
    ASSERT_TRUE(m_bank->AddImage(ss_test::LoadTexture(driver, sprites_test::QuadrantsPvr()), 1.0f / 20, 1.0f / 20));
  }
  void TearDown() override {
    m_bank.reset();
    SpriteGLTest::TearDown();
  }
  std::unique_ptr<Sprite> m_bank;
};

TEST_F(SpriteAnimPlayerDrawTest, DrawsTheCurrentAnimationFrameWhereAsked) {
  SpriteAnimPlayer player(m_bank.get());
  Frame([&] { player.DrawAt(100, 50); });
  EXPECT_EQ(At(105, 55), kBlack) << "no animation draws nothing";

  player.SetAnimation(0, true);
  player.SetPosition(100, 50);
  Frame([&] { player.Draw(); });
  EXPECT_EQ(At(101, 51), kRed) << "the left column of the left half, not mirrored";
  EXPECT_EQ(At(108, 68), (sprites_test::Rgb{255, 0, 255}));
  EXPECT_EQ(At(111, 51), kBlack);

  player.Update(40);
  ASSERT_EQ(player.GetCurrentFrame(), 1);
  Frame([&] { player.DrawOffset(10, 5); });
  EXPECT_EQ(At(141, 56), kGreen) << "own position + offset + the animation frame's 30";
  EXPECT_EQ(At(111, 56), kBlack);

  // Additive for its own draw, then the global mode is alpha again.
  player.SetBlendMode(Sprite::kBlendAdditive);
  Frame([&] { player.DrawAt(0, 0); }, 0xFF0000FFu);
  EXPECT_EQ(Sprite::GetLastFlushBlendMode(), Sprite::kBlendAdditive);
  EXPECT_EQ(Sprite::GetBlendMode(), Sprite::kBlendAlpha);
  EXPECT_EQ(At(31, 1), (sprites_test::Rgb{0, 255, 255})) << "green added to blue";
}

}  // namespace
