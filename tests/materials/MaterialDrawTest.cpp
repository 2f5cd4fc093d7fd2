// Level materials in pixels on both back ends: an emissive-only material shows its emissive
// colour and an unlit one its texture, level 1's untextured "Glow" shows its emissive colour, a texture-matrix animation moves the texture between two frames, and a
// material record's colour reaches a model drawn through a ModelInstance, and a blended one mixes
// with the background.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "game/level/ModelInstance.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "tests/materials/MaterialFixture.h"
#include "tests/materials/MaterialModelFixture.h"

namespace materials_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;  // RGBA texels
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;

void ExpectColor(const std::vector<uint8_t>& p, int r, int g, int b) {
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], r, 3);
  EXPECT_NEAR(p[1], g, 3);
  EXPECT_NEAR(p[2], b, 3);
}

std::string SolidRecord(int id, const std::string& colors, const std::string& rest = "", bool lighting = false) {
  return "object " + std::to_string(id) + " MaterialDef\n  MaterialType 0\n" + Flags(lighting) + colors + rest + "end\n";
}

TEST_P(MaterialTest, EmissiveOnlyMaterialDrawsItsEmissiveColourAndAnUnlitOneItsTexture) {
  // Lit, emissive only: "solidlight" with neither ambient nor diffuse shows the emissive colour
  // on both back ends (the fixed-function pass has no per-material lighting switch, so the
  // unlit "solid" pass cannot show it there). Unlit: "solid" shows texture times tint.
  LoadMaterials(SolidRecord(1, Colors(0, 0, 0xFF40C020u, 0), "", true) +
                SolidRecord(2, Colors(kWhite, kWhite, 0xFF40C020u, 0)));
  Texture* white = NewTexture(1, 1, {kWhite});
  for (int32_t id : {1, 2}) {
    ASSERT_EQ(Layer(id)->BindingCount(), 1);
    Layer(id)->Binding(0)->SetTexture(white);
  }
  ASSERT_STREQ(TechniqueName(1), "solidlight");
  ASSERT_STREQ(TechniqueName(2), "solid");
  EXPECT_EQ(IntParam(Layer(1), "MaterialHasOnlyEmissive"), 1);
  ExpectColor(DrawQuad(Layer(1)->m_material, 160, 240), 0x40, 0xC0, 0x20);
  Layer(2)->m_material.color = 0xFF8040C0u;
  ExpectColor(DrawQuad(Layer(2)->m_material, 160, 240), 0x80, 0x40, 0xC0);
  for (int32_t id : {1, 2}) Layer(id)->Binding(0)->SetTexture(nullptr);
}

// The record of a material of the demo's level 1, as its source writes it.
std::string DemoMaterialRecord(const char* name) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const size_t start = source.find(std::string(" MaterialDef \"") + name + "\"");
  if (start == std::string::npos) return "";
  const size_t begin = source.rfind("object ", start);
  const size_t end = source.find("\nend\n", start);
  return source.substr(begin, end + 5 - begin);
}

TEST_P(MaterialTest, TheGlowMaterialWithoutATextureDrawsItsEmissiveColourOverWhateverWasDrawnBefore) {
  // Level 1's "Glow" names no texture: both back ends draw its emissive red flat, whatever
  // texture the draw before it left on the first unit.
  const std::string glow = DemoMaterialRecord("Glow");
  ASSERT_FALSE(glow.empty());
  LoadMaterials(glow + SolidRecord(2, Colors(kWhite, kWhite, 0, 0)));
  MaterialLayerState* layer = Layer(81);
  ASSERT_NE(layer, nullptr);
  ASSERT_STREQ(TechniqueName(81), "solidlight");
  ASSERT_EQ(layer->Binding(0)->texture, nullptr);
  constexpr uint32_t kDark = 0x202020FFu;
  Texture* dark = NewTexture(1, 1, {kDark});
  Layer(2)->Binding(0)->SetTexture(dark);
  Layer(2)->Binding(0)->useMipmaps = 0;
  ExpectColor(DrawQuad(Layer(2)->m_material, 80, 120), 0x20, 0x20, 0x20);
  for (const auto& at : {std::pair<int, int>{80, 120}, {240, 120}, {80, 360}, {240, 360}})
    ExpectColor(DrawQuad(layer->m_material, at.first, at.second), 0xFF, 0x20, 0x00);
  Layer(2)->Binding(0)->SetTexture(nullptr);
}

