// The demo bundle's technique files: each loads from its file under its own name, compiles
// and links (shared GLSL comes in through "#include"), declares the material parameters the
// level materials write, and draws a textured quad.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2Shader.h"
#include "scene/Light.h"

namespace gles2_test {
namespace {

class DemoTechniquesTest : public GLES2Test {
 protected:
  void SetUp() override {
    m_previous = host::BundleDir();
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    GLES2Test::SetUp();
  }
  void TearDown() override {
    GLES2Test::TearDown();
    host::SetBundleDir(m_previous);
  }
  std::string m_previous;
};

const char* const kNames[] = {"uber", "uberlight", "solid", "solidlight", "bump", "bump_mc", "bump_add"};

TEST_F(DemoTechniquesTest, EveryFileLinksUnderItsOwnName) {
  for (const char* name : kNames) {
    auto technique = std::make_unique<Technique>(InternedString(""));
    ASSERT_TRUE(technique->Load(InternedString(std::string(name) + ".xml"))) << name;
    EXPECT_EQ(technique->GetName(), InternedString(name));
    ASSERT_EQ(technique->GetPassCount(), 1) << name;
    Pass* pass = technique->GetPass(0);
    auto* shader = static_cast<GLES2Shader*>(pass->m_shader);
    EXPECT_EQ(shader->vertexSource.find("#include"), std::string::npos) << name;
    ShaderProgram* program = shader->BaseProgram();
    ASSERT_NE(program, nullptr);
    GLint linked = GL_FALSE;
    glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << name;
    for (const char* parameter : {"MaterialUseLighting", "MaterialFog", "MaterialAlphaRef", "MaterialAlphaTest",
                                  "MaterialAmbient", "MaterialDiffuse", "MaterialEmissive", "MaterialSpecular",
                                  "MaterialHasSpecular", "MaterialShininess", "MaterialHasOnlyEmissive"})
      EXPECT_GE(pass->m_materialBlock->FindUniform(InternedString(parameter)), 0) << name << " " << parameter;
    if (std::string(name).rfind("uber", 0) == 0) {
      for (const char* parameter : {"CustomColor0", "CustomColor1", "Unit0ColorFunction", "Unit1AlphaScale", "Unit1ColorOp2"})
        EXPECT_GE(pass->m_materialBlock->FindUniform(InternedString(parameter)), 0) << name << " " << parameter;
    }
  }
}

TEST_F(DemoTechniquesTest, UberModulatesItsTextureWithTheMaterialColour) {
  Technique* uber = new Technique(InternedString(""));
  m_techniques.emplace_back(uber);
  ASSERT_TRUE(uber->Load(InternedString("uber.xml")));
  driver->AddTechnique(uber);
  Texture* texture = LoadTexture(driver, PvrRGBA8(1, 1, {0xFF8000FFu}));
  {
    Quad quad(driver);
    Material material;
    material.SetTechniqueByName(InternedString("UBER"));
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(texture);
    material.color = 0xFF00FFFFu;  // (0, 1, 1): only green survives the texel (1, 0.5, 0)
    quad.item->SetMaterial(&material);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    BeginFrame(0xFF000000u);
    driver->QueueRenderItem(quad.item);
    EndFrame();
    std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_EQ(p[2], 0);
    material.textureBindings[0][0].SetTexture(nullptr);
  }
  delete texture;
}


TEST_F(DemoTechniquesTest, SolidLightIsLitByADirectionalLightFacingTheSurface) {
  Technique* lit = new Technique(InternedString(""));
  m_techniques.emplace_back(lit);
  ASSERT_TRUE(lit->Load(InternedString("solidlight.xml")));
  float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  std::unique_ptr<VertexData> data(driver->NewVertexData(0, 0, 0, 0, 0));
  data->formatFlags = kVertexPositions | kVertexNormals;
  data->vertexCount = 4;
  data->SetPositions(positions);
  data->SetNormals(normals);
  data->SetIndices(indices);
  data->elementCount = 6;
  data->Commit();
  std::unique_ptr<RenderItem> item(driver->NewRenderItem());
  item->SetVertexData(data.get());
  Material material;
  material.SetTechnique(lit);
  item->SetMaterial(&material);
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);
  LightParams light;
  light.m_kind = kLightDirectional;
  light.m_diffuse = 0xFFFFFFFFu;
  struct Case {
    float z;
    int expected;
  } cases[] = {{-1.0f, 255}, {1.0f, 0}};
  for (const Case& c : cases) {
    light.m_direction = Vector3(0.0f, 0.0f, c.z);
    driver->ClearLights();
    driver->AddLight(&light);
    BeginFrame(0xFF000000u);
    driver->QueueRenderItem(item.get());
    EndFrame();
    std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
    EXPECT_NEAR(p[0], c.expected, 2) << c.z;
    EXPECT_NEAR(p[2], c.expected, 2) << c.z;
  }
}

}  // namespace
}  // namespace gles2_test
