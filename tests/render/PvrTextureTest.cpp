// PVR textures on a real GLES 2.0 context: every accepted uncompressed format uploaded and
// read back, mip chains and cube faces, sampling parameters, PVRTC refusal without the
// extension, and malformed files refused with a logged reason before any upload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "PvrFixtures.h"
#include "RenderTestDriver.h"
#include "core/Stream.h"
#include "render/PvrFile.h"
#include "render/gles2/GLES2Texture.h"

namespace render_test {
namespace {

using Pixel = std::array<int, 4>;

// Loads a file image from memory and returns what Load returns, which is 0 for a refused file.
// Open takes a non-const pointer, hence the cast; the stream is opened for reading. The bytes have
// to live until Load returns.
uint32_t LoadInto(GLES2Texture& texture, const std::string& bytes) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()),
              const_cast<char*>(bytes.data()));
  return texture.Load(stream, InternedString("fixture"));
}

// The index counts RGBA pixels from the bottom-left one, row by row. A difference of 1 is allowed
// because small channels, such as 5 bits, are scaled to 8 bits with rounding.
void ExpectPixel(const std::vector<uint8_t>& pixels, size_t index, const Pixel& want, const std::string& what) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(pixels[index * 4 + static_cast<size_t>(c)], want[static_cast<size_t>(c)], 1)
        << what << " pixel " << index << " channel " << c;
  }
}

class PvrTextureTest : public RenderGLTest {};

TEST_F(PvrTextureTest, EveryUncompressedFormatReadsBack) {
  struct Case {
    uint32_t format;
    uint32_t bpp;
    std::string texels;  // 2 x 2, bottom row first, as the format stores them
    Pixel expected[4];
  };
  const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, clearWhite{255, 255, 255, 0};
  // Little-endian words with red in the top five bits and alpha in the lowest: 0xF801 is opaque
  // red, 0x07C1 green, 0x003F blue, and 0xFFFE white with alpha 0.
  const std::string w5551("\x01\xF8\xC1\x07\x3F\x00\xFE\xFF", 8);
  // The last texel shows the alpha handling: formats with alpha give it back, while 19, 21 and 22
  // have none and read as 255. In format 23 the first byte is the grey value and the second the
  // alpha, so 80 00 reads as grey 128 with alpha 0.
  const Case cases[] = {
      {1, 16, w5551, {red, green, blue, clearWhite}},
      {17, 16, w5551, {red, green, blue, clearWhite}},
      {16, 16, std::string("\x0F\xF0\x0F\x0F\xFF\x00\xF0\xFF", 8), {red, green, blue, clearWhite}},
      {18, 32, std::string("\xFF\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF\x00", 16),
       {red, green, blue, clearWhite}},
      {19, 16, std::string("\x00\xF8\xE0\x07\x1F\x00\xFF\xFF", 8), {red, green, blue, {255, 255, 255, 255}}},
      {21, 24, std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12),
       {red, green, blue, {255, 255, 255, 255}}},
      {22, 8, std::string("\x00\xFF\x80\x40", 4),
       {{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}, {64, 64, 64, 255}}},
      {23, 16, std::string("\xFF\xFF\x00\xFF\x80\x00\xFF\x80", 8),
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 0}, {255, 255, 255, 128}}},
  };
  TextureReadback readback;
  ASSERT_TRUE(readback.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    PvrHeaderFields h;
    h.flags = c.format;
    h.bitsPerPixel = c.bpp;
    GLES2Texture texture;
    // The header's data size is left at 0, so PvrBytes fills it in from the texels.
    ASSERT_NE(LoadInto(texture, PvrBytes(h, c.texels)), 0u);
    EXPECT_EQ(texture.width, 2);
    EXPECT_EQ(texture.GetByteSize(), c.texels.size());
    EXPECT_TRUE(texture.IsFromFile());
    EXPECT_STREQ(texture.name.c_str(), "fixture");
    // Clamp, nearest and no mipmaps, so a pixel shows one unblended texel. These files have no mip
    // levels, and with a mipmap filter the texture would be incomplete and sample as black.
    // SetSampling goes before Bind, which hands the parameters to OpenGL.
    texture.SetSampling(1, 1, 0, false);
    // Unit 0 is the one the readback's sampler reads.
    texture.Bind(0);
    std::vector<uint8_t> pixels = readback.Read2D(2, 2);
    for (size_t i = 0; i < 4; ++i) ExpectPixel(pixels, i, c.expected[i], "format " + std::to_string(c.format));
  }
}

