// OpenGL ES 1.1 textures (refused PVR files, sampling parameters recorded once per change and
// reaching OpenGL for every code, mipmap filters, empty render textures) and the batching vertex
// pool (ranges, handles that die with a reset, the one-eighth and 32000-vertex resets).
#include "gles11/GLES11Fixture.h"
#include "render/gles11/GLES11Texture.h"
#include "render/gles11/VertexPool.h"
#include "support/SamplingCodes.h"

namespace gles11_test {
namespace {

using TextureTest = GLES11Test;

TEST_F(TextureTest, RefusedFilesMakeNoTexture) {
  std::string good = PvrRGBA8(1, 1, {0xFFFFFFFFu});
  // Each entry breaks the file in its own way: 51 bytes is one short of the 52-byte header, the
  // second has its whole header but lacks the last texel byte, and the third keeps its full length
  // with a broken magic. Byte 44 is the first letter of "PVR!", after eleven 32-bit words (11 * 4
  // = 44).
  std::vector<std::string> bad = {good.substr(0, 51), good.substr(0, good.size() - 1), good};
  bad[2][44] = 'X';
  for (std::string& bytes : bad) {
    std::unique_ptr<Texture> t(driver->NewTexture());
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
    EXPECT_EQ(t->Load(stream, InternedString("bad")), 0u);
    EXPECT_EQ(static_cast<GLES11Texture*>(t.get())->glName, 0u);
  }
}

TEST_F(TextureTest, SamplingParametersAreRecordedOncePerChange) {
  // A 2 x 2 texture with one mipmap level below it.
  bake::ByteWriter w;
  // The header is 52 bytes long. Its 20 is the size of the texel data that follows: four texels
  // for the 2 x 2 level and one for the 1 x 1 level, 5 * 4 bytes.
  w.U32(52).U32(2).U32(2).U32(1).U32(18).U32(20).U32(32).U32(0).U32(0).U32(0).U32(0).Bytes("PVR!", 4).U32(1);
  for (int i = 0; i < 5; ++i) w.U32(0xFFFFFFFFu);
  std::unique_ptr<Texture> t(LoadTexture(driver, w.AsString()));
  auto* texture = static_cast<GLES11Texture*>(t.get());
  EXPECT_EQ(texture->hasMipmaps, 1);
  GLES11StateCache& cache = GLES11StateCache::Get();
  GLES11TextureParams* p = cache.Params(0);
  ASSERT_NE(p, nullptr);
  texture->SetSampling(0, 1, 2, true);
  texture->Bind(0);
  EXPECT_EQ(cache.WantedUnit(0)->texture, texture->glName);
  EXPECT_EQ(p->value[kParamMinFilter], GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(p->value[kParamMagFilter], GL_LINEAR);
  EXPECT_EQ(p->value[kParamWrapS], GL_REPEAT);
  EXPECT_EQ(p->value[kParamWrapT], GL_CLAMP_TO_EDGE);
  // The flags are cleared by hand, since nothing here applies them, so that those found set
  // afterwards come from the next Bind alone.
  for (uint8_t& c : p->changed) c = 0;
  texture->Bind(0);
  for (uint8_t c : p->changed) EXPECT_EQ(c, 0);
  // Turning only the mipmaps off must flag the min filter and nothing about wrapping.
  texture->SetSampling(0, 1, 2, false);
  texture->Bind(0);
  EXPECT_EQ(p->value[kParamMinFilter], GL_LINEAR);
  EXPECT_EQ(p->changed[kParamMinFilter], 1);
  EXPECT_EQ(p->changed[kParamWrapS], 0);

  std::unique_ptr<Texture> target(driver->NewTexture());
  EXPECT_NE(target->Create(InternedString("rt"), InternedString("rgba"), 64, 32), 0u);
  auto* rt = static_cast<GLES11Texture*>(target.get());
  EXPECT_EQ(rt->useMipmaps, 0);
  EXPECT_FLOAT_EQ(rt->invWidth, 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(rt->invHeight, 1.0f / 32.0f);
}

TEST_F(TextureTest, EverySamplingCodeReachesTheTextureAtTheNextApply) {
  // Reads back what OpenGL holds for the texture bound to the active unit, not what the cache
  // wants, so it tells the new values only after Apply.
  auto param = [](GLenum p) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return static_cast<uint32_t>(v);
  };
  // 2 x 2 with one mip level below, so mipmap filters are allowed.
  bake::ByteWriter w;
  w.U32(52).U32(2).U32(2).U32(1).U32(18).U32(20).U32(32).U32(0).U32(0).U32(0).U32(0).Bytes("PVR!", 4).U32(1);
  for (int i = 0; i < 5; ++i) w.U32(0xFFFFFFFFu);
  const std::string pvr = w.AsString();
  GLES11StateCache& cache = GLES11StateCache::Get();
  // A new texture for each code starts from OpenGL's defaults, as sampling parameters belong to
  // the texture object. A value left by the code before cannot pass for this one.
  for (const auto& c : ss_test::kWrapCodeCases) {
    std::unique_ptr<Texture> t(LoadTexture(driver, pvr));
    t->SetSampling(c.code, c.code, 1, false);
    t->Bind(0);
    cache.Apply();
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), c.mode) << "wrap code " << c.code;
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), c.mode) << "wrap code " << c.code;
  }
  for (const auto& c : ss_test::kFilterCodeCases) {
    std::unique_ptr<Texture> t(LoadTexture(driver, pvr));
    // Both wrap codes stay at 1, so only the filter and the mipmap switch differ between cases.
    t->SetSampling(1, 1, c.filter, c.mipmaps);
    t->Bind(0);
    cache.Apply();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), c.minFilter) << "filter " << c.filter << " mipmaps " << c.mipmaps;
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), c.magFilter) << "filter " << c.filter;
  }
}

