// Material records on both render back ends: the technique each record chooses, the combiner
// values, the alpha reference rule, blending, colour scaling, the texture matrices and their
// animation, and the material manager's lookup, start and animation reset.
#include <cmath>
#include <fstream>
#include <sstream>

#include "game/level/LevelProp.h"
#include "game/level/ModelObject.h"

#include "tests/materials/MaterialFixture.h"

namespace materials_test {
namespace {

// Writes one combiner stage as a source sub-block: the function, three source and operand pairs in
// order, then the scale as a shift count. The values go in as given; the reordering and clearing
// that the tests expect happen when the material is set up.
std::string Stage(const char* key, int function, int s1, int o1, int s2, int o2, int s3, int o3, int scale) {
  char text[256];
  std::snprintf(text, sizeof text,
                "  %s { id 0\n    Function %d\n    Source1 %d\n    Operand1 %d\n    Source2 %d\n    Operand2 %d\n"
                "    Source3 %d\n    Operand3 %d\n    Scale %d\n  }\n",
                key, function, s1, o1, s2, o2, s3, o3, scale);
  return text;
}

// Builds one complete record. The rest text lands just before the closing end, so it must consist
// of whole lines that each finish with a newline, or the end would be read as part of the last
// one.
std::string Material(int id, const char* name, int type, bool lighting, const std::string& rest = "") {
  return "object " + std::to_string(id) + " MaterialDef \"" + name + "\"\n  MaterialType " + std::to_string(type) +
         "\n" + Flags(lighting) + rest + "end\n";
}

// A stage that reads only the texture and the constant colour, so no primary colour is used.
const std::string kTextureStage = Stage("RGB_Func1", 1, 0, 0, 2, 0, 0, 0, 0);

// Loads nine records at once and compares the technique of each. Records 3 and 4 differ only in
// their stage: the one whose first source is 3 gets uberlight, while the one reading just sources
// 0 and 2 stays on uber although its lighting is on. Record 5 shows that an unlit record gets uber
// too.
TEST_P(MaterialTest, EachRecordChoosesItsTechniqueByTypeLightingEffectAndDevice) {
  std::string level;
  level += Material(1, "Plain", 0, false);
  level += Material(2, "Lit", 1, true);
  level += Material(3, "UberPrimary", 2, true, Stage("RGB_Func1", 1, 3, 0, 0, 0, 0, 0, 0));
  level += Material(4, "UberTextureOnly", 2, true, kTextureStage);
  level += Material(5, "UberUnlit", 2, false, Stage("RGB_Func1", 1, 1, 0, 0, 0, 0, 0, 0));
  level += Material(6, "NoTechnique", 5, true, Colors(0, 0, 0xFF102030, 0) + "  Texture 4\n");
  level += Material(7, "AddBump", 0, true, "  EffectType 2\n");
  level += Material(8, "GM_Hydra", 2, false, "  EffectType 1\n");
  level += Material(9, "Other", 1, false, "  EffectType 1\n");
  LoadMaterials(level);
  // The suite's parameter is the GLES version. On version 1 the effect type is dropped, so records
  // 7 to 9 fall back to what their type and lighting alone would choose.
  const bool shaders = m_version == 2;
  struct Case {
    int32_t id;
    const char* technique;
  } cases[] = {{1, "solid"},
               {2, "solidlight"},
               {3, "uberlight"},
               {4, "uber"},
               {5, "uber"},
               {6, ""},
               {7, shaders ? "bump_add" : "solidlight"},
               {8, shaders ? "bump_mc" : "uber"},
               {9, shaders ? "bump_mc" : "solid"}};
  for (const Case& c : cases) EXPECT_STREQ(TechniqueName(c.id), c.technique) << "material " << c.id;
  // Without a technique the colours, switches and textures are still read.
  EXPECT_EQ(Def(6)->GetTextureId(0), 4);
  EXPECT_TRUE(Layer(6)->m_applyColors);
  // The fallback shows in the definition as well: the effect type reads 0 on version 1, not the 2
  // written in the record.
  EXPECT_EQ(Def(7)->GetEffectType(), shaders ? 2 : 0);
}

// At screen scale 2 an effect type of 1 gives bump_mc only to a material with a matching name. In
// the test before this one, which sets no scale, record 9 gets bump_mc under the ordinary name
// Other.
TEST_P(MaterialTest, BumpMaterialsOnHighResolutionScreensTakeBumpMcOnlyWhenNamed) {
  if (m_version != 2) GTEST_SKIP() << "bump techniques need shaders";
  // Set before loading, so the scale is already in place whenever the technique is chosen.
  SetRenderScreenScale(2.0f);
  LoadMaterials(Material(1, "GM_Hydra", 0, false, "  EffectType 1\n") +
                Material(2, "GM_Belin", 0, false, "  EffectType 1\n") +
                Material(3, "Rock", 0, false, "  EffectType 1\n  DiffuseTexture 3\n  BumpTexture 5\n  ReflexionTexture 6\n"));
  EXPECT_STREQ(TechniqueName(1), "bump_mc");
  EXPECT_STREQ(TechniqueName(2), "bump") << "only whole names count";
  EXPECT_STREQ(TechniqueName(3), "bump");
  // Bump records name their textures by role, and the roles have fixed places: diffuse is 0, bump
  // is 1, reflexion is 2.
  EXPECT_EQ(Def(3)->GetTextureId(0), 3);
  EXPECT_EQ(Def(3)->GetTextureId(1), 5);
  EXPECT_EQ(Def(3)->GetTextureId(2), 6);
  // The reflexion texture accounts for the third binding; record 1, which names no textures, has
  // two.
  EXPECT_EQ(Layer(3)->BindingCount(), 3);
  EXPECT_EQ(Layer(1)->BindingCount(), 2);
}

// Each stage exercises a different rule for turning a record into combiner parameters. In the
// first, sources 2 and 0 come out as 0 and 2, but their operands stay where they were: operand 0
// remains first and operand 1 second. The third source is cleared because modulate takes two. The
// last stage is reordered the same way, from 1 and 0 to 0 and 1, with operand 3 still in second
// place. Interpolate keeps 3, 0, 2 as written.
TEST_P(MaterialTest, CombinerStagesWriteOrderedSourcesAlphaOperandsAndScale) {
  std::string stages = Stage("RGB_Func1", 1, 2, 0, 0, 1, 2, 1, 2) +    // modulate: sources put in order
                       Stage("Alpha_Func1", 0, 0, 1, 2, 0, 1, 1, 0) +  // replace: later stages cleared
                       Stage("RGB_Func2", 4, 3, 0, 0, 1, 2, 3, 1) +    // interpolate keeps the third source
                       Stage("Alpha_Func2", 2, 1, 0, 0, 3, 2, 1, 32);  // add: operands below 3 read alpha
  LoadMaterials(Material(1, "Mix", 2, false, stages + "  Enable2 true\n  CustomColor1 0x80FF0000\n  CustomColor2 0xFF00FF00\n"));
  MaterialLayerState* layer = Layer(1);
  ASSERT_NE(layer, nullptr);
  ASSERT_STREQ(TechniqueName(1), "uber");
  // Enable2 is what gives the layer its second binding; an uber record without it has one.
  EXPECT_EQ(layer->BindingCount(), 2);
  struct Expect {
    const char* name;
    int32_t value;
  } ints[] = {{"Unit0ColorFunction", 1}, {"Unit0ColorSrc0", 0}, {"Unit0ColorOp0", 0},  {"Unit0ColorSrc1", 2},
              {"Unit0ColorOp1", 1},      {"Unit0ColorSrc2", 0}, {"Unit0ColorOp2", 0},  {"Unit0AlphaFunction", 0},
              {"Unit0AlphaSrc0", 0},     {"Unit0AlphaOp0", 2},  {"Unit0AlphaSrc1", 0}, {"Unit0AlphaOp1", 2},
              {"Unit0AlphaSrc2", 0},     {"Unit0AlphaOp2", 2},  {"Unit1ColorFunction", 4}, {"Unit1ColorSrc0", 3},
              {"Unit1ColorSrc1", 0},     {"Unit1ColorSrc2", 2}, {"Unit1ColorOp2", 3},  {"Unit1AlphaFunction", 2},
              {"Unit1AlphaSrc0", 0},     {"Unit1AlphaSrc1", 1}, {"Unit1AlphaOp0", 2},  {"Unit1AlphaOp1", 3},
              {"Unit1AlphaOp2", 2}};
  // Alpha operands are cleared first and then every one below 3 reads alpha (2).
  for (const Expect& e : ints) EXPECT_EQ(IntParam(layer, e.name), e.value) << e.name;
  // The record's scale is a shift: 2 gives 1 << 2 = 4. Shifting a 32-bit integer by 32 is
  // undefined in C++, so the case of 32 needs the defined answer checked next.
  EXPECT_FLOAT_EQ(FloatParam(layer, "Unit0ColorScale"), 4.0f);
  EXPECT_FLOAT_EQ(FloatParam(layer, "Unit1AlphaScale"), 0.0f) << "a shift of 32 or more gives 0";
  // Custom colours: colour channels scaled, alpha always full.
  EXPECT_EQ(VectorParam(layer, "CustomColor0"), (std::vector<float>{1.00011f, 0.0f, 0.0f, 1.00011f}));
  // Record keys count from 1 and parameters from 0, so CustomColor2 arrives as CustomColor1. A
  // full channel is 255 x 0.003922 = 1.00011, a little above 1, and the expected values keep that
  // excess.
  EXPECT_EQ(VectorParam(layer, "CustomColor1"), (std::vector<float>{0.0f, 1.00011f, 0.0f, 1.00011f}));
}

// Records 1 and 2 sit at the two ends, 0.003 and 0.99, where the test is already off. Factors 1
// and 0 leave blending off, while 1 and 1 switch it on. Record 4 repeats the reference and factors
// of record 3 with type 0: its alpha test still works, but it does not blend.
TEST_P(MaterialTest, AlphaReferenceTestsOnlyStrictlyBetweenTheLimitsAndBlendingFollowsTheFactors) {
  auto record = [](int id, int type, float alphaRef, int src, int dst) {
    return "object " + std::to_string(id) + " MaterialDef\n  MaterialType " + std::to_string(type) + "\n" +
           Flags(false, alphaRef, true) + "  SrcBlend " + std::to_string(src) + "\n  DstBlend " + std::to_string(dst) +
           "\n  Texture 2\nend\n";
  };
  LoadMaterials(record(1, 1, 0.003f, 1, 0) + record(2, 1, 0.99f, 1, 1) + record(3, 1, 0.5f, 4, 5) +
                record(4, 0, 0.5f, 4, 5));
  struct Case {
    int32_t id;
    bool alphaTest;
    float reference;
    bool blend;
  } cases[] = {{1, false, 0.0f, false}, {2, false, 0.0f, true}, {3, true, 0.5f, true}, {4, true, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MaterialLayerState* layer = Layer(c.id);
    RenderState* state = layer->FirstState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ((state->flags & kStateAlphaTest) != 0, c.alphaTest);
    // When the test is off the reference is stored as 0 rather than as the record's value, so
    // record 2 reads 0 and not 0.99. The render state and the layer's parameters must agree on
    // both the switch and the reference.
    EXPECT_FLOAT_EQ(state->alphaRef, c.reference);
    EXPECT_EQ(IntParam(layer, "MaterialAlphaTest"), c.alphaTest ? 1 : 0);
    EXPECT_FLOAT_EQ(FloatParam(layer, "MaterialAlphaRef"), c.reference);
    EXPECT_EQ((state->flags & kStateBlend) != 0, c.blend);
    EXPECT_EQ(state->flags & kStateCull, 0u) << "double faced";
    EXPECT_NE(state->flags & kStateDepthTest, 0u);
    // Every binding wraps (repeat) and filters linearly.
    ASSERT_EQ(layer->BindingCount(), 1);
    EXPECT_EQ(layer->Binding(0)->wrapS, 0);
    EXPECT_EQ(layer->Binding(0)->filter, 1);
  }
  // The factors are kept by the numbers of the record, without translation.
  EXPECT_EQ(Layer(3)->FirstState()->srcFactor, 4);
  EXPECT_EQ(Layer(3)->FirstState()->dstFactor, 5);
}

// Each channel is multiplied by the intensity and held to 0 to 255 before the conversion to float.
// With intensity 2, the ambient 0x80 gives 256, held to 255 and so 1.00011; the diffuse 0x40 gives
// 128, the emissive 0x10 gives 32 and the specular 0x20 gives 64.
TEST_P(MaterialTest, ColoursAreScaledByIntensityClampedAndSpecularNeedsAQuarter) {
  LoadMaterials(Material(1, "Bright", 1, true, Colors(0xFF808080u, 0xFF400000u, 0xFF000010u, 0xFF202020u, 2.0f, 0.5f)) +
                Material(2, "Dull", 1, true, Colors(0, 0, 0xFFFF8000u, 0xFF0A0A0Au, 1.0f)) +
                Material(3, "Negative", 1, true, Colors(0xFF808080u, 0, 0, 0, -1.0f)));
  MaterialLayerState* bright = Layer(1);
  EXPECT_EQ(VectorParam(bright, "MaterialAmbient"), (std::vector<float>{1.00011f, 1.00011f, 1.00011f}));
  EXPECT_EQ(VectorParam(bright, "MaterialDiffuse"), (std::vector<float>{128 * 0.003922f, 0.0f, 0.0f}));
  EXPECT_EQ(VectorParam(bright, "MaterialEmissive"), (std::vector<float>{0.0f, 0.0f, 32 * 0.003922f}));
  EXPECT_EQ(VectorParam(bright, "MaterialSpecular"), (std::vector<float>{64 * 0.003922f, 64 * 0.003922f, 64 * 0.003922f}));
  // The quarter is compared with the sum of the three channels: 3 x 64 x 0.003922 is about 0.75,
  // enough for specular.
  EXPECT_EQ(IntParam(bright, "MaterialHasSpecular"), 1);
  EXPECT_FLOAT_EQ(FloatParam(bright, "MaterialShininess"), 1.0f) << "raised to 1";
  EXPECT_EQ(IntParam(bright, "MaterialHasOnlyEmissive"), 0);

  MaterialLayerState* dull = Layer(2);
  // Here the channels are 10 each, so the sum is about 0.12.
  EXPECT_EQ(IntParam(dull, "MaterialHasSpecular"), 0) << "30 x 0.003922 is below 0.25";
  EXPECT_EQ(VectorParam(dull, "MaterialSpecular"), (std::vector<float>{0.0f, 0.0f, 0.0f})) << "left alone";
  // Ambient and diffuse are 0, and the record's faint specular does not keep the material from
  // counting as emissive only.
  EXPECT_EQ(IntParam(dull, "MaterialHasOnlyEmissive"), 1);
  EXPECT_FLOAT_EQ(FloatParam(dull, "MaterialShininess"), 8.0f);
  EXPECT_EQ(VectorParam(Layer(3), "MaterialAmbient"), (std::vector<float>{0.0f, 0.0f, 0.0f})) << "negative gives 0";
}

// The order of the steps and the angle's unit both show in one point. Turning twice would take (1,
// 0) to (-1, 0) and end at (-1.5, 1), and scaling before the move would leave the translation
// undoubled.
TEST_P(MaterialTest, TextureMatrixTranslatesAfterRotatingOnceInDegreesThenScales) {
  const std::string matrix =
      "  Matrix1 { id 0\n    Translation 0.25 0.5\n    Rotation 90 0\n    Scale 2 2\n  }\n"
      "  Matrix2 { id 0\n    Translation 0 0\n    Rotation 0 0\n    Scale 1 1\n  }\n";
  LoadMaterials(Material(1, "Turned", 2, false, kTextureStage + matrix) + Material(2, "Solid", 0, false, matrix));
  MaterialDef* turned = Def(1);
  UvAnimBlock* m1 = turned->GetLayer()->matrix1.get();
  ASSERT_NE(m1, nullptr);
  // The identity flag tells blocks that do something from those that do not: the second block has
  // no move, no turn and a scale of 1.
  EXPECT_FALSE(m1->m_identity);
  EXPECT_FLOAT_EQ(m1->m_rotation[0], 90.0f) << "kept in degrees";
  EXPECT_TRUE(turned->GetLayer()->matrix2->m_identity);
  // (1, 0): turned a quarter to (0, 1), moved by (0.25, 0.5), then doubled.
  const float* m = m1->m_matrix;
  const float u = 1.0f, v = 0.0f;
  // The matrix is stored by columns, so the translation sits in elements 12 and 13. The results
  // are (0 + 0.25) x 2 = 0.5 and (1 + 0.5) x 2 = 3.
  EXPECT_NEAR(m[0] * u + m[4] * v + m[12], 0.5f, 1e-5f);
  EXPECT_NEAR(m[1] * u + m[5] * v + m[13], 3.0f, 1e-5f);
  // The binding points at the block's own matrix, not at a copy. A later change of the matrix
  // shows without binding again, and the block must last as long as the binding uses it.
  EXPECT_EQ(Layer(1)->Binding(0)->matrix, m1->m_matrix) << "bound on an uber material";
  EXPECT_EQ(Layer(2)->Binding(0)->matrix, nullptr) << "a solid material binds it only when animated";
  // The blocks are attached to the material, so starting it starts them.
  EXPECT_EQ(turned->GetBlocks().size(), 2u);
}

// Follows animated values from the tracks to the layer. The number after each value key is the
// index of a track in the order declared, so value 1 drives the intensity. The third colour track
// has a name the material does not know, which must do no harm.
TEST_P(MaterialTest, AnimatedTrackValuesReachTheMaterialAndMarkTheLayer) {
  const std::string animated =
      Colors(0, 0, 0xFF000000u, 0, 1.0f, 8.0f,
             "    ColorAnimation table 1000 1 {\n      track \"MaterialColors/Emissive_Color\" color\n"
             "      track \"MaterialColors/Emissive_Intensity\" float\n      track \"Nothing/Known\" float\n"
             "      key 0\n        value 0 0 0xFF000000\n        value 1 0 1\n        value 2 0 1\n"
             "      key 1000\n        value 0 0 0xFFFF8040\n        value 1 0 2\n        value 2 0 2\n    }\n") +
      "  Matrix1 { id 0\n    Animation table 1000 1 {\n      track \"Matrix1/Translation\" vec3\n"
      "      key 0\n        value 0 0 0 0 0\n      key 1000\n        value 0 0 1 0 0\n    }\n"
      "    Translation 0 0\n    Rotation 0 0\n    Scale 1 1\n  }\n"
      "  CustomColorAnimation table 1000 1 {\n    track \"CustomColor1\" color\n    key 0\n      value 0 1 0xFF00FF00\n  }\n";
  LoadMaterials(Material(1, "Glow", 0, false, animated));
  MaterialDef* glow = Def(1);
  MaterialLayerState* layer = Layer(1);
  ASSERT_EQ(layer->BindingCount(), 1);
  EXPECT_EQ(layer->Binding(0)->matrix, nullptr);
  // Called for its effect on the material: the -1 found in the id after the step says something
  // only if an id had been taken before.
  layer->m_material.GetSortId();
  // Half of the 1000 long animations. Fractions are cut at both stages: 127.5 becomes 127, and 127
  // x 1.5 = 190.5 becomes 190.
  glow->AdvanceAnimations(500);
  // Half way: emissive (127, 64, 32) at intensity 1.5 is (190, 96, 48).
  EXPECT_EQ(VectorParam(layer, "MaterialEmissive"), (std::vector<float>{190 * 0.003922f, 96 * 0.003922f, 48 * 0.003922f}));
  EXPECT_EQ(layer->Binding(0)->matrix, glow->GetLayer()->matrix1->m_matrix) << "the first change binds matrix 1";
  EXPECT_NEAR(glow->GetLayer()->matrix1->m_matrix[12], 0.5f, 1e-5f);
  // A changed value has to leave all three marks, since the dirty flag, the change mark and the
  // dropped id are separate fields.
  EXPECT_TRUE(layer->m_dirty);
  EXPECT_EQ(layer->m_material.changeMark, 1);
  EXPECT_EQ(layer->m_material.id, -1);
  // The unknown track was handed over once and then disabled.
  EXPECT_FALSE(glow->GetLayer()->colors->m_colorAnimation->FindTrack("Nothing/Known")->enabled);

  // An unused layer does not advance; a used one clears its marks and advances.
  EXPECT_FALSE(layer->m_usedThisFrame);
  // This step is lost, not saved up: the next one, with the flag set, goes from 0.5 to 0.75 and
  // not to 1.
  glow->AdvanceAnimations(250);
  EXPECT_NEAR(glow->GetLayer()->matrix1->m_matrix[12], 0.5f, 1e-5f);
  layer->m_usedThisFrame = true;
  glow->AdvanceAnimations(250);
  EXPECT_NEAR(glow->GetLayer()->matrix1->m_matrix[12], 0.75f, 1e-5f);

  // Rewinding: the texture matrix and custom colours go back to 0, the colour animation does not.
  const int32_t colorTime = glow->GetLayer()->colors->m_colorAnimation->m_time;
  // An id of -1 matches no material and does not mean all of them, so the time stays where it was.
  MaterialMgr::Get()->ResetMaterialAnim(-1);
  EXPECT_NE(glow->GetLayer()->matrix1->m_animation->m_time, 0);
  // After this the material's animations are out of step with each other, because the colours keep
  // their time while the texture matrix starts over.
  MaterialMgr::Get()->ResetMaterialAnim(1);
  EXPECT_EQ(glow->GetLayer()->matrix1->m_animation->m_time, 0);
  EXPECT_EQ(glow->GetLayer()->colors->m_colorAnimation->m_time, colorTime);
  EXPECT_TRUE(layer->m_dirty);
  // The matrix is worked out again by the reset itself, without waiting for the next step.
  EXPECT_NEAR(glow->GetLayer()->matrix1->m_matrix[12], 0.0f, 1e-5f);
  // The uber parameter is not declared by "solid", so the custom colour touched nothing.
  EXPECT_EQ(Param(layer, "CustomColor0"), nullptr);
}

// The two records are alike except for Enable2, which gives the second one two bindings. Starting
// by PlayAnimations depends on that number; advancing an animation that already plays does not.
TEST_P(MaterialTest, PlayingStartsTextureMatricesOnlyWithTwoBindings) {
  const std::string stopped =
      "  Matrix1 { id 0\n    Animation table 1000 1 {\n      track \"Matrix1/Translation\" vec3\n"
      "      key 0\n        value 0 0 0 0 0\n      key 1000\n        value 0 0 1 0 0\n    }\n"
      "    Translation 0 0\n    Rotation 0 0\n    Scale 1 1\n  }\n";
  LoadMaterials(Material(1, "One", 2, false, kTextureStage + stopped) +
                Material(2, "Two", 2, false, kTextureStage + stopped + "  Enable2 true\n"));
  for (int32_t id : {1, 2}) {
    // Stopped by hand first, so that a playing flag found afterwards can only come from
    // PlayAnimations.
    Def(id)->GetLayer()->matrix1->m_animation->m_playing = false;
    Def(id)->PlayAnimations(-1, 2);
  }
  EXPECT_FALSE(Def(1)->GetLayer()->matrix1->m_animation->m_playing);
  EXPECT_TRUE(Def(2)->GetLayer()->matrix1->m_animation->m_playing);
  // The second argument of PlayAnimations becomes the loop mode.
  EXPECT_EQ(Def(2)->GetLayer()->matrix1->m_animation->m_loopMode, 2);
  // The custom colour animation takes the loop mode even with one binding, and it exists although
  // the record has no table for it.
  EXPECT_EQ(Def(1)->GetLayer()->customColorAnimation->m_loopMode, 2);
  // Once playing, matrix 1 advances on a one-binding layer too.
  Def(1)->GetLayer()->matrix1->m_animation->m_playing = true;
  // A quarter of the 1000 long track from 0 to 1 gives 0.25.
  Def(1)->AdvanceAnimations(250);
  EXPECT_NEAR(Def(1)->GetLayer()->matrix1->m_matrix[12], 0.25f, 1e-5f);
}

TEST(FormatStatic, CutsLongTextAt2047Characters) {
  const std::string longText(3000, 'x');
  EXPECT_STREQ(FormatStatic("Unit%dAlpha", 1), "Unit1Alpha");
  // Text that is too long is cut without an error, here from 3000 characters to 2047. The result
  // is copied at once, so the check does not rely on it lasting past another call.
  EXPECT_EQ(std::string(FormatStatic("%s", longText.c_str())), longText.substr(0, 2047));
}

// Both records have id 4 but differ in technique, so the name solid proves which one was found. An
// unused id and -1 both give null.
TEST_P(MaterialTest, GetMaterialFindsTheFirstOfDuplicateIdsAndBindsItsTexturesOnce) {
  LoadMaterials(Material(4, "First", 0, false) + Material(4, "Second", 1, true));
  MaterialMgr* materials = MaterialMgr::Get();
  ASSERT_EQ(materials->GetCount(), 2);
  EXPECT_EQ(materials->GetMaterial(-1), nullptr);
  EXPECT_EQ(materials->GetMaterial(5), nullptr);
  MaterialLayerState* found = materials->GetMaterial(4);
  EXPECT_EQ(found, materials->GetAt(0)->GetLayerState(0));
  EXPECT_STREQ(found->m_material.GetTechnique()->GetName().c_str(), "solid");
  // The lookup is what binds the textures: the second record was loaded too, but was never
  // returned and stays unbound.
  EXPECT_TRUE(materials->GetAt(0)->TexturesBound());
  EXPECT_FALSE(materials->GetAt(1)->TexturesBound());
}

// InitSome spreads the starting of materials over several calls. The caller keeps the cursor,
// which is the next entry to look at, and the running number started; the last argument limits how
// many are started in a call. The result is true once the end of the list is reached.
TEST_P(MaterialTest, InitSomeSkipsEmptyEntriesWithoutCountingThem) {
  LoadMaterials(Material(1, "A", 0, false) + Material(2, "B", 0, false));
  MaterialDef* a = Def(1);
  MaterialDef* b = Def(2);
  // Destroying the manager does not delete its materials, so the two can be added to a fresh one
  // with an empty entry between them.
  MaterialMgr::Destroy();
  MaterialMgr* materials = MaterialMgr::Get();
  materials->Add(a);
  materials->Add(nullptr);
  materials->Add(b);
  int32_t cursor = 0, done = 0;
  EXPECT_FALSE(materials->InitSome(cursor, done, 1));
  EXPECT_EQ(cursor, 1);
  EXPECT_EQ(done, 1);
  // Starts at entry 1, which is empty, and goes on to start entry 2. The cursor ends at 3 while
  // the number started is only 2, so the two must not be taken for each other.
  EXPECT_TRUE(materials->InitSome(cursor, done, 1)) << "the empty entry is passed in the same call";
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(materials->GetAt(2)->WantsUpdate()) << "a started material is never updated";
  // A call after the end still answers true and starts nothing more.
  EXPECT_TRUE(materials->InitSome(cursor, done, 1));
  EXPECT_EQ(done, 2);
}

// Runs the demo level through the baker, the reader and the object factory, so a change to the
// level source that moves these ids or alters the materials shows up here.
TEST_P(MaterialTest, DemoLevelCarriesAScrollingAndAGlowingMaterialOnItsCrates) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(text.str(), bytes, error)) << error;
  m_file = std::make_unique<LevelDataFile>();
  ASSERT_TRUE(m_file->ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // Only the kinds this test looks at: the materials and the props that use them.
  UnregisterLevelKinds();
  // Kinds have to be registered before the factory runs, since it creates objects through them.
  MaterialDef::RegisterLevelKind();
  LevelProp::RegisterLevelKind();
  LevelFactoryContext context;
  LevelObjectFactory::Run(*m_file, context);
  // The manager is filled by hand from the list of objects. The class id is checked first because
  // the downcast is valid only for material records.
  for (LevelObject* object : MaterialDefList) {
    if (object->GetClassId() == MaterialDef::kRecordType) MaterialMgr::Get()->Add(static_cast<MaterialDef*>(object));
  }
  // The crates' two, the sky's and the blob shadows' (both unlit).
  ASSERT_EQ(MaterialMgr::Get()->GetCount(), 4);
  EXPECT_STREQ(TechniqueName(800), "solid");
  EXPECT_STREQ(TechniqueName(801), "solid");
  EXPECT_STREQ(TechniqueName(80), "solidlight");
  EXPECT_EQ(Def(80)->GetTextureId(0), 3);
  EXPECT_EQ(Def(80)->GetLayer()->matrix1->m_animation->GetTrackCount(), 2);
  // The scrolling crate material is recognised by its texture animation, the glowing one by having
  // only emissive light and an animated colour.
  EXPECT_TRUE(Layer(80)->m_textureAnimated);
  EXPECT_STREQ(TechniqueName(81), "solidlight");
  EXPECT_EQ(IntParam(Layer(81), "MaterialHasOnlyEmissive"), 1);
  EXPECT_EQ(Def(81)->GetLayer()->colors->m_colorAnimation->GetTrackCount(), 2);
  // A static_cast keeps a null pointer null, so checking after the cast still catches a missing
  // crate.
  auto* crateA = static_cast<ModelObject*>(GetLevelObjectById(30));
  auto* crateB = static_cast<ModelObject*>(GetLevelObjectById(31));
  ASSERT_NE(crateA, nullptr);
  ASSERT_NE(crateB, nullptr);
  EXPECT_EQ(crateA->GetModelInstance().GetMaterialId(), 80);
  EXPECT_EQ(crateB->GetModelInstance().GetMaterialId(), 81);
}

// Runs each MaterialTest case on version 2 and version 1. FormatStatic stands outside the suite
// and runs once.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, MaterialTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });

}  // namespace
}  // namespace materials_test
