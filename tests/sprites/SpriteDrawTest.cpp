// Sprites drawn through the OpenGL ES 2.0 driver on a real context and read back from the
// 480 x 320 landscape picture: placement, flips, the integer-only flag, clipping, colour that
// lasts one flush, blend modes, opaque batches drawn without blending, texel-exact batches
// sampled nearest, scale, rotation, nested frames in one draw, and a full batch.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SpriteFixture.h"

namespace {

using sprites_test::Rgb;
using sprites_test::kRed;
using sprites_test::kGreen;
using sprites_test::kMagenta;
using sprites_test::kCyan;
using sprites_test::kBlack;

using SpriteDrawTest = sprites_test::SpriteGLTest;

TEST_F(SpriteDrawTest, FrameLandsAtItsPointAndMarkersAreNotDrawn) {
  Frame([&] { sprite->DrawFrame(0, 100, 50, 0); });
  EXPECT_EQ(At(101, 51), kRed);
  EXPECT_EQ(At(118, 51), kGreen);
  EXPECT_EQ(At(101, 68), kMagenta);
  EXPECT_EQ(At(118, 68), kCyan);
  for (auto p : {std::pair<int, int>{99, 55}, {120, 55}, {110, 49}, {110, 70}}) EXPECT_EQ(At(p.first, p.second), kBlack);
}

TEST_F(SpriteDrawTest, FlipsMirrorTheModuleOverTheSameArea) {
  // Offset 0, 20 pixels wide, flipped at x = 100: covers 80 to 100, mirrored.
  Frame([&] { sprite->DrawFrame(0, 100, 50, kSpriteFlipX); });
  EXPECT_EQ(At(81, 51), kGreen);
  EXPECT_EQ(At(98, 51), kRed);
  EXPECT_EQ(At(100, 51), kBlack);
  EXPECT_EQ(At(79, 51), kBlack);
  Frame([&] { sprite->DrawFrame(0, 100, 50, kSpriteFlipY); });
  EXPECT_EQ(At(101, 31), kMagenta);
  EXPECT_EQ(At(101, 48), kRed);
  EXPECT_EQ(At(101, 51), kBlack);
  // A part offset is subtracted when flipped: frame 1's module sits at 5, mirrored to -5.
  Frame([&] { sprite->DrawFrame(1, 200, 50, kSpriteFlipX); });
  EXPECT_EQ(At(176, 51), kGreen);
  EXPECT_EQ(At(194, 51), kRed);
  EXPECT_EQ(At(196, 51), kBlack);
}

TEST_F(SpriteDrawTest, IntegerDrawingCanIgnorePartOffsets) {
  Frame([&] { sprite->DrawFrame(1, 100, 50, kSpriteNoOffsets); });
  EXPECT_EQ(At(101, 51), kRed);
  EXPECT_EQ(At(121, 51), kBlack);
  Frame([&] { sprite->DrawFrameF(1, 100.0f, 50.0f, kSpriteNoOffsets); });
  EXPECT_EQ(At(101, 51), kBlack) << "the float path keeps offsets";
  EXPECT_EQ(At(106, 51), kRed);
}

TEST_F(SpriteDrawTest, ClipKeepsTheInsidePartOfTheImage) {
  // Clip 0,0,50,50 and a 20 x 20 module at (40,40): a 10 x 10 quad of the top-left texels.
  Frame([&] {
    Sprite::SetClipRect(0, 0, 50, 50);
    sprite->DrawFrame(0, 40, 40, 0);
  });
  EXPECT_EQ(At(41, 41), kRed);
  EXPECT_EQ(At(49, 49), kRed);
  EXPECT_EQ(At(50, 45), kBlack);
  EXPECT_EQ(At(45, 50), kBlack);
  // A mirrored module loses the same screen area and shows the mirrored texels in it.
  Frame([&] { sprite->DrawFrame(0, 60, 40, kSpriteFlipX); });
  EXPECT_EQ(At(41, 41), kGreen);
  EXPECT_EQ(At(49, 49), kGreen);
  EXPECT_EQ(At(50, 45), kBlack);
  // A module wholly outside draws nothing; clearing the clip draws it whole.
  Frame([&] {
    sprite->DrawFrame(0, 100, 100, 0);
    Sprite::ClearClipRect();
    sprite->DrawFrame(0, 200, 100, 0);
  });
  EXPECT_EQ(At(101, 101), kBlack);
  EXPECT_EQ(At(218, 118), kCyan);
}

TEST_F(SpriteDrawTest, ColourTintsOneFlushOnly) {
  Frame([&] {
    sprite->SetColor(0xFF808080u);
    sprite->DrawFrame(0, 100, 50, 0);
    EXPECT_EQ(sprite->GetColor(), Sprite::kWhite);
    sprite->DrawFrame(0, 200, 50, 0);
  });
  EXPECT_NEAR(At(101, 51)[0], 128, 2);
  EXPECT_EQ(At(201, 51), kRed);
}

TEST_F(SpriteDrawTest, AdditiveBlendAddsToThePicture) {
  Frame([&] { sprite->DrawFrame(0, 100, 50, 0); }, 0xFF404040u);
  EXPECT_EQ(At(101, 51), kRed) << "alpha blending covers";
  Frame([&] {
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    sprite->DrawFrame(0, 100, 50, 0);
  }, 0xFF404040u);
  EXPECT_EQ(Sprite::GetLastFlushBlendMode(), Sprite::kBlendAdditive);
  EXPECT_EQ(At(101, 51), (Rgb{255, 64, 64}));
  EXPECT_EQ(At(118, 68), (Rgb{64, 255, 255}));
}

// A 20 x 20 RGB565 image (a format without alpha) of one colour.
std::string Rgb565Pvr(uint16_t texel) {
  bake::ByteWriter w;
  w.U32(52).U32(20).U32(20).U32(0).U32(19).U32(20 * 20 * 2).U32(16);
  w.U32(0).U32(0).U32(0).U32(0).Bytes("PVR!", 4).U32(1);
  for (int i = 0; i < 20 * 20; ++i) w.U16(texel);
  return w.AsString();
}

TEST_F(SpriteDrawTest, OnlyAnOpaqueBatchIsDrawnWithoutBlending) {
  // Blending an opaque source gives the source, so such a batch skips it; anything that may
  // let the picture show through keeps it and still mixes.
  Sprite opaque;
  {
    std::string bank = sprites_test::Bank();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bank.size()), bank.data());
    ASSERT_TRUE(opaque.Load(stream));
  }
  ASSERT_TRUE(opaque.AddImage(ss_test::LoadTexture(driver, Rgb565Pvr(0x001F)), 1.0f / 20, 1.0f / 20));
  struct Case {
    const char* what;
    Sprite* drawn;
    uint32_t color;
    int32_t mode;
    bool blended;
    Rgb seen;  // over the grey picture
  };
  const Case cases[] = {
      {"RGB565, white", &opaque, 0xFFFFFFFFu, Sprite::kBlendAlpha, false, {0, 0, 255}},
      {"RGB565, tinted opaque", &opaque, 0xFF808080u, Sprite::kBlendAlpha, false, {0, 0, 128}},
      {"RGB565, half transparent colour", &opaque, 0x80FFFFFFu, Sprite::kBlendAlpha, true, {32, 32, 160}},
      {"RGB565, additive", &opaque, 0xFFFFFFFFu, Sprite::kBlendAdditive, true, {64, 64, 255}},
      {"RGBA8888 whose texels are all opaque", sprite.get(), 0xFFFFFFFFu, Sprite::kBlendAlpha, true, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLboolean blend = GL_FALSE;
    Frame([&] {
      Sprite::SetBlendMode(c.mode);
      c.drawn->SetColor(c.color);
      c.drawn->DrawFrame(0, 100, 50, 0);
      blend = glIsEnabled(GL_BLEND);
      Sprite::SetBlendMode(Sprite::kBlendAlpha);
    }, 0xFF404040u);
    EXPECT_EQ(blend == GL_TRUE, c.blended);
    const Rgb seen = At(101, 51);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[static_cast<size_t>(i)], c.seen[static_cast<size_t>(i)], 2) << i;
  }
}

