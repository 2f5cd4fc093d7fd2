// Render states and their queue kinds, the OpenGL ES 2.0 state cache, render items, and
// render targets cleared at most once per frame.
#include <gtest/gtest.h>

#include "PvrFixtures.h"
#include "RenderTestDriver.h"
#include "render/RenderItem.h"

namespace render_test {
namespace {

// Checks the ES 2.0 render state first as a plain value, then through real GL calls. A state's
// Apply writes the wanted values into the cache's desired set; the cache's own Apply turns the
// differences from what it last gave into GL calls. The GL tests share that one cache, so after
// touching GL directly they call Reset or correct the applied value by hand.
TEST(RenderStateTest, QueueKinds) {
  struct Case {
    uint32_t flags;
    int src, dst;
    float ref;
    int kind;
  };
  // With the alpha-test bit set, a reference of 1.0 still sorts as opaque and 0.5 as alpha-tested;
  // without the bit the 0.5 is ignored.
  const Case cases[] = {
      {kStateDefaultFlags, 1, 0, 0.0f, kQueueOpaque},
      {kStateDefaultFlags, 6, 0, 0.0f, kQueueBlended},  // blending bit off, factor not one
      {kStateDefaultFlags | kStateBlend, 1, 7, 0.0f, kQueueBlended},
      {kStateDefaultFlags | kStateAlphaTest, 1, 0, 1.0f, kQueueOpaque},
      {kStateDefaultFlags | kStateAlphaTest, 1, 0, 0.5f, kQueueAlphaTested},
      {kStateDefaultFlags, 1, 0, 0.5f, kQueueOpaque},
  };
  for (const Case& c : cases) {
    GLES2RenderState s;
    s.SetFlags(c.flags);
    s.srcFactor = c.src;
    s.dstFactor = c.dst;
    s.alphaRef = c.ref;
    EXPECT_EQ(s.GetQueueKind(), c.kind) << c.flags << " " << c.src << " " << c.ref;
  }
}

TEST(RenderStateTest, CopyEqualsAndHash) {
  GLES2RenderState a, b;
  EXPECT_EQ(a.flags, 0x34u);
  a.SetFlags(kStateBlend);
  a.srcFactor = 6;
  a.alphaRef = 0.25f;
  // Two different ids, so the -1 below shows that CopyFrom drops the id instead of copying it.
  a.cacheId = 12;
  b.cacheId = 7;
  b.CopyFrom(a);
  EXPECT_EQ(b.cacheId, -1);
  EXPECT_TRUE(b.Equals(a));
  EXPECT_EQ(b.Hash(), a.Hash());
  // 0.0f and -0.0f are equal under == and differ in the sign bit alone.
  b.alphaRef = -0.0f;
  a.alphaRef = 0.0f;
  EXPECT_FALSE(b.Equals(a)) << "the reference compares bit for bit";
  b.alphaRef = 0.0f;
  b.extra = 1;
  EXPECT_FALSE(b.Equals(a));
  EXPECT_NE(b.Hash(), a.Hash());
}

TEST(RenderItemTest, StoresWhatItIsGiven) {
  GLES2RenderItem item;
  EXPECT_EQ(item.registration, -1);
  EXPECT_EQ(item.batchable, 1);
  const float p[3] = {1, 2, 3};
  item.SetPosition(p);
  EXPECT_EQ(item.GetPosition()[2], 3.0f);
  const float world[16] = {};
  // The item keeps the pointer, not the sixteen numbers: the check below compares addresses, so a
  // matrix must outlive its use by the item.
  item.SetWorldMatrix(world);
  EXPECT_EQ(item.GetWorldMatrix(), world);
  item.SetBatchable(false);
  EXPECT_EQ(item.batchable, 0);
  item.Register();
  EXPECT_EQ(item.registration, -1);
}

class GLStateCacheTest : public RenderGLTest {};

TEST_F(GLStateCacheTest, ApplyGivesDifferencesAndEverythingAfterReset) {
  GLStateCache& cache = GLStateCache::Get();
  GLES2RenderState state;
  // Culling and depth writes are left out: cullFace is still passed on as GL_FRONT, but
  // GL_CULL_FACE stays off.
  state.SetFlags(kStateBlend | kStateDepthTest);
  state.srcFactor = 6;
  state.dstFactor = 7;
  state.depthFunc = 4;
  state.cullFace = 1;
  state.Apply();
  EXPECT_EQ(cache.desired.blendSrc, GL_SRC_ALPHA);
  EXPECT_EQ(cache.desired.blendDst, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(cache.desired.depthFunc, GL_GREATER);
  EXPECT_EQ(cache.desired.cullFace, GL_FRONT);
  EXPECT_EQ(cache.desired.depthWrite, 0);
  cache.Apply();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_SRC_ALPHA);

  glDisable(GL_BLEND);  // behind the cache's back
  cache.Apply();
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "no difference, no call";
  cache.Reset();
  cache.Apply();
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "after a reset every value is given again";

  GLES2RenderState opaque;
  opaque.Apply();
  cache.Apply();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LESS);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(GLStateCacheTest, RenderTargetsClearOncePerFrame) {
  driver->SetClearColor(0xFF0000FFu);  // opaque blue
  GLES2RenderTarget a;
  GLES2RenderTarget b;
  EXPECT_EQ(a.width, 64) << "sized to the viewport";
  EXPECT_STREQ(a.name.c_str(), "default");
  ASSERT_TRUE(a.Create("a", "", 0, 0));
  EXPECT_EQ(a.width, 512);
  EXPECT_EQ(a.height, 512);
  ASSERT_NE(a.texture, nullptr);
  ASSERT_TRUE(b.Create("b", "", 8, 8));

  auto corner = [](GLES2RenderTarget& t) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(t.framebuffer));
    uint8_t px[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The bind above went past the cache. Without this line the cache could compare the next
    // target with an outdated framebuffer and leave out a bind that is needed.
    GLStateCache::Get().applied.framebuffer = t.framebuffer;
    return std::array<int, 4>{px[0], px[1], px[2], px[3]};
  };
  // Red is told apart from the blue clear by channel: 255 in channel 0 means the paint survived,
  // 255 in channel 2 means a clear. GL's clear colour is left red too, so a blue pixel also shows
  // that the driver's colour was set again.
  auto paint = []() {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  GLStateCache::Get().Reset();
  driver->BeginFrame();
  EXPECT_TRUE(a.Begin(true));
  EXPECT_EQ(corner(a), (std::array<int, 4>{0, 0, 255, 255}));
  paint();
  EXPECT_TRUE(a.Begin(true));
  EXPECT_EQ(corner(a)[0], 255) << "already cleared in this frame";
  // Switching to b makes a lose its cleared mark, so the once-per-frame rule holds while a target
  // stays current.
  b.Begin(true);
  a.Begin(true);
  EXPECT_EQ(corner(a)[2], 255) << "cleared again after another target was current";
  paint();
  driver->EndFrame();
  driver->BeginFrame();
  a.Begin(true);
  EXPECT_EQ(corner(a)[2], 255) << "a new frame clears";
  paint();
  a.Begin(false);
  EXPECT_EQ(corner(a)[0], 255);
  driver->EndFrame();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLStateCache::Get().Reset();
}

}  // namespace
}  // namespace render_test
