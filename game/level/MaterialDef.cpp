// Level materials: the parameter rule, the four blocks, the record's load, texture binding and
// the animations that drive emissive and custom colours and the texture matrices.
#include "game/level/MaterialDef.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/StateManager.h"
#include "game/level/LevelNode.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/TextureLibrary.h"

namespace {

constexpr float kChannelScale = 0.003922f;
constexpr float kDegrees = 0.017453292f;
constexpr float kUvEpsilon = 0.00005f;
constexpr int kPausedSubState = 2;

// An 8-bit channel as a shader value; 255 and above count as 255.
float ChannelValue(uint32_t channel) { return static_cast<float>(channel >= 255u ? 255u : channel) * kChannelScale; }

uint32_t ChannelOf(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// Each channel times the intensity, truncated, negative to 0, limited to 255.
uint32_t ScaleColor(uint32_t argb, float intensity) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float v = static_cast<float>(ChannelOf(argb, shift)) * intensity;
    uint32_t c = 0;
    if (v > 0.0f) c = v >= 255.0f ? 255u : static_cast<uint32_t>(v);
    out |= c << shift;
  }
  return out;
}

void RgbOf(uint32_t argb, float (&out)[3]) {
  out[0] = ChannelValue(ChannelOf(argb, 16));
  out[1] = ChannelValue(ChannelOf(argb, 8));
  out[2] = ChannelValue(ChannelOf(argb, 0));
}

void SetFlag(RenderState* state, uint32_t flag, bool on) {
  if (!state) return;
  state->SetFlags(on ? (state->flags | flag) : (state->flags & ~flag));
}

bool NearZero(const float (&v)[3]) {
  return std::fabs(v[0]) <= kUvEpsilon && std::fabs(v[1]) <= kUvEpsilon && std::fabs(v[2]) <= kUvEpsilon;
}

// Row-major 4 x 4 product out = a b.
void Multiply(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4]) {
  float r[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    }
  }
  std::memcpy(out, r, sizeof r);
}

void Identity(float (&m)[4][4]) {
  std::memset(m, 0, sizeof m);
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
}

void Translation(const float (&t)[3], float (&m)[4][4]) {
  Identity(m);
  m[0][3] = t[0];
  m[1][3] = t[1];
  m[2][3] = t[2];
}

// Track codes remembered in a track's bound property (never 0, which means unbound).
enum MaterialTrack : uintptr_t {
  kTrackNone = 0,
  kTrackEmissiveColor,
  kTrackEmissiveIntensity,
  kTrackM1Translation,
  kTrackM1Translation2,
  kTrackM1Rotation,
  kTrackM1Scale,
  kTrackM2Translation,
  kTrackM2Translation2,
  kTrackM2Rotation,
  kTrackM2Scale,
  kTrackCustomColor1,
  kTrackCustomColor2,
};

const struct {
  const char* name;
  MaterialTrack code;
} kTrackNames[] = {
    {"MaterialColors/Emissive_Color", kTrackEmissiveColor},
    {"MaterialColors/Emissive_Intensity", kTrackEmissiveIntensity},
    {"Matrix1/Translation", kTrackM1Translation},
    {"Matrix1/Translation2", kTrackM1Translation2},
    {"Matrix1/Rotation", kTrackM1Rotation},
    {"Matrix1/Scale", kTrackM1Scale},
    {"Matrix2/Translation", kTrackM2Translation},
    {"Matrix2/Translation2", kTrackM2Translation2},
    {"Matrix2/Rotation", kTrackM2Rotation},
    {"Matrix2/Scale", kTrackM2Scale},
    {"CustomColor1", kTrackCustomColor1},
    {"CustomColor2", kTrackCustomColor2},
};

const char* const kNamedMaterials[] = {"GM_MC_Belin_Regular", "GM_MC_Belin_Metal", "GM_Belin_Sword_Cinematic",
                                       "GM_Belin_Sword",      "Belinmaterial_mainmenu", "GM_Hydra"};

bool Playable(const PropertyAnimation* animation) {
  return animation && animation->GetTrackCount() > 0 && animation->GetKeyCount() > 0 && animation->m_playing;
}

}  // namespace