TEST_F(PvrTextureTest, MipChainAndCubeFaces) {
  TextureReadback readback;
  ASSERT_TRUE(readback.Ok());
  // 4 x 4 RGBA8888 with levels 4x4 red, 2x2 green, 1x1 blue.
  std::string payload;
  for (int i = 0; i < 16; ++i) payload += std::string("\xFF\x00\x00\xFF", 4);
  for (int i = 0; i < 4; ++i) payload += std::string("\x00\xFF\x00\xFF", 4);
  payload += std::string("\x00\x00\xFF\xFF", 4);
  PvrHeaderFields h;
  h.width = h.height = 4;
  // Counts the levels below level 0, so the file holds three.
  h.mipmapCount = 2;
  GLES2Texture mipped;
  ASSERT_NE(LoadInto(mipped, PvrBytes(h, payload)), 0u);
  EXPECT_EQ(mipped.hasMipmaps, 1);
  // 64 + 16 + 4 bytes for the three levels.
  EXPECT_EQ(mipped.GetByteSize(), 84u);
  mipped.SetSampling(1, 1, 0, true);
  mipped.Bind(0);
  // The viewport size selects the level. Four pixels across 4 texels use level 0, two pixels step
  // 2 texels each and use level 1, and one pixel steps 4 and uses level 2. Drawing leaves the
  // texture bound, so one Bind serves the three reads.
  ExpectPixel(readback.Read2D(4, 4), 5, {255, 0, 0, 255}, "level 0");
  ExpectPixel(readback.Read2D(2, 2), 0, {0, 255, 0, 255}, "level 1");
  ExpectPixel(readback.Read2D(1, 1), 0, {0, 0, 255, 255}, "level 2");

  // Six 1 x 1 RGB888 faces, +X red, -X green, +Y blue, -Y white, +Z black, -Z grey.
  const std::string faces("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80", 18);
  PvrHeaderFields c;
  c.width = c.height = 1;
  // The low byte is the pixel format; the higher bits are flags, and this one together with six
  // surfaces gives a cube map.
  c.flags = 21 | 0x1000;
  c.bitsPerPixel = 24;
  c.surfaceCount = 6;
  GLES2Texture cube;
  ASSERT_NE(LoadInto(cube, PvrBytes(c, faces)), 0u);
  EXPECT_EQ(cube.isCubeMap, 1);
  cube.SetSampling(1, 1, 0, false);
  cube.Bind(0);
  for (int f = 0; f < 6; ++f) {
    // The expected colour comes from the payload itself, 3 bytes per face, in the same face order
    // as the readback's directions.
    const uint8_t* rgb = reinterpret_cast<const uint8_t*>(faces.data()) + f * 3;
    ExpectPixel(readback.ReadCubeFace(f), 0, {rgb[0], rgb[1], rgb[2], 255}, "face " + std::to_string(f));
  }
}

