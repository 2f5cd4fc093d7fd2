// Shared set-up of the level-material tests: a headless context of the version under test with
// the platform's driver and the demo bundle's seven techniques, and material records written in
// the baker's readable level source, read by the real level reader and created by the factory.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelDataFile.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/VertexData.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/LevelWriter.h"

namespace materials_test {

// The classes of a material record, as the demo levels declare them.
inline const char* const kMaterialClasses = R"(
struct 1100 MaterialFlags
  bool Lighting
  bool ZWrite
  bool ZTest
  bool FogEnable
  bool DoubleFace
  float AlphaRef
  bool TextureWrap
end
struct 1101 MaterialColors
  table ColorAnimation
  color Ambient_Color
  float Ambient_Intensity
  color Diffuse_Color
  float Diffuse_Intensity
  color Emissive_Color
  float Emissive_Intensity
  color Specular_Color
  float Specular_Intensity
  float Shininess
end
struct 1102 TexCombiner
  int Function
  int Source1
  int Source2
  int Source3
  int Operand1
  int Operand2
  int Operand3
  int Scale
end
struct 1103 UvMatrix
  table Animation
  vec2 Translation
  vec2 Rotation
  vec2 Scale
end
class 37 MaterialDef
  int MaterialType
  block MaterialFlags MaterialFlags
  block RGB_Func1 TexCombiner
  block Alpha_Func1 TexCombiner
  block RGB_Func2 TexCombiner
  block Alpha_Func2 TexCombiner
  bool Enable2
  int EffectType
  block MaterialColors MaterialColors
  bool ApplyTextures
  bool ApplyColors
  bool ApplyType
  bool ApplyFlags
  int Texture1
  int Texture2
  int Texture
  int SrcBlend
  int DstBlend
  color CustomColor1
  color CustomColor2
  bool OverrideColors
  block NewMaterialColors MaterialColors
  int DiffuseTexture
  int BumpTexture
  int ReflexionTexture
  block Matrix1 UvMatrix
  block Matrix2 UvMatrix
  table CustomColorAnimation
end
)";

// A "MaterialFlags" block with every switch written.
inline std::string Flags(bool lighting, float alphaRef = 0.0f, bool doubleFace = false) {
  // The blended-model test searches this text for "ZWrite true" and swaps those 11 characters for
  // "ZWrite false", so the spelling and the single space matter. std::to_string writes the
  // reference with six decimals, 0.5 as "0.500000".
  return std::string("  MaterialFlags { id 0\n    Lighting ") + (lighting ? "true" : "false") +
         "\n    ZWrite true\n    ZTest true\n    FogEnable false\n    DoubleFace " + (doubleFace ? "true" : "false") +
         "\n    AlphaRef " + std::to_string(alphaRef) + "\n    TextureWrap true\n  }\n";
}

// A "MaterialColors" block: ambient, diffuse, emissive and specular with one intensity each.
inline std::string Colors(uint32_t ambient, uint32_t diffuse, uint32_t emissive, uint32_t specular,
                          float intensity = 1.0f, float shininess = 8.0f, const std::string& animation = "") {
  // The fixed text with eight-digit colours and five %g numbers stays near 300 characters, well
  // inside the buffer. The animation text can be of any length, so it is kept out of here and
  // appended as a string.
  char text[512];
  // Colours go in with alpha in the top byte, then red, green and blue: an emissive of 0xFF40C020
  // is expected on screen as 0x40, 0xC0, 0x20. Texels given to NewTexture use another order, with
  // red on top and alpha last.
  std::snprintf(text, sizeof text,
                "  MaterialColors { id 0\n    Ambient_Color 0x%08X\n    Ambient_Intensity %g\n"
                "    Diffuse_Color 0x%08X\n    Diffuse_Intensity %g\n    Emissive_Color 0x%08X\n"
                "    Emissive_Intensity %g\n    Specular_Color 0x%08X\n    Specular_Intensity %g\n"
                "    Shininess %g\n",
                ambient, intensity, diffuse, intensity, emissive, intensity, specular, intensity, shininess);
  // The closing brace comes after the animation, which puts that text inside the MaterialColors
  // block.
  return std::string(text) + animation + "  }\n";
}

