// GLES2Texture: the OpenGL ES 2.0 texture: uploads PVR files (every level, cube faces in
// order +X, -X, +Y, -Y, +Z, -Z), makes empty render textures, and binds with only changed
// sampling parameters. PVRTC formats load only where OpenGL offers the PVRTC extension.
#pragma once
#include <GLES2/gl2.h>

#include "render/Texture.h"

class GLES2Texture : public Texture {
 public:
  GLES2Texture() = default;
  ~GLES2Texture() override;

  uint32_t GetByteSize() const override { return byteSize; }
  bool IsFromFile() const override { return fromFile != 0; }
  uint32_t Load(MemoryStream& stream, const InternedString& newName) override;
  uint32_t Create(const InternedString& newName, const InternedString& formatName, int32_t w,
                  int32_t h) override;
  bool UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) override;
  void Bind(int unit) override;
  void SetSampling(int32_t newWrapS, int32_t newWrapT, int32_t newFilter, bool newUseMipmaps) override {
    wrapS = newWrapS;
    wrapT = newWrapT;
    filter = newFilter;
    useMipmaps = newUseMipmaps ? 1 : 0;
  }

  // Whether the context offers PVRTC (GL_EXTENSIONS is read once per process).
  static bool HasPvrtc();
  // Wrap code to OpenGL: 0 REPEAT, 1 to 4 CLAMP_TO_EDGE (others: REPEAT).
  static GLenum WrapMode(int32_t code);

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
  GLuint glName = 0;
  uint32_t byteSize = 0;
  uint8_t rgbaStorage = 0;  // the storage is RGBA8888 (UploadRgba), not a render texture's
  uint8_t fromFile = 0;

 private:
  void FailLoad();
};
