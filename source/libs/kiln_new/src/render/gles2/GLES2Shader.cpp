// Reading a pass's shader element, building the base and flavor programs, and tying the
// pass's parameter blocks to every program's lists and OpenGL locations.
#include "render/gles2/GLES2Shader.h"

#include <tinyxml.h>

#include <cinttypes>
#include <cstdio>

#include "core/Platform.h"
#include "render/ParameterBlock.h"
#include "render/ShaderSource.h"
#include "render/Technique.h"
#include "render/XmlRead.h"
#include "render/gles2/GLES2Driver.h"

namespace {

constexpr GLsizei kMaxInfoLog = 2048;

// Tokens separated by runs of commas and blanks.
std::vector<std::string> SplitTokens(const char* text) {
  std::vector<std::string> tokens;
  if (!text) return tokens;
  std::string current;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ',' || *p == ' ') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
  return tokens;
}

std::string ElementText(const TiXmlElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? std::string(text) : std::string();
}

enum class LogKind { kProgram, kShader };
void LogInfo(const char* title, GLuint name, LogKind kind) {
  char buffer[kMaxInfoLog + 1] = {};
  GLsizei length = 0;
  if (name != 0) {
    if (kind == LogKind::kProgram) glGetProgramInfoLog(name, kMaxInfoLog, &length, buffer);
    else glGetShaderInfoLog(name, kMaxInfoLog, &length, buffer);
  }
  if (length < 0) length = 0;
  if (length > kMaxInfoLog) length = kMaxInfoLog;
  buffer[length] = '\0';
  LogFlush("%s", title);
  LogFlush("%s", buffer);
}

}  // namespace

GLES2Shader::~GLES2Shader() {
  for (FlavorSet* set : flavorSets) delete set;
  flavorSets.clear();
}

void GLES2Shader::Bind(ParameterBlock* block) {
  if (!block) return;
  blocks.push_back(block);
  linkCounts.emplace_back(static_cast<size_t>(block->UniformCount()), 0);
}

void GLES2Shader::Read(const TiXmlElement* element) {
  vertexSource = ExpandShaderIncludes(ElementText(xmlread::Child(element, "vshader")), ".");
  fragmentSource = ExpandShaderIncludes(ElementText(xmlread::Child(element, "fshader")), ".");
  ReadFlavors(element);
}

void GLES2Shader::EnsureBaseSet() {
  if (!flavorSets.empty()) return;
  FlavorSet* base = new FlavorSet;
  base->programs[std::vector<int>()] = new ShaderProgram;
  flavorSets.push_back(base);
}

ShaderProgram* GLES2Shader::BaseProgram() const {
  return flavorSets.empty() ? nullptr : flavorSets[0]->Find(std::vector<int>());
}

void GLES2Shader::ReadFlavors(const TiXmlElement* element) {
  EnsureBaseSet();
  for (const TiXmlElement* f = xmlread::Child(element, "flavor"); f; f = xmlread::Next(f, "flavor")) {
    FlavorSet* set = new FlavorSet;
    for (const TiXmlElement* var = xmlread::Child(f, "var"); var; var = xmlread::Next(var, "var")) {
      const char* name = xmlread::Text(var, "name");
      set->variables.emplace_back(name ? name : "");
      set->optionNames.push_back(SplitTokens(xmlread::Text(var, "val")));
    }
    if (const TiXmlElement* pre = xmlread::Child(f, "precompiled")) ReadPrecompiledFlavors(set, pre);
    flavorSets.push_back(set);
  }
}

void GLES2Shader::ReadPrecompiledFlavors(FlavorSet* set, const TiXmlElement* element) {
  for (const TiXmlElement* f = xmlread::Child(element, "flavor"); f; f = xmlread::Next(f, "flavor")) {
    std::vector<int> list(set->variables.size(), -1);
    for (const TiXmlElement* var = xmlread::Child(f, "var"); var; var = xmlread::Next(var, "var")) {
      InternedString name(xmlread::Text(var, "name") ? xmlread::Text(var, "name") : "");
      const char* val = xmlread::Text(var, "val");
      for (size_t i = 0; i < set->variables.size(); ++i) {
        if (set->variables[i] != name) continue;
        int found = -1;
        const std::vector<std::string>& options = set->optionNames[i];
        for (size_t k = 0; k < options.size() && found < 0; ++k) {
          if (xmlread::Is(val, options[k].c_str())) found = static_cast<int>(k);
        }
        list[i] = found;
        break;
      }
    }
    set->precompiled.push_back(list);
  }
}