// The test parameter is the GLES version, 2 or 1. SetUp replaces the platform's driver, the
// context flag and, for a while, the bundle directory; TearDown puts the driver and the flag back
// so that the next test starts from what was there before.
class MaterialTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_version = GetParam();
    m_surface = ss_test::GLTestContext::Get(m_version, 320, 480);
    // The skip leaves SetUp before the driver or the flag is replaced. m_surface stays null, and
    // TearDown and the derived model fixture test it to know that there is nothing to undo or
    // build on.
    if (!m_surface) GTEST_SKIP() << "no GLES " << m_version << " context on this machine";
    // Created once and kept: TearDown does not delete the platform, so later tests reuse it.
    if (!g_platform) g_platform = new Platform;
    // Saved before CreateRenderDriver, which overwrites this pointer.
    m_savedDriver = g_platform->m_renderDriver;
    m_savedFlag = g_contextIsGLES2;
    g_contextIsGLES2 = m_version == 2 ? 1 : 0;
    g_platform->CreateRenderDriver();
    driver = g_platform->m_renderDriver;
    m_savedBundle = host::BundleDir();
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    for (const char* name : {"uber", "uberlight", "solid", "solidlight", "bump", "bump_mc", "bump_add"}) {
      auto technique = std::make_unique<Technique>(InternedString(""));
      ASSERT_TRUE(technique->Load(InternedString(std::string(name) + ".xml"))) << name;
      // The driver gets a plain pointer while m_techniques keeps the ownership, so the techniques
      // have to live as long as the driver does.
      driver->AddTechnique(technique.get());
      m_techniques.push_back(std::move(technique));
    }
    host::SetBundleDir(m_savedBundle);
    RegisterLevelKinds();
  }
  void TearDown() override {
    if (!m_surface) return;
    UnregisterLevelKinds();
    // The manager was handed pointers to the level objects, so it goes first, while they still
    // exist.
    MaterialMgr::Destroy();
    DeleteLevelObjects();
    // The id set's copies point at the deleted materials' texture matrices.
    Material::ClearIdTable();
    SetRenderScreenScale(1.0f);
    // Textures were made through the driver, and the driver refers to the techniques; hence the
    // order textures, driver, techniques.
    m_textures.clear();
    delete driver;
    driver = nullptr;
    m_techniques.clear();
    // Until here the platform still holds the address of the driver just deleted.
    g_platform->m_renderDriver = m_savedDriver;
    g_contextIsGLES2 = m_savedFlag;
  }

  // Builds a level of the material classes and these objects, runs the factory over it and hands
  // the materials to the material manager as the loader does.
  void LoadMaterials(const std::string& objects) {
    std::string bytes, error;
    // A failed ASSERT returns from this helper but not from the calling test, which can check
    // Layer for null before it goes on.
    ASSERT_TRUE(bake::BuildLevelFromSource(std::string(kMaterialClasses) + objects, bytes, error)) << error;
    // Held in a member so that the parsed level outlives the objects created from it: TearDown
    // deletes those, and the members are destroyed afterwards.
    m_file = std::make_unique<LevelDataFile>();
    ASSERT_TRUE(m_file->ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    LevelFactoryContext context;
    LevelObjectFactory::Run(*m_file, context);
    // The cast is unchecked and relies on the list holding MaterialDef objects and nothing else.
    for (LevelObject* object : MaterialDefList) MaterialMgr::Get()->Add(static_cast<MaterialDef*>(object));
  }
  // The material of that id in creation order (the first of duplicates).
  static MaterialDef* Def(int32_t id) {
    // Peek may give null when no manager exists; the loop condition tests for that, and the lookup
    // then ends in null like an unknown id.
    MaterialMgr* materials = MaterialMgr::Peek();
    for (int32_t i = 0; materials && i < materials->GetCount(); ++i) {
      if (materials->GetAt(i) && materials->GetAt(i)->GetId() == id) return materials->GetAt(i);
    }
    return nullptr;
  }
  static MaterialLayerState* Layer(int32_t id) {
    MaterialDef* def = Def(id);
    return def ? def->GetLayerState(0) : nullptr;
  }
  static const char* TechniqueName(int32_t id) {
    MaterialLayerState* layer = Layer(id);
    Technique* technique = layer ? layer->m_material.GetTechnique() : nullptr;
    // An empty string instead of null lets a string comparison fail with a readable message when
    // the material or its technique is absent.
    return technique ? technique->GetName().c_str() : "";
  }
  // The first pass's value of a parameter; null when the technique does not declare it.
  static const ParamValue* Param(MaterialLayerState* layer, const char* name) {
    Technique* technique = layer ? layer->m_material.GetTechnique() : nullptr;
    Pass* pass = technique ? technique->GetPass(0) : nullptr;
    if (!pass || !pass->m_materialBlock) return nullptr;
    const int k = pass->m_materialBlock->FindUniform(InternedString(name));
    if (k < 0 || layer->m_material.values.empty()) return nullptr;
    // The values run parallel to the uniforms of the pass's material block, so the uniform's index
    // k also picks the value.
    return &layer->m_material.values[0][static_cast<size_t>(k)];
  }
  static int32_t IntParam(MaterialLayerState* layer, const char* name) {
    const ParamValue* v = Param(layer, name);
    // -999 stands for "not declared", apart from the 0 and 1 that a switch such as
    // MaterialHasOnlyEmissive can hold.
    return v ? v->GetInt() : -999;
  }
  static float FloatParam(MaterialLayerState* layer, const char* name) {
    const ParamValue* v = Param(layer, name);
    return v ? v->GetFloat() : -999.0f;
  }
  static std::vector<float> VectorParam(MaterialLayerState* layer, const char* name) {
    const ParamValue* v = Param(layer, name);
    const float* d = v ? v->Data() : nullptr;
    return d ? std::vector<float>(d, d + v->FloatCount()) : std::vector<float>();
  }

  // Draws a whole-screen quad (uv 0 to 1 left to right) with the material; RGBA at (x, y).
  std::vector<uint8_t> DrawQuad(Material& material, int x, int y) {
    const float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // u grows with x: on the 320-pixel-wide surface x = 40 gives about 0.125, the first texel of a
    // four-texel strip. A shift of half a texture leads to 0.625, the third texel.
    const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    // Both triangles run counter-clockwise on screen, which is GL's default front face.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    // The vertex data and the arrays above have to last until EndFrame. The item is declared later
    // and so is destroyed before the data it refers to.
    std::unique_ptr<VertexData> data(driver->NewVertexData(0, 0, 0, 0, 0));
    data->formatFlags = kVertexPositions | kVertexNormals | kVertexUV0;
    data->vertexCount = 4;
    data->SetPositions(const_cast<float*>(positions));
    data->SetNormals(const_cast<float*>(normals));
    data->SetUVs(0, const_cast<float*>(uvs));
    data->SetIndices(const_cast<uint16_t*>(indices));
    data->elementCount = 6;
    data->primitiveType = kPrimitiveTriangles;
    data->Commit();
    std::unique_ptr<RenderItem> item(driver->NewRenderItem());
    item->SetVertexData(data.get());
    item->SetMaterial(&material);
    driver->SetClearColor(0xFF000000u);
    // The corners at -1 and 1 fill the screen as long as no camera transform is applied, so
    // matrices left by an earlier draw must not remain.
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    EXPECT_TRUE(driver->BeginFrame());
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    // Lights left from an earlier draw would add to the colour of a lit material.
    driver->ClearLights();
    driver->QueueRenderItem(item.get());
    EXPECT_TRUE(driver->EndFrame());
    return ss_test::GLTestContext::Pixel(m_surface, x, y);
  }
  Texture* NewTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba) {
    // The fixture owns the texture and the caller gets a plain pointer, valid until TearDown.
    // Growing the vector moves the owning pointers and not the textures, so earlier results stay
    // valid.
    m_textures.emplace_back(ss_test::LoadTexture(driver, ss_test::PvrRGBA8(width, height, rgba)));
    return m_textures.back().get();
  }

  int m_version = 2;
  host::Surface* m_surface = nullptr;
  RenderDriver* driver = nullptr;
  std::unique_ptr<LevelDataFile> m_file;
  std::vector<std::unique_ptr<Technique>> m_techniques;
  // MaterialModelTest declares a pack archive with this same name, which hides this vector there;
  // NewTexture and this class's TearDown still use the vector.
  std::vector<std::unique_ptr<Texture>> m_textures;

 private:
  RenderDriver* m_savedDriver = nullptr;
  int m_savedFlag = 0;
  std::string m_savedBundle;
};

}  // namespace materials_test
