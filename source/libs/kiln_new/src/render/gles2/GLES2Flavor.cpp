// Programs and flavor sets: option matching, flavor keys and teardown of OpenGL objects.
#include "render/gles2/GLES2Flavor.h"

// Owns the OpenGL objects of compiled programs and picks the one that fits the current values.
// MatchOptions turns material and automatic values into one option index per variable, and Find
// looks that list up among the programs built so far. Deleting a set deletes its programs, so no
// pointer from Find may outlive it.
ShaderProgram::~ShaderProgram() {
  if (program != 0) glDeleteProgram(program);
  if (vertexShader != 0) glDeleteShader(vertexShader);
  if (fragmentShader != 0) glDeleteShader(fragmentShader);
  if (!uniforms.empty()) DestroyParamValues(uniforms.data(), uniforms.data() + uniforms.size());
}

FlavorSet::~FlavorSet() {
  for (auto& entry : programs) delete entry.second;
  programs.clear();
  for (std::vector<ParamValue>& list : optionValues) {
    if (!list.empty()) DestroyParamValues(list.data(), list.data() + list.size());
  }
  for (InternedString& name : variables) name.Release();
}

bool FlavorSet::MatchOptions(std::vector<int>* choices, const std::vector<ParamValue>* materialValues,
                             const std::vector<ParamValue>& autoValues) const {
  choices->assign(variables.size(), -1);
  for (size_t i = 0; i < variables.size(); ++i) {
    if (i >= optionValues.size()) return false;
    const std::vector<ParamValue>& options = optionValues[i];
    int chosen = -1;
    // The first equal option wins. An option with no value to compare is passed over, and a
    // variable without any match fails the whole set.
    for (size_t k = 0; k < options.size() && chosen < 0; ++k) {
      const ParamValue& option = options[k];
      const ParamValue* current = nullptr;
      if (option.isAuto) {
        if (option.semantic < autoValues.size()) current = &autoValues[option.semantic];
      } else if (materialValues && i < uniformIndex.size() && uniformIndex[i] >= 0 &&
                 static_cast<size_t>(uniformIndex[i]) < materialValues->size()) {
        current = &(*materialValues)[static_cast<size_t>(uniformIndex[i])];
      }
      if (current && option.Equals(*current)) chosen = static_cast<int>(k);
    }
    if (chosen < 0) return false;
    (*choices)[i] = chosen;
  }
  return true;
}

// With 2 and 3 options the weights are 1 and 13, so choices {1, 2} give 1 + 2 + 39 = 42. A third
// variable weighs 26, and {0, 2, 0} and {0, 0, 1} both give 67.
uint64_t FlavorSet::KeyOf(const std::vector<int>& choices) const {
  uint64_t key = 1;
  uint64_t weight = 1;
  for (size_t i = 0; i < variables.size(); ++i) {
    int64_t c = i < choices.size() ? choices[i] : -1;
    key += static_cast<uint64_t>(c + 1) * weight;
    uint64_t optionCount = i < optionNames.size() ? optionNames[i].size() : 0;
    weight += optionCount + 10;
  }
  return key;
}

ShaderProgram* FlavorSet::Find(const std::vector<int>& choices) const {
  // A miss is never remembered, so a program added later is found.
  if (m_lastFound && choices == m_lastChoices) return m_lastFound;
  auto it = programs.find(choices);
  if (it == programs.end()) return nullptr;
  m_lastChoices = choices;
  m_lastFound = it->second;
  return it->second;
}
