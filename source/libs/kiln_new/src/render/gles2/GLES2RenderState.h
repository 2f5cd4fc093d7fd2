// GLES2RenderState: a render state of the OpenGL ES 2.0 back end; Apply writes it into the
// desired record of the GLStateCache through the back end's index tables.
#pragma once
#include <GLES2/gl2.h>

#include "render/RenderState.h"

class GLES2RenderState : public RenderState {
 public:
  void Apply() override;

  // Index tables: blend factors (11), depth functions (6), cull faces (2). An index outside
  // a table gives the table's default (ONE or ZERO, LEQUAL, BACK).
  static GLenum BlendFactor(int32_t index, GLenum fallback);
  static GLenum DepthFunc(int32_t index);
  static GLenum CullFace(int32_t index);
};
