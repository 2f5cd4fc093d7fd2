// The OpenGL ES 2.0 driver drawing on a real context: start-up state, filled rectangles in
// the landscape orientation, a textured "default3d" quad, blended ordering, and lines.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "render/RenderTarget.h"
#include "render/gles2/GLStateCache.h"
#include "scene/Light.h"

namespace gles2_test {
namespace {

using DriverTest = GLES2Test;

TEST_F(DriverTest, InitRegistersTargetsAndOnlyTheBuiltIn3DTechnique) {
  EXPECT_EQ(driver->GetName(), InternedString("GLES2.0"));
  EXPECT_TRUE(driver->SupportsShaders());
  // The name is found in upper case too, so the lookup disregards case.
  EXPECT_NE(driver->FindTechnique(InternedString("DEFAULT3D")), nullptr);
  // The 2D techniques cannot be found by name, though the driver does hand out its textured one
  // through its own getter.
  EXPECT_EQ(driver->FindTechnique(InternedString("2dTexture")), nullptr);
  EXPECT_EQ(driver->FindTechnique(InternedString("2dSolid")), nullptr);
  EXPECT_NE(driver->GetTextured2DTechnique(), nullptr);
  for (const char* name : {"default", "previous", "_effect0", "_effect1"})
    EXPECT_NE(driver->FindRenderTarget(InternedString(name)), nullptr) << name;
  SamplerBinding binding;
  // An ASSERT, because the binding holds a meaningful id only when the name was resolved.
  ASSERT_TRUE(driver->ResolveSampler(&binding, InternedString("previous")));
  EXPECT_EQ(binding.autoId, 0x10001);
  // llvmpipe offers 32 units; the driver keeps 8 (texture matrix slots 3 + k).
  EXPECT_GE(driver->GetMaxTextureUnits(), 1);
  EXPECT_LE(driver->GetMaxTextureUnits(), 8);
  // Orientation 3 and the 480 x 320 screen: the portrait buffer is 320 x 480.
  EXPECT_EQ(driver->GetOrientation(), 3);
  RenderTarget* def = driver->FindRenderTarget(InternedString("default"));
  EXPECT_EQ(def->width, 320);
  EXPECT_EQ(def->height, 480);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // OpenGL returns x, y, width and height in that order, so entries 2 and 3 are the size.
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 480);
  for (const char* compile : {"Uniform 'inViewProjMatrix' linked", "Uniform 'inWorldViewProjMatrix' linked"})
    EXPECT_GE(LogCount(compile), 1) << compile;
}

TEST_F(DriverTest, FillRectLandsWhereTheLandscapeScreenPutsIt) {
  BeginFrame(0xFF000000u);
  // Rectangles are left, top, right, bottom in landscape pixels. The probes lie one or two pixels
  // inside and outside the edges, so a turned, mirrored or shifted rectangle misses at least one
  // of them.
  ScreenRect red{10, 20, 110, 60};
  driver->FillRect(red, 0xFFFF0000u);
  ScreenRect green{400, 250, 470, 310};
  driver->FillRect(green, 0xFF00FF00u);
  // The right edge, 290, is left of the left edge, 300. Such a rectangle must draw nothing, which
  // the probe at x = 295 checks.
  ScreenRect inverted{300, 100, 290, 150};
  driver->FillRect(inverted, 0xFFFFFFFFu);
  EndFrame();
  std::vector<uint8_t> pic = Landscape();
  EXPECT_EQ(At(pic, 480, 11, 21), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 108, 58), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 112, 40), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 60, 62), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 8, 40), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 401, 251), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(At(pic, 480, 469, 309), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(At(pic, 480, 295, 120), (std::vector<int>{0, 0, 0, 255}));
}

