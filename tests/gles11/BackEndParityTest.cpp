// The same picture through both back ends: the test picture application (filled rectangles,
// a translucent rectangle, a line, a textured quad and two blended quads) started on an
// OpenGL ES 2.0 context and on an OpenGL ES 1.1 one, compared pixel by pixel (RGBA8888).
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "support/TestPicture.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"

namespace {

void Quiet(const char*, bool) {}

// The landscape picture of one frame of the test picture on that context version; empty when
// the machine has no such context.
std::vector<uint8_t> DrawTestPicture(int version, std::string* driverName) {
  host::Surface* surface = ss_test::GLTestContext::Get(version, 320, 480);
  if (!surface) return {};
  Platform* saved = g_platform;
  int savedFlag = g_contextIsGLES2;
  g_platform = new Platform;
  g_contextIsGLES2 = version == 2 ? 1 : 0;
  g_platform->CreateRenderDriver();
  *driverName = GetRenderDriver()->GetName().c_str();
  std::vector<uint8_t> picture;
  {
    TestPictureApp app;
    app.Init();
    if (app.Ready()) {
      app.DrawFrame();
      glFinish();
      picture = surface->ReadLandscape();
    }
    app.Shutdown();
  }
  delete g_platform->m_renderDriver;
  delete g_platform;
  g_platform = saved;
  g_contextIsGLES2 = savedFlag;
  return picture;
}

TEST(BackEndParity, TestPictureMatchesWithinASmallTolerance) {
  SetPrintSink(Quiet);
  std::string name2, name11;
  std::vector<uint8_t> es2 = DrawTestPicture(2, &name2);
  std::vector<uint8_t> es11 = DrawTestPicture(1, &name11);
  SetPrintSink(nullptr);
  if (es2.empty() || es11.empty()) GTEST_SKIP() << "this machine lacks an OpenGL ES 2.0 or 1.1 context";
  EXPECT_EQ(name2, "GLES2.0");
  EXPECT_EQ(name11, "GLES1.1");
  ASSERT_EQ(es2.size(), es11.size());
  ASSERT_EQ(es2.size(), 480u * 320u * 4u);
  // Colours reach the two pipelines through different fixed-point steps (x/255 against
  // x/256), so channels may differ by a few units; nothing may differ more.
  constexpr int kTolerance = 4;
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < es2.size(); ++i) {
    int d = std::abs(static_cast<int>(es2[i]) - static_cast<int>(es11[i]));
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, kTolerance) << "at landscape pixel (" << (worstAt / 4) % 480 << ", " << (worstAt / 4) / 480
                               << ") channel " << worstAt % 4;
  // The picture is not empty: the clear colour and the opaque rectangle are there.
  EXPECT_NEAR(es11[(20u * 480u + 20u) * 4u], 0xE0, kTolerance);
  EXPECT_NEAR(es11[(300u * 480u + 400u) * 4u], 0xF0, kTolerance);
}

}  // namespace