TEST_P(MaterialTest, TextureMatrixAnimationMovesTheTextureBetweenFrames) {
  const std::string matrix =
      "  Matrix1 { id 0\n    Animation table 1000 1 {\n      track \"Matrix1/Translation\" vec3\n"
      "      key 0\n        value 0 0 0 0 0\n      key 1000\n        value 0 0 1 0 0\n    }\n"
      "    Translation 0 0\n    Rotation 0 0\n    Scale 1 1\n  }\n";
  LoadMaterials(SolidRecord(1, Colors(kWhite, kWhite, 0, 0), matrix));
  MaterialDef* def = Def(1);
  MaterialLayerState* layer = Layer(1);
  // Left half red, right half green; u follows the screen from left to right.
  Texture* strip = NewTexture(4, 1, {kRed, kRed, kGreen, kGreen});
  layer->Binding(0)->SetTexture(strip);
  layer->Binding(0)->useMipmaps = 0;
  const int x = 40;  // u = 0.125
  ExpectColor(DrawQuad(layer->m_material, x, 240), 255, 0, 0);
  def->AdvanceAnimations(500);  // the layer starts marked as used
  const std::vector<uint8_t> moved = DrawQuad(layer->m_material, x, 240);
  ExpectColor(moved, 0, 255, 0);
  // Not marked used this frame: the next frame leaves it where it is.
  def->AdvanceAnimations(500);
  EXPECT_EQ(DrawQuad(layer->m_material, x, 240), moved);
  layer->Binding(0)->SetTexture(nullptr);
}

TEST_P(MaterialTest, ApplyingALayerToAMeshFollowsItsApplySwitches) {
  auto record = [](int id, bool applyAll, int texture) {
    const std::string flag = applyAll ? "true" : "false";
    return "object " + std::to_string(id) + " MaterialDef\n  MaterialType 1\n" + Flags(true, 0.5f, true) +
           Colors(kWhite, 0xFF804020u, 0, 0) + "  ApplyTextures " + flag + "\n  ApplyColors " + flag +
           "\n  ApplyFlags " + flag + "\n  Texture " + std::to_string(texture) + "\n  SrcBlend 4\n  DstBlend 5\nend\n";
  };
  LoadMaterials(record(1, true, -1) + record(2, false, -1));
  Texture* own = NewTexture(1, 1, {kRed});
  Texture* layers = NewTexture(1, 1, {kGreen});
  for (int32_t id : {1, 2}) {
    SCOPED_TRACE(id);
    MaterialLayerState* layer = Layer(id);
    layer->Binding(0)->SetTexture(layers);
    Material mesh;
    mesh.SetTechniqueByName(InternedString("solid"));
    mesh.SetTextureBindingCount(0, 1);
    mesh.textureBindings[0][0].SetTexture(own);
    ModelInstance::ApplyLayerToMesh(*layer, mesh);
    const bool all = id == 1;
    EXPECT_EQ(mesh.GetTechnique(), layer->m_material.GetTechnique()) << "the technique always follows";
    EXPECT_EQ(mesh.textureBindings[0][0].GetTexture(), all ? layers : own);
    const ParamValue* diffuse = Param(layer, "MaterialDiffuse");
    ASSERT_NE(diffuse, nullptr);
    const size_t k = static_cast<size_t>(mesh.GetTechnique()->GetPass(0)->m_materialBlock->FindUniform(
        InternedString("MaterialDiffuse")));
    EXPECT_EQ(mesh.values[0][k].Data()[0], all ? diffuse->Data()[0] : 1.0f) << "the technique's literal stays";
    RenderState* state = mesh.renderStates[0];
    EXPECT_EQ(state->srcFactor, 4) << "blending is always copied";
    EXPECT_NE(state->flags & kStateBlend, 0u);
    EXPECT_EQ((state->flags & kStateCull) == 0, all) << "double-faced only with the flags";
    EXPECT_EQ(state->alphaRef, all ? 0.5f : 0.0f);
    EXPECT_EQ(mesh.id, -1);
    mesh.textureBindings[0][0].SetTexture(nullptr);
    layer->Binding(0)->SetTexture(nullptr);
  }
}

