// Level materials: the four blocks of a material record (combiner stages, render flags, colours, texture matrices).
#include <cmath>
#include <cstring>
#include <new>

#include "game/level/LevelNode.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialDefColors.h"
#include "render/RenderState.h"

using namespace material_detail;

namespace {

// Turns level records into shader parameters, render-state flags and texture matrices. The
// combiner, render-state and colour loaders read a record over preset defaults, adjust the values
// and write them to m_target; with no target they stop after filling their own fields. The texture
// matrix block has no such target: it keeps its parts and rebuilds m_matrix from them, at load and
// again whenever an animated part changes, and the material copies the result to a texture
// binding.
constexpr float kDegrees = 0.017453292f;
// Tolerance for taking a translation or rotation as 0 and a scale as 1; BuildMatrix also uses it
// to skip the scale step.
constexpr float kUvEpsilon = 0.00005f;

bool NearZero(const float (&v)[3]) {
  return std::fabs(v[0]) <= kUvEpsilon && std::fabs(v[1]) <= kUvEpsilon && std::fabs(v[2]) <= kUvEpsilon;
}

// Row-major 4 x 4 product out = a b.
void Multiply(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4]) {
  // The product is built in a local array because BuildMatrix passes the same matrix as an input
  // and as the output.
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
  // The offset sits in the last column, so these matrices act on column vectors and the rightmost
  // factor applies first.
  m[0][3] = t[0];
  m[1][3] = t[1];
  m[2][3] = t[2];
}

}  // namespace

// ---- TexCombinerBlock ----

void TexCombinerBlock::Load(const LevelNode& record) {
  static const InternedString kFunction("Function"), kSource1("Source1"), kSource2("Source2"),
      kSource3("Source3"), kOperand1("Operand1"), kOperand2("Operand2"), kOperand3("Operand3"), kScale("Scale");
  const char* prefix = FormatStatic(m_alphaStage ? "Unit%dAlpha" : "Unit%dColor", m_unit);
  // FormatStatic returns a shared buffer that its next call overwrites, so the prefix is copied at
  // once.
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
    // In unit 0 a first or second source of 3 becomes 1 before anything is stored or tested.
    if (s[0] == 3) s[0] = 1;
    if (s[1] == 3) s[1] = 1;
  }
  // Inputs the function does not use are zeroed: function 4 alone keeps a third one, and function
  // 0 keeps just the first, in colour and alpha stages alike.
  if (!m_alphaStage || function != 0) {
    if ((function == 1 || function == 2) && s[1] < s[0]) std::swap(s[0], s[1]);
    if (function != 4) s[2] = o[2] = 0;
    if (function == 0) s[1] = o[1] = 0;
  } else {
    s[1] = o[1] = s[2] = o[2] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    // Tested after the clean-up, so a zeroed source does not count. The third source is not
    // rewritten above, which is why 3 is still checked for unit 0.
    if (s[i] == 1 || (m_unit == 0 && s[i] == 3)) m_usesPrimaryColor = true;
  }
  if (m_alphaStage) {
    for (int32_t& operand : o) {
      // This also raises the operands zeroed above: in an alpha stage 0, 1 and 2 all end as 2, and
      // 3 or more is kept.
      if (operand < 3) operand = 2;
    }
  }
  // Scale is an exponent: 0 gives 1, 1 gives 2, 2 gives 4. Only the low byte counts, and 32 or
  // more gives 0 because shifting a 32-bit value that far is undefined; -1 becomes 255 and so
  // gives 0.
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
  // A reference outside this open range turns the test off and is stored as 0: 0.5 stays 0.5 with
  // the test on, 1.0 becomes 0 with it off.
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
    // alphaRef is written directly, not through SetFlags, so cacheId is put back to -1 by hand.
    state->alphaRef = alphaRef;
    state->cacheId = -1;
  }
  m_target->SetFloat(kMaterialAlphaRef, alphaRef);
  SetFlag(state, kStateAlphaTest, m_alphaTest);
  m_target->SetInt(kMaterialAlphaTest, m_alphaTest ? 1 : 0);
  const int32_t mode = wrap ? 0 : 1;
  // The flags above go to the first render state, but the wrap mode goes to the bindings of every
  // pass. Bindings must exist by now; one added later does not get the mode.
  for (std::vector<TextureBinding>& pass : m_target->m_material.textureBindings) {
    for (TextureBinding& binding : pass) binding.wrapS = binding.wrapT = mode;
  }
  m_target->m_material.id = -1;
  m_target->m_material.Touch();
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
  // Created on the first load only; loading again keeps the existing animation and its position.
  if (!m_colorAnimation) {
    m_colorAnimation.reset(new (std::nothrow) PropertyAnimation(m_owner));
    if (m_colorAnimation) record.GetTypedTable(kAnimation, *m_colorAnimation);
  }
  auto scaled = [&record](const InternedString& color, const InternedString& intensity) {
    // A missing colour or intensity leaves 0 and so yields 0. Alpha is scaled with the rest:
    // 0xFF804020 at 0.5 becomes 0x7F402010.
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
  // The sum must pass 0.25 before the colour is written at all: three channels of 21 add up to
  // about 0.247 and stay off, three of 22 reach about 0.259. The material must also declare the
  // parameter.
  m_hasSpecular = rgb[0] + rgb[1] + rgb[2] > 0.25f && m_target->SetVector(kPSpecular, rgb, 3);
  m_target->SetInt(kPHasSpecular, m_hasSpecular ? 1 : 0);
  m_target->SetFloat(kPShininess, shininess < 1.0f ? 1.0f : shininess);
  // The comparison includes the scaled alpha byte, so opaque black at intensity 1 does not count
  // as 0, while any colour at intensity 0 does.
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
  // This describes the values as loaded; BuildMatrix does not update it when an animation changes
  // them later.
  m_identity = NearZero(m_translation) && NearZero(m_translation2) && NearZero(m_rotation) &&
               std::fabs(m_scale[0] - 1.0f) <= kUvEpsilon && std::fabs(m_scale[1] - 1.0f) <= kUvEpsilon &&
               std::fabs(m_scale[2] - 1.0f) <= kUvEpsilon;
}

// Builds scale x translation x rotation x second translation, so a coordinate gets the second
// translation first and the scale last. The scale therefore stretches the first offset too: with
// scale 2 and offset 0.25, u = 0.5 becomes 2 x (0.5 + 0.25) = 1.5. Only the first two scale
// components take part.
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
    // The rotation is about x by c, then y by b, then z by a. The first component thus turns
    // within the texture plane: at 90 degrees alone, (1, 0) goes to (0, 1).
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
    // Stored column by column, so the offsets land at indices 12 and 13.
    for (int row = 0; row < 4; ++row) m_matrix[col * 4 + row] = m[row][col];
  }
}