void GLES2Shader::PrepareFlavorSet(FlavorSet* set) {
  size_t n = set->variables.size();
  set->uniformBlock.assign(n, -1);
  set->uniformIndex.assign(n, -1);
  set->optionValues.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int blockIndex = -1;
    int h = -1;
    for (size_t b = 0; b < blocks.size() && h < 0; ++b) {
      h = blocks[b]->FindUniform(set->variables[i]);
      if (h >= 0) blockIndex = static_cast<int>(b);
    }
    if (h < 0) {
      LogFlush("flavor variable '%s' is no uniform of the pass", set->variables[i].c_str());
      continue;
    }
    linkCounts[static_cast<size_t>(blockIndex)][static_cast<size_t>(h)] = 1;
    set->uniformBlock[i] = blockIndex;
    set->uniformIndex[i] = h;
    const ParamValue& uniform = blocks[static_cast<size_t>(blockIndex)]->m_uniforms[static_cast<size_t>(h)];
    std::vector<ParamValue>& options = set->optionValues[i];
    options.resize(set->optionNames[i].size());
    for (size_t k = 0; k < options.size(); ++k) {
      options[k].Assign(uniform);
      ReadUniformValue(&options[k], set->optionNames[i][k].c_str());
    }
  }
}

void GLES2Shader::AddBlockToProgram(ParameterBlock* block, ShaderProgram* program) {
  for (AttributeBinding& binding : block->m_attributes) {
    AttributeBinding copy;
    copy.source = binding.source;
    if (binding.hasLocation) {
      copy.hasLocation = 1;
      copy.location = binding.location;
    }
    program->attributes.push_back(copy);
    binding.hasLocation = 1;
    binding.location = static_cast<int32_t>(program->attributes.size() - 1);
  }
  for (ParamValue& uniform : block->m_uniforms) {
    program->uniforms.emplace_back();
    program->uniforms.back().Assign(uniform);
    program->uploaded.push_back(0);
    program->recordedCounter.push_back(0);
    uniform.slot = static_cast<int32_t>(program->uniforms.size() - 1);
    uniform.hasSlot = 1;
  }
  for (SamplerBinding& binding : block->m_samplers) {
    SamplerBinding copy;
    if (binding.hasLocation) {
      copy.hasLocation = 1;
      copy.location = binding.location;
    }
    if (binding.isAuto) {
      copy.isAuto = 1;
      copy.autoId = binding.autoId;
    }
    program->samplers.push_back(copy);
    program->samplerUnits.push_back(-1);
    binding.location = static_cast<int32_t>(program->samplers.size() - 1);
    binding.hasLocation = 1;
  }
}

std::string GLES2Shader::Preamble(const FlavorSet& set, const std::vector<int>& choices, int flavorNumber) {
  std::string text;
  if (flavorNumber == 0) {
    text = "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n";
  } else {
    text = "#define IS_FLAVOR" + std::to_string(flavorNumber) + "\n";
    for (size_t j = 0; j < set.variables.size(); ++j) {
      int c = j < choices.size() ? choices[j] : -1;
      const std::vector<std::string>& options = set.optionNames[j];
      std::string option = (c >= 0 && static_cast<size_t>(c) < options.size()) ? options[static_cast<size_t>(c)] : "";
      text += "#define DU_" + std::string(set.variables[j].c_str()) + " " + option + "\n";
    }
  }
  text += "\n\n\n";
  return text;
}