const char* FormatStatic(const char* format, ...) {
  static char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// ---- MaterialLayerState ----

ParamValue* MaterialLayerState::FindValue(int pass, const InternedString& name, int& index) {
  index = -1;
  const Technique* technique = m_material.GetTechnique();
  const Pass* p = technique ? technique->GetPass(pass) : nullptr;
  const ParameterBlock* block = p ? p->m_materialBlock : nullptr;
  if (!block || static_cast<size_t>(pass) >= m_material.values.size()) return nullptr;
  const int k = block->FindUniform(name);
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
    if (k >= 0 && !block->m_uniforms[static_cast<size_t>(k)].isAuto) return true;
  }
  return false;
}

void MaterialLayerState::MarkSet(int pass, int index) {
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
      for (int i = 0; i < floats && i < n; ++i) data[i] = values[i];
    } else {
      continue;
    }
    ++value->version;
    MarkSet(pass, index);
    written = true;
  }
  if (written) m_material.id = -1;
  return written;
}

RenderState* MaterialLayerState::FirstState() const {
  return m_material.renderStates.empty() ? nullptr : m_material.renderStates[0];
}

TextureBinding* MaterialLayerState::Binding(int i) {
  if (m_material.textureBindings.empty() || i < 0) return nullptr;
  std::vector<TextureBinding>& list = m_material.textureBindings[0];
  return static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}

int MaterialLayerState::BindingCount() const {
  return m_material.textureBindings.empty() ? 0 : static_cast<int>(m_material.textureBindings[0].size());
}

// ---- TexCombinerBlock ----

void TexCombinerBlock::Load(const LevelNode& record) {
  static const InternedString kFunction("Function"), kSource1("Source1"), kSource2("Source2"),
      kSource3("Source3"), kOperand1("Operand1"), kOperand2("Operand2"), kOperand3("Operand3"), kScale("Scale");
  const char* prefix = FormatStatic(m_alphaStage ? "Unit%dAlpha" : "Unit%dColor", m_unit);
  const std::string base(prefix);
  m_usesPrimaryColor = false;
  int32_t function = 0, s[3] = {0, 0, 0}, o[3] = {0, 0, 0}, scale = 0;
  record.GetPropertyInt(kFunction, function);
  record.GetPropertyInt(kSource1, s[0]);
  record.GetPropertyInt(kSource2, s[1]);
  record.GetPropertyInt(kSource3, s[2]);
  record.GetPropertyInt(kOperand1, o[0]);
  record.GetPropertyInt(kOperand2, o[1]);
  record.GetPropertyInt(kOperand3, o[2]);
  record.GetPropertyInt(kScale, scale);

  if (m_unit == 0) {
    if (s[0] == 3) s[0] = 1;
    if (s[1] == 3) s[1] = 1;
  }
  if (!m_alphaStage || function != 0) {
    if ((function == 1 || function == 2) && s[1] < s[0]) std::swap(s[0], s[1]);
    if (function != 4) s[2] = o[2] = 0;
    if (function == 0) s[1] = o[1] = 0;
  } else {
    s[1] = o[1] = s[2] = o[2] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (s[i] == 1 || (m_unit == 0 && s[i] == 3)) m_usesPrimaryColor = true;
  }
  if (m_alphaStage) {
    for (int32_t& operand : o) {
      if (operand < 3) operand = 2;
    }
  }
  const uint32_t shift = static_cast<uint32_t>(scale) & 0xFFu;
  m_scale = shift >= 32u ? 0.0f : static_cast<float>(1u << shift);
  m_function = function;
  for (int i = 0; i < 3; ++i) {
    m_sources[i] = s[i];
    m_operands[i] = o[i];
  }
  if (!m_target) return;
  m_target->SetInt(InternedString(base + "Function"), function);
  static const char* const kSrc[3] = {"Src0", "Src1", "Src2"};
  static const char* const kOp[3] = {"Op0", "Op1", "Op2"};
  for (int i = 0; i < 3; ++i) {
    m_target->SetInt(InternedString(base + kSrc[i]), s[i]);
    m_target->SetInt(InternedString(base + kOp[i]), o[i]);
  }
  m_target->SetFloat(InternedString(base + "Scale"), m_scale);
}

// ---- RenderStateBlock ----

