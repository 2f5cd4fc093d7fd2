// Compiled programs of an OpenGL ES 2.0 shader and the flavor sets that choose among them. A
// flavor set names uniforms (its variables) and option values for each; every combination of
// options that the current values select gets its own program with the choices as #defines.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/InternedString.h"
#include "render/ParamValue.h"

// One linked program. Its three lists are the shader's blocks' entries in block order; the
// blocks' entries hold indexes into them, the lists' own entries hold OpenGL locations.
class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
  GLuint program = 0;
  std::vector<int> choices;
  // Samplers that got a location; they read texture units 0 .. samplerCount - 1.
  int samplerCount = 0;
  std::vector<AttributeBinding> attributes;
  // Values last given to OpenGL; slot is the uniform location while hasSlot is set.
  std::vector<ParamValue> uniforms;
  std::vector<SamplerBinding> samplers;
  // Per sampler entry, the texture unit given to it at link time (-1: no location).
  std::vector<int> samplerUnits;
  // Per uniform entry: given to OpenGL at least once (OpenGL starts every uniform at zero, so
  // the first draw sends even a value equal to the entry's initial one), and the change
  // counter of the source at the last upload (matrices and light arrays).
  std::vector<uint8_t> uploaded;
  std::vector<int32_t> recordedCounter;
  // The flavor key (logged; lookups go by the whole choice list).
  uint64_t key = 0;
  // Uploads since creation, for tests and tools.
  uint32_t uploadCount = 0;
};

class FlavorSet {
 public:
  FlavorSet() = default;
  ~FlavorSet();
  FlavorSet(const FlavorSet&) = delete;
  FlavorSet& operator=(const FlavorSet&) = delete;

  // One option index per variable for the current values; false when some variable's value
  // matches none of its options. Auto options compare with the driver's value of their
  // semantic, others with the material value of the variable's uniform.
  bool MatchOptions(std::vector<int>* choices, const std::vector<ParamValue>* materialValues,
                    const std::vector<ParamValue>& autoValues) const;
  // 1 + sum of (choice + 1) x weight, weights 1, then + option count + 10 per variable.
  uint64_t KeyOf(const std::vector<int>& choices) const;
  // The program of exactly these choices, null when not built yet.
  ShaderProgram* Find(const std::vector<int>& choices) const;
  int ProgramCount() const { return static_cast<int>(programs.size()); }

  std::vector<InternedString> variables;
  std::vector<std::vector<std::string>> optionNames;
  // Per variable: the block holding the uniform of that name (first that has it) and its index.
  std::vector<int> uniformBlock;
  std::vector<int> uniformIndex;
  std::vector<std::vector<ParamValue>> optionValues;
  std::vector<std::vector<int>> precompiled;
  // Keyed by the whole choice list: flavor keys of sets with three or more variables collide.
  // Programs are only ever added.
  std::map<std::vector<int>, ShaderProgram*> programs;

 private:
  // The last program Find found and its choices: draws in a row mostly ask for the same one.
  mutable std::vector<int> m_lastChoices;
  mutable ShaderProgram* m_lastFound = nullptr;
};
