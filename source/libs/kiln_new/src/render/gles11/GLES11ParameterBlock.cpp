// Copying OpenGL ES 1.1 parameter blocks.
#include "render/gles11/GLES11ParameterBlock.h"

// Pairs entry i of each value table with name i, so a name table must be at least as long as its
// values; copying a block onto itself does nothing.
void GLES11ParameterBlock::CopyFrom(const ParameterBlock& other) {
  if (&other == this) return;
  for (size_t i = 0; i < other.m_uniforms.size(); ++i) AddUniform(other.m_uniformNames[i], other.m_uniforms[i]);
  for (size_t i = 0; i < other.m_attributes.size(); ++i) AddAttribute(other.m_attributeNames[i], other.m_attributes[i]);
  for (size_t i = 0; i < other.m_samplers.size(); ++i) AddSampler(other.m_samplerNames[i], other.m_samplers[i]);
}