void RenderStateBlock::Load(const LevelNode& record) {
  static const InternedString kLighting("Lighting"), kZWrite("ZWrite"), kZTest("ZTest"), kFog("FogEnable"),
      kDoubleFace("DoubleFace"), kAlphaRef("AlphaRef"), kWrap("TextureWrap"), kUseLighting("MaterialUseLighting"),
      kMaterialFog("MaterialFog"), kMaterialAlphaRef("MaterialAlphaRef"), kMaterialAlphaTest("MaterialAlphaTest");
  bool zWrite = false, zTest = false, fog = false, doubleFace = false, wrap = false;
  float alphaRef = 0.0f;
  m_lighting = false;
  record.GetPropertyBool(kLighting, m_lighting);
  record.GetPropertyBool(kZWrite, zWrite);
  record.GetPropertyBool(kZTest, zTest);
  record.GetPropertyBool(kFog, fog);
  record.GetPropertyBool(kDoubleFace, doubleFace);
  record.GetPropertyFloat(kAlphaRef, alphaRef);
  record.GetPropertyBool(kWrap, wrap);
  m_alphaTest = alphaRef > 0.003f && alphaRef < 0.99f;
  if (!m_alphaTest) alphaRef = 0.0f;
  if (!m_target) return;
  RenderState* state = m_target->FirstState();
  m_target->SetInt(kUseLighting, m_lighting ? 1 : 0);
  SetFlag(state, kStateDepthWrite, zWrite);
  SetFlag(state, kStateDepthTest, zTest);
  m_target->SetInt(kMaterialFog, fog ? 1 : 0);
  SetFlag(state, kStateCull, !doubleFace);
  if (state) {
    state->alphaRef = alphaRef;
    state->cacheId = -1;
  }
  m_target->SetFloat(kMaterialAlphaRef, alphaRef);
  SetFlag(state, kStateAlphaTest, m_alphaTest);
  m_target->SetInt(kMaterialAlphaTest, m_alphaTest ? 1 : 0);
  const int32_t mode = wrap ? 0 : 1;
  for (std::vector<TextureBinding>& pass : m_target->m_material.textureBindings) {
    for (TextureBinding& binding : pass) binding.wrapS = binding.wrapT = mode;
  }
  m_target->m_material.id = -1;
}

// ---- MaterialColorsBlock ----

void MaterialColorsBlock::Load(const LevelNode& record) {
  static const InternedString kAnimation("ColorAnimation"), kAmbient("Ambient_Color"),
      kAmbientI("Ambient_Intensity"), kDiffuse("Diffuse_Color"), kDiffuseI("Diffuse_Intensity"),
      kEmissive("Emissive_Color"), kEmissiveI("Emissive_Intensity"), kSpecular("Specular_Color"),
      kSpecularI("Specular_Intensity"), kShininess("Shininess"), kPAmbient("MaterialAmbient"),
      kPDiffuse("MaterialDiffuse"), kPEmissive("MaterialEmissive"), kPSpecular("MaterialSpecular"),
      kPHasSpecular("MaterialHasSpecular"), kPShininess("MaterialShininess"),
      kPOnlyEmissive("MaterialHasOnlyEmissive");
  if (!m_colorAnimation) {
    m_colorAnimation.reset(new (std::nothrow) PropertyAnimation(m_owner));
    if (m_colorAnimation) record.GetTypedTable(kAnimation, *m_colorAnimation);
  }
  auto scaled = [&record](const InternedString& color, const InternedString& intensity) {
    uint32_t argb = 0;
    float k = 0.0f;
    record.GetPropertyColor(color, argb);
    record.GetPropertyFloat(intensity, k);
    return ScaleColor(argb, k);
  };
  const uint32_t ambient = scaled(kAmbient, kAmbientI);
  const uint32_t diffuse = scaled(kDiffuse, kDiffuseI);
  const uint32_t emissive = scaled(kEmissive, kEmissiveI);
  const uint32_t specular = scaled(kSpecular, kSpecularI);
  float shininess = 0.0f;
  record.GetPropertyFloat(kShininess, shininess);
  if (!m_target) return;
  float rgb[3];
  RgbOf(ambient, rgb);
  m_target->SetVector(kPAmbient, rgb, 3);
  RgbOf(diffuse, rgb);
  m_target->SetVector(kPDiffuse, rgb, 3);
  RgbOf(emissive, rgb);
  m_target->SetVector(kPEmissive, rgb, 3);
  RgbOf(specular, rgb);
  m_hasSpecular = rgb[0] + rgb[1] + rgb[2] > 0.25f && m_target->SetVector(kPSpecular, rgb, 3);
  m_target->SetInt(kPHasSpecular, m_hasSpecular ? 1 : 0);
  m_target->SetFloat(kPShininess, shininess < 1.0f ? 1.0f : shininess);
  if (ambient == 0 && diffuse == 0 && !m_hasSpecular) m_target->SetInt(kPOnlyEmissive, 1);
}

