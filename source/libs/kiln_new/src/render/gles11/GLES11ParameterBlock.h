// GLES11ParameterBlock: the OpenGL ES 1.1 parameter block: the base's three named tables; a
// copy appends the other block's entries under their names.
#pragma once
#include "render/ParameterBlock.h"

class GLES11ParameterBlock : public ParameterBlock {
 public:
  void CopyFrom(const ParameterBlock& other) override;
};
