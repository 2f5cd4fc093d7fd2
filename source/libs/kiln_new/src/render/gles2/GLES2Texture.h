// GLES2Texture: the OpenGL ES 2.0 texture: PVR files load through the shared upload (every
// level, cube faces in order +X, -X, +Y, -Y, +Z, -Z), render textures are RGBA 5551, and a bind
// gives OpenGL at once only the sampling parameters that changed. PVRTC formats load only where
// OpenGL offers the PVRTC extension.
#pragma once
#include <GLES2/gl2.h>

#include "render/GLTexture.h"

class GLES2Texture : public GLTexture {
 public:
  GLES2Texture();

  uint32_t Create(const InternedString& newName, const InternedString& formatName, int32_t w, int32_t h) override;
  bool UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) override;
  void Bind(int unit) override;

  // Whether the context offers PVRTC (GL_EXTENSIONS is read once per process).
  static bool HasPvrtc();

 private:
  void BoundForUpload() override;
  void UnboundAfterFailure() override;
};