// ---- UvAnimBlock ----

UvAnimBlock::UvAnimBlock(MaterialDef* owner) : m_owner(owner) {}

UvAnimBlock::~UvAnimBlock() = default;

void UvAnimBlock::Load(const LevelNode& record) {
  static const InternedString kAnimation("Animation"), kTranslation("Translation"), kRotation("Rotation"),
      kScale("Scale");
  m_animation.reset(new (std::nothrow) PropertyAnimation(m_owner));
  if (m_animation) record.GetTypedTable(kAnimation, *m_animation);
  float translation[2] = {0.0f, 0.0f}, rotation[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
  record.GetPropertyVector2(kTranslation, translation);
  record.GetPropertyVector2(kRotation, rotation);
  record.GetPropertyVector2(kScale, scale);
  // Kept in degrees: the matrix builder converts, once, as it does for animated rotations.
  m_translation[0] = translation[0];
  m_translation[1] = translation[1];
  m_translation[2] = 0.0f;
  m_rotation[0] = rotation[0];
  m_rotation[1] = rotation[1];
  m_rotation[2] = 0.0f;
  m_scale[0] = scale[0];
  m_scale[1] = scale[1];
  m_scale[2] = 1.0f;
  BuildMatrix();
  m_identity = NearZero(m_translation) && NearZero(m_translation2) && NearZero(m_rotation) &&
               std::fabs(m_scale[0] - 1.0f) <= kUvEpsilon && std::fabs(m_scale[1] - 1.0f) <= kUvEpsilon &&
               std::fabs(m_scale[2] - 1.0f) <= kUvEpsilon;
}

void UvAnimBlock::BuildMatrix() {
  float m[4][4];
  Translation(m_translation, m);
  if (std::fabs(m_scale[0] - 1.0f) > kUvEpsilon || std::fabs(m_scale[1] - 1.0f) > kUvEpsilon) {
    float s[4][4];
    Identity(s);
    s[0][0] = m_scale[0];
    s[1][1] = m_scale[1];
    Multiply(s, m, m);
  }
  if (m_rotation[0] != 0.0f || m_rotation[1] != 0.0f || m_rotation[2] != 0.0f) {
    const float a = m_rotation[0] * kDegrees, b = m_rotation[1] * kDegrees, c = m_rotation[2] * kDegrees;
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    float r[4][4];
    Identity(r);
    r[0][0] = cb * ca;
    r[0][1] = sc * sb * ca - cc * sa;
    r[0][2] = cc * sb * ca + sc * sa;
    r[1][0] = cb * sa;
    r[1][1] = sc * sb * sa + cc * ca;
    r[1][2] = cc * sb * sa - sc * ca;
    r[2][0] = -sb;
    r[2][1] = sc * cb;
    r[2][2] = cc * cb;
    Multiply(m, r, m);
  }
  if (m_translation2[0] != 0.0f || m_translation2[1] != 0.0f || m_translation2[2] != 0.0f) {
    float t[4][4];
    Translation(m_translation2, t);
    Multiply(m, t, m);
  }
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) m_matrix[col * 4 + row] = m[row][col];
  }
}

// ---- MaterialDef ----

MaterialDef::MaterialDef() {
  RenderDriver* driver = GetRenderDriver();
  const int units = driver ? driver->GetMaxTextureUnits() : 0;
  m_textureIds.assign(static_cast<size_t>(units > 0 ? units : 0), -1);
  m_textures.assign(m_textureIds.size(), nullptr);
  m_layers.resize(1);
  m_layers[0].state.reset(new (std::nothrow) MaterialLayerState());
}

MaterialDef::~MaterialDef() = default;

void MaterialDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    MaterialDef* material = new (std::nothrow) MaterialDef();
    if (!material) return nullptr;
    if (!material->GetLayerState()) {
      Log("material %d: out of memory for its layer", record.m_id);
      delete material;
      return nullptr;
    }
    material->Load(&record);
    // The loader hands every placed material to the material manager right after the factory.
    return material;
  });
}

int32_t MaterialDef::GetTextureId(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_textureIds.size() ? m_textureIds[static_cast<size_t>(i)] : -1;
}

