// ParameterBlock: the named inputs of one technique pass: uniform values, vertex attribute
// bindings and sampler bindings, each a list with a parallel name list and a name index.
// Adding a name twice keeps both records; the name then finds the later one.
#pragma once
#include <vector>

#include "core/InternedString.h"
#include "render/NameIndexMap.h"
#include "render/ParamValue.h"

class ParameterBlock {
 public:
  ParameterBlock() = default;
  virtual ~ParameterBlock();
  ParameterBlock(const ParameterBlock&) = delete;
  ParameterBlock& operator=(const ParameterBlock&) = delete;

  // Appends every uniform, attribute and sampler of other under their names.
  virtual void CopyFrom(const ParameterBlock& other) = 0;
  virtual int QuerySlot3() { return 0; }
  // Stores a copy of value; answers the stored record (valid until the next uniform is added).
  virtual ParamValue* AddUniform(const InternedString& name, const ParamValue& value);
  virtual void AddAttribute(const InternedString& name, const AttributeBinding& binding);
  virtual void AddSampler(const InternedString& name, const SamplerBinding& binding);
  virtual int QuerySlot7() { return 0; }

  // Index of the record the name finds, -1 when none.
  int FindUniform(const InternedString& name) const;
  int FindAttribute(const InternedString& name) const;
  int FindSampler(const InternedString& name) const;

  int UniformCount() const { return static_cast<int>(m_uniforms.size()); }
  int AttributeCount() const { return static_cast<int>(m_attributes.size()); }
  int SamplerCount() const { return static_cast<int>(m_samplers.size()); }

  std::vector<ParamValue> m_uniforms;
  std::vector<InternedString> m_uniformNames;
  NameIndexMap m_uniformIndex;
  std::vector<AttributeBinding> m_attributes;
  std::vector<InternedString> m_attributeNames;
  NameIndexMap m_attributeIndex;
  std::vector<SamplerBinding> m_samplers;
  std::vector<InternedString> m_samplerNames;
  NameIndexMap m_samplerIndex;
};
