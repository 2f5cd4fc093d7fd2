// Reading, linking and applying fixed-function descriptions.
#include "render/gles11/FixedFunctionShader.h"

#include <cstring>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "render/Material.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/Technique.h"
#include "render/Texture.h"
#include "render/XmlRead.h"
#include "render/gles11/GLES11StateCache.h"

namespace {

// Turns the fixed-function description of a pass into OpenGL ES 1.1 state. Read parses the XML
// into properties and settles the lit flag and the environment mode, Bind collects parameter
// blocks, and Link replaces the names in "var" by indexes into those blocks. Apply then follows
// the indexes for each draw and fills the wanted record of the shared state cache. The order Read,
// Bind, Link, Apply matters: Link searches only blocks already bound, and Apply looks up no names.
struct Keyword {
  const char* keyword;
  int32_t number;
};

const Keyword kSwitches[] = {{"false", 0}, {"no", 0}, {"true", 1}, {"yes", 1}};
// The numbers are positions in kEnvModeEnums, so both lists must keep the same order: "combine" is
// 4 and picks GL_COMBINE.
const Keyword kEnvModes[] = {{"modulate", 0}, {"decal", 1}, {"blend", 2}, {"replace", 3}, {"combine", 4}};
// Besides indexing kFunctionEnums, these numbers tell Apply how many sources to write: 0 takes
// one, 4 takes three, the others two. Renumbering needs a change there too.
const Keyword kCombineFunctions[] = {{"replace", 0},     {"modulate", 1},  {"additive", 2}, {"halfAdditive", 3},
                                     {"interpolate", 4}, {"substract", 5}, {"dot3RGB", 6},  {"dot3RGBA", 7}};
const Keyword kCombineSources[] = {{"texture", 0}, {"vertex", 1}, {"color", 2}, {"previous", 3}};
const Keyword kColorOperands[] = {{"color", 0}, {"invColor", 1}, {"alpha", 2}, {"invAlpha", 3}};
// Keeps the numbers 2 and 3 of the colour operands; FixedFunctionEnum looks only at whether the
// number is odd, so 3 gives the inverse.
const Keyword kAlphaOperands[] = {{"alpha", 2}, {"invAlpha", 3}};

// The lengths of these four arrays are repeated as the counts in FixedFunctionEnum and must change
// together with them.
const GLenum kEnvModeEnums[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_COMBINE};
const GLenum kFunctionEnums[] = {GL_REPLACE,     GL_MODULATE, GL_ADD,      GL_ADD_SIGNED,
                                 GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB, GL_DOT3_RGBA};
const GLenum kSourceEnums[] = {GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, GL_PREVIOUS};
const GLenum kColorOperandEnums[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Leaves number untouched when no keyword matches, so the caller can go on to read the text as a
// plain value. A null text matches nothing.
template <size_t N>
bool Lookup(const Keyword (&table)[N], const char* text, int32_t* number) {
  for (const Keyword& k : table) {
    if (xmlread::Is(text, k.keyword)) {
      *number = k.number;
      return true;
    }
  }
  return false;
}

bool LookupTable(FixedFunctionTable table, const char* text, int32_t* number) {
  switch (table) {
    case kTableSwitches:
      return Lookup(kSwitches, text, number);
    case kTableEnvModes:
      return Lookup(kEnvModes, text, number);
    case kTableCombineFunctions:
      return Lookup(kCombineFunctions, text, number);
    case kTableCombineSources:
      return Lookup(kCombineSources, text, number);
    case kTableColorOperands:
      return Lookup(kColorOperands, text, number);
    case kTableAlphaOperands:
      return Lookup(kAlphaOperands, text, number);
    default:
      return false;
  }
}

// The value a property reads at draw time; null when its index points at nothing.
const ParamValue* Source(const FixedFunctionProperty& p, const Material* material, int pass,
                         const std::vector<ParamValue>& autoValues) {
  // A negative index covers both a property with its own "val" and one whose "var" was not found
  // by Link.
  if (p.index < 0) return &p.value;
  // Tested before the material, so automatic values can be read without one. Index 1044, for
  // example, reads autoValues[20].
  if (p.index >= kAutoValueIndexBase) {
    size_t n = static_cast<size_t>(p.index - kAutoValueIndexBase);
    return n < autoValues.size() ? &autoValues[n] : nullptr;
  }
  // The index was taken from the uniforms of a parameter block, so the material's values for this
  // pass must be in the same order as that block's uniforms.
  if (!material || pass < 0 || static_cast<size_t>(pass) >= material->values.size()) return nullptr;
  const std::vector<ParamValue>& values = material->values[static_cast<size_t>(pass)];
  return static_cast<size_t>(p.index) < values.size() ? &values[static_cast<size_t>(p.index)] : nullptr;
}

// Converts a float by cutting off its fraction, so 2.9 reads as 2; a null value reads as 0, which
// is also the first entry of each enumerant table.
int32_t IntOf(const ParamValue* v) {
  if (!v) return 0;
  if (v->type == kParamFloat) return static_cast<int32_t>(v->GetFloat());
  return v->GetInt();
}

float FloatOf(const ParamValue* v) {
  if (!v) return 0.0f;
  if (v->type == kParamInt) return static_cast<float>(v->GetInt());
  return v->GetFloat();
}

// Maps 0..1 to 0..255 by truncation: 0.5 becomes 127.5 and then 127.
uint32_t Channel(float c) {
  float scaled = c * 255.0f;
  // Written as a negated test so that NaN, which fails every comparison, also ends as 0 and never
  // reaches the integer conversion.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

// A colour value as ARGB: vec3 opaque, vec4 with its alpha. A value without colour storage
// (a missing property, or one following nothing) reads as opaque white.
uint32_t ColorOf(const ParamValue* v) {
  const float* d = v ? v->Data() : nullptr;
  // The type is checked before the channels are read, since d[3] exists only for a vec4. A vec3 of
  // 1, 0.5, 0 gives 0xFFFF7F00.
  if (!d || (v->type != kParamVec3 && v->type != kParamVec4)) return 0xFFFFFFFFu;
  uint32_t a = v->type == kParamVec4 ? Channel(d[3]) : 255u;
  return (a << 24) | (Channel(d[0]) << 16) | (Channel(d[1]) << 8) | Channel(d[2]);
}

}  // namespace

// The copy constructor also comes through here, after the members have their defaults. The
// self-assignment test is needed because Destroy would otherwise wipe the value about to be
// copied.
FixedFunctionProperty& FixedFunctionProperty::operator=(const FixedFunctionProperty& other) {
  if (this == &other) return *this;
  value.Destroy();
  value.Assign(other.value);
  value.version = other.value.version;
  index = other.index;
  var = other.var;
  name = other.name;
  return *this;
}

// A number outside the table picks its first entry, so combine function 9 gives GL_REPLACE. Tables
// without enumerants, such as the switches, give 0.
GLenum FixedFunctionEnum(FixedFunctionTable table, int32_t number) {
  auto pick = [number](const GLenum* enums, int32_t count) { return (number >= 0 && number < count) ? enums[number] : enums[0]; };
  switch (table) {
    case kTableEnvModes:
      return pick(kEnvModeEnums, 5);
    case kTableCombineFunctions:
      return pick(kFunctionEnums, 8);
    case kTableCombineSources:
      return pick(kSourceEnums, 4);
    case kTableColorOperands:
      return pick(kColorOperandEnums, 4);
    case kTableAlphaOperands:
      // Only the alpha operands exist here: even numbers read alpha, odd ones its inverse.
      return (number & 1) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    default:
      return 0;
  }
}

FixedFunctionProperty ReadFixedFunctionProperty(const TiXmlElement* parent, const char* elementName,
                                                uint16_t valueType, FixedFunctionTable table) {
  FixedFunctionProperty p;
  p.name = elementName ? elementName : "";
  const TiXmlElement* e = xmlread::Child(parent, elementName);
  // An absent element yields a property with only its name set: no "var", and index -1.
  if (!e) return p;
  const char* val = xmlread::Text(e, "val");
  // "val" wins when both attributes are present; "var" is read only without it, and its index
  // stays -1 until Link.
  if (!val) {
    const char* var = xmlread::Text(e, "var");
    if (var) p.var = var;
    else Log("fixed-function: <%s> has neither \"val\" nor \"var\"", p.name.c_str());
    return p;
  }
  p.value.SetType(valueType);
  int32_t number = 0;
  // Keywords are tried first, and other text goes to ReadUniformValue. "Combine" in the
  // environment mode table stores 4; for kTableNone the lookup always fails.
  if (LookupTable(table, val, &number)) {
    p.value.SetInt(number);
    ++p.value.version;
    return p;
  }
  ReadUniformValue(&p.value, val);
  if (p.value.isAuto) {
    // An automatic value is followed only through "var"; "val" keeps the type, zeroed.
    Log("fixed-function: <%s> names automatic value '%s' in \"val\"; use \"var\" to follow it", p.name.c_str(), val);
  }
  return p;
}

void FixedFunctionShader::Read(const TiXmlElement* element) {
  lighting = ReadFixedFunctionProperty(element, "lighting", kParamInt, kTableSwitches);
  fog = ReadFixedFunctionProperty(element, "fog", kParamInt, kTableSwitches);
  color = ReadFixedFunctionProperty(element, "color", kParamVec4, kTableNone);
  // Only a literal integer 0 makes the pass unlit. Lighting that follows a uniform counts as lit,
  // because Apply tests this flag and not the uniform's value.
  lit = (lighting.var.empty() && lighting.value.type == kParamInt && lighting.value.GetInt() == 0) ? 0 : 1;
  // Unlit passes skip these five elements, and Link and Apply skip the same properties, so the
  // three tests of lit belong together.
  if (lit) {
    ambient = ReadFixedFunctionProperty(element, "ambient", kParamVec3, kTableNone);
    diffuse = ReadFixedFunctionProperty(element, "diffuse", kParamVec3, kTableNone);
    specular = ReadFixedFunctionProperty(element, "specular", kParamVec3, kTableNone);
    emissive = ReadFixedFunctionProperty(element, "emissive", kParamVec3, kTableNone);
    shininess = ReadFixedFunctionProperty(element, "shininess", kParamFloat, kTableNone);
  }
  envmode = ReadFixedFunctionProperty(element, "envmode", kParamInt, kTableEnvModes);
  // The mode is fixed at reading: Link does not resolve envmode, and the choice decides whether
  // combiner properties are read at all.
  int32_t mode = envmode.value.GetInt();
  if (mode < 0 || mode > 4) {
    Log("fixed-function: environment mode %d is not one of the five; modulate used", mode);
    mode = 0;
  }
  environmentMode = FixedFunctionEnum(kTableEnvModes, mode);
  // Drops the units of an earlier Read, which would otherwise stay in front and shift the new ones
  // to higher texture units.
  units.clear();
  // The rows follow FixedFunctionUnitProperty from kUnitColorFunc on, since row k is stored at
  // kUnitColorFunc + k: row 0 lands in property 2 and row 15 in kUnitAlphaScale, 17.
  static const struct {
    const char* name;
    uint16_t type;
    FixedFunctionTable table;
  } kCombine[] = {
      {"colorfunc", kParamInt, kTableCombineFunctions}, {"colorsrc0", kParamInt, kTableCombineSources},
      {"colorop0", kParamInt, kTableColorOperands},     {"colorsrc1", kParamInt, kTableCombineSources},
      {"colorop1", kParamInt, kTableColorOperands},     {"colorsrc2", kParamInt, kTableCombineSources},
      {"colorop2", kParamInt, kTableColorOperands},     {"colorscale", kParamFloat, kTableNone},
      {"alphafunc", kParamInt, kTableCombineFunctions}, {"alphasrc0", kParamInt, kTableCombineSources},
      {"alphaop0", kParamInt, kTableAlphaOperands},     {"alphasrc1", kParamInt, kTableCombineSources},
      {"alphaop1", kParamInt, kTableAlphaOperands},     {"alphasrc2", kParamInt, kTableCombineSources},
      {"alphaop2", kParamInt, kTableAlphaOperands},     {"alphascale", kParamFloat, kTableNone},
  };
  // Document order gives the texture unit: the first <unit> is unit 0 in Apply.
  for (const TiXmlElement* u = xmlread::Child(element, "unit"); u; u = xmlread::Next(u, "unit")) {
    FixedFunctionUnit unit;
    unit.properties[kUnitTexture] = ReadFixedFunctionProperty(u, "texture", kParamInt, kTableNone);
    unit.properties[kUnitColor] = ReadFixedFunctionProperty(u, "color", kParamVec4, kTableNone);
    if (environmentMode == GL_COMBINE) {
      for (int k = 0; k < 16; ++k)
        unit.properties[kUnitColorFunc + k] = ReadFixedFunctionProperty(u, kCombine[k].name, kCombine[k].type, kCombine[k].table);
    }
    units.push_back(unit);
  }
}

// Keeps the pointer without owning it, so the block must outlive Link. Order counts:
// ResolveUnitTexture searches only the first block.
void FixedFunctionShader::Bind(ParameterBlock* block) {
  if (block) boundBlocks.push_back(block);
}

void FixedFunctionShader::ResolveProperty(FixedFunctionProperty* property) {
  // Properties without a "var" keep index -1 and go on reading their own value.
  if (!property || property->var.empty()) return;
  property->index = -1;
  for (ParameterBlock* block : boundBlocks) {
    for (size_t j = 0; j < block->m_uniforms.size(); ++j) {
      if (!InternedString::EqualsNoCase(block->m_uniformNames[j], property->var)) continue;
      ParamValue& uniform = block->m_uniforms[j];
      // OpenGL ES 1.1 has no uniform locations to ask for, so a matched uniform simply gets the
      // constant slot 1.
      uniform.slot = 1;
      uniform.hasSlot = 1;
      // An automatic uniform with semantic 20 gives 1044; an ordinary one gives its position j,
      // which must stay below 1024 for Source to tell the two apart.
      property->index = uniform.isAuto ? static_cast<int32_t>(uniform.semantic) + kAutoValueIndexBase
                                       : static_cast<int32_t>(j);
      // Leaves only the inner loop, so when several blocks have the name, the last one bound
      // decides the index.
      break;
    }
  }
  if (property->index < 0)
    Log("fixed-function: <%s> follows '%s', which no uniform of the pass is", property->name.c_str(),
        property->var.c_str());
}

// Looks for the sampler in the first bound block and stores its position, which Apply uses as an
// index into the material's texture bindings. Without a match the index is -1, and Apply stops at
// that unit.
void FixedFunctionShader::ResolveUnitTexture(FixedFunctionProperty* property) {
  if (!property) return;
  property->index = -1;
  if (boundBlocks.empty() || property->var.empty()) return;
  ParameterBlock* block = boundBlocks[0];
  for (size_t i = 0; i < block->m_samplers.size(); ++i) {
    if (!InternedString::EqualsNoCase(block->m_samplerNames[i], property->var)) continue;
    block->m_samplers[i].hasLocation = 1;
    block->m_samplers[i].location = 1;
    property->index = static_cast<int32_t>(i);
    return;
  }
}

// Needs Read and the Bind calls done before it. It resolves just the properties that Read filled,
// using the same lit and GL_COMBINE conditions.
void FixedFunctionShader::Link() {
  ResolveProperty(&lighting);
  ResolveProperty(&fog);
  ResolveProperty(&color);
  if (lit) {
    for (FixedFunctionProperty* p : {&ambient, &diffuse, &specular, &shininess, &emissive}) ResolveProperty(p);
  }
  for (FixedFunctionUnit& unit : units) {
    ResolveUnitTexture(&unit.properties[kUnitTexture]);
    ResolveProperty(&unit.properties[kUnitColor]);
    if (environmentMode == GL_COMBINE) {
      for (int k = kUnitColorFunc; k < kUnitPropertyCount; ++k) ResolveProperty(&unit.properties[k]);
    }
  }
}

void FixedFunctionShader::Apply(RenderDriver* driver, RenderItem* item, int pass,
                                const std::vector<ParamValue>& autoValues) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  GLES11StateRecord& w = cache.wanted;
  Material* material = item ? item->GetMaterial() : nullptr;
  auto src = [&](const FixedFunctionProperty& p) { return Source(p, material, pass, autoValues); };

  appliedLit = lit;
  w.lighting = lit ? 1 : 0;
  // Fog needs both the driver's switch and a nonzero fog property.
  w.fog = (driver && driver->IsFogEnabled() && IntOf(src(fog)) != 0) ? 1 : 0;
  if (lit) {
    w.normalize = 1;
    w.materialAmbient = ColorOf(src(ambient));
    w.materialDiffuse = ColorOf(src(diffuse));
    w.materialEmission = ColorOf(src(emissive));
    float s = FloatOf(src(shininess));
    // Without a positive shininess the highlight is turned off by a zero specular colour. Positive
    // values are capped at 128, the largest exponent OpenGL ES 1.1 accepts.
    if (s > 0.0f) {
      w.materialShininess = s > 128.0f ? 128.0f : s;
      w.materialSpecular = ColorOf(src(specular));
    } else {
      w.materialShininess = 1.0f;
      w.materialSpecular = 0;
    }
  } else {
    w.color = ColorOf(src(color));
  }

  const std::vector<TextureBinding>* bindings = nullptr;
  if (material && pass >= 0 && static_cast<size_t>(pass) < material->textureBindings.size())
    bindings = &material->textureBindings[static_cast<size_t>(pass)];
  const int maxUnits = cache.UnitCount();
  // First unit to switch off after the loop. With two described units of which the second has no
  // usable sampler index, it ends as 1, and the last loop disables unit 1 and those above it.
  int stoppedAt = 0;
  for (size_t j = 0; j < units.size(); ++j) {
    const int unit = static_cast<int>(j);
    stoppedAt = unit;
    // A description with more units than the device has draws with those it has.
    if (unit >= maxUnits) break;
    const FixedFunctionUnit& u = units[j];
    cache.SetCurrentUnit(unit);
    GLES11TextureUnitState* state = cache.CurrentUnit();
    state->enabled = 1;
    int32_t index = u.properties[kUnitTexture].index;
    // A unit without a valid binding index ends the set-up for the later units too; the enabled
    // flag just written is taken back by the loop at the end.
    if (!bindings || index < 0 || static_cast<size_t>(index) >= bindings->size()) break;
    const TextureBinding& binding = (*bindings)[static_cast<size_t>(index)];
    if (Texture* texture = binding.GetTexture()) {
      texture->SetSampling(binding.wrapS, binding.wrapT, binding.filter, binding.useMipmaps != 0);
      texture->Bind(unit);
    } else {
      // No texture: the unit shows OpenGL's empty texture rather than the last draw's.
      state->texture = 0;
    }
    // SetMatrix writes the matrix into the cache's wanted unit and makes that unit current, which
    // it already is here.
    if (driver) driver->SetMatrix(kMatrixTexture0 + unit, binding.matrix);
    state->envMode = static_cast<int>(environmentMode);
    state->envColor = ColorOf(src(u.properties[kUnitColor]));
    if (environmentMode == GL_COMBINE) {
      const FixedFunctionProperty* p = u.properties;
      int32_t colorFunc = IntOf(src(p[kUnitColorFunc]));
      state->combineRgb = static_cast<int>(FixedFunctionEnum(kTableCombineFunctions, colorFunc));
      state->srcRgb[0] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitColorSrc0]))));
      state->operandRgb[0] = static_cast<int>(FixedFunctionEnum(kTableColorOperands, IntOf(src(p[kUnitColorOp0]))));
      // Replace (0) reads only source 0, so the other sources keep their old contents, which
      // OpenGL does not look at for that function.
      if (colorFunc > 0) {
        state->srcRgb[1] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitColorSrc1]))));
        state->operandRgb[1] = static_cast<int>(FixedFunctionEnum(kTableColorOperands, IntOf(src(p[kUnitColorOp1]))));
      }
      // Interpolate is the one function with a third source, the weight between the first two.
      if (colorFunc == 4) {
        state->srcRgb[2] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitColorSrc2]))));
        state->operandRgb[2] = static_cast<int>(FixedFunctionEnum(kTableColorOperands, IntOf(src(p[kUnitColorOp2]))));
      }
      state->rgbScale = FloatOf(src(p[kUnitColorScale]));
      // Alpha repeats the colour steps with its own function, so the two halves may use different
      // numbers of sources.
      int32_t alphaFunc = IntOf(src(p[kUnitAlphaFunc]));
      state->combineAlpha = static_cast<int>(FixedFunctionEnum(kTableCombineFunctions, alphaFunc));
      state->srcAlpha[0] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitAlphaSrc0]))));
      state->operandAlpha[0] = static_cast<int>(FixedFunctionEnum(kTableAlphaOperands, IntOf(src(p[kUnitAlphaOp0]))));
      if (alphaFunc > 0) {
        state->srcAlpha[1] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitAlphaSrc1]))));
        state->operandAlpha[1] = static_cast<int>(FixedFunctionEnum(kTableAlphaOperands, IntOf(src(p[kUnitAlphaOp1]))));
      }
      if (alphaFunc == 4) {
        state->srcAlpha[2] = static_cast<int>(FixedFunctionEnum(kTableCombineSources, IntOf(src(p[kUnitAlphaSrc2]))));
        state->operandAlpha[2] = static_cast<int>(FixedFunctionEnum(kTableAlphaOperands, IntOf(src(p[kUnitAlphaOp2]))));
      }
      state->alphaScale = FloatOf(src(p[kUnitAlphaScale]));
    } else {
      // The cached unit may still hold the scales of an earlier combiner draw, so they go back to
      // 1.
      state->rgbScale = 1.0f;
      state->alphaScale = 1.0f;
    }
    stoppedAt = unit + 1;
  }
  if (units.empty()) stoppedAt = 0;
  // Units left on by an earlier draw would still colour this one, so the rest up to the device's
  // count are disabled.
  for (int k = stoppedAt; k < maxUnits; ++k) {
    if (GLES11TextureUnitState* off = cache.WantedUnit(k)) {
      off->enabled = 0;
      off->matrixEnabled = 0;
    }
  }
  // Leaves unit 0 current for the code that uses the cache next.
  cache.SetCurrentUnit(0);
}
