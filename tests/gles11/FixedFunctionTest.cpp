// Fixed-function descriptions read, linked and applied: the wanted state each description
// leaves in the state cache (lighting, colours, shininess, fog, environment modes and
// combiners, units that switch off), keywords without regard to case, and properties that
// follow uniforms of either parameter block.
#include "gles11/GLES11Fixture.h"
#include "render/ParameterBlock.h"
#include "render/gles11/FixedFunctionShader.h"

namespace gles11_test {
namespace {

// No test here opens a frame or draws. Each one applies a description and reads the wanted record,
// while the material and quad stay in members so that a test can change a value and apply the same
// pass again.
class FixedFunctionTest : public GLES11Test {
 protected:
  // Builds a technique with one pass of that shader body, a material on it with `textures`
  // bindings, and applies the pass for a quad item.
  FixedFunctionShader* ApplyDescription(const std::string& shader, const std::string& uniforms = "",
                                        int textures = 0, const std::string& samplers = "<var name=\"texture0\"/>") {
    // The counter gives each technique its own name, because those of earlier calls stay
    // registered with the driver until TearDown.
    Technique* t = AddTechniqueText(PassText("ff" + std::to_string(m_count++), uniforms, samplers, "", shader));
    // Null tells the caller that the text did not yield exactly one pass; the material and quad
    // are then left as they were.
    if (t->GetPassCount() != 1) return nullptr;
    m_material = std::make_unique<Material>();
    m_material->SetTechnique(t);
    m_material->SetTextureBindingCount(0, textures);
    for (int k = 0; k < textures; ++k) {
      // One white texel is enough, as only the unit state is examined. It is made on first need
      // and shared by all bindings and later calls.
      if (!m_texture) m_texture.reset(LoadTexture(driver, PvrRGBA8(1, 1, {0xFFFFFFFFu})));
      m_material->textureBindings[0][static_cast<size_t>(k)].SetTexture(m_texture.get());
    }
    m_quad = std::make_unique<Quad>(driver, -1, -1, 1, 1);
    m_quad->item->SetMaterial(m_material.get());
    auto* ff = static_cast<FixedFunctionShader*>(t->GetPass(0)->m_shader);
    ff->Apply(driver, m_quad->item, 0, driver->AutoValues());
    return ff;
  }
  // The cache is a single shared object, so values left by an earlier description stay until
  // something overwrites them.
  GLES11StateRecord& Wanted() { return GLES11StateCache::Get().wanted; }