void MaterialDef::SetTextureId(int i, int32_t id) {
  if (i >= 0 && static_cast<size_t>(i) < m_textureIds.size()) m_textureIds[static_cast<size_t>(i)] = id;
}

MaterialLayerState* MaterialDef::GetLayerState(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_layers.size()) return nullptr;
  return m_layers[static_cast<size_t>(index)].state.get();
}

MaterialLayer* MaterialDef::GetLayer(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_layers.size()) return nullptr;
  return &m_layers[static_cast<size_t>(index)];
}

void MaterialDef::Load(LevelNode* record) {
  LevelObject::Load(record);
  m_layers.resize(1);
  MaterialLayer& layer = m_layers[0];
  MaterialLayerState* state = layer.state.get();
  if (!record || !state) return;
  static const InternedString kType("MaterialType"), kFlags("MaterialFlags"), kRgb1("RGB_Func1"),
      kAlpha1("Alpha_Func1"), kRgb2("RGB_Func2"), kAlpha2("Alpha_Func2"), kEnable2("Enable2"),
      kEffectType("EffectType"), kColors("MaterialColors"), kApplyTextures("ApplyTextures"),
      kApplyColors("ApplyColors"), kApplyType("ApplyType"), kApplyFlags("ApplyFlags"), kTexture1("Texture1"),
      kTexture2("Texture2"), kTexture("Texture"), kSrcBlend("SrcBlend"), kDstBlend("DstBlend"),
      kCustom1("CustomColor1"), kCustom2("CustomColor2"), kPCustom0("CustomColor0"), kPCustom1("CustomColor1"),
      kOverride("OverrideColors"), kNewColors("NewMaterialColors"), kDiffuseTexture("DiffuseTexture"),
      kBumpTexture("BumpTexture"), kReflexion("ReflexionTexture"), kMatrix1("Matrix1"), kMatrix2("Matrix2"),
      kCustomAnimation("CustomColorAnimation"), kUber("uber"), kUberLight("uberlight"), kSolid("solid"),
      kSolidLight("solidlight"), kBump("bump"), kBumpMc("bump_mc"), kBumpAdd("bump_add");

  m_materialType = 0;
  record->GetPropertyInt(kType, m_materialType);

  // What the lighting switch and the combiner stages say is learnt on a scratch "uber" material.
  bool lighting = false, primary = false;
  {
    MaterialLayerState scratch;
    scratch.m_material.SetTechniqueByName(kUber);
    RenderStateBlock flags(&scratch);
    record->LoadBlock(kFlags, flags);
    lighting = flags.m_lighting;
    TexCombinerBlock stages[4] = {{&scratch, 0, false}, {&scratch, 0, true}, {&scratch, 1, false}, {&scratch, 1, true}};
    const InternedString* keys[4] = {&kRgb1, &kAlpha1, &kRgb2, &kAlpha2};
    for (int i = 0; i < 4; ++i) {
      record->LoadBlock(*keys[i], stages[i]);
      primary = primary || stages[i].m_usesPrimaryColor;
    }
  }
  bool enable2 = false;
  record->GetPropertyBool(kEnable2, enable2);
  m_effectType = 0;
  record->GetPropertyInt(kEffectType, m_effectType);
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !driver->SupportsShaders()) m_effectType = 0;

  const bool highRes = GetRenderScreenScale() > 1.0f;
  bool named = false;
  if (highRes) {
    const char* name = GetName().c_str();
    for (const char* candidate : kNamedMaterials) named = named || std::strcmp(name ? name : "", candidate) == 0;
  }
  const InternedString* technique = nullptr;
  if (m_effectType == 2) {
    technique = &kBumpAdd;
  } else if (m_effectType == 1) {
    technique = (highRes && !named) ? &kBump : &kBumpMc;
  } else if (m_materialType == 0 || m_materialType == 1) {
    technique = lighting ? &kSolidLight : &kSolid;
  } else if (m_materialType == 2) {
    technique = (lighting && primary) ? &kUberLight : &kUber;
  }
  if (technique) state->m_material.SetTechniqueByName(*technique);

  layer.colors.reset(new (std::nothrow) MaterialColorsBlock(state, this));
  if (layer.colors) record->LoadBlock(kColors, *layer.colors);

  record->GetPropertyBool(kApplyTextures, state->m_applyTextures);
  record->GetPropertyBool(kApplyColors, state->m_applyColors);
  record->GetPropertyBool(kApplyType, state->m_applyType);
  record->GetPropertyBool(kApplyFlags, state->m_applyFlags);

  if (state->m_applyTextures) {
    int32_t id = -1;
    if (m_materialType == 2) {
      record->GetPropertyInt(kTexture1, id);
      SetTextureId(0, id);
      id = -1;
      record->GetPropertyInt(kTexture2, id);
      SetTextureId(1, id);
    } else {
      record->GetPropertyInt(kTexture, id);
      SetTextureId(0, id);
    }
  }

  RenderState* first = state->FirstState();
  if (first) {
    if (m_materialType == 1 || m_materialType == 2) {
      int32_t blend = 0;
      record->GetPropertyInt(kSrcBlend, blend);
      first->srcFactor = blend;
      record->GetPropertyInt(kDstBlend, blend);
      first->dstFactor = blend;
      const bool opaque = first->srcFactor == 1 && first->dstFactor == 0;
      SetFlag(first, kStateBlend, !opaque);
    } else {
      SetFlag(first, kStateBlend, false);
    }
    first->cacheId = -1;
  }
  const bool hasPass = state->m_material.GetPassCount() > 0;
  if (hasPass) state->m_material.SetTextureBindingCount(0, 1);

  if (m_materialType == 2) {
    // One unit: its custom colour (colour channels scaled, alpha full) and its two stages.
    auto loadUnit = [&](int32_t unit, const InternedString& colorKey, const InternedString& param, uint32_t& custom,
                        const InternedString& rgbKey, const InternedString& alphaKey) {
      custom = 0;
      record->GetPropertyColor(colorKey, custom);
      float rgb[3];
      RgbOf(custom, rgb);
      const float rgba[4] = {rgb[0], rgb[1], rgb[2], ChannelValue(255u)};
      state->SetVector(param, rgba, 4);
      TexCombinerBlock colorStage(state, unit, false), alphaStage(state, unit, true);
      record->LoadBlock(rgbKey, colorStage);
      record->LoadBlock(alphaKey, alphaStage);
    };
    loadUnit(0, kCustom1, kPCustom0, layer.customColor1, kRgb1, kAlpha1);
    if (enable2) {
      if (hasPass) state->m_material.SetTextureBindingCount(0, 2);
      loadUnit(1, kCustom2, kPCustom1, layer.customColor2, kRgb2, kAlpha2);
    }
  }

  if (m_effectType == 2 || m_effectType == 1) {
    const int bumpSlot = m_effectType == 2 ? 2 : 1;
    if (m_effectType == 1) {
      bool override = false;
      record->GetPropertyBool(kOverride, override);
      if (override && layer.colors) record->LoadBlock(kNewColors, *layer.colors);
    }
    int32_t id = -1;
    record->GetPropertyInt(kDiffuseTexture, id);
    if (id >= 1) SetTextureId(0, id);
    id = -1;
    record->GetPropertyInt(kBumpTexture, id);
    SetTextureId(bumpSlot, id);
    id = -1;
    record->GetPropertyInt(kReflexion, id);
    SetTextureId(bumpSlot + 1, id);
    const int count = GetTextureId(bumpSlot + 1) >= 1 ? bumpSlot + 2 : bumpSlot + 1;
    if (hasPass) state->m_material.SetTextureBindingCount(0, count);
  }

  for (std::vector<TextureBinding>& pass : state->m_material.textureBindings) {
    for (TextureBinding& binding : pass) binding.filter = 1;
  }

  layer.matrix1.reset(new (std::nothrow) UvAnimBlock(this));
  if (layer.matrix1) {
    AttachBlock(layer.matrix1.get());
    record->LoadBlock(kMatrix1, *layer.matrix1);
    if (!layer.matrix1->m_identity && m_materialType == 2) {
      if (TextureBinding* binding = state->Binding(0)) binding->matrix = layer.matrix1->m_matrix;
      state->m_material.id = -1;
    }
  }
  layer.matrix2.reset(new (std::nothrow) UvAnimBlock(this));
  if (layer.matrix2) {
    AttachBlock(layer.matrix2.get());
    record->LoadBlock(kMatrix2, *layer.matrix2);
    if (!layer.matrix2->m_identity && state->BindingCount() >= 2) {
      state->Binding(1)->matrix = layer.matrix2->m_matrix;
      state->m_material.id = -1;
    }
  }
  auto animated = [](const std::unique_ptr<UvAnimBlock>& block) {
    return block && block->m_animation && block->m_animation->GetTrackCount() > 0;
  };
  state->m_textureAnimated = animated(layer.matrix1) || animated(layer.matrix2);

  RenderStateBlock flags(state);
  record->LoadBlock(kFlags, flags);

  layer.customColorAnimation.reset(new (std::nothrow) PropertyAnimation(this));
  if (layer.customColorAnimation) record->GetTypedTable(kCustomAnimation, *layer.customColorAnimation);
}