TEST_P(MaterialModelTest, AMaterialRecordsColourReachesThePixelsThroughAModelInstance) {
  LoadMaterials(SolidRecord(7, Colors(0, 0, 0xFF3070E0u, 0), "", true) +
                SolidRecord(8, Colors(0, 0, 0xFFE03010u, 0), "", true));
  ASSERT_TRUE(m_instance.LoadModel(1));
  const std::vector<uint8_t> own = DrawModel();
  ExpectColor(own, 255, 255, 255);  // the model's own material: its white texture

  m_instance.SetMaterial(7);
  m_instance.ApplyMaterial();
  ASSERT_EQ(m_instance.GetMaterialLayer(), Layer(7));
  EXPECT_TRUE(Def(7)->TexturesBound());
  ExpectColor(DrawModel(), 0x30, 0x70, 0xE0);

  // Per-node materials: slot 0 takes material 8.
  IdList ids;
  ids.count = 1;
  ids.ids = {8};
  m_instance.SetMaterial(-1);
  m_instance.ClearMaterialLayer();
  m_instance.SetNodeMaterials(ids);
  m_instance.ApplyMaterial();
  ExpectColor(DrawModel(), 0xE0, 0x30, 0x10);

  // A changed layer is applied again on refresh; an unchanged one is not copied.
  MaterialLayerState* layer = Layer(8);
  const float blue[3] = {0.0f, 0.0f, 1.0f};
  layer->SetVector(InternedString("MaterialEmissive"), blue, 3);
  m_instance.PrepareMaterials();
  ExpectColor(DrawModel(), 0xE0, 0x30, 0x10);
  layer->m_dirty = true;
  m_instance.PrepareMaterials();
  ExpectColor(DrawModel(), 0, 0, 255);
}

// A blended record (source alpha, one minus source alpha) on a model: its half-transparent texture
// mixes with what was drawn before, neither dropped nor drawn opaque.
TEST_P(MaterialModelTest, ABlendedMaterialOnAModelMixesWithTheBackground) {
  std::string flags = Flags(false);
  flags.replace(flags.find("ZWrite true"), 11, "ZWrite false");
  LoadMaterials("object 9 MaterialDef\n  MaterialType 1\n" + flags + Colors(kWhite, kWhite, 0, 0) +
                "  ApplyTextures true\n  ApplyColors true\n  ApplyType true\n  ApplyFlags true\n"
                "  SrcBlend 6\n  DstBlend 7\nend\n");
  MaterialLayerState* layer = Layer(9);
  ASSERT_NE(layer, nullptr);
  ASSERT_STREQ(TechniqueName(9), "solid");
  Texture* half = NewTexture(1, 1, {0xFFFFFF80u});  // white, alpha 0x80
  layer->Binding(0)->SetTexture(half);
  layer->Binding(0)->useMipmaps = 0;
  ASSERT_TRUE(m_instance.LoadModel(1));
  m_instance.SetMaterial(9);
  m_instance.ApplyMaterial();
  ExpectColor(DrawModel(), 0x80, 0x80, 0x80);  // half the white over the black clear
  layer->Binding(0)->SetTexture(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MaterialModelTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });

}  // namespace
}  // namespace materials_test