TEST_F(SpriteDrawTest, OnlyATexelExactBatchIsSampledNearest) {
  // One texel a pixel on whole pixels (mirrored or clipped on whole pixels too) samples every
  // texel at its centre, where nearest and linear agree; anything else keeps linear filtering.
  struct Case {
    const char* what;
    float scale;
    float rotation;
    float clip;  // left edge of a clip rectangle, 0 for none
    uint32_t flags;
    bool nearest;
  };
  const Case cases[] = {
      {"one texel a pixel", 1.0f, 0.0f, 0.0f, 0, true},
      {"mirrored", 1.0f, 0.0f, 0.0f, kSpriteFlipX | kSpriteFlipY, true},
      {"clipped on a whole pixel", 1.0f, 0.0f, 105.0f, 0, true},
      {"clipped inside a pixel", 1.0f, 0.0f, 105.5f, 0, false},
      {"scaled", 1.5f, 0.0f, 0.0f, 0, false},
      {"rotated", 1.0f, 0.3f, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLint minFilter = 0, magFilter = 0;
    Frame([&] {
      if (c.clip > 0.0f) Sprite::SetClipRect(c.clip, 0.0f, 300.0f, 300.0f);
      sprite->SetScale(c.scale, c.scale, 1.0f);
      sprite->SetRotation(0.0f, 0.0f, c.rotation);
      sprite->DrawFrame(1, 100, 50, c.flags);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
      sprite->SetScale(1.0f, 1.0f, 1.0f);
      sprite->SetRotation(0.0f, 0.0f, 0.0f);
      Sprite::ClearClipRect();
    });
    const GLint expected = c.nearest ? GL_NEAREST : GL_LINEAR;
    EXPECT_EQ(minFilter, expected);
    EXPECT_EQ(magFilter, expected);
  }
  // Texel-exact, the picture is the image itself, its quadrant borders sharp.
  Frame([&] { sprite->DrawFrame(1, 100, 50, 0); });
  EXPECT_EQ(At(105 + 9, 50 + 9), kRed);
  EXPECT_EQ(At(105 + 10, 50 + 9), kGreen);
  EXPECT_EQ(At(105 + 9, 50 + 10), kMagenta);
}

TEST_F(SpriteDrawTest, ScaleAndRotationTransformAroundTheDrawPoint) {
  sprite->SetScale(1, 1, 1);
  EXPECT_FALSE(sprite->IsScaleOn());
  sprite->SetRotation(0, 0, 0);
  EXPECT_FALSE(sprite->IsRotationOn());
  Frame([&] {
    sprite->SetScale(2, 2, 1);
    sprite->DrawFrame(0, 100, 50, 0);
    sprite->DrawFrame(0, 300, 150, kSpriteCentred);
  });
  EXPECT_EQ(At(101, 51), kRed);
  EXPECT_EQ(At(138, 51), kGreen);
  EXPECT_EQ(At(138, 88), kCyan);
  EXPECT_EQ(At(141, 51), kBlack);
  EXPECT_EQ(At(281, 131), kRed) << "centred: from 280 to 320";
  EXPECT_EQ(At(318, 168), kCyan);
  EXPECT_EQ(At(278, 150), kBlack);

  // A quarter turn about z: x' = -y, y' = x, so the image hangs left of the point.
  Frame([&] {
    sprite->SetScale(1, 1, 1);
    sprite->SetRotation(0, 0, static_cast<float>(M_PI / 2));
    sprite->DrawFrame(0, 200, 100, 0);
  });
  EXPECT_EQ(At(198, 102), kRed);
  EXPECT_EQ(At(182, 102), kMagenta);
  EXPECT_EQ(At(198, 118), kGreen);
  EXPECT_EQ(At(201, 110), kBlack);
}

TEST_F(SpriteDrawTest, NestedFramesAndAnimationFramesDrawWholeInOneDraw) {
  const uint32_t before = Sprite::GetBatchDrawCount();
  Frame([&] { sprite->DrawFrame(2, 100, 50, 0); });
  EXPECT_EQ(Sprite::GetBatchDrawCount(), before + 1);
  EXPECT_EQ(At(101, 51), kRed) << "the part before the nested frame stays";
  EXPECT_EQ(At(136, 51), kRed) << "the nested frame at 30 + 5";
  EXPECT_EQ(At(161, 51), kRed) << "the part after it";
  EXPECT_EQ(At(131, 51), kBlack);
  Frame([&] { sprite->DrawAnimFrame(0, 0, 100, 50, 0, 10, 10); });
  EXPECT_EQ(At(95, 47), kRed) << "at 100 - 10 + 4, 50 - 10 + 6";
  EXPECT_EQ(At(93, 47), kBlack);
  Frame([&] { sprite->DrawAnimFrame(0, 0, 100, 50, kSpriteFlipX, 0, 0); });
  EXPECT_EQ(At(77, 57), kGreen) << "offset mirrored: 100 - 4 - 20";
  EXPECT_EQ(At(96, 57), kBlack);
}

TEST_F(SpriteDrawTest, AFullBatchIsDrawnAndReopenedSoNothingIsDropped) {
  // 1300 quads in one draw, the last ones far from the first: the batch flushes at 1250 and
  // the rest still lands, in the colour set before the draw.
  const uint32_t drawsBefore = Sprite::GetBatchDrawCount();
  Frame([&] {
    sprite->SetColor(0xFFFF0000u);
    sprite->BeginDraw();
    for (int i = 0; i < Sprite::kBatchQuads; ++i) sprite->DrawModuleAt(0, 100, 50, 0);
    EXPECT_EQ(Sprite::GetBatchVertexCount(), Sprite::kBatchVertices);
    for (int i = 0; i < 50; ++i) sprite->DrawModuleAt(0, 300, 150, 0);
    EXPECT_EQ(Sprite::GetBatchVertexCount(), 50 * 4);
    sprite->EndDraw();
  });
  EXPECT_EQ(Sprite::GetBatchDrawCount() - drawsBefore, 2u);
  EXPECT_EQ(Sprite::GetBatchVertexCount(), 0);
  EXPECT_EQ(At(101, 51), kRed);
  EXPECT_EQ(At(301, 151), kRed) << "quads past the 1250th are drawn";
  EXPECT_EQ(At(318, 151), kBlack) << "green tinted red is black: the colour lasted over the flush";
  EXPECT_EQ(sprite->GetColor(), Sprite::kWhite) << "white again after the draw";
  // A sprite without the selected image draws nothing and leaves the batch empty.
  Frame([&] {
    sprite->SetCurrentImage(3);
    sprite->DrawFrame(0, 100, 50, 0);
    sprite->SetCurrentImage(0);
  });
  EXPECT_EQ(At(101, 51), kBlack);
}

}  // namespace
