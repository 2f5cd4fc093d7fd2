// Memory over many frames: a frame of a textured quad and a filled 2D rectangle, drawn
// through the real driver and ended the way the game ends it (no read-back, no finish), leaves
// the process's live heap, the GL's included, where it was after the first frames. The driver
// hands each finished frame to OpenGL; a surface whose present does not flush (an EGL pbuffer)
// would otherwise let the GL pile up every frame's work. The software rasteriser runs on the
// drawing thread here, so that a flushed frame is a finished one and the count is exact.
#include <malloc.h>

#include <cstdlib>

#include "GLES2Fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SS_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SS_HEAP_FROM_SANITIZER 1
#endif
#ifdef SS_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {
// Before any context exists (static initialisation runs before the first test).
const int kRasteriseOnTheDrawingThread = setenv("LP_NUM_THREADS", "0", 1);
}  // namespace

namespace gles2_test {
namespace {

// Bytes of live heap blocks in the whole process, the GL's included.
size_t LiveHeapBytes() {
#ifdef SS_HEAP_FROM_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class FrameMemoryTest : public GLES2Test {};

TEST_F(FrameMemoryTest, LiveHeapStaysFlatOverTwoThousandFrames) {
  Texture* texture = LoadTexture(driver, PvrRGBA8(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}));
  ASSERT_NE(texture, nullptr);
  Quad quad(driver, 0.5f);
  Material material;
  material.SetTechniqueByName(InternedString("default3d"));
  material.SetTextureBindingCount(0, 1);
  material.textureBindings[0][0].SetTexture(texture);
  quad.item->SetMaterial(&material);
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);

  const auto frame = [&](int i) {
    driver->SetClearColor(0xFF000000u);
    driver->BeginFrame();
    driver->QueueRenderItem(quad.item);
    driver->Flush();
    driver->Begin2D();
    driver->FillRect(ScreenRect{10, 10, 100 + i % 50, 80}, 0x80FF8000u);
    driver->End2D();
    driver->EndFrame();
  };
  ASSERT_EQ(kRasteriseOnTheDrawingThread, 0);
  for (int i = 0; i < 50; ++i) frame(i);
  const size_t settled = LiveHeapBytes();
  const uint32_t framesBefore = driver->GetFrameCounter();
  size_t highest = settled;
  for (int i = 0; i < 2000; ++i) {
    frame(i);
    if (i % 10 == 0) highest = std::max(highest, LiveHeapBytes());
  }
  const size_t after = LiveHeapBytes();
  EXPECT_EQ(driver->GetFrameCounter(), framesBefore + 2000);
  // Kept work shows within tens of frames as megabytes; a steady leak as its size x 2000.
  EXPECT_LT(highest, settled + 256 * 1024) << "settled " << settled << ", highest " << highest;
  EXPECT_LT(after, settled + 64 * 1024) << "settled " << settled << ", after " << after;

  // The frames are really drawn: the quad's texture shows outside the rectangle.
  glFinish();
  std::vector<int> pixel = At(m_surface->ReadPixels(), 320, 160, 300);
  EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 0);
  material.textureBindings[0][0].SetTexture(nullptr);
  delete texture;
}

}  // namespace
}  // namespace gles2_test