  int m_count = 0;
  std::unique_ptr<Texture> m_texture;
  std::unique_ptr<Material> m_material;
  std::unique_ptr<Quad> m_quad;
};

// Lighting is on unless a literal value says no. The last case follows a uniform that holds 0 and
// still comes out lit: the switch is not read from uniforms.
TEST_F(FixedFunctionTest, LightingSwitchDecidesLitAndUnlit) {
  struct Case {
    const char* shader;
    bool lit;
  } cases[] = {
      {"<color val=\"1 0 0 1\"/>", true},
      {"<lighting val=\"no\"/><color val=\"1 0 0 1\"/>", false},
      {"<lighting val=\"0\"/><color val=\"1 0 0 1\"/>", false},
      {"<lighting val=\"TRUE\"/>", true},
      {"<lighting val=\"Yes\"/>", true},
      {"<lighting var=\"Off\"/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    FixedFunctionShader* ff =
        ApplyDescription(c.shader, "<var name=\"Off\" type=\"int\" val=\"0\"/>");
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ff->appliedLit, c.lit ? 1 : 0);
    EXPECT_EQ(Wanted().lighting, c.lit ? 1 : 0);
    // The plain colour matters only when unlit; 1 0 0 1 packs to ARGB 0xFFFF0000.
    if (!c.lit) {
      EXPECT_EQ(Wanted().color, 0xFFFF0000u);
    }
  }
}

TEST_F(FixedFunctionTest, MaterialColoursShininessAndClamping) {
  ApplyDescription(
      "<lighting val=\"1\"/><ambient val=\"1 1 1 1\"/><diffuse val=\"2.0 -1.0 0.5\"/>"
      "<emissive val=\"0 0 0\"/><specular val=\"0 1 0\"/><shininess val=\"8\"/>");
  EXPECT_EQ(Wanted().materialAmbient, 0xFFFFFFFFu);
  // 2.0 clamps to 1 and -1.0 to 0, while 0.5 x 255 = 127.5 is cut to 127, or 0x7F. The missing
  // fourth number reads as opaque alpha.
  EXPECT_EQ(Wanted().materialDiffuse, 0xFFFF007Fu);
  EXPECT_EQ(Wanted().materialEmission, 0xFF000000u);
  EXPECT_EQ(Wanted().materialSpecular, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(Wanted().materialShininess, 8.0f);
  EXPECT_EQ(Wanted().normalize, 1);

  ApplyDescription("<lighting val=\"1\"/><specular val=\"0 1 0\"/><shininess val=\"0\"/>");
  // In OpenGL an exponent of 0 makes the specular factor 1 wherever the light reaches, which would
  // add the full green. The colour is therefore set to 0 and the exponent held at 1.
  EXPECT_FLOAT_EQ(Wanted().materialShininess, 1.0f);
  EXPECT_EQ(Wanted().materialSpecular, 0u);
}

TEST_F(FixedFunctionTest, MissingColourReadsOpaqueWhite) {
  // Unlit without "color", and a colour that follows no uniform of the pass.
  ApplyDescription("<lighting val=\"0\"/>");
  EXPECT_EQ(Wanted().color, 0xFFFFFFFFu);
  ApplyDescription("<lighting val=\"0\"/><color var=\"NoSuchUniform\"/>");
  EXPECT_EQ(Wanted().color, 0xFFFFFFFFu);
  ApplyDescription("<lighting val=\"1\"/><diffuse var=\"NoSuchUniform\"/>");
  EXPECT_EQ(Wanted().materialDiffuse, 0xFFFFFFFFu);
}

// Fog needs both the description and the driver's switch. The switch is read when the pass is
// applied, so it has to be set before ApplyDescription.
TEST_F(FixedFunctionTest, FogFollowsTheDriverSwitch) {
  ApplyDescription("<fog val=\"true\"/>");
  EXPECT_EQ(Wanted().fog, 0);
  driver->SetFogEnabled(true);
  ApplyDescription("<fog val=\"true\"/>");
  EXPECT_EQ(Wanted().fog, 1);
  ApplyDescription("<fog val=\"false\"/>");
  EXPECT_EQ(Wanted().fog, 0);
}

TEST_F(FixedFunctionTest, PropertiesFollowMaterialValuesAndAutomaticValues) {
  const std::string uniforms =
      "<var name=\"Tint\" type=\"vec4\" val=\"0 0 1 1\"/><var name=\"inColor\" val=\"material.color\"/>"
      "<var name=\"Both\" type=\"vec4\" val=\"0 1 0 1\"/>";
  // The property says "tint" and the uniform is "Tint": names are matched without regard to case.
  ApplyDescription("<lighting val=\"0\"/><color var=\"tint\"/>", uniforms);
  EXPECT_EQ(Wanted().color, 0xFF0000FFu);
  // A material's own value replaces the pass default.
  float* v = m_material->values[0][0].Data();
  ASSERT_NE(v, nullptr);
  v[0] = 1.0f;
  auto* ff = static_cast<FixedFunctionShader*>(m_material->GetTechnique()->GetPass(0)->m_shader);
  // Applied directly, since ApplyDescription would build a new material and lose the changed
  // value.
  ff->Apply(driver, m_quad->item, 0, driver->AutoValues());
  EXPECT_EQ(Wanted().color, 0xFFFF00FFu);

  // The automatic material colour is refreshed per draw by the driver.
  ApplyDescription("<lighting val=\"0\"/><color var=\"inColor\"/>", uniforms);
  // `ff` belongs to the first technique, which the fixture keeps alive. Its index 0 is Tint's
  // place among the material's uniforms.
  EXPECT_EQ(ff->color.index, 0);
  auto* colorFollower = static_cast<FixedFunctionShader*>(m_material->GetTechnique()->GetPass(0)->m_shader);
  // Automatic values are numbered from kAutoValueIndexBase, so the one index field also tells
  // which block a property follows.
  EXPECT_EQ(colorFollower->color.index, kAutoValueIndexBase + kAutoMaterialColor);
}

TEST_F(FixedFunctionTest, NameInBothBlocksFollowsTheDriverBlock) {
  // A bare shader without technique or material, so that the test can choose both blocks itself.
  // Both must be bound before Link, which looks the names up.
  FixedFunctionShader ff;
  ParameterBlock* material = driver->NewParameterBlock();
  ParameterBlock* automatic = driver->NewParameterBlock();
  ParamValue literal;
  literal.SetType(kParamVec4);
  material->AddUniform(InternedString("Shared"), literal);
  ParamValue autoValue;
  ASSERT_TRUE(driver->ResolveAutoValue(&autoValue, InternedString("MATERIAL.COLOR")));
  EXPECT_EQ(autoValue.semantic, static_cast<uint32_t>(kAutoMaterialColor));
  automatic->AddUniform(InternedString("shared"), autoValue);
  ff.color.var = "Shared";
  ff.Bind(material);
  ff.Bind(automatic);
  ff.Link();
  // "Shared" is found in both blocks, and the link must settle on the automatic value, not on
  // index 0 of the material's block.
  EXPECT_EQ(ff.color.index, kAutoValueIndexBase + kAutoMaterialColor);
  EXPECT_EQ(material->m_uniforms[0].hasSlot, 1);
  ParamValue unknown;
  // A name that is no known automatic value is refused with false.
  EXPECT_FALSE(driver->ResolveAutoValue(&unknown, InternedString("matrix.world")));
  delete material;
  delete automatic;
}

// Each description supplies all three colour sources, but replace uses one, modulate two and
// interpolate three; the surplus ones must not reach the unit.
TEST_F(FixedFunctionTest, CombinerArgumentsFollowTheFunction) {
  struct Case {
    const char* func;
    GLenum combine;
    int sourcesSet;
  } cases[] = {{"replace", GL_REPLACE, 1}, {"Modulate", GL_MODULATE, 2}, {"interpolate", GL_INTERPOLATE, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    // Clears what the previous case may have left, so that a 0 found afterwards means the source
    // was not written.
    GLES11StateCache::Get().WantedUnit(0)->srcRgb[1] = 0;
    GLES11StateCache::Get().WantedUnit(0)->srcRgb[2] = 0;
    ApplyDescription(std::string("<lighting val=\"0\"/><envmode val=\"combine\"/><unit><texture var=\"texture0\"/>") +
                         "<color val=\"1 1 1 1\"/><colorfunc val=\"" + c.func + "\"/><colorsrc0 val=\"texture\"/>" +
                         "<colorop0 val=\"color\"/><colorsrc1 val=\"vertex\"/><colorop1 val=\"invColor\"/>" +
                         "<colorsrc2 val=\"previous\"/><colorop2 val=\"alpha\"/><colorscale val=\"2\"/>" +
                         "<alphafunc val=\"replace\"/><alphasrc0 val=\"color\"/><alphaop0 val=\"invAlpha\"/>" +
                         "<alphascale val=\"1\"/></unit>",
                     "", 1);
    const GLES11TextureUnitState* u = GLES11StateCache::Get().WantedUnit(0);
    EXPECT_EQ(u->enabled, 1);
    EXPECT_EQ(u->envMode, GL_COMBINE);
    EXPECT_EQ(u->combineRgb, static_cast<int>(c.combine));
    EXPECT_EQ(u->srcRgb[0], GL_TEXTURE);
    EXPECT_EQ(u->operandRgb[0], GL_SRC_COLOR);
    EXPECT_EQ(u->srcRgb[1], c.sourcesSet >= 2 ? GL_PRIMARY_COLOR : 0);
    EXPECT_EQ(u->srcRgb[2], c.sourcesSet >= 3 ? GL_PREVIOUS : 0);
    // The operands are not cleared beforehand, so this one is compared only when the function uses
    // it.
    if (c.sourcesSet >= 2) {
      EXPECT_EQ(u->operandRgb[1], GL_ONE_MINUS_SRC_COLOR);
    }
    EXPECT_FLOAT_EQ(u->rgbScale, 2.0f);
    EXPECT_EQ(u->combineAlpha, GL_REPLACE);
    // The source "color" means the unit's own constant colour, while "vertex" above becomes the
    // primary colour.
    EXPECT_EQ(u->srcAlpha[0], GL_CONSTANT);
    EXPECT_EQ(u->operandAlpha[0], GL_ONE_MINUS_SRC_ALPHA);
  }
}

TEST_F(FixedFunctionTest, DecalOnTwoUnitsAndUnitsSwitchingOff) {
  // The mode given outside the units applies to both of them, and the first unit's colorfunc does
  // not turn decal into a combiner.
  ApplyDescription(
      "<lighting val=\"no\"/><envmode val=\"DECAL\"/>"
      "<unit><texture var=\"texture0\"/><color val=\"1 0 0 1\"/><colorfunc val=\"interpolate\"/></unit>"
      "<unit><texture var=\"texture1\"/><color val=\"0 1 0 1\"/></unit>",
      "", 2, "<var name=\"texture0\"/><var name=\"texture1\"/>");
  GLES11StateCache& cache = GLES11StateCache::Get();
  // The loop stops at the number of units the context has, so a smaller context checks fewer.
  for (int k = 0; k < 2 && k < cache.UnitCount(); ++k) {
    EXPECT_EQ(cache.WantedUnit(k)->enabled, 1);
    EXPECT_EQ(cache.WantedUnit(k)->envMode, GL_DECAL);
    EXPECT_FLOAT_EQ(cache.WantedUnit(k)->rgbScale, 1.0f);
  }
  EXPECT_EQ(cache.WantedUnit(0)->envColor, 0xFFFF0000u);
  if (cache.UnitCount() > 1) {
    EXPECT_EQ(cache.WantedUnit(1)->envColor, 0xFF00FF00u);
  }
  for (int k = 2; k < cache.UnitCount(); ++k) EXPECT_EQ(cache.WantedUnit(k)->enabled, 0);

  // A unit whose texture names no sampler switches itself and every later unit off.
  ApplyDescription(
      "<lighting val=\"no\"/><unit><texture var=\"nothing\"/></unit><unit><texture var=\"texture0\"/></unit>", "", 1);
  // Both units were on after the first description, so this sees them really switched off. The
  // second unit names a valid sampler and still stays off, because the first one ended the list.
  for (int k = 0; k < cache.UnitCount(); ++k) EXPECT_EQ(cache.WantedUnit(k)->enabled, 0) << k;
  EXPECT_EQ(cache.wanted.activeUnit, 0);
}

}  // namespace
}  // namespace gles11_test
