// The textures' shared tables and PVR upload. A PVR file is checked whole before any OpenGL
// call; a failed load leaves no OpenGL texture behind.
#include "render/GLTexture.h"

#include <string>

#include "core/Memory.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/PvrFile.h"

namespace {

constexpr uint32_t kGLNoError = 0;
constexpr uint32_t kGLTexture2D = 0x0DE1;
constexpr uint32_t kGLUnpackAlignment = 0x0CF5;

}  // namespace

// Codes 1 to 4 all clamp to the edge; any other value repeats.
uint32_t GLWrapMode(int32_t code) { return (code >= 1 && code <= 4) ? kGLClampToEdge : kGLRepeat; }

uint32_t GLMagFilter(int32_t filter) { return filter == 0 ? kGLNearest : kGLLinear; }

uint32_t GLMinFilter(int32_t filter, bool mipmapped) {
  // Without a mipmap chain a mipmap filter would leave the OpenGL texture incomplete, so the plain
  // filter is used.
  if (!mipmapped) return GLMagFilter(filter);
  return filter == 2 ? kGLLinearMipmapLinear : (filter == 1 ? kGLLinearMipmapNearest : kGLNearestMipmapNearest);
}

GLTexture::~GLTexture() {
  // This calls OpenGL, so the context that holds the texture must be current when the object is
  // destroyed.
  if (glName != 0) m_gl.deleteTextures(1, &glName);
  glName = 0;
  MemoryTracker::RemoveTextureBytes(byteSize);
}

void GLTexture::ClearErrors() {
  // The limit keeps this from looping forever when getError goes on reporting an error, as it may
  // without a working context.
  for (int i = 0; i < 100 && m_gl.getError() != kGLNoError; ++i) {}
}

void GLTexture::FailLoad() {
  width = 0;
  height = 0;
  // The name is deleted before it is zeroed below, and binding 0 leaves no dead texture bound.
  if (glName != 0) m_gl.deleteTextures(1, &glName);
  UnboundAfterFailure();
  m_gl.bindTexture(kGLTexture2D, 0);
  glName = 0;
}

void GLTexture::ForgetAppliedSampling() {
  appliedWrapS = -1;
  appliedWrapT = -1;
  appliedFilter = -1;
  // Set to the opposite of the wanted value, so the next TakeSamplingChanges is sure to see a
  // difference and send the filters.
  appliedUseMipmaps = useMipmaps ? 0 : 1;
}

// Compares the wanted sampling with what was last applied and returns the differences. It records
// them as applied at once, so the caller must pass them to OpenGL; a second call without new
// settings returns no changes.
GLTexture::SamplingChanges GLTexture::TakeSamplingChanges() {
  SamplingChanges changes;
  if (appliedUseMipmaps != useMipmaps) {
    appliedUseMipmaps = useMipmaps;
    changes.filters = true;
  }
  if (appliedFilter != filter) {
    appliedFilter = filter;
    changes.filters = true;
  }
  if (appliedWrapS != wrapS) {
    appliedWrapS = wrapS;
    changes.wrapS = true;
    changes.wrapSMode = GLWrapMode(wrapS);
  }
  if (appliedWrapT != wrapT) {
    appliedWrapT = wrapT;
    changes.wrapT = true;
    changes.wrapTMode = GLWrapMode(wrapT);
  }
  // The minification filter depends on both the filter and the mipmap switch, so a change in
  // either sends both filters again.
  if (changes.filters) {
    changes.magFilter = GLMagFilter(filter);
    changes.minFilter = GLMinFilter(filter, hasMipmaps && useMipmaps);
  }
  return changes;
}

void GLTexture::BeginCreate(const InternedString& newName, int32_t w, int32_t h) {
  ForgetAppliedSampling();
  name = newName;
  width = w;
  height = h;
  // A size below 1 gives 0 here, avoiding a division by zero.
  invWidth = w >= 1 ? 1.0f / static_cast<float>(w) : 0.0f;
  invHeight = h >= 1 ? 1.0f / static_cast<float>(h) : 0.0f;
  rgbaStorage = 0;
}

bool GLTexture::RgbaStorageSize(int32_t w, int32_t h, const uint8_t* pixels, int32_t* pw, int32_t* ph) {
  // The limit also bounds the doubling below, which rounds each side up to a power of two: 480 x
  // 320 becomes 512 x 512.
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || !pixels) return false;
  *pw = 1;
  *ph = 1;
  while (*pw < w) *pw <<= 1;
  while (*ph < h) *ph <<= 1;
  return true;
}

void GLTexture::SetRgbaStorage(int32_t pw, int32_t ph) {
  // The old byte count must come off before byteSize is replaced, or the tracker's total would
  // drift.
  MemoryTracker::RemoveTextureBytes(byteSize);
  MemoryTracker::AddTextureBytes(static_cast<size_t>(pw) * ph * 4);
  rgbaStorage = 1;
  // The size becomes that of the padded storage, so texel coordinates scale by it: an image 480
  // wide stored in 512 uses 1/512.
  width = pw;
  height = ph;
  invWidth = 1.0f / static_cast<float>(pw);
  invHeight = 1.0f / static_cast<float>(ph);
  byteSize = static_cast<uint32_t>(pw * ph * 4);
}

