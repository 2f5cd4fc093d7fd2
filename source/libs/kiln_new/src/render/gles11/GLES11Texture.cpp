// Loading, creating and binding OpenGL ES 1.1 textures. A PVR file is checked whole before any
// OpenGL call; a failed load leaves no OpenGL texture behind.
#include "render/gles11/GLES11Texture.h"

#include <cstring>
#include <string>

#include "core/Memory.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/PvrFile.h"
#include "render/gles11/GLES11StateCache.h"

namespace {

void ClearGLErrors() {
  for (int i = 0; i < 100 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

GLenum WrapMode(int32_t code) { return (code >= 1 && code <= 4) ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

}  // namespace

bool GLES11Texture::HasPvrtc() {
  static int state = -1;
  if (state < 0) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    state = (ext && std::strstr(ext, "GL_IMG_texture_compression_pvrtc")) ? 1 : 0;
  }
  return state == 1;
}

GLES11Texture::~GLES11Texture() {
  if (glName != 0) {
    GLES11StateCache& cache = GLES11StateCache::Get();
    // OpenGL unbinds a deleted texture; the cache must not believe it is still bound.
    for (int u = 0; u < cache.UnitCount(); ++u) {
      if (GLES11TextureUnitState* a = cache.AppliedUnit(u)) {
        if (a->texture == glName) a->texture = 0;
      }
    }
    glDeleteTextures(1, &glName);
  }
  glName = 0;
  MemoryTracker::RemoveTextureBytes(byteSize);
}

void GLES11Texture::FailLoad() {
  width = 0;
  height = 0;
  if (glName != 0) glDeleteTextures(1, &glName);
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (GLES11TextureUnitState* a = cache.AppliedUnit(cache.wanted.activeUnit)) a->texture = 0;
  glBindTexture(GL_TEXTURE_2D, 0);
  glName = 0;
}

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
  cache.Invalidate();
  cache.applied.activeUnit = 0;
  cache.wanted.activeUnit = 0;
  if (GLES11TextureUnitState* a = cache.AppliedUnit(0)) a->texture = glName;
  // The warm-up's filters are what this texture object now holds.
  appliedFilter = -1;
}

uint32_t GLES11Texture::Load(MemoryStream& stream, const InternedString& newName) {
  if (!newName.IsNull() && newName.length() > 0) name = newName;
  loaded = 1;
  const char* label = name.IsNull() ? "" : name.c_str();
  ClearGLErrors();

  PvrFile file;
  std::string reason;
  if (!file.Parse(stream.Data(), static_cast<size_t>(stream.GetLength() > 0 ? stream.GetLength() : 0), &reason)) {
    Log("texture '%s': PVR refused: %s", label, reason.c_str());
    return 0;
  }
  if (file.format.compressed && !HasPvrtc()) {
    static bool logged = false;
    if (!logged) {
      Log("texture '%s': PVRTC textures need GL_IMG_texture_compression_pvrtc, which this OpenGL lacks", label);
      logged = true;
    }
    return 0;
  }
  const PvrUpload upload = PvrUploadFor(file);
  hasMipmaps = file.hasMipmaps ? 1 : 0;
  isCubeMap = file.isCubeMap ? 1 : 0;
  hasAlpha = file.hasAlpha ? 1 : 0;

  if (glName != 0) {
    // Loading again replaces the earlier texture.
    glDeleteTextures(1, &glName);
    glName = 0;
    MemoryTracker::RemoveTextureBytes(byteSize);
    byteSize = 0;
  }
  glGenTextures(1, &glName);
  if (glName == 0) {
    Log("texture '%s': OpenGL gave no texture name", label);
    return 0;
  }
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (GLES11TextureUnitState* a = cache.AppliedUnit(cache.applied.activeUnit)) a->texture = glName;
  glBindTexture(GL_TEXTURE_2D, glName);
  if (GLenum error = glGetError(); error != GL_NO_ERROR) {
    Log("texture '%s': binding failed with OpenGL error 0x%04X", label, error);
    FailLoad();
    return 0;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  if (alignment != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  width = static_cast<int32_t>(file.header.width);
  height = static_cast<int32_t>(file.header.height);
  invWidth = file.header.width >= 1 ? 1.0f / static_cast<float>(file.header.width) : 0.0f;
  invHeight = file.header.height >= 1 ? 1.0f / static_cast<float>(file.header.height) : 0.0f;

  bool failed = false;
  uint64_t uploaded = 0;
  for (const PvrLevel& level : file.levels) {
    const uint8_t* data = stream.Data() + level.offset;
    GLsizei w = static_cast<GLsizei>(level.width);
    GLsizei h = static_cast<GLsizei>(level.height);
    uploaded += level.size;
    if (upload.compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level.level), upload.compressed, w, h, 0,
                             static_cast<GLsizei>(level.size), data);
    } else {
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level.level), static_cast<GLint>(upload.format), w, h, 0,
                   upload.format, upload.type, data);
    }
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
      if (upload.compressed && level.width != level.height)
        Log("glCompressedTexImage2D failed possibly because the texture is not square");
      Log("texture '%s': upload of surface %u level %u (%u x %u) failed with OpenGL error 0x%04X", label,
          level.surface, level.level, level.width, level.height, error);
      failed = true;
      break;
    }
  }
  if (alignment != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  byteSize = uploaded > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(uploaded);
  if (failed) FailLoad();
  else WarmUp();
  MemoryTracker::AddTextureBytes(byteSize);
  appliedWrapS = -1;
  appliedWrapT = -1;
  appliedFilter = -1;
  appliedUseMipmaps = useMipmaps ? 0 : 1;
  return glName;
}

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
  appliedWrapS = -1;
  appliedWrapT = -1;
  appliedFilter = -1;
  appliedUseMipmaps = useMipmaps ? 0 : 1;
  name = newName;
  width = w;
  height = h;
  invWidth = w >= 1 ? 1.0f / static_cast<float>(w) : 0.0f;
  invHeight = h >= 1 ? 1.0f / static_cast<float>(h) : 0.0f;
  rgbaStorage = 0;
  BindNowForUpload();
  if (w > 0 && h > 0) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
  return glName;
}

