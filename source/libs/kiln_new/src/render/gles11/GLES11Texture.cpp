// Creating and binding OpenGL ES 1.1 textures, the warm-up draw, and the entry points the shared
// PVR upload calls.
#include "render/gles11/GLES11Texture.h"

#include <cstring>

#include "render/gles11/GLES11StateCache.h"

namespace {

// Creates, fills and binds textures on top of GLTexture, which gets its OpenGL entry points from
// the table built here on first use. Bind only records wishes in the state cache, and the cache's
// Apply carries them out before a draw. Uploads cannot wait for that: they bind on unit 0 at once
// and then correct the applied record, so that later comparisons still match OpenGL.
const GLTextureCalls& Calls() {
  static const GLTextureCalls calls = [] {
    GLTextureCalls c;
    c.genTextures = &glGenTextures;
    c.deleteTextures = &glDeleteTextures;
    c.bindTexture = &glBindTexture;
    c.texImage2D = &glTexImage2D;
    c.compressedTexImage2D = &glCompressedTexImage2D;
    c.pixelStorei = &glPixelStorei;
    c.getIntegerv = &glGetIntegerv;
    c.getError = &glGetError;
    c.hasPvrtc = &GLES11Texture::HasPvrtc;
    return c;
  }();
  return calls;
}

}  // namespace

GLES11Texture::GLES11Texture() : GLTexture(Calls()) {}

// Asks once and keeps the answer for the whole run. The first call needs a current context,
// because a null extension string is remembered as no support.
bool GLES11Texture::HasPvrtc() {
  static int state = -1;
  if (state < 0) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    state = (ext && std::strstr(ext, "GL_IMG_texture_compression_pvrtc")) ? 1 : 0;
  }
  return state == 1;
}

GLES11Texture::~GLES11Texture() {
  if (glName == 0) return;
  // OpenGL unbinds a deleted texture; the cache must not believe it is still bound.
  GLES11StateCache& cache = GLES11StateCache::Get();
  for (int u = 0; u < cache.UnitCount(); ++u) {
    if (GLES11TextureUnitState* a = cache.AppliedUnit(u)) {
      // OpenGL may give a deleted name to a new texture; with the old record left in place, that
      // texture would compare as already bound and its bind would be skipped.
      if (a->texture == glName) a->texture = 0;
    }
  }
}

void GLES11Texture::BoundForUpload() {
  GLES11StateCache& cache = GLES11StateCache::Get();
  // glBindTexture affects only the active unit, so the name is recorded there.
  if (GLES11TextureUnitState* a = cache.AppliedUnit(cache.applied.activeUnit)) a->texture = glName;
}

void GLES11Texture::UnboundAfterFailure() {
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (GLES11TextureUnitState* a = cache.AppliedUnit(cache.wanted.activeUnit)) a->texture = 0;
}

// Draws one textured triangle with direct OpenGL calls that bypass the cache, then makes the cache
// forget what it believed.
void GLES11Texture::WarmUp() {
  static const float kUV[6] = {0, 0, 1, 0, 0, 1};
  static const float kPositions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (cache.UnitCount() > 1) {
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, glName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A mipmap filter on a texture without mipmaps would make it incomplete, and OpenGL would draw
  // as if texturing were off.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasMipmaps ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, kUV);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, kPositions);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_FOG);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The triangle only makes the upload finish now; it must not show in a frame being drawn.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glFinish();
  // The calls above changed state the cache did not see. Invalidate covers neither the active unit
  // nor the texture now bound, so these are set by hand after it; setting the texture earlier
  // would be undone.
  cache.Invalidate();
  cache.applied.activeUnit = 0;
  cache.wanted.activeUnit = 0;
  if (GLES11TextureUnitState* a = cache.AppliedUnit(0)) a->texture = glName;
  // The warm-up's filters are what this texture object now holds.
  appliedFilter = -1;
}

// Creates the OpenGL name on first use, and leaves unit 0 active with this texture bound in both
// OpenGL and the applied record.
void GLES11Texture::BindNowForUpload() {
  if (glName == 0) glGenTextures(1, &glName);
  useMipmaps = 0;
  Bind(0);
  // Binding only records the wish; an upload needs the texture bound on unit 0 now.
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (cache.applied.activeUnit != 0) {
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    cache.applied.activeUnit = 0;
  }
  glBindTexture(GL_TEXTURE_2D, glName);
  if (GLES11TextureUnitState* a = cache.AppliedUnit(0)) a->texture = glName;
}

uint32_t GLES11Texture::Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) {
  (void)formatName;  // every render texture of this back end is RGBA 5551
  BeginCreate(newName, w, h);
  BindNowForUpload();
  // The null pointer reserves storage with undefined contents. A zero or negative size reserves
  // nothing, though the name is still returned.
  if (w > 0 && h > 0) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
  return glName;
}

bool GLES11Texture::UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) {
  int32_t pw = 0, ph = 0;
  if (!RgbaStorageSize(w, h, pixels, &pw, &ph)) return false;
  BindNowForUpload();
  // Storage is allocated again only when its size changes or it was not RGBA storage before;
  // otherwise the new pixels overwrite the old in place.
  if (!rgbaStorage || pw != width || ph != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    SetRgbaStorage(pw, ph);
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return glGetError() == GL_NO_ERROR;
}

void GLES11Texture::Bind(int unit) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  cache.SetCurrentUnit(unit);
  // Read back because SetCurrentUnit turns an index out of range into 0; the parameters must land
  // on the same unit as the texture.
  unit = cache.wanted.activeUnit;
  GLES11TextureUnitState* u = cache.CurrentUnit();
  GLES11TextureParams* p = cache.Params(unit);
  // Without units, before Init or after Shutdown, there is nowhere to record the wish and the call
  // does nothing.
  if (!u || !p) return;
  u->enabled = 1;
  u->texture = glName;
  const SamplingChanges changes = TakeSamplingChanges();
  // Only settings that changed are flagged; Apply sends them after binding the texture and then
  // clears the flags.
  if (changes.wrapS) {
    p->value[kParamWrapS] = static_cast<int>(changes.wrapSMode);
    p->changed[kParamWrapS] = 1;
  }
  if (changes.wrapT) {
    p->value[kParamWrapT] = static_cast<int>(changes.wrapTMode);
    p->changed[kParamWrapT] = 1;
  }
  if (changes.filters) {
    p->value[kParamMinFilter] = static_cast<int>(changes.minFilter);
    p->value[kParamMagFilter] = static_cast<int>(changes.magFilter);
    p->changed[kParamMinFilter] = 1;
    p->changed[kParamMagFilter] = 1;
  }
}
