// Both GLES versions come up headless on this machine: clear to a colour, read it back.
#include <GLES2/gl2.h>

#include "support/GLTestContext.h"

namespace {

void ExpectClearReadsBack(host::Surface* surface) {
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  auto px = ss_test::GLTestContext::Pixel(surface, 3, 5);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 255);
}

using Gles2Context = ss_test::GLTest<2>;
using Gles1Context = ss_test::GLTest<1>;

TEST_F(Gles2Context, ClearColourReadsBack) {
  EXPECT_EQ(m_surface->GlesVersion(), 2);
  ExpectClearReadsBack(m_surface);
}

TEST_F(Gles1Context, ClearColourReadsBack) {
  EXPECT_EQ(m_surface->GlesVersion(), 1);
  ExpectClearReadsBack(m_surface);
}

TEST(HeadlessSurface, DefaultFormatIsRgb565WithDepth) {
  host::SurfaceOptions options;  // 320 x 480, R5G6B5, 16-bit depth
  auto surface = host::CreateHeadlessSurface(options);
  ASSERT_NE(surface, nullptr);
  GLint red = 0, green = 0, blue = 0, depth = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_EQ(red, 5);
  EXPECT_EQ(green, 6);
  EXPECT_EQ(blue, 5);
  EXPECT_GE(depth, 16);
}

TEST(HeadlessSurface, LandscapeTurnsThePortraitBuffer) {
  host::SurfaceOptions options;
  options.width = 4;
  options.height = 6;
  options.color = host::ColorFormat::kRGBA8888;
  auto surface = host::CreateHeadlessSurface(options);
  ASSERT_NE(surface, nullptr);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Mark the portrait buffer's top-left pixel (GL row height-1, column 0).
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 5, 1, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint8_t> land = surface->ReadLandscape();  // 6 wide, 4 high
  // Orientation 3: the portrait top-left lands at the picture's bottom-left.
  size_t at = (static_cast<size_t>(3) * 6 + 0) * 4;
  EXPECT_EQ(land[at], 255);
  EXPECT_EQ(land[0], 0);
}

}  // namespace
