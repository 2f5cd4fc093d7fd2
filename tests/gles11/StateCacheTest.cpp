// The fixed-function state cache on a real OpenGL ES 1.1 context: it sends only what changed
// (proved by changing OpenGL behind its back and seeing the change survive an apply), and
// after Invalidate it sends everything again.
#include "gles11/GLES11Fixture.h"

namespace gles11_test {
namespace {

using StateCacheTest = GLES11Test;

// The member pointer ties each OpenGL switch to its field in the record, so one loop can test them
// all.
struct Switch {
  const char* name;
  GLenum cap;
  int GLES11StateRecord::*field;
};

const Switch kSwitches[] = {
    {"depth test", GL_DEPTH_TEST, &GLES11StateRecord::depthTest},
    {"culling", GL_CULL_FACE, &GLES11StateRecord::cullEnabled},
    {"alpha test", GL_ALPHA_TEST, &GLES11StateRecord::alphaTest},
    {"blending", GL_BLEND, &GLES11StateRecord::blendEnabled},
    {"lighting", GL_LIGHTING, &GLES11StateRecord::lighting},
    {"fog", GL_FOG, &GLES11StateRecord::fog},
    {"normalize", GL_NORMALIZE, &GLES11StateRecord::normalize},
};

// Each switch goes through the same steps and ends at 0, so neither the next row nor the next test
// starts with it on.
TEST_F(StateCacheTest, SendsOnlyChangesAndEverythingAfterInvalidate) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    cache.wanted.*s.field = 1;
    cache.Apply();
    EXPECT_TRUE(glIsEnabled(s.cap));
    // Behind the cache's back: an unchanged wanted value is not sent again.
    glDisable(s.cap);
    cache.Apply();
    // Apply compares the wanted value with what it last sent, not with OpenGL itself, so the
    // outside change stays.
    EXPECT_FALSE(glIsEnabled(s.cap));
    // Invalidate forgets what was sent but keeps the wanted values, so the next Apply sends the 1
    // again.
    cache.Invalidate();
    cache.Apply();
    EXPECT_TRUE(glIsEnabled(s.cap));
    cache.wanted.*s.field = 0;
    cache.Apply();
    EXPECT_FALSE(glIsEnabled(s.cap));
  }
}

TEST_F(StateCacheTest, TextureUnitEnableAndBindingResentAfterInvalidate) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  // The cache leaves the last unit it touched active; look at unit 0 (and say so).
  auto applyAndLookAtUnit0 = [&cache]() {
    cache.Apply();
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    // The raw calls above bypass the cache. Without this line its record could name another unit
    // as active, and later changes could go to the wrong one.
    cache.applied.activeUnit = 0;
  };
  GLuint names[2] = {0, 0};
  glGenTextures(2, names);
  // Chooses which unit CurrentUnit returns below.
  cache.SetCurrentUnit(0);
  cache.CurrentUnit()->enabled = 1;
  cache.CurrentUnit()->texture = names[0];
  applyAndLookAtUnit0();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[0]);
  glBindTexture(GL_TEXTURE_2D, names[1]);
  glDisable(GL_TEXTURE_2D);
  applyAndLookAtUnit0();
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The foreign texture is still bound, so the unchanged unit was not sent again.
  EXPECT_EQ(static_cast<GLuint>(bound), names[1]);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  cache.Invalidate();
  applyAndLookAtUnit0();
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[0]);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // Switches the unit off before its texture is deleted.
  cache.CurrentUnit()->enabled = 0;
  applyAndLookAtUnit0();
  glDeleteTextures(2, names);
}

TEST_F(StateCacheTest, DepthFunctionWaitsForDepthWrites) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  cache.wanted.depthWrite = 0;
  cache.Apply();
  cache.wanted.depthFunc = GL_ALWAYS;
  cache.Apply();
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  // The new function is held back while depth writes are off, so the earlier GL_LEQUAL still
  // stands.
  EXPECT_EQ(func, GL_LEQUAL);
  cache.wanted.depthWrite = 1;
  cache.Apply();
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_ALWAYS);
  // Restores the function for later tests while writes are still on; with writes off it would be
  // held back too.
  cache.wanted.depthFunc = GL_LEQUAL;
  cache.Apply();
}

TEST_F(StateCacheTest, ColoursGoOutInSixteenthsOfTheByte) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  cache.wanted.color = 0xFFFFFFFFu;
  cache.Apply();
  float c[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, c);
  // Bytes are divided by 256, not 255, so full white falls just short of 1.
  for (float v : c) EXPECT_FLOAT_EQ(v, 255.0f / 256.0f);
  // The value is ARGB, so alpha 0x80 comes out last as 0.5, after 0.25, 0.125 and 0.0625.
  cache.wanted.color = 0x80402010u;
  cache.Apply();
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], 0x40 / 256.0f);
  EXPECT_FLOAT_EQ(c[1], 0x20 / 256.0f);
  EXPECT_FLOAT_EQ(c[2], 0x10 / 256.0f);
  EXPECT_FLOAT_EQ(c[3], 0x80 / 256.0f);
}

TEST_F(StateCacheTest, ModulatingUnitSendsNoEnvironmentColour) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  GLuint name = 0;
  glGenTextures(1, &name);
  // Earlier draws on this context may have left a colour: start from a known one.
  const float zero[4] = {0, 0, 0, 0};
  glActiveTexture(GL_TEXTURE0);
  cache.applied.activeUnit = 0;
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
  // The colour was cleared by a raw call, so the cache must forget what it sent before; otherwise
  // it could skip the red as already sent.
  cache.Invalidate();
  GLES11TextureUnitState* u = cache.WantedUnit(0);
  u->enabled = 1;
  u->texture = name;
  u->envMode = GL_MODULATE;
  u->envColor = 0xFFFF0000u;
  cache.Apply();
  glActiveTexture(GL_TEXTURE0);
  cache.applied.activeUnit = 0;
  float c[4] = {1, 1, 1, 1};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  // c started at 1, so this 0 was read from OpenGL. Modulate does not use the environment colour,
  // so the wanted red was not sent.
  EXPECT_FLOAT_EQ(c[0], 0.0f);
  // Blend mode does use the colour, so the same wanted red now has to go out.
  u->envMode = GL_BLEND;
  cache.Apply();
  glActiveTexture(GL_TEXTURE0);
  cache.applied.activeUnit = 0;
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], 255.0f / 256.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  // Leaves unit 0 modulating and switched off before the texture name is deleted.
  u->envMode = GL_MODULATE;
  u->enabled = 0;
  cache.Apply();
  glDeleteTextures(1, &name);
}

}  // namespace
}  // namespace gles11_test
