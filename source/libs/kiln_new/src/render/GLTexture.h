// GLTexture: what the OpenGL ES 2.0 and 1.1 textures share: the sampling codes as OpenGL
// parameters, the PVR upload (checked whole first, every level in file order, no texture left
// behind by a failure), the sampling wishes and which of them changed since the last bind.
// OpenGL itself is reached through the entry points a back end hands over (GLTextureCalls), so
// this layer includes no GLES header; enumerants are numbers, the same in both APIs.
#pragma once
#include <cstdint>

#include "render/Texture.h"

struct PvrFile;
struct PvrLevel;
struct PvrUpload;

// OpenGL enumerants of the sampling parameters (equal in ES 1.1 and 2.0).
constexpr uint32_t kGLNearest = 0x2600;
constexpr uint32_t kGLLinear = 0x2601;
constexpr uint32_t kGLNearestMipmapNearest = 0x2700;
constexpr uint32_t kGLLinearMipmapNearest = 0x2701;
constexpr uint32_t kGLLinearMipmapLinear = 0x2703;
constexpr uint32_t kGLRepeat = 0x2901;
constexpr uint32_t kGLClampToEdge = 0x812F;

// A material's wrap code as OpenGL's: 0 REPEAT, 1 to 4 CLAMP_TO_EDGE, any other REPEAT.
uint32_t GLWrapMode(int32_t code);
// A filter code (0 nearest, 1 linear, 2 trilinear) as the magnification filter.
uint32_t GLMagFilter(int32_t filter);
// ... and as the minification filter; mipmap filters only for a mipmapped texture that uses them.
uint32_t GLMinFilter(int32_t filter, bool mipmapped);

// The OpenGL entry points the shared upload calls, as the back end's library exports them.
struct GLTextureCalls {
  void (*genTextures)(int32_t count, uint32_t* names) = nullptr;
  void (*deleteTextures)(int32_t count, const uint32_t* names) = nullptr;
  void (*bindTexture)(uint32_t target, uint32_t name) = nullptr;
  void (*texImage2D)(uint32_t target, int32_t level, int32_t internalFormat, int32_t w, int32_t h, int32_t border,
                     uint32_t format, uint32_t type, const void* pixels) = nullptr;
  void (*compressedTexImage2D)(uint32_t target, int32_t level, uint32_t format, int32_t w, int32_t h, int32_t border,
                               int32_t size, const void* data) = nullptr;
  void (*pixelStorei)(uint32_t name, int32_t value) = nullptr;
  void (*getIntegerv)(uint32_t name, int32_t* values) = nullptr;
  uint32_t (*getError)() = nullptr;
  // Whether the context offers PVRTC.
  bool (*hasPvrtc)() = nullptr;
  // CUBE_MAP and CUBE_MAP_POSITIVE_X; 0 where the API has no cube maps and every surface goes
  // to the one 2D texture.
  uint32_t cubeMapTarget = 0;
  uint32_t cubeFaceTarget = 0;
};

class GLTexture : public Texture {
 public:
  // Parameters of a bind that differ from the last one given to OpenGL.
  struct SamplingChanges {
    bool wrapS = false;
    bool wrapT = false;
    bool filters = false;
    uint32_t wrapSMode = 0;
    uint32_t wrapTMode = 0;
    uint32_t minFilter = 0;
    uint32_t magFilter = 0;
  };

  explicit GLTexture(const GLTextureCalls& calls) : m_gl(calls) {}
  ~GLTexture() override;

  uint32_t GetByteSize() const override { return byteSize; }
  bool IsFromFile() const override { return fromFile != 0; }
  bool IsOpaque() const override { return fromFile != 0 && glName != 0 && !hasAlpha && !rgbaStorage; }
  int32_t TexelWidth() const override { return glName != 0 ? width : 0; }
  int32_t TexelHeight() const override { return glName != 0 ? height : 0; }
  uint32_t Load(MemoryStream& stream, const InternedString& newName) override;
  void SetSampling(int32_t newWrapS, int32_t newWrapT, int32_t newFilter, bool newUseMipmaps) override {
    wrapS = newWrapS;
    wrapT = newWrapT;
    filter = newFilter;
    useMipmaps = newUseMipmaps ? 1 : 0;
  }

  uint8_t hasMipmaps = 0;
  uint8_t isCubeMap = 0;
  uint8_t hasAlpha = 0;
  int32_t width = 0;
  int32_t height = 0;
  float invWidth = 0.0f;
  float invHeight = 0.0f;
  int32_t wrapS = 1;
  int32_t appliedWrapS = -1;
  int32_t wrapT = 1;
  int32_t appliedWrapT = -1;
  int32_t filter = 1;
  int32_t appliedFilter = -1;
  uint8_t useMipmaps = 1;
  uint8_t appliedUseMipmaps = 0;
  uint32_t glName = 0;
  uint32_t byteSize = 0;
  uint8_t rgbaStorage = 0;  // the storage is RGBA8888 (UploadRgba), not a render texture's
  uint8_t fromFile = 0;

 protected:
  // Marks the wishes as never given, so the next bind gives them all.
  void ForgetAppliedSampling();
  // Takes the wishes that changed since the last bind as given.
  SamplingChanges TakeSamplingChanges();
  // The empty render texture's record: name, size, no mipmaps.
  void BeginCreate(const InternedString& newName, int32_t w, int32_t h);
  // The storage of an RGBA picture of w x h, rounded up to powers of two; false for a bad size.
  static bool RgbaStorageSize(int32_t w, int32_t h, const uint8_t* pixels, int32_t* pw, int32_t* ph);
  // Records new RGBA storage of that size.
  void SetRgbaStorage(int32_t pw, int32_t ph);

  // The back end's share of a load: its state cache learns of the texture bound for the upload
  // and of the unbinding after a failed one; a successful upload may be finished at once.
  virtual void BoundForUpload() {}
  virtual void UnboundAfterFailure() {}
  virtual void Uploaded() {}

  const GLTextureCalls& m_gl;

 private:
  void ClearErrors();
  bool UploadsCubeFaces() const { return isCubeMap && m_gl.cubeMapTarget != 0; }
  void FailLoad();
  // Every level of the file; false at the first that OpenGL refuses (logged).
  bool UploadLevels(const PvrFile& file, const PvrUpload& upload, const uint8_t* data, const char* label);
};
