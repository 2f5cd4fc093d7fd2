// Debug rectangles drawn through the real OpenGL ES 2.0 back end and read back as pixels.
#include <gtest/gtest.h>

#include "game/application/DebugDraw.h"
#include "gles2/GLES2Fixture.h"

namespace {

class DebugDrawGLTest : public gles2_test::GLES2Test {
 protected:
  // True when any pixel within one of (x, y) has the colour (lines may land half a pixel off).
  bool Near(const std::vector<uint8_t>& pic, int x, int y, const std::vector<int>& colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (At(pic, 480, x + dx, y + dy) == colour) return true;
    return false;
  }
};

TEST_F(DebugDrawGLTest, OutlineAndFilledRectanglesLandOnTheScreen) {
  const std::vector<int> black{0, 0, 0, 255}, green{0, 255, 0, 255}, red{255, 0, 0, 255};
  BeginFrame(0xFF000000u);
  DrawDebugRect(100, 50, 200, 100, 0xFF00FF00u, false);
  DrawDebugRect(400, 250, 40, 30, 0xFFFF0000u, true);
  EndFrame();
  std::vector<uint8_t> pic = Landscape();
  // The four edges of the outline, in its colour.
  EXPECT_TRUE(Near(pic, 200, 50, green));
  EXPECT_TRUE(Near(pic, 300, 100, green));
  EXPECT_TRUE(Near(pic, 200, 150, green));
  EXPECT_TRUE(Near(pic, 100, 100, green));
  // Inside and outside stay clear.
  EXPECT_EQ(At(pic, 480, 200, 100), black);
  EXPECT_EQ(At(pic, 480, 50, 20), black);
  // The filled rectangle covers its inside only.
  EXPECT_EQ(At(pic, 480, 401, 251), red);
  EXPECT_EQ(At(pic, 480, 438, 278), red);
  EXPECT_EQ(At(pic, 480, 445, 265), black);
}

}  // namespace