uint32_t GLTexture::Load(MemoryStream& stream, const InternedString& newName) {
  if (!newName.IsNull() && newName.length() > 0) name = newName;
  fromFile = 1;
  const char* label = name.IsNull() ? "" : name.c_str();
  // Errors left by earlier calls would otherwise be taken for a failure of this load.
  ClearErrors();

  PvrFile file;
  std::string reason;
  // Parsing comes before any change to the OpenGL texture, so a refused file leaves an earlier one
  // in place. A negative stream length is passed as 0.
  if (!file.Parse(stream.Data(), static_cast<size_t>(stream.GetLength() > 0 ? stream.GetLength() : 0), &reason)) {
    Log("texture '%s': PVR refused: %s", label, reason.c_str());
    return 0;
  }
  if (file.format.compressed && !m_gl.hasPvrtc()) {
    // Shared by all textures, so the missing extension is logged once and not for each file.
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
    m_gl.deleteTextures(1, &glName);
    glName = 0;
    // Takes the replaced texture's bytes off the total, since the new upload adds its own count.
    MemoryTracker::RemoveTextureBytes(byteSize);
    byteSize = 0;
  }
  m_gl.genTextures(1, &glName);
  if (glName == 0) {
    Log("texture '%s': OpenGL gave no texture name", label);
    return 0;
  }
  BoundForUpload();
  m_gl.bindTexture(UploadsCubeFaces() ? m_gl.cubeMapTarget : kGLTexture2D, glName);
  if (uint32_t error = m_gl.getError(); error != kGLNoError) {
    Log("texture '%s': binding failed with OpenGL error 0x%04X", label, error);
    FailLoad();
    return 0;
  }

  int32_t alignment = 4;
  m_gl.getIntegerv(kGLUnpackAlignment, &alignment);
  // Rows are read without padding: at alignment 4, OpenGL would step 8 bytes for a 6-byte row and
  // skew the image. The earlier setting returns after the upload, whether or not it succeeded.
  if (alignment != 1) m_gl.pixelStorei(kGLUnpackAlignment, 1);
  width = static_cast<int32_t>(file.header.width);
  height = static_cast<int32_t>(file.header.height);
  invWidth = file.header.width >= 1 ? 1.0f / static_cast<float>(file.header.width) : 0.0f;
  invHeight = file.header.height >= 1 ? 1.0f / static_cast<float>(file.header.height) : 0.0f;

  const bool failed = !UploadLevels(file, upload, stream.Data(), label);
  if (alignment != 1) m_gl.pixelStorei(kGLUnpackAlignment, alignment);
  if (failed) FailLoad();
  else Uploaded();
  MemoryTracker::AddTextureBytes(byteSize);
  // A new OpenGL texture starts with default sampling, so whatever was applied to the old one must
  // be sent again.
  ForgetAppliedSampling();
  return glName;
}

bool GLTexture::UploadLevels(const PvrFile& file, const PvrUpload& upload, const uint8_t* data, const char* label) {
  uint64_t uploaded = 0;
  bool ok = true;
  for (const PvrLevel& level : file.levels) {
    // OpenGL numbers the six cube faces consecutively, so the surface index added to the first
    // face's target selects the face.
    const uint32_t target = UploadsCubeFaces() ? m_gl.cubeFaceTarget + level.surface : kGLTexture2D;
    const int32_t w = static_cast<int32_t>(level.width);
    const int32_t h = static_cast<int32_t>(level.height);
    uploaded += level.size;
    if (upload.compressed) {
      m_gl.compressedTexImage2D(target, static_cast<int32_t>(level.level), upload.compressed, w, h, 0,
                                static_cast<int32_t>(level.size), data + level.offset);
    } else {
      m_gl.texImage2D(target, static_cast<int32_t>(level.level), static_cast<int32_t>(upload.format), w, h, 0,
                      upload.format, upload.type, data + level.offset);
    }
    // Checked after each level so the log can name the one that failed; the remaining levels are
    // then not sent.
    if (uint32_t error = m_gl.getError(); error != kGLNoError) {
      if (upload.compressed && level.width != level.height)
        Log("glCompressedTexImage2D failed possibly because the texture is not square");
      Log("texture '%s': upload of surface %u level %u (%u x %u) failed with OpenGL error 0x%04X", label, level.surface,
          level.level, level.width, level.height, error);
      ok = false;
      break;
    }
  }
  // The sum is kept in 64 bits and capped, so a huge total cannot wrap to a small byteSize.
  byteSize = uploaded > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(uploaded);
  return ok;
}
