// The test picture application started the way the shell starts the game (Kernel::Start on a
// current OpenGL ES 2.0 context): the start banner, then a frame whose rectangles, textured
// quad and blended quads land where they should.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "support/TestPicture.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"

namespace {

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

std::vector<int> At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(TestPicture, StartsThroughTheKernelAndDrawsThePicture) {
  host::Surface* surface = ss_test::GLTestContext::Get(2, 320, 480);
  if (!surface) GTEST_SKIP() << "no GLES 2 context on this machine";
  Platform* saved = g_platform;
  TestPictureApp app;
  Lines().clear();
  SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  g_contextIsGLES2 = 1;
  Kernel::SetApplication("", &app, "Test Picture");
  Kernel::Start();
  ASSERT_NE(GetRenderDriver(), nullptr);
  ASSERT_TRUE(app.Ready());
  app.DrawFrame();
  glFinish();
  SetPrintSink(nullptr);

  size_t dashes = 0;
  while (dashes < Lines().size() && Lines()[dashes] != std::string(56, '-')) ++dashes;
  ASSERT_LT(dashes + 1, Lines().size());
  EXPECT_EQ(Lines()[dashes + 1], "### Starting Test Picture");

  std::vector<uint8_t> pic = surface->ReadLandscape();
  EXPECT_EQ(At(pic, 480, 20, 20), (std::vector<int>{0xE0, 0x40, 0x30, 0xFF}));
  EXPECT_EQ(At(pic, 480, 400, 300), (std::vector<int>{0xF0, 0xF0, 0xF0, 0xFF}));
  std::vector<uint8_t> buffer = surface->ReadPixels();
  // Texel (0, 0) of the checker at uv (0.125, 0.125) of the textured quad.
  EXPECT_EQ(At(buffer, 320, 40, 239), (std::vector<int>{0xFF, 0xE0, 0x20, 0xFF}));
  // Where the blended quads overlap the near red one lies over the far blue one.
  std::vector<int> overlap = At(buffer, 320, 224, 252);
  EXPECT_NEAR(overlap[0], 166, 3);
  EXPECT_NEAR(overlap[1], 42, 3);
  EXPECT_NEAR(overlap[2], 91, 3);

  app.Shutdown();
  Kernel::SetApplication("", nullptr, "");
  delete g_platform->m_renderDriver;
  delete g_platform;
  g_platform = saved;
}

}  // namespace