void MaterialDef::Start() {
  LevelObject::Start();
  m_wantsUpdate = false;
}

void MaterialDef::BindTextures() {
  if (m_texturesBound) return;
  m_texturesBound = true;
  MaterialLayerState* state = GetLayerState(0);
  if (!state) return;
  for (int i = 0; i < state->BindingCount() && static_cast<size_t>(i) < m_textureIds.size(); ++i) {
    const int32_t id = m_textureIds[static_cast<size_t>(i)];
    if (id <= 0) continue;
    Texture* texture = TextureLibrary::GetByIndex(id);
    m_textures[static_cast<size_t>(i)] = texture;
    state->Binding(i)->SetTexture(texture);
    state->m_material.id = -1;
  }
}

void MaterialDef::PrepareRender() {
  if (!StateManager::GetCurrentState() || StateManager::GetSubState() == kPausedSubState) return;
  GameApp* app = GameApp::GetInstance();
  AdvanceAnimations(app ? app->m_frameSimTime : 0);
}

void MaterialDef::AdvanceAnimations(int32_t dtMs) {
  for (size_t i = 0; i < m_layers.size(); ++i) {
    m_currentLayer = static_cast<int32_t>(i);
    MaterialLayer& layer = m_layers[i];
    MaterialLayerState* state = layer.state.get();
    if (!state || !state->m_usedThisFrame) continue;
    state->m_usedThisFrame = false;
    state->m_dirty = false;
    if (layer.colors && Playable(layer.colors->m_colorAnimation.get())) layer.colors->m_colorAnimation->Advance(dtMs);
    if (Playable(layer.customColorAnimation.get())) layer.customColorAnimation->Advance(dtMs);
    if (layer.matrix1 && Playable(layer.matrix1->m_animation.get())) layer.matrix1->m_animation->Advance(dtMs);
    if (state->BindingCount() >= 2 && layer.matrix2 && Playable(layer.matrix2->m_animation.get()))
      layer.matrix2->m_animation->Advance(dtMs);
  }
  m_currentLayer = 0;
}