TEST_F(PvrTextureTest, BindGivesOnlyChangedSamplingParameters) {
  std::string payload(16 * 4 + 4 * 4 + 4, '\x7F');
  PvrHeaderFields h;
  h.width = h.height = 4;
  h.mipmapCount = 2;
  GLES2Texture t;
  ASSERT_NE(LoadInto(t, PvrBytes(h, payload)), 0u);
  // Asks about the texture bound on the active unit, so it describes t only after Bind.
  auto param = [](GLenum p) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return v;
  };
  t.Bind(0);  // defaults: clamp, linear, mipmaps
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  // Unchanged parameters are not given again: a value set behind the texture's back stays.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // The texture compares its settings with those it gave last time, not with what OpenGL holds, so
  // direct changes stay until a setting differs.
  t.Bind(0);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  // Both the wrap mode and the filter now differ from the last ones given, so they are sent and
  // replace the values set directly.
  t.SetSampling(0, 1, 2, true);
  t.Bind(0);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  t.SetSampling(0, 1, 2, false);
  t.Bind(0);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR) << "without useMipmaps no mipmap filter";
  EXPECT_EQ(GLStateCache::Get().applied.units[0].texture, static_cast<GLint>(t.glName));
}

TEST_F(PvrTextureTest, MalformedFilesAreRefusedBeforeUpload) {
  const std::string pixels4(16, '\x11');  // 2 x 2 RGBA8888
  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;
  };
  // Builds a file from the default header after one edit. The default payload of 16 bytes is
  // exactly one 2 x 2 RGBA8888 level, so what is refused comes from the edit or the payload passed
  // with it.
  auto with = [&](auto edit, std::string payload = std::string(16, '\x11')) {
    PvrHeaderFields h;
    edit(h);
    return PvrBytes(h, payload);
  };
  const std::string good = with([](PvrHeaderFields&) {});
  // Several cases are consistent in total size and fail only on a closer check. At 8 bits per
  // pixel a 4 x 4 level would fit the 16 bytes, but format 18 uploads 64. One extra mip level
  // needs 16 + 4 = 20 bytes. Two surfaces of 0x80000000 bytes make 2^32, which is 0 in 32 bits and
  // would match the empty payload. The huge level needs 2^34 bytes, also 0 in 32 bits. Seven
  // surfaces of 16 bytes match their 112 bytes, so only the surface count is wrong.
  std::vector<Case> cases = {
      {"empty", "", "shorter than the 52-byte header"},
      {"short header", good.substr(0, 51), "shorter than the 52-byte header"},
      {"header size 44", with([](PvrHeaderFields& h) { h.headerSize = 44; }), "header size 44"},
      {"wrong tag", with([](PvrHeaderFields& h) { h.tag = "PVR?"; }), "tag"},
      {"one byte short", good.substr(0, good.size() - 1), "follow the header"},
      {"one byte over", good + "x", "follow the header"},
      {"format 0", with([](PvrHeaderFields& h) { h.flags = 0; }), "pixel format 0"},
      {"format 20", with([](PvrHeaderFields& h) { h.flags = 20; }), "pixel format 20"},
      {"format 26", with([](PvrHeaderFields& h) { h.flags = 26; }), "pixel format 26"},
      {"format 255", with([](PvrHeaderFields& h) { h.flags = 255 | 0x1000; }), "pixel format 255"},
      {"bits per pixel understate the upload",
       with([](PvrHeaderFields& h) { h.width = h.height = 4; h.bitsPerPixel = 8; }), "level needs bytes"},
      {"mip levels past the data", with([](PvrHeaderFields& h) { h.mipmapCount = 1; }), "level needs bytes"},
      {"too many mip levels", with([](PvrHeaderFields& h) { h.mipmapCount = 40; }), "mipmap count 40"},
      {"size product wraps in 32 bits",
       with([](PvrHeaderFields& h) { h.dataSize = 0x80000000u; h.surfaceCount = 2; }, ""), "follow the header"},
      {"huge level", with([](PvrHeaderFields& h) { h.width = h.height = 0x10000; }), "level needs bytes"},
      {"seven surfaces", with([](PvrHeaderFields& h) { h.surfaceCount = 7; h.dataSize = 16; }, std::string(112, 'x')),
       "7 surfaces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so the count of 1 below belongs to this file alone.
    LogCapture log;
    GLES2Texture texture;
    EXPECT_EQ(LoadInto(texture, c.bytes), 0u);
    EXPECT_EQ(texture.glName, 0u);
    EXPECT_EQ(LogCapture::Count(c.logged), 1) << LogCapture::All();
  }
  // No surfaces in exactly 52 bytes: accepted, nothing uploaded.
  GLES2Texture empty;
  // The stated 16 bytes times 0 surfaces is 0, which agrees with the empty payload.
  EXPECT_NE(LoadInto(empty, with([](PvrHeaderFields& h) { h.surfaceCount = 0; h.dataSize = 16; }, "")), 0u);
  EXPECT_EQ(empty.GetByteSize(), 0u);
}