bool GLES11Texture::UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) {
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || !pixels) return false;
  int32_t pw = 1, ph = 1;
  while (pw < w) pw <<= 1;
  while (ph < h) ph <<= 1;
  BindNowForUpload();
  if (!rgbaStorage || pw != width || ph != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    rgbaStorage = 1;
    width = pw;
    height = ph;
    invWidth = 1.0f / static_cast<float>(pw);
    invHeight = 1.0f / static_cast<float>(ph);
    byteSize = static_cast<uint32_t>(pw * ph * 4);
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return glGetError() == GL_NO_ERROR;
}

void GLES11Texture::Bind(int unit) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  cache.SetCurrentUnit(unit);
  unit = cache.wanted.activeUnit;
  GLES11TextureUnitState* u = cache.CurrentUnit();
  GLES11TextureParams* p = cache.Params(unit);
  if (!u || !p) return;
  u->enabled = 1;
  u->texture = glName;
  bool changed = false;
  if (appliedUseMipmaps != useMipmaps) {
    appliedUseMipmaps = useMipmaps;
    changed = true;
  }
  if (appliedFilter != filter) {
    appliedFilter = filter;
    changed = true;
  }
  if (appliedWrapS != wrapS) {
    appliedWrapS = wrapS;
    p->value[kParamWrapS] = static_cast<int>(WrapMode(wrapS));
    p->changed[kParamWrapS] = 1;
  }
  if (appliedWrapT != wrapT) {
    appliedWrapT = wrapT;
    p->value[kParamWrapT] = static_cast<int>(WrapMode(wrapT));
    p->changed[kParamWrapT] = 1;
  }
  if (changed) {
    GLenum mag = filter == 0 ? GL_NEAREST : GL_LINEAR;
    GLenum min = mag;
    if (hasMipmaps && useMipmaps)
      min = filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    p->value[kParamMinFilter] = static_cast<int>(min);
    p->value[kParamMagFilter] = static_cast<int>(mag);
    p->changed[kParamMinFilter] = 1;
    p->changed[kParamMagFilter] = 1;
  }
}