void MaterialDef::ResetAnimations() {
  for (MaterialLayer& layer : m_layers) {
    if (layer.state) layer.state->m_dirty = true;
    if (layer.customColorAnimation) layer.customColorAnimation->Seek(0);
    if (layer.matrix1 && layer.matrix1->m_animation) layer.matrix1->m_animation->Seek(0);
    if (layer.matrix2 && layer.matrix2->m_animation) layer.matrix2->m_animation->Seek(0);
  }
}

void MaterialDef::PlayAnimations(int32_t layerIndex, int32_t loopMode) {
  const int32_t count = GetLayerCount();
  const int32_t from = layerIndex < 0 ? 0 : layerIndex;
  const int32_t to = layerIndex < 0 ? count : layerIndex + 1;
  for (int32_t i = from; i < to && i < count; ++i) {
    MaterialLayer& layer = m_layers[static_cast<size_t>(i)];
    if (layer.customColorAnimation) layer.customColorAnimation->Play(loopMode);
    if (layer.colors && layer.colors->m_colorAnimation) layer.colors->m_colorAnimation->Play(loopMode);
    if (layer.state && layer.state->BindingCount() >= 2) {
      if (layer.matrix1 && layer.matrix1->m_animation) layer.matrix1->m_animation->Play(loopMode);
      if (layer.matrix2 && layer.matrix2->m_animation) layer.matrix2->m_animation->Play(loopMode);
    }
  }
}

bool MaterialDef::ClearChanges() {
  if (MaterialLayer* layer = GetLayer(m_currentLayer)) {
    layer->matrix1Changed = layer->matrix2Changed = layer->emissiveChanged = false;
    layer->customColor1Changed = layer->customColor2Changed = false;
  }
  return true;
}

