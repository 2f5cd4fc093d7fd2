// GLES2Shader: the shader of one technique pass on the OpenGL ES 2.0 back end. It holds the
// vertex and fragment sources, the pass's two parameter blocks, and its flavor sets with their
// compiled programs; GetProgram picks (and lazily builds) the program a draw needs.
// The "vshader" and "fshader" element texts are GLSL source; files come in with "#include".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Shader.h"
#include "render/gles2/GLES2Flavor.h"

class ParameterBlock;
class TiXmlElement;

class GLES2Shader : public Shader {
 public:
  GLES2Shader() = default;
  ~GLES2Shader() override;

  void Bind(ParameterBlock* block) override;
  void Link() override;
  void Read(const TiXmlElement* element) override;

  // The program for a draw with these material values (the pass's list, may be null) and the
  // driver's automatic values: the first flavor set whose options all match, else the base.
  ShaderProgram* GetProgram(const std::vector<ParamValue>* materialValues,
                            const std::vector<ParamValue>& autoValues);
  // The key of a set for the current values; all ones when some variable matches no option.
  uint64_t ComputeFlavorKey(const FlavorSet& set, const std::vector<ParamValue>* materialValues,
                            const std::vector<ParamValue>& autoValues) const;
  // The text put before both sources of a program: base (number 0) or flavor preamble.
  static std::string Preamble(const FlavorSet& set, const std::vector<int>& choices, int flavorNumber);

  // Sources as given (after include expansion), without the preamble.
  void SetSources(const std::string& vertex, const std::string& fragment) {
    vertexSource = vertex;
    fragmentSource = fragment;
  }
  ShaderProgram* BaseProgram() const;

  std::string vertexSource;
  std::string fragmentSource;
  std::vector<ParameterBlock*> blocks;
  std::vector<std::vector<uint8_t>> linkCounts;
  std::vector<FlavorSet*> flavorSets;

 private:
  void EnsureBaseSet();
  void ReadFlavors(const TiXmlElement* element);
  void ReadPrecompiledFlavors(FlavorSet* set, const TiXmlElement* element);
  void PrepareFlavorSet(FlavorSet* set);
  void AddBlockToProgram(ParameterBlock* block, ShaderProgram* program);
  void BuildProgram(const FlavorSet& set, ShaderProgram* program, int flavorNumber);
  // A program that did not build is said once per shader, naming the damaged source file
  // (once per file in a run) and the technique; nothing is drawn with it.
  void SayBuildFailure(const std::string& preamble, const ShaderProgram& program);

 public:
  // Where the sources came from, for naming a failure: the technique and pass, and each
  // stage's top-level "#include" files with the lines they take in the expanded source.
  struct IncludeSpan {
    std::string file;
    int first = 0;  // 1-based lines of the expanded source
    int last = 0;
  };
  std::string techniqueName;
  std::string passName;
  std::vector<IncludeSpan> vertexFiles;
  std::vector<IncludeSpan> fragmentFiles;

 private:
  bool m_failureSaid = false;
  // GetProgram runs for every queued draw: its choice list is kept, not allocated each time.
  std::vector<int> m_choices;
};
