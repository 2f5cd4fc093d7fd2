// glClear has the same entry in both GLES versions.
#include "host/SurfaceClear.h"

#include <GLES2/gl2.h>

namespace host {
void ClearCurrentSurface(uint32_t argb) {
  auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
  glDisable(GL_SCISSOR_TEST);
  glClearColor(channel(16), channel(8), channel(0), channel(24));
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
}  // namespace host