bool MaterialDef::SetProperty(PropertyAnimationTrack& track, const void* value) {
  MaterialLayer* layer = GetLayer(m_currentLayer);
  if (!layer || !value) return false;
  uintptr_t code = reinterpret_cast<uintptr_t>(track.boundProperty);
  if (code == kTrackNone) {
    for (const auto& entry : kTrackNames) {
      if (CompareNoCase(track.name, entry.name) == 0) {
        code = entry.code;
        track.boundProperty = reinterpret_cast<void*>(code);
        break;
      }
    }
    if (code == kTrackNone) return false;
  }
  auto vec3 = [value](float (&out)[3]) { std::memcpy(out, value, sizeof out); };
  uint32_t color = 0;
  switch (code) {
    case kTrackEmissiveColor:
      if (!layer->colors) return true;
      std::memcpy(&color, value, sizeof color);
      layer->colors->m_emissiveColor = color;
      layer->emissiveChanged = true;
      return true;
    case kTrackEmissiveIntensity:
      if (!layer->colors) return true;
      std::memcpy(&layer->colors->m_emissiveIntensity, value, sizeof(float));
      layer->emissiveChanged = true;
      return true;
    case kTrackCustomColor1:
      std::memcpy(&layer->customColor1, value, sizeof(uint32_t));
      layer->customColor1Changed = true;
      return true;
    case kTrackCustomColor2:
      std::memcpy(&layer->customColor2, value, sizeof(uint32_t));
      layer->customColor2Changed = true;
      return true;
    default:
      break;
  }
  const bool first = code <= kTrackM1Scale;
  UvAnimBlock* block = first ? layer->matrix1.get() : layer->matrix2.get();
  if (!block) return true;
  switch (first ? code : code - (kTrackM2Translation - kTrackM1Translation)) {
    case kTrackM1Translation: vec3(block->m_translation); break;
    case kTrackM1Translation2: vec3(block->m_translation2); break;
    case kTrackM1Rotation: vec3(block->m_rotation); break;
    case kTrackM1Scale: vec3(block->m_scale); break;
    default: return false;
  }
  (first ? layer->matrix1Changed : layer->matrix2Changed) = true;
  return true;
}

void MaterialDef::TouchLayer(MaterialLayer& layer) {
  MaterialLayerState* state = layer.state.get();
  if (!state) return;
  state->m_dirty = true;
  if (state->m_material.changeMark != 1) {
    state->m_material.changeMark = 1;
    state->m_material.id = -1;
  }
}

bool MaterialDef::ApplyChanges() {
  static const InternedString kEmissive("MaterialEmissive"), kCustom0("CustomColor0"), kCustom1("CustomColor1");
  MaterialLayer* layer = GetLayer(m_currentLayer);
  MaterialLayerState* state = layer ? layer->state.get() : nullptr;
  if (!state) return true;
  if (layer->matrix1Changed && layer->matrix1) {
    layer->matrix1->BuildMatrix();
    // A material whose first pass has no binding has nowhere to show the matrix.
    if (TextureBinding* binding = state->Binding(0)) {
      binding->matrix = layer->matrix1->m_matrix;
      state->m_material.id = -1;
      TouchLayer(*layer);
    }
  }
  if (layer->matrix2Changed && layer->matrix2 && state->BindingCount() >= 2) {
    layer->matrix2->BuildMatrix();
    state->Binding(1)->matrix = layer->matrix2->m_matrix;
    state->m_material.id = -1;
    TouchLayer(*layer);
  }
  if (layer->emissiveChanged && layer->colors) {
    float rgb[3];
    RgbOf(ScaleColor(layer->colors->m_emissiveColor, layer->colors->m_emissiveIntensity), rgb);
    state->SetVector(kEmissive, rgb, 3);
    TouchLayer(*layer);
  }
  auto custom = [&](uint32_t argb, const InternedString& param) {
    const float rgba[4] = {ChannelValue(ChannelOf(argb, 16)), ChannelValue(ChannelOf(argb, 8)),
                           ChannelValue(ChannelOf(argb, 0)), ChannelValue(ChannelOf(argb, 24))};
    if (state->SetVector(param, rgba, 4)) TouchLayer(*layer);
  };
  if (layer->customColor1Changed) custom(layer->customColor1, kCustom0);
  if (layer->customColor2Changed) custom(layer->customColor2, kCustom1);
  return true;
}
