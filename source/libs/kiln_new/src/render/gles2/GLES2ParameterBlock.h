// GLES2ParameterBlock: the OpenGL ES 2.0 parameter block: the base's three named tables; a
// copy appends the other block's entries under their names.
#pragma once
#include "render/ParameterBlock.h"

class GLES2ParameterBlock : public ParameterBlock {
 public:
  void CopyFrom(const ParameterBlock& other) override;
};