TEST_F(PvrTextureTest, PvrtcIsRefusedWithoutTheExtension) {
  if (GLES2Texture::HasPvrtc()) GTEST_SKIP() << "this OpenGL offers PVRTC";
  // 8 x 8 PVRTC 4 bpp: 2 x 2 blocks of 8 bytes.
  PvrHeaderFields h;
  h.width = h.height = 8;
  h.flags = 25 | 0x8000;
  h.bitsPerPixel = 4;
  const std::string file = PvrBytes(h, std::string(32, '\0'));
  LogCapture log;
  GLES2Texture first, second;
  GLint bound = 0;
  // The binding is noted first, so that a refused load can be shown to leave it untouched.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(LoadInto(first, file), 0u);
  // The second load is refused like the first but adds no log line.
  EXPECT_EQ(LoadInto(second, file), 0u);
  EXPECT_EQ(first.glName, 0u);
  GLint after = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
  EXPECT_EQ(after, bound) << "refused before any OpenGL call";
  EXPECT_EQ(LogCapture::Count("PVRTC"), 1) << "logged once";
}

TEST(PvrFileTest, CompressedLevelSizesKeepTheirMinimums) {
  // 256 x 128 PVRTC 4 bpp with 8 mip levels below level 0.
  const uint64_t expected[] = {16384, 4096, 1024, 256, 64, 32, 32, 32, 32};
  std::string payload;
  uint64_t total = 0;
  // The sum is 21952 bytes, since the payload has to match the levels exactly.
  for (uint64_t s : expected) total += s;
  PvrHeaderFields h;
  h.width = 256;
  h.height = 128;
  h.mipmapCount = 8;
  h.flags = 25;
  h.bitsPerPixel = 4;
  const std::string bytes = PvrBytes(h, std::string(total, '\0'));
  PvrFile file;
  std::string reason;
  ASSERT_TRUE(file.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &reason)) << reason;
  ASSERT_EQ(file.levels.size(), 9u);
  // Level 0 is 256 * 128 * 4 / 8 = 16384 bytes, and each level down to 16 x 8 takes a quarter of
  // the one above. The 8 x 4 level would be 16 bytes but is raised to the minimum of 32, as are
  // the smaller ones.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(file.levels[i].size, expected[i]) << "level " << i;
  EXPECT_EQ(file.levels[7].width, 2u);
  EXPECT_EQ(file.levels[8].width, 1u);
  EXPECT_FALSE(file.hasAlpha);
  PvrFormatInfo two = *FindPvrFormat(24);
  // 16 * 16 * 2 / 8 = 64 bytes; the 1 x 1 level below is raised to the same minimum of 32.
  EXPECT_EQ(PvrLevelSize(two, 16, 16), 64u);
  EXPECT_EQ(PvrLevelSize(two, 1, 1), 32u);
}

TEST_F(PvrTextureTest, CreateMakesAnEmptyRenderTexture) {
  GLES2Texture t;
  EXPECT_NE(t.Create("rt", "rgba", 16, 8), 0u);
  EXPECT_EQ(t.width, 16);
  // The stored inverse is 1 / 8.
  EXPECT_FLOAT_EQ(t.invHeight, 0.125f);
  EXPECT_FALSE(t.IsFromFile());
  // OpenGL keeps an error until it is asked for, so this one check covers the calls made by
  // Create.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace render_test
