// GLES11RenderState: a pass's blend, depth, alpha-test and culling settings as the OpenGL ES
// 1.1 back end applies them: written into the fixed-function state cache. Depth testing uses
// LEQUAL, culling removes back faces and front faces are counter-clockwise on this back end.
#pragma once
#include <GLES/gl.h>

#include "render/RenderState.h"

class GLES11RenderState : public RenderState {
 public:
  void Apply() override;
  // The OpenGL factor of a blend factor code (0 .. 10); fallback for other codes.
  static GLenum BlendFactor(int32_t code, GLenum fallback);
};
