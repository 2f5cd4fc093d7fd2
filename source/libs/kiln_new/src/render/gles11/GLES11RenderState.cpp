// Render states into the fixed-function state cache.
#include "render/gles11/GLES11RenderState.h"

#include "render/gles11/GLES11StateCache.h"

namespace {
// Turns a pass's flags and blend codes into wanted values of the shared state cache. No OpenGL
// call is made here, so a setting takes effect at the cache's next Apply.
const GLenum kBlendFactors[11] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR,          GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
}  // namespace

// The range check keeps other codes from indexing outside the table: code 6 gives GL_SRC_ALPHA,
// code 11 gives the fallback.
GLenum GLES11RenderState::BlendFactor(int32_t code, GLenum fallback) {
  return (code >= 0 && code < 11) ? kBlendFactors[code] : fallback;
}

void GLES11RenderState::Apply() {
  GLES11StateRecord& w = GLES11StateCache::Get().wanted;
  w.blendEnabled = (flags & kStateBlend) ? 1 : 0;
  w.blendSrc = static_cast<int>(BlendFactor(srcFactor, GL_ONE));
  w.blendDst = static_cast<int>(BlendFactor(dstFactor, GL_ZERO));
  w.depthTest = (flags & kStateDepthTest) ? 1 : 0;
  w.depthWrite = (flags & kStateDepthWrite) ? 1 : 0;
  w.alphaTest = (flags & kStateAlphaTest) ? 1 : 0;
  w.alphaFunc = GL_GEQUAL;
  w.alphaRef = alphaRef;
  w.cullEnabled = (flags & kStateCull) ? 1 : 0;
}
