// Loading, creating and binding OpenGL ES 2.0 textures. A PVR file is checked whole before
// any OpenGL call; a failed load leaves no OpenGL texture behind.
#include "render/gles2/GLES2Texture.h"

#include <cstring>
#include <string>

#include "core/Memory.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/PvrFile.h"
#include "render/gles2/GLStateCache.h"

namespace {

void ClearGLErrors() {
  for (int i = 0; i < 100 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

bool GLES2Texture::HasPvrtc() {
  static int state = -1;
  if (state < 0) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    state = (ext && std::strstr(ext, "GL_IMG_texture_compression_pvrtc")) ? 1 : 0;
  }
  return state == 1;
}

GLenum GLES2Texture::WrapMode(int32_t code) {
  return (code >= 1 && code <= 4) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

GLES2Texture::~GLES2Texture() {
  if (glName != 0) glDeleteTextures(1, &glName);
  glName = 0;
  MemoryTracker::RemoveTextureBytes(byteSize);
}

void GLES2Texture::FailLoad() {
  width = 0;
  height = 0;
  if (glName != 0) glDeleteTextures(1, &glName);
  GLStateCache& cache = GLStateCache::Get();
  if (GLTextureUnitState* u = cache.AppliedUnit(cache.desired.activeUnit)) u->texture = 0;
  glBindTexture(GL_TEXTURE_2D, 0);
  glName = 0;
}

uint32_t GLES2Texture::Load(MemoryStream& stream, const InternedString& newName) {
  if (!newName.IsNull() && newName.length() > 0) name = newName;
  fromFile = 1;
  const char* label = name.IsNull() ? "" : name.c_str();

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
  const GLenum bindTarget = isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;

  ClearGLErrors();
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
  GLStateCache& cache = GLStateCache::Get();
  if (GLTextureUnitState* u = cache.AppliedUnit(cache.desired.activeUnit)) {
    u->texture = static_cast<GLint>(glName);
    u->isCubeMap = isCubeMap;
  }
  glBindTexture(bindTarget, glName);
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
    GLenum target = isCubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + level.surface : GL_TEXTURE_2D;
    const uint8_t* data = stream.Data() + level.offset;
    GLsizei w = static_cast<GLsizei>(level.width);
    GLsizei h = static_cast<GLsizei>(level.height);
    if (upload.compressed) {
      uploaded += level.size;
      glCompressedTexImage2D(target, static_cast<GLint>(level.level), upload.compressed, w, h, 0,
                             static_cast<GLsizei>(level.size), data);
    } else {
      uploaded += level.size;
      glTexImage2D(target, static_cast<GLint>(level.level), static_cast<GLint>(upload.format), w, h, 0, upload.format,
                   upload.type, data);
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
  MemoryTracker::AddTextureBytes(byteSize);
  appliedWrapS = -1;
  appliedWrapT = -1;
  appliedFilter = -1;
  appliedUseMipmaps = useMipmaps ? 0 : 1;
  return glName;
}

uint32_t GLES2Texture::Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) {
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
  if (glName == 0) glGenTextures(1, &glName);
  useMipmaps = 0;
  Bind(0);
  rgbaStorage = 0;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
  return glName;
}

bool GLES2Texture::UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) {
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || !pixels) return false;
  int32_t pw = 1, ph = 1;
  while (pw < w) pw <<= 1;
  while (ph < h) ph <<= 1;
  if (glName == 0) glGenTextures(1, &glName);
  useMipmaps = 0;
  Bind(0);
  if (!rgbaStorage || pw != width || ph != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    MemoryTracker::RemoveTextureBytes(byteSize);
    MemoryTracker::AddTextureBytes(static_cast<size_t>(pw) * ph * 4);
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
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapMode(wrapS)));
  }
  if (appliedWrapT != wrapT) {
    appliedWrapT = wrapT;
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapMode(wrapT)));
  }
  if (changed) {
    GLenum mag = filter == 0 ? GL_NEAREST : GL_LINEAR;
    GLenum min = mag;
    if (hasMipmaps && useMipmaps) {
      min = filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
  }
}
