// Shader: the back end's program object of one technique pass. It takes over the bindings of
// the pass's parameter blocks, reads the pass's "shader" element and links.
#pragma once

class TiXmlElement;
class ParameterBlock;

class Shader {
 public:
  Shader() = default;
  virtual ~Shader() = default;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Takes over the block's bindings (blocks are bound material block first, then driver).
  virtual void Bind(ParameterBlock* block) = 0;
  virtual void Link() = 0;
  // Reads the back end's content of a "shader" element.
  virtual void Read(const TiXmlElement* element) = 0;

  // Reads a "shader" element: checks the version rule, then Read. False when skipped.
  bool Load(const TiXmlElement* element);
};