TEST(VertexPoolTest, HandlesRangesAndResets) {
  VertexPool pool;
  EXPECT_FALSE(pool.IsValid(0));
  // The ranges are handed out end to end: a covers vertices 0 to 99 and b 100 to 149.
  uint32_t a = pool.Allocate(100);
  uint32_t b = pool.Allocate(50);
  EXPECT_EQ(pool.First(a), 0);
  EXPECT_EQ(pool.First(b), 100);
  EXPECT_NE(pool.GetColors(b), nullptr);
  // Freeing down to fewer than an eighth of the vertices live resets the pool.
  pool.Free(a);
  // With a gone, 50 of 150 vertices are live, more than an eighth (18.75), so there is no reset
  // and b keeps its range.
  EXPECT_TRUE(pool.IsValid(b));
  uint16_t generation = pool.Generation();
  // This range brings the total to 160, an eighth of which is 20. Freeing b then leaves only 10
  // live, so the pool resets and c dies although nobody freed it.
  uint32_t c = pool.Allocate(10);
  pool.Free(b);  // 10 of 160 live
  EXPECT_NE(pool.Generation(), generation);
  EXPECT_FALSE(pool.IsValid(c));
  EXPECT_EQ(pool.TotalVertices(), 0);
  // A range that would pass 32000 vertices resets first.
  uint32_t big = pool.Allocate(31999);
  // 31999 + 2 = 32001 passes the limit, so big is dropped and the new range starts at 0.
  uint32_t more = pool.Allocate(2);
  EXPECT_FALSE(pool.IsValid(big));
  EXPECT_EQ(pool.First(more), 0);
}

TEST_F(TextureTest, FogSettingsReachTheCache) {
  driver->SetFog(0xFF102030u, false, 5.0f, 50.0f, 0.5f, true);
  // This is a reference into the cache, so the checks after the second SetFog see its values
  // without fetching the record again.
  GLES11StateRecord& w = GLES11StateCache::Get().wanted;
  EXPECT_EQ(w.fogMode, GL_EXP);
  EXPECT_FLOAT_EQ(w.fogDensity, 0.0f);
  EXPECT_EQ(w.fogHint, GL_NICEST);
  driver->SetFog(0xFF102030u, true, 5.0f, 50.0f, 0.5f, false);
  EXPECT_EQ(w.fogMode, GL_LINEAR);
  EXPECT_FLOAT_EQ(w.fogStart, 5.0f);
  EXPECT_FLOAT_EQ(w.fogEnd, 50.0f);
  EXPECT_EQ(w.fogColor, 0xFF102030u);
  GLES11StateCache::Get().ApplyFog();
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_LINEAR);
}

}  // namespace
}  // namespace gles11_test
