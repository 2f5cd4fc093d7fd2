// The shared add operations and lookups of ParameterBlock.
#include "render/ParameterBlock.h"

ParameterBlock::~ParameterBlock() {
  // Frees the uniforms' storage ahead of the list itself; the values' own destructors then find
  // untyped records.
  if (!m_uniforms.empty()) DestroyParamValues(m_uniforms.data(), m_uniforms.data() + m_uniforms.size());
}

ParamValue* ParameterBlock::AddUniform(const InternedString& name, const ParamValue& value) {
  m_uniformNames.push_back(name);
  m_uniforms.emplace_back();
  ParamValue& stored = m_uniforms.back();
  // The new record is untyped, so Assign gives it the value's type and its own storage.
  stored.Assign(value);
  // Overwrites an earlier entry of the same name: added at index 0 and again at 3, the name finds
  // 3. Names and records are pushed together so that both lists share one index.
  m_uniformIndex[name] = static_cast<int>(m_uniforms.size() - 1);
  return &stored;
}

void ParameterBlock::AddAttribute(const InternedString& name, const AttributeBinding& binding) {
  m_attributeNames.push_back(name);
  AttributeBinding stored;
  stored.source = binding.source;
  // The location is taken only when the flag is set; otherwise it stays 0, whatever the caller's
  // record held.
  if (binding.hasLocation) {
    stored.hasLocation = 1;
    stored.location = binding.location;
  }
  m_attributes.push_back(stored);
  m_attributeIndex[name] = static_cast<int>(m_attributes.size() - 1);
}

void ParameterBlock::AddSampler(const InternedString& name, const SamplerBinding& binding) {
  m_samplerNames.push_back(name);
  SamplerBinding stored;
  if (binding.hasLocation) {
    stored.hasLocation = 1;
    stored.location = binding.location;
  }
  // Handled like the location: without the flag, autoId stays 0.
  if (binding.isAuto) {
    stored.isAuto = 1;
    stored.autoId = binding.autoId;
  }
  m_samplers.push_back(stored);
  m_samplerIndex[name] = static_cast<int>(m_samplers.size() - 1);
}

namespace {
int Find(const NameIndexMap& index, const InternedString& name) {
  auto it = index.find(name);
  // Index 0 is a valid record, so callers must test for a negative answer, not for zero.
  return it == index.end() ? -1 : it->second;
}
}  // namespace

int ParameterBlock::FindUniform(const InternedString& name) const { return Find(m_uniformIndex, name); }
int ParameterBlock::FindAttribute(const InternedString& name) const { return Find(m_attributeIndex, name); }
int ParameterBlock::FindSampler(const InternedString& name) const { return Find(m_samplerIndex, name); }
