// GLES2RenderTarget: a render target of the OpenGL ES 2.0 back end: the frame buffer bound
// when it was made ("default"), or an off-screen RGBA texture with a 16-bit depth buffer.
// Begin clears a target at most once per frame of the driver.
#pragma once
#include <GLES2/gl2.h>

#include "render/RenderTarget.h"

class GLES2RenderTarget : public RenderTarget {
 public:
  // Starts as the frame buffer: named "default", sized to the driver's viewport.
  GLES2RenderTarget();
  ~GLES2RenderTarget() override;

  bool Create(const InternedString& newName, const InternedString& newFormatName, int32_t w, int32_t h) override;
  bool Begin(bool clear) override;

  GLint framebuffer = 0;
  int32_t lastClearFrame = 999999999;

 private:
  GLuint m_depthBuffer = 0;
  bool m_ownsFramebuffer = false;
};
