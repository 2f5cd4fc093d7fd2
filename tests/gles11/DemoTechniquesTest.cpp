// The demo bundle's technique files on the OpenGL ES 1.1 back end: each keeps exactly its
// fixed-function pass under its own name, every property follows a uniform or sampler that
// exists, the material parameters the level materials write are declared, and a textured quad
// draws the colour the description promises (unlit: texture times material colour; lit: the
// driver's light).
#include "gles11/GLES11Fixture.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"
#include "render/gles11/FixedFunctionShader.h"
#include "scene/Light.h"

namespace gles11_test {
namespace {

class DemoTechniquesTest : public GLES11Test {
 protected:
  void SetUp() override {
    m_previous = host::BundleDir();
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    GLES11Test::SetUp();
  }
  void TearDown() override {
    GLES11Test::TearDown();
    host::SetBundleDir(m_previous);
  }
  std::string m_previous;
};

struct Demo {
  const char* name;
  bool lit;
  int units;
};
const Demo kDemos[] = {{"uber", false, 2},      {"uberlight", true, 2}, {"solid", false, 1}, {"solidlight", true, 1},
                       {"bump", true, 1},       {"bump_mc", true, 1},   {"bump_add", true, 1}};

TEST_F(DemoTechniquesTest, EachFileDrawsItsFixedFunctionPass) {
  Texture* white = LoadTexture(driver, PvrRGBA8(1, 1, {0xFFFFFFFFu}));
  for (const Demo& demo : kDemos) {
    SCOPED_TRACE(demo.name);
    LogLines().clear();
    auto technique = std::make_unique<Technique>(InternedString(""));
    ASSERT_TRUE(technique->Load(InternedString(std::string(demo.name) + ".xml")));
    EXPECT_EQ(technique->GetName(), InternedString(demo.name));
    ASSERT_EQ(technique->GetPassCount(), 1);
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("fixed-function"), std::string::npos) << line;
    Pass* pass = technique->GetPass(0);
    auto* shader = static_cast<FixedFunctionShader*>(pass->m_shader);
    EXPECT_EQ(shader->lit, demo.lit ? 1 : 0);
    EXPECT_EQ(static_cast<int>(shader->units.size()), demo.units);
    for (const char* parameter : {"MaterialUseLighting", "MaterialFog", "MaterialAlphaRef", "MaterialAlphaTest",
                                  "MaterialAmbient", "MaterialDiffuse", "MaterialEmissive", "MaterialSpecular",
                                  "MaterialHasSpecular", "MaterialShininess", "MaterialHasOnlyEmissive"})
      EXPECT_GE(pass->m_materialBlock->FindUniform(InternedString(parameter)), 0) << parameter;

    Material material;
    material.SetTechnique(technique.get());
    material.color = 0xFF8040C0u;
    material.SetTextureBindingCount(0, demo.units);
    for (int k = 0; k < demo.units; ++k) material.textureBindings[0][static_cast<size_t>(k)].SetTexture(white);
    Quad quad(driver, -1, -1, 1, 1);
    quad.item->SetMaterial(&material);
    BeginFrame();
    LightParams light;
    light.SetKind(kLightDirectional);
    light.m_direction = Vector3(0.0f, 0.0f, -1.0f);  // shining into the screen, onto the quad
    light.SetColors(0xFF000000u, 0xFFFFFFFFu, 0xFF000000u);
    driver->AddLight(&light);
    driver->QueueRenderItem(quad.item);
    EndFrame();
    std::vector<int> p = PixelAt(160, 240);
    if (demo.lit) {
      EXPECT_GE(p[0], 250);
      EXPECT_GE(p[1], 250);
      EXPECT_GE(p[2], 250);
    } else {
      EXPECT_NEAR(p[0], 0x80, 2);
      EXPECT_NEAR(p[1], 0x40, 2);
      EXPECT_NEAR(p[2], 0xC0, 2);
    }
    if (demo.lit) {
      // The same light turned to shine away from the quad leaves it dark.
      BeginFrame();
      light.m_direction = Vector3(0.0f, 0.0f, 1.0f);
      driver->AddLight(&light);
      driver->QueueRenderItem(quad.item);
      EndFrame();
      p = PixelAt(160, 240);
      EXPECT_LE(p[0], 2);
      EXPECT_LE(p[1], 2);
    }
    material.SetTextureBindingCount(0, 0);
  }
  delete white;
}

}  // namespace
}  // namespace gles11_test
