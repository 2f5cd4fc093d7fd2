// Material sampling codes as OpenGL parameters: the shared table at its boundaries, and what an
// OpenGL ES 2.0 texture really holds after a bind with each code.
#include <gtest/gtest.h>

#include "PvrFixtures.h"
#include "RenderTestDriver.h"
#include "core/Stream.h"
#include "render/GLTexture.h"
#include "render/gles2/GLES2Texture.h"
#include "support/SamplingCodes.h"

namespace render_test {
namespace {

TEST(SamplingCodes, TableBoundaries) {
  for (const auto& c : ss_test::kWrapCodeCases) EXPECT_EQ(GLWrapMode(c.code), c.mode) << "wrap code " << c.code;
  for (const auto& c : ss_test::kFilterCodeCases) {
    EXPECT_EQ(GLMinFilter(c.filter, c.mipmaps), c.minFilter) << "filter " << c.filter << " mipmaps " << c.mipmaps;
    EXPECT_EQ(GLMagFilter(c.filter), c.magFilter) << "filter " << c.filter;
  }
}

class SamplingCodesGLTest : public RenderGLTest {};

TEST_F(SamplingCodesGLTest, EveryCodeReachesTheTexture) {
  auto param = [](GLenum p) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return static_cast<uint32_t>(v);
  };
  // 2 x 2 with one mip level below, so mipmap filters are allowed.
  std::string payload(4 * 4 + 4, '\x7F');
  PvrHeaderFields h;
  h.width = h.height = 2;
  h.mipmapCount = 1;
  const std::string bytes = PvrBytes(h, payload);
  auto load = [&bytes](GLES2Texture& t) {
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    return t.Load(stream, InternedString("sampling")) != 0;
  };
  for (const auto& c : ss_test::kWrapCodeCases) {
    GLES2Texture t;
    ASSERT_TRUE(load(t));
    t.SetSampling(c.code, c.code, 1, false);
    t.Bind(0);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), c.mode) << "wrap code " << c.code;
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), c.mode) << "wrap code " << c.code;
  }
  for (const auto& c : ss_test::kFilterCodeCases) {
    GLES2Texture t;
    ASSERT_TRUE(load(t));
    t.SetSampling(1, 1, c.filter, c.mipmaps);
    t.Bind(0);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), c.minFilter) << "filter " << c.filter << " mipmaps " << c.mipmaps;
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), c.magFilter) << "filter " << c.filter;
  }
}

}  // namespace
}  // namespace render_test
