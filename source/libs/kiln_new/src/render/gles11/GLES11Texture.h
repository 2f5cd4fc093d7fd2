// GLES11Texture: the OpenGL ES 1.1 texture. It reads the same PVR container as the 2.0 back
// end but uploads every surface to one 2D texture; binding only records the wish (texture and
// changed sampling parameters) in the fixed-function state cache, which sends it at the next
// apply. A successful load ends with a warm-up draw so the upload finishes while loading.
#pragma once
#include <GLES/gl.h>

#include "render/Texture.h"

class GLES11Texture : public Texture {
 public:
  GLES11Texture() = default;
  ~GLES11Texture() override;

  uint32_t GetByteSize() const override { return byteSize; }
  bool IsFromFile() const override { return loaded != 0; }
  uint32_t Load(MemoryStream& stream, const InternedString& newName) override;
  uint32_t Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) override;
  bool UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) override;
  void Bind(int unit) override;
  void SetSampling(int32_t newWrapS, int32_t newWrapT, int32_t newFilter, bool newUseMipmaps) override {
    wrapS = newWrapS;
    wrapT = newWrapT;
    filter = newFilter;
    useMipmaps = newUseMipmaps ? 1 : 0;
  }

  // Whether the context offers PVRTC (read once per process).
  static bool HasPvrtc();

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
  uint8_t loaded = 0;

 private:
  void FailLoad();
  // Generates the name when needed and binds the texture on unit 0 at once.
  void BindNowForUpload();
  void WarmUp();
};