void GLES2Shader::BuildProgram(const FlavorSet& set, ShaderProgram* program, int flavorNumber) {
  for (ParameterBlock* block : blocks) AddBlockToProgram(block, program);

  std::string preamble = Preamble(set, program->choices, flavorNumber);
  LogFlush("--------------\nFlavor DU %d...", flavorNumber);
  LogFlush("%s", preamble.c_str());
  LogFlush("***");

  // Building a program must not change the program OpenGL draws with: the state cache
  // believes it knows that one.
  GLint previousProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);

  program->vertexShader = GLES2Driver::CompileVertexShader((preamble + vertexSource).c_str());
  program->fragmentShader = GLES2Driver::CompileFragmentShader((preamble + fragmentSource).c_str());
  program->program = glCreateProgram();
  if (program->vertexShader) glAttachShader(program->program, program->vertexShader);
  if (program->fragmentShader) glAttachShader(program->program, program->fragmentShader);

  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_attributes.size(); ++j) {
      AttributeBinding& entry = program->attributes[static_cast<size_t>(block->m_attributes[j].location)];
      glBindAttribLocation(program->program, static_cast<GLuint>(entry.source), block->m_attributeNames[j].c_str());
      entry.hasLocation = 1;
      entry.location = entry.source;
    }
  }

  glLinkProgram(program->program);
  glValidateProgram(program->program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
  if (linked) glUseProgram(program->program);

  LogInfo("<Program Log>", program->program, LogKind::kProgram);
  LogInfo("<VShader Log>", program->vertexShader, LogKind::kShader);
  LogInfo("<FShader Log>", program->fragmentShader, LogKind::kShader);

  LogFlush("Linking uniforms...");
  for (size_t b = 0; b < blocks.size(); ++b) {
    ParameterBlock* block = blocks[b];
    for (size_t j = 0; j < block->m_uniforms.size(); ++j) {
      ParamValue& entry = program->uniforms[static_cast<size_t>(block->m_uniforms[j].slot)];
      GLint location = linked ? glGetUniformLocation(program->program, block->m_uniformNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasSlot = 0;
        continue;
      }
      if (linkCounts[b][j] < 255) ++linkCounts[b][j];
      entry.slot = location;
      entry.hasSlot = 1;
      LogFlush("Uniform '%s' linked to %d", block->m_uniformNames[j].c_str(), location);
    }
  }

  LogFlush("Linking samplers...");
  int unit = 0;
  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_samplers.size(); ++j) {
      size_t index = static_cast<size_t>(block->m_samplers[j].location);
      SamplerBinding& entry = program->samplers[index];
      GLint location = linked ? glGetUniformLocation(program->program, block->m_samplerNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasLocation = 0;
        program->samplerUnits[index] = -1;
        continue;
      }
      entry.location = location;
      entry.hasLocation = 1;
      glUniform1i(location, unit);
      program->samplerUnits[index] = unit;
      LogFlush("Sampler '%s' linked to %d", block->m_samplerNames[j].c_str(), location);
      ++unit;
    }
  }
  program->samplerCount = unit;

  LogFlush("Linking attributes...");
  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_attributes.size(); ++j) {
      AttributeBinding& entry = program->attributes[static_cast<size_t>(block->m_attributes[j].location)];
      GLint location = linked ? glGetAttribLocation(program->program, block->m_attributeNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasLocation = 0;
        continue;
      }
      entry.hasLocation = 1;
      entry.location = location;
      LogFlush("Attribute '%s' linked to %d", block->m_attributeNames[j].c_str(), location);
    }
  }

  glUseProgram(static_cast<GLuint>(previousProgram));
}

void GLES2Shader::Link() {
  EnsureBaseSet();
  for (FlavorSet* set : flavorSets) PrepareFlavorSet(set);
  if (ShaderProgram* base = BaseProgram()) BuildProgram(*flavorSets[0], base, 0);
  for (size_t s = 1; s < flavorSets.size(); ++s) {
    FlavorSet* set = flavorSets[s];
    for (const std::vector<int>& list : set->precompiled) {
      if (set->Find(list)) continue;
      ShaderProgram* program = new ShaderProgram;
      program->choices = list;
      program->key = set->KeyOf(list);
      set->programs[list] = program;
      LogFlush("Creating new precompiled flavor for '%s' <key: %" PRIu64 ">...", "", program->key);
      BuildProgram(*set, program, set->ProgramCount());
      PrepareFlavorSet(set);
    }
  }
}

uint64_t GLES2Shader::ComputeFlavorKey(const FlavorSet& set, const std::vector<ParamValue>* materialValues,
                                       const std::vector<ParamValue>& autoValues) const {
  std::vector<int> choices;
  if (!set.MatchOptions(&choices, materialValues, autoValues)) return ~static_cast<uint64_t>(0);
  return set.KeyOf(choices);
}

ShaderProgram* GLES2Shader::GetProgram(const std::vector<ParamValue>* materialValues,
                                       const std::vector<ParamValue>& autoValues) {
  std::vector<int> choices;
  for (size_t s = 1; s < flavorSets.size(); ++s) {
    FlavorSet* set = flavorSets[s];
    if (!set->MatchOptions(&choices, materialValues, autoValues)) continue;
    if (ShaderProgram* found = set->Find(choices)) return found;
    ShaderProgram* program = new ShaderProgram;
    program->choices = choices;
    program->key = set->KeyOf(choices);
    set->programs[choices] = program;
    LogFlush("Creating new flavor for '%s' <key: %" PRIu64 ">...", "", program->key);
    BuildProgram(*set, program, set->ProgramCount());
    return program;
  }
  return BaseProgram();
}
