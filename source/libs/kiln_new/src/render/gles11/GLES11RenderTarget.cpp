// The inert render targets of the OpenGL ES 1.1 back end.
#include "render/gles11/GLES11RenderTarget.h"

#include "render/RenderDriver.h"

// Takes its size once, at construction, as right minus left and bottom minus top of the viewport;
// with no driver the base's size stays. Create ignores its arguments and reports success.
GLES11RenderTarget::GLES11RenderTarget() {
  name.SetText("default");
  if (RenderDriver* driver = GetRenderDriver()) {
    ScreenRect v = driver->GetViewport();
    width = v.right - v.left;
    height = v.bottom - v.top;
  }
}

bool GLES11RenderTarget::Create(const InternedString& newName, const InternedString& newFormatName, int32_t w,
                                int32_t h) {
  (void)newName, (void)newFormatName, (void)w, (void)h;
  return true;
}
