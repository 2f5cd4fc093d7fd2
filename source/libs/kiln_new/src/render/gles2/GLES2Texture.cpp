// Creating and binding OpenGL ES 2.0 textures, and the entry points the shared PVR upload calls.
#include "render/gles2/GLES2Texture.h"

#include <cstring>

#include "render/gles2/GLStateCache.h"

namespace {

// Connects the shared GLTexture code to OpenGL ES 2.0 and keeps GLStateCache in step with what is
// really bound. The table built here, once, hands the shared upload its entry points and targets.
// Create and UploadRgba make the storage and go through Bind, which updates both the desired and
// the applied state of a unit. The shared upload binds by itself, so BoundForUpload and
// UnboundAfterFailure correct the applied state afterwards.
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
    c.hasPvrtc = &GLES2Texture::HasPvrtc;
    c.cubeMapTarget = GL_TEXTURE_CUBE_MAP;
    c.cubeFaceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    return c;
  }();
  return calls;
}

}  // namespace

GLES2Texture::GLES2Texture() : GLTexture(Calls()) {}

bool GLES2Texture::HasPvrtc() {
  // -1 means not asked yet. The first answer is kept for the whole run, so the first call needs a
  // current OpenGL context: without one there is no extension string, and "no" would be stored.
  static int state = -1;
  if (state < 0) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    state = (ext && std::strstr(ext, "GL_IMG_texture_compression_pvrtc")) ? 1 : 0;
  }
  return state == 1;
}

void GLES2Texture::BoundForUpload() {
  GLStateCache& cache = GLStateCache::Get();
  // Changes the applied side alone, as this records what OpenGL has bound, not what drawing wants.
  if (GLTextureUnitState* u = cache.AppliedUnit(cache.desired.activeUnit)) {
    u->texture = static_cast<GLint>(glName);
    u->isCubeMap = isCubeMap;
  }
}

void GLES2Texture::UnboundAfterFailure() {
  GLStateCache& cache = GLStateCache::Get();
  if (GLTextureUnitState* u = cache.AppliedUnit(cache.desired.activeUnit)) u->texture = 0;
}

uint32_t GLES2Texture::Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) {
  (void)formatName;  // every render texture of this back end is RGBA 5551
  BeginCreate(newName, w, h);
  if (glName == 0) glGenTextures(1, &glName);
  useMipmaps = 0;
  // glTexImage2D acts on the bound texture, so the name must exist and be bound first. The null
  // pixels reserve storage without filling it.
  Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
  return glName;
}

bool GLES2Texture::UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) {
  int32_t pw = 0, ph = 0;
  if (!RgbaStorageSize(w, h, pixels, &pw, &ph)) return false;
  if (glName == 0) glGenTextures(1, &glName);
  useMipmaps = 0;
  Bind(0);
  // Storage is made again only when its size changes or it was not RGBA before; otherwise the
  // pixels replace the old ones in place. The image is w by h from texel 0, 0, while the storage
  // is pw by ph.
  if (!rgbaStorage || pw != width || ph != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    SetRgbaStorage(pw, ph);
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return glGetError() == GL_NO_ERROR;
}

void GLES2Texture::Bind(int unit) {
  GLStateCache& cache = GLStateCache::Get();
  cache.desired.activeUnit = unit;
  if (GLTextureUnitState* d = cache.DesiredUnit(unit)) {
    d->isCubeMap = isCubeMap;
    d->texture = static_cast<GLint>(glName);
  }
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  cache.applied.activeUnit = unit;
  const GLenum target = isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glBindTexture(target, glName);
  if (GLTextureUnitState* a = cache.AppliedUnit(unit)) {
    a->texture = static_cast<GLint>(glName);
    a->isCubeMap = isCubeMap;
  }
  // Must follow glBindTexture, since glTexParameteri changes the texture bound to the target. Only
  // the settings reported as changed are sent.
  const SamplingChanges changes = TakeSamplingChanges();
  if (changes.wrapS) glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(changes.wrapSMode));
  if (changes.wrapT) glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(changes.wrapTMode));
  if (changes.filters) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(changes.minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(changes.magFilter));
  }
}
