// FixedFunctionShader: the "shader" of an OpenGL ES 1.1 technique pass: a fixed-function
// description (lighting and fog switches, material colours, the texture environment mode and
// per texture unit its texture, constant colour and combiner set-up). Properties either hold
// their own value ("val") or follow a uniform or sampler of the pass ("var"); linking turns
// names into indexes, so a draw only follows indexes into the material's values, the driver's
// automatic values and fixed enumerant tables.
#pragma once
#include <GLES/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/ParamValue.h"
#include "render/Shader.h"

class ParameterBlock;
class RenderDriver;
class RenderItem;
class TiXmlElement;

// Index of a property that follows a driver automatic value: this plus the value's number.
constexpr int32_t kAutoValueIndexBase = 1024;

// The keyword tables of the description (keyword to number, compared without regard to case).
enum FixedFunctionTable {
  kTableNone = 0,
  kTableSwitches,
  kTableEnvModes,
  kTableCombineFunctions,
  kTableCombineSources,
  kTableColorOperands,
  kTableAlphaOperands,
};

struct FixedFunctionProperty {
  FixedFunctionProperty() = default;
  FixedFunctionProperty(const FixedFunctionProperty& other) { *this = other; }
  FixedFunctionProperty& operator=(const FixedFunctionProperty& other);

  ParamValue value;
  // -1: own value; 0 .. 1023: the material's value of that index; 1024 + n: automatic value n.
  int32_t index = -1;
  std::string var;
  std::string name;
};

enum FixedFunctionUnitProperty {
  kUnitTexture = 0,
  kUnitColor,
  kUnitColorFunc,
  kUnitColorSrc0,
  kUnitColorOp0,
  kUnitColorSrc1,
  kUnitColorOp1,
  kUnitColorSrc2,
  kUnitColorOp2,
  kUnitColorScale,
  kUnitAlphaFunc,
  kUnitAlphaSrc0,
  kUnitAlphaOp0,
  kUnitAlphaSrc1,
  kUnitAlphaOp1,
  kUnitAlphaSrc2,
  kUnitAlphaOp2,
  kUnitAlphaScale,
  kUnitPropertyCount,
};

struct FixedFunctionUnit {
  FixedFunctionProperty properties[kUnitPropertyCount];
};

// Reads one property element (a child of parent) as its description says.
FixedFunctionProperty ReadFixedFunctionProperty(const TiXmlElement* parent, const char* elementName,
                                                uint16_t valueType, FixedFunctionTable table);
// The OpenGL enumerant of a number of a keyword table (fallback for numbers outside it).
GLenum FixedFunctionEnum(FixedFunctionTable table, int32_t number);

class FixedFunctionShader : public Shader {
 public:
  FixedFunctionShader() = default;
  ~FixedFunctionShader() override = default;

  void Bind(ParameterBlock* block) override;
  void Link() override;
  void Read(const TiXmlElement* element) override;

  // Writes the draw's fixed-function state (material, switches, texture units) into the
  // state cache, for the item's material values and textures of that pass.
  void Apply(RenderDriver* driver, RenderItem* item, int pass, const std::vector<ParamValue>& autoValues);

  void ResolveProperty(FixedFunctionProperty* property);
  void ResolveUnitTexture(FixedFunctionProperty* property);

  FixedFunctionProperty lighting;
  FixedFunctionProperty fog;
  FixedFunctionProperty color;
  FixedFunctionProperty ambient;
  FixedFunctionProperty diffuse;
  FixedFunctionProperty specular;
  FixedFunctionProperty shininess;
  FixedFunctionProperty emissive;
  FixedFunctionProperty envmode;
  std::vector<FixedFunctionUnit> units;
  uint8_t lit = 0;
  uint8_t appliedLit = 0;
  GLenum environmentMode = GL_MODULATE;
  std::vector<ParameterBlock*> boundBlocks;
};
