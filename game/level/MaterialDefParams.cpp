// Level materials: the parameter rule that writes values into an engine material where its technique declares them.
#include <cstdarg>
#include <cstdio>

#include "game/level/MaterialDef.h"
#include "render/ParameterBlock.h"
#include "render/Technique.h"

// Writes named values into an engine material wherever its technique declares them. SetInt and
// SetFloat both go through SetVector, which asks FindValue for the slot in each pass, converts to
// the declared type and records the write with MarkSet for IsSet to report. A pass index and a
// uniform index together address the values and the marks alike. The accessors for render states
// and bindings work on the first pass.
const char* FormatStatic(const char* format, ...) {
  // One buffer serves all callers, so a result lasts only until the next call; longer text is cut
  // to 2047 characters.
  static char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// ---- MaterialLayerState ----

ParamValue* MaterialLayerState::FindValue(int pass, const InternedString& name, int& index) {
  // Stays -1 on every failing path, so callers can rely on the index only with a non-null result.
  index = -1;
  const Technique* technique = m_material.GetTechnique();
  const Pass* p = technique ? technique->GetPass(pass) : nullptr;
  const ParameterBlock* block = p ? p->m_materialBlock : nullptr;
  if (!block || static_cast<size_t>(pass) >= m_material.values.size()) return nullptr;
  const int k = block->FindUniform(name);
  // Uniforms marked isAuto are treated as not found, so named writes never reach them.
  if (k < 0 || block->m_uniforms[static_cast<size_t>(k)].isAuto) return nullptr;
  std::vector<ParamValue>& list = m_material.values[static_cast<size_t>(pass)];
  if (static_cast<size_t>(k) >= list.size()) return nullptr;
  ParamValue& value = list[static_cast<size_t>(k)];
  // A value the driver left untyped (no shader slot) still takes the declared type.
  if (value.type == kParamUntyped) value.SetType(block->m_uniforms[static_cast<size_t>(k)].type);
  index = k;
  return &value;
}

bool MaterialLayerState::Declares(const InternedString& name) const {
  const Technique* technique = m_material.GetTechnique();
  for (int pass = 0; technique && pass < technique->GetPassCount(); ++pass) {
    const ParameterBlock* block = technique->GetPass(pass)->m_materialBlock;
    const int k = block ? block->FindUniform(name) : -1;
    // Only the declaration is checked, not whether a value slot exists, so SetVector can still
    // return false after a true result here.
    if (k >= 0 && !block->m_uniforms[static_cast<size_t>(k)].isAuto) return true;
  }
  return false;
}

void MaterialLayerState::MarkSet(int pass, int index) {
  // The mark lists grow on demand; IsSet reads a place beyond their end as not set.
  if (m_setMarks.size() <= static_cast<size_t>(pass)) m_setMarks.resize(static_cast<size_t>(pass) + 1);
  std::vector<uint8_t>& marks = m_setMarks[static_cast<size_t>(pass)];
  if (marks.size() <= static_cast<size_t>(index)) marks.resize(static_cast<size_t>(index) + 1, 0);
  marks[static_cast<size_t>(index)] = 1;
}

bool MaterialLayerState::IsSet(int pass, int index) const {
  if (pass < 0 || index < 0 || static_cast<size_t>(pass) >= m_setMarks.size()) return false;
  const std::vector<uint8_t>& marks = m_setMarks[static_cast<size_t>(pass)];
  return static_cast<size_t>(index) < marks.size() && marks[static_cast<size_t>(index)] != 0;
}

bool MaterialLayerState::SetInt(const InternedString& name, int32_t v) {
  // Integers travel as floats, which hold them exactly up to 16,777,216 in magnitude.
  const float f = static_cast<float>(v);
  return SetVector(name, &f, -1);
}

bool MaterialLayerState::SetFloat(const InternedString& name, float v) { return SetVector(name, &v, 1); }

// count -1 marks an integer source; the declared type decides how the value is stored.
bool MaterialLayerState::SetVector(const InternedString& name, const float* values, int count) {
  const Technique* technique = m_material.GetTechnique();
  bool written = false;
  for (int pass = 0; technique && pass < technique->GetPassCount(); ++pass) {
    int index = -1;
    ParamValue* value = FindValue(pass, name, index);
    if (!value) continue;
    const int n = count < 0 ? 1 : count;
    if (value->type == kParamInt) {
      value->SetInt(static_cast<int32_t>(values[0]));
    } else if (value->type == kParamFloat) {
      value->SetFloat(values[0]);
    } else if (float* data = value->Data()) {
      const int floats = value->FloatCount();
      // The shorter length wins: three values written to a four-float parameter leave its fourth
      // float as it was.
      for (int i = 0; i < floats && i < n; ++i) data[i] = values[i];
    } else {
      continue;
    }
    ++value->version;
    MarkSet(pass, index);
    written = true;
  }
  // The material is marked changed once, after all passes, and only if at least one of them took
  // the value.
  if (written) {
    m_material.id = -1;
    m_material.Touch();
  }
  return written;
}

RenderState* MaterialLayerState::FirstState() {
  m_material.Touch();
  return m_material.renderStates.empty() ? nullptr : m_material.renderStates[0];
}

TextureBinding* MaterialLayerState::Binding(int i) {
  // The caller may write through the returned pointer, so the material is touched in advance, even
  // for a plain look. BindingCount answers without touching it.
  m_material.Touch();
  if (m_material.textureBindings.empty() || i < 0) return nullptr;
  std::vector<TextureBinding>& list = m_material.textureBindings[0];
  return static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}

int MaterialLayerState::BindingCount() const {
  return m_material.textureBindings.empty() ? 0 : static_cast<int>(m_material.textureBindings[0].size());
}
