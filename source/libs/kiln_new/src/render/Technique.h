// Technique and Pass: how a material is drawn, read from technique XML (files in the bundle
// or built-in texts). Only the passes addressed to the running render driver are kept. Also
// the shared parsers of uniform types and values, attribute sources and blend factors.
#pragma once
#include <vector>

#include "core/InternedString.h"

class TiXmlElement;
class Stream;
class ParameterBlock;
class Shader;
class RenderState;
class RenderTarget;
class ParamValue;
struct AttributeBinding;

// The one version of every versioned element of the format.
constexpr int kTechniqueVersion = 100;

class Pass {
 public:
  explicit Pass(const InternedString& passName);
  virtual ~Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  virtual void SetRenderTarget(RenderTarget* target) { m_renderTarget = target; }

  // Reads a "pass" element (version rule applied); false when it was skipped.
  bool Load(const TiXmlElement* element);
  // Binds the material block, then the driver block, to the shader, and links it.
  void Link();

  InternedString m_name;
  std::vector<float> m_lodDistances;
  ParameterBlock* m_materialBlock = nullptr;
  ParameterBlock* m_driverBlock = nullptr;
  Shader* m_shader = nullptr;
  RenderState* m_renderState = nullptr;
  RenderTarget* m_renderTarget = nullptr;
  uint8_t m_clear = 0;
  uint8_t m_auto = 0;
};

class Technique {
 public:
  explicit Technique(const InternedString& techniqueName);
  virtual ~Technique();
  Technique(const Technique&) = delete;
  Technique& operator=(const Technique&) = delete;

  // Reads the bundle file at path; false (logged) when it cannot be opened or parsed.
  bool Load(const InternedString& filePath);
  // Rebuilds the passes from the stored path; nothing for built-in techniques.
  bool Reload();
  void DeletePasses();

  int GetPassCount() const { return static_cast<int>(m_passes.size()); }
  Pass* GetPass(int i) const {
    return (i >= 0 && i < GetPassCount()) ? m_passes[static_cast<size_t>(i)] : nullptr;
  }
  const InternedString& GetName() const { return m_name; }

  InternedString m_path;
  InternedString m_name;
  std::vector<Pass*> m_passes;
};

// Reads the whole stream as XML and builds the technique from its first top-level
// "technique" element. False (logged) when the text is not XML or has no such element.
bool ParseTechnique(Technique* technique, Stream& stream);
// The same over a text held in memory (built-in techniques, tools).
bool ParseTechniqueText(Technique* technique, const char* text);
void BuildTechnique(Technique* technique, const TiXmlElement* element);
bool ReadPass(Pass* pass, const TiXmlElement* element);
// True when the element has no "version" attribute or it reads as 100.
bool PassesVersionRule(const TiXmlElement* element);

// Gives an untyped value the type of the keyword; an unknown keyword changes nothing.
void ParseUniformType(ParamValue* value, const char* keyword);
// Offers the text to the driver's automatic values, else parses it by the value's type.
bool ReadUniformValue(ParamValue* value, const char* text);
void ParseAttributeSource(AttributeBinding* binding, const char* keyword);
int ParseBlendFactor(const char* keyword, int defaultCode);