TEST_F(DriverTest, TranslucentFillBlendsAndLaterOpaqueFillStillCovers) {
  BeginFrame(0xFF0000FFu);
  // Alpha 0x80 is 128 / 255, about 0.502. Red becomes 255 * 0.502 = 128, and the blue background
  // keeps 255 * 0.498 = 127.
  driver->FillRect(ScreenRect{0, 0, 100, 100}, 0x80FF0000u);
  driver->FillRect(ScreenRect{200, 0, 300, 100}, 0xFF00FF00u);
  EndFrame();
  std::vector<uint8_t> pic = Landscape();
  std::vector<int> mixed = At(pic, 480, 50, 50);
  EXPECT_NEAR(mixed[0], 128, 2);
  EXPECT_EQ(mixed[1], 0);
  EXPECT_NEAR(mixed[2], 127, 2);
  EXPECT_EQ(At(pic, 480, 250, 50), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(DriverTest, Default3DQuadSamplesTheRightTexels) {
  // Texel rows from v = 0: (red, green), (blue, white).
  Texture* texture = LoadTexture(driver, PvrRGBA8(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}));
  {
    // The inner block makes the quad and the material end before the texture is deleted.
    Quad quad(driver);
    Material material;
    material.SetTechniqueByName(InternedString("default3d"));
    ASSERT_EQ(material.GetPassCount(), 1);
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(texture);
    material.textureBindings[0][0].filter = 0;
    material.textureBindings[0][0].wrapS = material.textureBindings[0][0].wrapT = 1;
    quad.item->SetMaterial(&material);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    BeginFrame();
    EXPECT_EQ(driver->QueueRenderItem(quad.item), 1);
    EndFrame();
    // The portrait buffer, top row first: v = 0 is the bottom.
    std::vector<uint8_t> buffer = m_surface->ReadPixels();
    // The probes keep well away from the borders between texels. x = 40 gives u = 40 / 320 =
    // 0.125, the left column, and y = 440 from the top gives v = 40 / 480, about 0.083, row 0, so
    // red is expected.
    EXPECT_EQ(At(buffer, 320, 40, 440), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(At(buffer, 320, 280, 440), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(At(buffer, 320, 40, 40), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(At(buffer, 320, 280, 40), (std::vector<int>{255, 255, 255, 255}));
    material.textureBindings[0][0].SetTexture(nullptr);
  }
  delete texture;
}

TEST_F(DriverTest, BlendedQuadsAreDrawnFarFirstAndAlphaTestedNearFirst) {
  Quad nearQuad(driver);
  Quad farQuad(driver);
  Material nearMaterial, farMaterial;
  for (Material* m : {&nearMaterial, &farMaterial}) {
    m->SetTechniqueByName(InternedString("default3d"));
    RenderState* s = m->renderStates[0];
    // Blending is turned on and the depth test off, so the order of drawing alone decides what the
    // pixel shows.
    s->SetFlags((s->flags | kStateBlend) & ~static_cast<uint32_t>(kStateDepthTest));
    s->srcFactor = 6;
    s->dstFactor = 7;
  }
  nearMaterial.color = 0x80FF0000u;
  farMaterial.color = 0x800000FFu;
  nearQuad.item->SetMaterial(&nearMaterial);
  farQuad.item->SetMaterial(&farMaterial);
  const float nearAt[3] = {0, 0, 5}, farAt[3] = {0, 0, 10};
  nearQuad.item->SetPosition(nearAt);
  farQuad.item->SetPosition(farAt);
  BeginFrame(0xFF000000u);
  // The near quad is queued first, against the order needed, so the right colour proves that the
  // queue sorts by distance.
  driver->QueueRenderItem(nearQuad.item);
  driver->QueueRenderItem(farQuad.item);
  // The item stays marked as queued until EndFrame has drawn the queue and cleared the mark.
  EXPECT_EQ(nearQuad.item->queued, 1);
  EndFrame();
  EXPECT_EQ(nearQuad.item->queued, 0);
  EXPECT_FLOAT_EQ(farQuad.item->distance, 10.0f);
  // Far (blue) first, then near (red) over it: red 0.5, blue 0.25.
  std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
  // Blue is drawn to 128 and the red over it leaves 128 * 0.498 = 64. In the opposite order red
  // would be 64 and blue 128.
  EXPECT_NEAR(p[0], 128, 2);
  EXPECT_EQ(p[1], 0);
  EXPECT_NEAR(p[2], 64, 2);
}

// Equal depth and the LESS test: the first quad drawn keeps the pixel, so a pass drawn near
// first shows the near (red) quad although the far (blue) one was queued first, and the hidden
// pixels of the farther quad are never shaded.
TEST_F(DriverTest, AlphaTestedAndOpaqueQuadsOfOneProgramAreDrawnNearFirst) {
  for (const bool alphaTested : {true, false}) {
    SCOPED_TRACE(alphaTested ? "alpha-tested" : "opaque");
    Quad nearQuad(driver), farQuad(driver);
    Material nearMaterial, farMaterial;
    for (Material* m : {&nearMaterial, &farMaterial}) {
      m->SetTechniqueByName(InternedString("default3d"));
      RenderState* s = m->renderStates[0];
      if (alphaTested) {
        s->SetFlags(s->flags | kStateAlphaTest);
        // Both colours have alpha 1, above the reference, so the alpha test discards no pixel and
        // the depth test decides.
        s->alphaRef = 0.5f;
      }
      // Makes sure each round really goes through the queue it is meant for, as the final colour
      // would be the same in both.
      ASSERT_EQ(s->GetQueueKind(), alphaTested ? kQueueAlphaTested : kQueueOpaque);
    }
    nearMaterial.color = 0xFFFF0000u;
    farMaterial.color = 0xFF0000FFu;
    nearQuad.item->SetMaterial(&nearMaterial);
    farQuad.item->SetMaterial(&farMaterial);
    // The quads differ only in y, and by sign as well as by size: 5 must count as nearer than -10.
    const float nearAt[3] = {0, 5, 0}, farAt[3] = {0, -10, 0};
    nearQuad.item->SetPosition(nearAt);
    farQuad.item->SetPosition(farAt);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    BeginFrame(0xFF000000u);
    driver->QueueRenderItem(farQuad.item);
    driver->QueueRenderItem(nearQuad.item);
    EndFrame();
    EXPECT_EQ(At(m_surface->ReadPixels(), 320, 160, 240), (std::vector<int>{255, 0, 0, 255}));
  }
}

TEST_F(DriverTest, LinesAreDrawnInTheirColour) {
  BeginFrame(0xFF000000u);
  const float from[2] = {20.5f, 100.5f}, to[2] = {300.5f, 100.5f};
  driver->DrawLine2D(from, to, 0xFF00FF00u);
  const int16_t a[2] = {100, 200}, b[2] = {100, 300};
  driver->DrawLine2DShort(a, b, 0xFFFF0000u);
  EndFrame();
  std::vector<uint8_t> pic = Landscape();
  // Looks for the colour in the 3 x 3 pixels around a point, because rasterisation may put a thin
  // line one pixel to either side.
  auto nearRow = [&](int x, int y, std::vector<int> colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (At(pic, 480, x + dx, y + dy) == colour) return true;
    return false;
  };
  EXPECT_TRUE(nearRow(150, 100, {0, 255, 0, 255}));
  EXPECT_TRUE(nearRow(100, 250, {255, 0, 0, 255}));
  EXPECT_EQ(At(pic, 480, 150, 150), (std::vector<int>{0, 0, 0, 255}));

  // World-space lines through "default3d": with identity view and projection, clip space.
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);
  BeginFrame(0xFF000000u);
  // Half the buffer is 240 rows high, so 0.00104 is a quarter of a pixel (0.25) above the middle.
  // This keeps the line off the border between two rows, where either could be chosen.
  const float p0[3] = {-1.0f, 0.00104f, 0.0f}, p1[3] = {1.0f, 0.00104f, 0.0f};
  driver->DrawLine3D(p0, p1, 0xFF0000FFu);
  EndFrame();
  std::vector<uint8_t> buffer = m_surface->ReadPixels();
  bool found = false;
  // The middle lies between rows 239 and 240; a few rows on both sides are accepted.
  for (int y = 237; y <= 242; ++y) found = found || At(buffer, 320, 160, y) == std::vector<int>{0, 0, 255, 255};
  EXPECT_TRUE(found);
}

TEST_F(DriverTest, FramesAnd2DBracketsAnswerAsTheyShould) {
  // Begin and End calls answer false when they do not fit the current state: an end with nothing
  // open, or a second begin inside an open pair.
  EXPECT_FALSE(driver->EndFrame());
  ASSERT_TRUE(driver->BeginFrame());
  EXPECT_FALSE(driver->BeginFrame());
  EXPECT_TRUE(driver->Begin2D());
  EXPECT_FALSE(driver->Begin2D());
  EXPECT_TRUE(driver->End2D());
  EXPECT_FALSE(driver->End2D());
  // Read while the frame is open. The rise of exactly one below shows that the refused second
  // EndFrame does not count as a frame.
  uint32_t frame = driver->GetFrameCounter();
  EXPECT_TRUE(driver->EndFrame());
  EXPECT_FALSE(driver->EndFrame());
  EXPECT_EQ(driver->GetFrameCounter(), frame + 1);
  LightParams light;
  light.m_kind = kLightPoint;
  // Eight lights are the limit. The same object is added each time, and every addition takes a
  // place of its own, so the ninth is refused.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(driver->AddLight(&light));
  EXPECT_FALSE(driver->AddLight(&light));
}

TEST_F(DriverTest, ViewportAndProjectionFollowTheOrientation) {
  driver->SetOrientation(0);
  driver->SetViewport(ScreenRect{0, 0, 480, 320});
  // The matrix is stored by columns, so x becomes p[0] * x + p[12] and y becomes p[5] * y + p[13].
  // For the right edge that is 480 * 2 / 480 - 1 = 1.
  const float* p = driver->Projection2D();
  // (0, 0) -> (-1, 1); (W, H) -> (1, -1).
  EXPECT_FLOAT_EQ(p[0] * 0 + p[12], -1.0f);
  EXPECT_FLOAT_EQ(p[5] * 0 + p[13], 1.0f);
  EXPECT_FLOAT_EQ(p[0] * 480 + p[12], 1.0f);
  EXPECT_FLOAT_EQ(p[5] * 320 + p[13], -1.0f);
  // Screen scale 2 doubles the OpenGL viewport of the quarter-turned screen.
  driver->SetOrientation(3);
  SetRenderScreenScale(2.0f);
  driver->SetViewport(ScreenRect{0, 0, 480, 320});
  // The scale is set outside the driver object, so it goes back to 1 before the checks, and the
  // viewport is set once more after them.
  SetRenderScreenScale(1.0f);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The turned screen is 320 x 480, and twice that is 640 x 960.
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 960);
  driver->SetViewport(ScreenRect{0, 0, 480, 320});
  // Kind 1 in orientation 3: rows 0 and 1 swapped, then row 1 negated.
  float view[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // The array is changed in place. Row 0 is (1, 3, 0, 5) and row 1 is (2, 4, 0, 6); afterwards row
  // 0 is (2, 4, 0, 6) and row 1 is (-1, -3, 0, -5). Entries 0 and 12 belong to row 0, entries 1
  // and 13 to row 1.
  driver->SetProjection(kProjectionView, view);
  EXPECT_FLOAT_EQ(view[0], 2);
  EXPECT_FLOAT_EQ(view[1], -1);
  EXPECT_FLOAT_EQ(view[12], 6);
  EXPECT_FLOAT_EQ(view[13], -5);
}

}  // namespace
}  // namespace gles2_test
