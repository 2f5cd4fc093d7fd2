// The OpenGL ES 1.1 driver on a real context: start-up, viewport and 2D projection, queues
// (batching, draw order), the mended faults (strips and unindexed items drawn on their own,
// batches past the pool split, format groups after a list reset, spot lights, the queued
// pass drawn), and pixels read back from the portrait buffer.
#include <cstring>

#include "gles11/GLES11Fixture.h"
#include "render/gles11/GLES11RenderItem.h"
#include "scene/Light.h"

namespace gles11_test {
namespace {

using DriverTest = GLES11Test;

// Colours reach OpenGL ES 1.1 in 256ths (255 arrives as 254): compare within 2.
void ExpectColor(const std::vector<int>& got, const std::vector<int>& want) {
  // A size mismatch only leaves this helper, not the calling test; it keeps the loop from reading
  // past the end of the shorter vector.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 2) << "channel " << k;
}

// The returned pointer is borrowed: `owned` holds the material, so it must outlive the items that
// draw with it. A later push_back may move the unique_ptrs but not the materials, so pointers
// handed out earlier stay valid.
Material* ColourMaterial(std::vector<std::unique_ptr<Material>>* owned, uint32_t argb, bool blended = false) {
  auto m = std::make_unique<Material>();
  m->SetTechniqueByName(InternedString("default3d"));
  m->color = argb;
  // Blending changes the technique's own first render state; with no render state in the material
  // the request is dropped and the material comes back as the technique made it.
  if (blended && !m->renderStates.empty()) {
    RenderState* s = m->renderStates[0];
    // Depth testing and depth writing both go off along with blending on, so overlapping quads all
    // reach the colour buffer and only the draw order decides the mix.
    s->SetFlags((s->flags | kStateBlend) & ~static_cast<uint32_t>(kStateDepthTest | kStateDepthWrite));
    s->srcFactor = 6;
    s->dstFactor = 7;
  }
  owned->push_back(std::move(m));
  return owned->back().get();
}

TEST_F(DriverTest, StartsLikeTheEngineStartsIt) {
  EXPECT_EQ(driver->GetName(), InternedString("GLES1.1"));
  EXPECT_FALSE(driver->SupportsShaders());
  EXPECT_EQ(driver->GetMaxLights(), 8);
  EXPECT_GE(driver->GetMaxTextureUnits(), 1);
  EXPECT_EQ(driver->GetOrientation(), 3);
  EXPECT_NE(driver->FindTechnique(InternedString("DEFAULT3D")), nullptr);
  GLint viewport[4] = {};
  // GL_VIEWPORT returns x, y, width and height, so elements 2 and 3 are the portrait size.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 480);
  // Landscape (0, 0) maps to clip (1, 1) and (480, 320) to (-1, -1).
  const float* p = driver->Projection2D();
  // The matrix is stored by columns. At the origin the first two columns drop out and only the
  // translation in p[12] and p[13] remains.
  EXPECT_NEAR(p[12], 1.0f, 1e-5f);
  EXPECT_NEAR(p[13], 1.0f, 1e-5f);
  // The far corner multiplies the scale terms by up to 480, which magnifies rounding, hence the
  // wider tolerance than for the origin.
  EXPECT_NEAR(p[0] * 480 + p[4] * 320 + p[12], -1.0f, 1e-4f);
  EXPECT_NEAR(p[1] * 480 + p[5] * 320 + p[13], -1.0f, 1e-4f);
  // A second BeginFrame must be refused while a frame is open. One frame is then open, which the
  // first EndFrame closes; the second EndFrame has none to close and returns false.
  EXPECT_FALSE(driver->BeginFrame() && driver->BeginFrame());
  EXPECT_TRUE(driver->EndFrame());
  EXPECT_FALSE(driver->EndFrame());
}

// The two materials are separate objects with equal contents, so a single draw call means that
// items are joined by what their materials hold and not by pointer.
TEST_F(DriverTest, TwoBatchableItemsMakeOneDrawCall) {
  // Declared before the quads so that it is destroyed after them: the items point at these
  // materials until they are deleted.
  std::vector<std::unique_ptr<Material>> materials;
  Material* green = ColourMaterial(&materials, 0xFF00FF00u);
  Material* same = ColourMaterial(&materials, 0xFF00FF00u);
  Quad a(driver, -0.9f, -0.9f, -0.1f, -0.1f), b(driver, 0.1f, 0.1f, 0.9f, 0.9f);
  // Element 13 is the y translation, so b's square, 0.1 to 0.9 in y, should appear at -0.4 to 0.4.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.5f, 0, 1};
  a.item->SetMaterial(green);
  b.item->SetMaterial(same);
  b.item->SetWorldMatrix(shift);
  a.item->Register();
  b.item->Register();
  // Both quads have the same vertex format, so registering them must give one shared group number,
  // which is what lets them meet in a batch.
  EXPECT_EQ(a.item->registration, b.item->registration);
  BeginFrame();
  // The counter keeps running, so the test compares two readings. The second is taken right after
  // Flush, before EndFrame could add anything.
  uint32_t before = driver->DrawCallCount();
  driver->QueueRenderItem(a.item);
  driver->QueueRenderItem(b.item);
  driver->Flush();
  EXPECT_EQ(driver->DrawCallCount() - before, 1u);
  // Entering an empty pool, the first item's range starts at 0 and the second's after it.
  auto* ia = static_cast<GLES11RenderItem*>(a.item);
  auto* ib = static_cast<GLES11RenderItem*>(b.item);
  int32_t firstA = driver->Pool().First(ia->poolHandle), firstB = driver->Pool().First(ib->poolHandle);
  // Either item may enter the pool first. Each has four vertices, so whichever comes second starts
  // at 4.
  EXPECT_TRUE((firstA == 0 && firstB == 4) || (firstA == 4 && firstB == 0));
  EndFrame();
  ExpectColor(PixelAt(ClipToX(-0.5f), ClipToY(-0.5f)), std::vector<int>{0, 255, 0, 255});
  // b went through the pool in world space: moved down by 0.5.
  ExpectColor(PixelAt(ClipToX(0.5f), ClipToY(0.0f)), std::vector<int>{0, 255, 0, 255});
  // Clip (0.5, 0.8) lies inside b's square as built but above the moved one, whose top is 0.4. The
  // clear colour here shows that the world matrix was really applied.
  ExpectColor(PixelAt(ClipToX(0.5f), ClipToY(0.8f)), std::vector<int>{0, 0, 0, 255});
}

// All three items share one material, so only their primitive type and their lack of indices can
// keep them out of a common batch.
TEST_F(DriverTest, StripsAndUnindexedItemsAreDrawnOnTheirOwn) {
  std::vector<std::unique_ptr<Material>> materials;
  Material* blue = ColourMaterial(&materials, 0xFF0000FFu);
  Quad indexed(driver, -0.9f, 0.1f, -0.1f, 0.9f);
  Quad strip(driver, 0.1f, 0.1f, 0.9f, 0.9f);
  Quad unindexed(driver, -0.9f, -0.9f, -0.1f, -0.1f);
  // Strip order: bottom-left, bottom-right, top-left, top-right.
  const float s[12] = {0.1f, 0.1f, 0, 0.9f, 0.1f, 0, 0.1f, 0.9f, 0, 0.9f, 0.9f, 0};
  // Quad stores its corners in a ring. Read as a strip, that order gives the triangles
  // bottom-left, top-left, top-right and top-left, top-right, bottom-right, which overlap and
  // leave the bottom uncovered, so the corners are reordered.
  std::memcpy(strip.positions, s, sizeof s);
  strip.data->primitiveType = kPrimitiveStrip;
  strip.data->SetIndices(nullptr);
  // Without indices, elementCount counts vertices: 4 for the strip here and 6 for the two separate
  // triangles below.
  strip.data->elementCount = 4;
  // Two unindexed triangles.
  static float tri[18] = {-0.9f, -0.9f, 0, -0.1f, -0.1f, 0, -0.9f, -0.1f, 0, -0.9f, -0.9f, 0, -0.1f, -0.9f, 0, -0.1f, -0.1f, 0};
  unindexed.data->vertexCount = 6;
  unindexed.data->SetPositions(tri);
  unindexed.data->SetIndices(nullptr);
  unindexed.data->elementCount = 6;
  for (Quad* q : {&indexed, &strip, &unindexed}) {
    q->item->SetMaterial(blue);
    q->item->Register();
  }
  BeginFrame();
  uint32_t before = driver->DrawCallCount();
  for (Quad* q : {&indexed, &strip, &unindexed}) driver->QueueRenderItem(q->item);
  driver->Flush();
  // Three items and three calls: neither the strip nor the unindexed list was joined to another
  // item.
  EXPECT_EQ(driver->DrawCallCount() - before, 3u);
  EndFrame();
  for (auto xy : {std::make_pair(-0.5f, 0.5f), std::make_pair(0.5f, 0.5f), std::make_pair(-0.5f, -0.5f)}) {
    SCOPED_TRACE(std::to_string(xy.first) + ", " + std::to_string(xy.second));
    ExpectColor(PixelAt(ClipToX(xy.first), ClipToY(xy.second)), std::vector<int>{0, 0, 255, 255});
  }
}

// Quads whose vertex data holds many more vertices than the four the indices use.
struct BigQuad {
  // Only the first four vertices hold corners; the rest stay zero and no index names them. They
  // still count in vertexCount, so a small visible quad takes up a large vertex range.
  BigQuad(RenderDriver* d, float left, float bottom, float right, float top, int vertices)
      : positions(static_cast<size_t>(vertices) * 3, 0.0f) {
    const float p[12] = {left, bottom, 0, left, top, 0, right, top, 0, right, bottom, 0};
    std::copy(p, p + 12, positions.begin());
    data = d->NewVertexData(0, 0, 0, 0, 0);
    data->formatFlags = kVertexPositions;
    data->vertexCount = vertices;
    data->SetPositions(positions.data());
    data->SetIndices(indices);
    data->elementCount = 6;
    data->Commit();
    item = d->NewRenderItem();
    item->SetVertexData(data);
  }
  ~BigQuad() {
    // The item refers to the vertex data, so it goes first. Both were made by the driver, which
    // must still exist when this runs; locals of a test end before TearDown deletes it.
    delete item;
    delete data;
  }
  std::vector<float> positions;
  // With corners 0 bottom-left, 1 top-left, 2 top-right and 3 bottom-right, both triangles, 0-2-1
  // and 0-3-2, run counter-clockwise.
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  VertexData* data = nullptr;
  RenderItem* item = nullptr;
};

// The three quads ask for 3 x 12000 = 36000 vertices in one batch. The test relies on that being
// more than the pool holds, so a larger pool needs a larger count here.
TEST_F(DriverTest, BatchPastThePoolIsSplitAndLosesNoItem) {
  std::vector<std::unique_ptr<Material>> materials;
  Material* red = ColourMaterial(&materials, 0xFFFF0000u);
  BigQuad a(driver, -0.9f, 0.4f, -0.1f, 0.9f, 12000), b(driver, 0.1f, 0.4f, 0.9f, 0.9f, 12000),
      c(driver, -0.9f, -0.9f, -0.1f, -0.4f, 12000);
  for (BigQuad* q : {&a, &b, &c}) {
    q->item->SetMaterial(red);
    q->item->Register();
  }
  BeginFrame();
  for (BigQuad* q : {&a, &b, &c}) driver->QueueRenderItem(q->item);
  driver->Flush();
  EndFrame();
  // One sample inside each quad: an item dropped at a split would leave the black clear colour at
  // its point.
  for (auto xy : {std::make_pair(-0.5f, 0.6f), std::make_pair(0.5f, 0.6f), std::make_pair(-0.5f, -0.6f)}) {
    SCOPED_TRACE(std::to_string(xy.first) + ", " + std::to_string(xy.second));
    ExpectColor(PixelAt(ClipToX(xy.first), ClipToY(xy.second)), std::vector<int>{255, 0, 0, 255});
  }
}

TEST_F(DriverTest, ResetRenderListsNeverMergesTwoFormats) {
  std::vector<std::unique_ptr<Material>> materials;
  Material* green = ColourMaterial(&materials, 0xFF00FF00u);
  Quad withNormals(driver, -0.9f, -0.9f, -0.1f, -0.1f);
  withNormals.item->Register();
  EXPECT_EQ(withNormals.item->registration, 0);
  // The reset empties the format groups but does not touch the items, so withNormals keeps number
  // 0 from before.
  driver->ResetRenderLists();
  EXPECT_EQ(driver->FormatGroupCount(), 0u);
  Quad plain(driver, 0.1f, 0.1f, 0.9f, 0.9f);
  // Dropping normals and uv makes this a different format from withNormals, and as the first one
  // registered after the reset it takes number 0 again.
  plain.data->formatFlags = kVertexPositions;
  plain.item->SetVertexData(plain.data);
  plain.item->Register();
  // The stale number of the first item now also names the second format.
  EXPECT_EQ(plain.item->registration, 0);
  Quad again(driver, -0.9f, 0.1f, -0.1f, 0.9f);
  again.item->Register();
  // This quad has the same format as withNormals, yet gets 1: numbers are handed out anew after a
  // reset, and 0 now belongs to the positions-only format.
  EXPECT_EQ(again.item->registration, 1);
  for (Quad* q : {&withNormals, &plain}) q->item->SetMaterial(green);
  BeginFrame();
  uint32_t before = driver->DrawCallCount();
  driver->QueueRenderItem(withNormals.item);
  driver->QueueRenderItem(plain.item);
  driver->Flush();
  // Both queued items carry number 0 and the same material. Joining them by number alone would
  // give one call and read one item's vertices in the other's format; two calls show that they
  // stayed apart.
  EXPECT_EQ(driver->DrawCallCount() - before, 2u);
  EndFrame();
  ExpectColor(PixelAt(ClipToX(-0.5f), ClipToY(-0.5f)), std::vector<int>{0, 255, 0, 255});
  ExpectColor(PixelAt(ClipToX(0.5f), ClipToY(0.5f)), std::vector<int>{0, 255, 0, 255});
}

TEST_F(DriverTest, BlendedItemsDrawFarFirst) {
  std::vector<std::unique_ptr<Material>> materials;
  Material* red = ColourMaterial(&materials, 0x80FF0000u, true);
  Material* blue = ColourMaterial(&materials, 0x800000FFu, true);
  // The quads cover the same pixels and have the same vertices; only the positions set below, at 2
  // and 8, tell near from far.
  Quad nearQuad(driver, -0.5f, -0.5f, 0.5f, 0.5f), farQuad(driver, -0.5f, -0.5f, 0.5f, 0.5f);
  nearQuad.item->SetMaterial(red);
  farQuad.item->SetMaterial(blue);
  const float nearAt[3] = {0, 0, 2}, farAt[3] = {0, 0, 8};
  nearQuad.item->SetPosition(nearAt);
  farQuad.item->SetPosition(farAt);
  BeginFrame();
  // The near quad is queued first on purpose, so drawing in queue order would give the wrong mix.
  // No Flush follows: EndFrame has to draw what is still queued.
  driver->QueueRenderItem(nearQuad.item);
  driver->QueueRenderItem(farQuad.item);
  EndFrame();
  // Blue first, then red over it: red dominates.
  std::vector<int> p = PixelAt(160, 240);
  // Each layer counts for about half. Blue over black gives 128 blue; red over that gives 128 red
  // and halves the blue to 64. The opposite order would swap the two numbers.
  EXPECT_NEAR(p[0], 128, 3);
  EXPECT_NEAR(p[2], 64, 3);
}

TEST_F(DriverTest, SpotLightLightsLikeAPointLight) {
  // Ambient, emissive and specular are all black, so any brightness in the pixel comes from the
  // diffuse part of the light.
  Technique* lit = AddTechniqueText(PassText(
      "litquad", "<var name=\"Diffuse\" type=\"vec3\" val=\"1 1 1\"/>", "", "",
      "<lighting val=\"1\"/><ambient val=\"0 0 0\"/><diffuse var=\"Diffuse\"/><emissive val=\"0 0 0\"/>"
      "<specular val=\"0 0 0\"/><shininess val=\"0\"/>"));
  Material material;
  material.SetTechnique(lit);
  Quad quad(driver, -1, -1, 1, 1);
  quad.item->SetMaterial(&material);
  for (int kind : {kLightPoint, kLightSpot}) {
    SCOPED_TRACE(kind);
    LightParams light;
    light.SetKind(kind);
    light.m_position = Vector3(0.0f, 0.0f, 10.0f);
    light.m_direction = Vector3(0.0f, 0.0f, 1.0f);  // pointing away from the quad
    light.SetColors(0xFF000000u, 0xFFFFFFFFu, 0xFF000000u);
    // Constant attenuation keeps the light at full strength over its distance of 10, and at the
    // centre it shines straight along the quad's normal.
    light.SetAttenuation(1.0f, 0.0f, 0.0f);
    BeginFrame();
    // A record left with a zero cone (as a zero-filled one starts) must not keep it.
    GLES11StateCache::Get().wanted.lights[0].spotCutoff = 0.0f;
    GLES11StateCache::Get().wanted.lights[0].spotExponent = 128.0f;
    // AddLight fills slot 0 of the shared wanted record, so the values planted above must be in
    // place before it. A cone that was kept or taken from the light would leave the quad dark.
    ASSERT_TRUE(driver->AddLight(&light));
    driver->QueueRenderItem(quad.item);
    EndFrame();
    std::vector<int> p = PixelAt(160, 240);
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 200);
  }
  LightParams extra;
  extra.SetKind(kLightPoint);
  BeginFrame();
  // A new frame starts with no lights, so all eight slots are free again; the ninth light must be
  // refused with false.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(driver->AddLight(&extra));
  EXPECT_FALSE(driver->AddLight(&extra));
  EndFrame();
}

TEST_F(DriverTest, EveryQueuedPassDrawsItself) {
  // The text stops inside the open val attribute, so each use adds its own colour and the closing
  // tags.
  const std::string pass = "<pass target=\"GLES1.1\"><renderstate/><shader><lighting val=\"0\"/><color val=\"";
  Technique* two = AddTechniqueText("<technique name=\"twopass\">" + pass + "1 0 0 1\"/></shader></pass>" + pass +
                                    "0 0 1 1\"/></shader></pass></technique>");
  ASSERT_EQ(two->GetPassCount(), 2);
  Material material;
  material.SetTechnique(two);
  Quad quad(driver, -1, -1, 1, 1);
  quad.item->SetMaterial(&material);
  BeginFrame();
  // The return value is the number of passes queued for the item, here one entry for each of the
  // two.
  EXPECT_EQ(driver->QueueRenderItem(quad.item), 2);
  EndFrame();
  // Pass 1 (blue) follows pass 0 (red) at the same depth.
  ExpectColor(PixelAt(160, 240), std::vector<int>{0, 0, 255, 255});
}

TEST_F(DriverTest, TexturedQuadAndFilledRectangles) {
  // Texels are written as RGBA, so 0xFF0000FF is red, while the colours given to FillRect are
  // ARGB, where the same number would be blue.
  Texture* texture = LoadTexture(driver, PvrRGBA8(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}));
  Material material;
  material.SetTechniqueByName(InternedString("default3d"));
  // The binding has to exist before textureBindings[0][0] can be indexed.
  material.SetTextureBindingCount(0, 1);
  material.textureBindings[0][0].SetTexture(texture);
  material.textureBindings[0][0].filter = 0;
  Quad quad(driver, -1, -1, 1, 1);
  quad.item->SetMaterial(&material);
  BeginFrame();
  driver->QueueRenderItem(quad.item);
  // Draws the queued quad now, so that the rectangles land on top of it.
  driver->Flush();
  driver->Begin2D();
  // Landscape rectangle near the top-left corner of the picture.
  driver->FillRect(ScreenRect{0, 0, 40, 40}, 0xFFFFFF00u);
  driver->FillRect(ScreenRect{50, 50, 10, 10}, 0xFFFF00FFu);
  driver->End2D();
  EndFrame();
  // uv (0, 0) is the first texel (red), at the bottom left of the portrait buffer.
  ExpectColor(PixelAt(40, 400), std::vector<int>{255, 0, 0, 255});
  // This pixel has uv of about (0.88, 0.83), which is the fourth texel, white, and it lies clear
  // of both rectangles.
  ExpectColor(PixelAt(280, 80), std::vector<int>{255, 255, 255, 255});
  // Landscape (20, 20) is the portrait buffer's top-right region.
  std::vector<uint8_t> picture = m_surface->ReadLandscape();
  // Rows are 480 pixels of four bytes, so (20, 20) starts at byte 38480.
  const size_t at = (20u * 480u + 20u) * 4u;
  EXPECT_NEAR(picture[at], 255, 2);
  EXPECT_NEAR(picture[at + 1], 255, 2);
  // The quad is white here, so zero blue shows that the yellow rectangle covered it.
  EXPECT_EQ(picture[at + 2], 0);
  // The material lives until the end of the test, so it lets go of the texture before the texture
  // is deleted.
  material.textureBindings[0][0].SetTexture(nullptr);
  delete texture;
}

}  // namespace
}  // namespace gles11_test
