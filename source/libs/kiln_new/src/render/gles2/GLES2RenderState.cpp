// Render states into the OpenGL ES 2.0 state cache.
#include "render/gles2/GLES2RenderState.h"

#include "render/gles2/GLStateCache.h"

namespace {
// Translates a render state's flags and small table indexes into OpenGL values and stores them in
// the cache's desired record. No OpenGL call is made here; the state takes effect when the cache
// is applied. Positions in the tables are what render states store, so reordering entries would
// change existing materials.
const GLenum kBlendFactors[11] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
const GLenum kDepthFuncs[6] = {GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
const GLenum kCullFaces[2] = {GL_BACK, GL_FRONT};
}  // namespace

GLenum GLES2RenderState::BlendFactor(int32_t index, GLenum fallback) {
  return (index >= 0 && index < 11) ? kBlendFactors[index] : fallback;
}
GLenum GLES2RenderState::DepthFunc(int32_t index) { return (index >= 0 && index < 6) ? kDepthFuncs[index] : GL_LEQUAL; }
GLenum GLES2RenderState::CullFace(int32_t index) { return (index >= 0 && index < 2) ? kCullFaces[index] : GL_BACK; }

void GLES2RenderState::Apply() {
  GLStateRecord& d = GLStateCache::Get().desired;
  d.blendEnabled = (flags & kStateBlend) ? 1 : 0;
  // The fallbacks ONE and ZERO together make the source simply replace the destination, as if
  // blending were off.
  d.blendSrc = static_cast<GLint>(BlendFactor(srcFactor, GL_ONE));
  d.blendDst = static_cast<GLint>(BlendFactor(dstFactor, GL_ZERO));
  d.depthTest = (flags & kStateDepthTest) ? 1 : 0;
  d.depthWrite = (flags & kStateDepthWrite) ? 1 : 0;
  d.depthFunc = static_cast<GLint>(DepthFunc(depthFunc));
  d.cullEnabled = (flags & kStateCull) ? 1 : 0;
  d.cullFace = static_cast<GLint>(CullFace(cullFace));
}
