// GLES11Texture: the OpenGL ES 1.1 texture. It loads the same PVR files through the shared
// upload but puts every surface into one 2D texture; binding only records the wish (texture and
// changed sampling parameters) in the fixed-function state cache, which sends it at the next
// apply. A successful load ends with a warm-up draw so the upload finishes while loading.
#pragma once
#include <GLES/gl.h>

#include "render/GLTexture.h"

class GLES11Texture : public GLTexture {
 public:
  GLES11Texture();
  ~GLES11Texture() override;

  uint32_t Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) override;
  bool UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) override;
  void Bind(int unit) override;

  // Whether the context offers PVRTC (read once per process).
  static bool HasPvrtc();

 private:
  void BoundForUpload() override;
  void UnboundAfterFailure() override;
  void Uploaded() override { WarmUp(); }
  // Generates the name when needed and binds the texture on unit 0 at once.
  void BindNowForUpload();
  void WarmUp();
};
