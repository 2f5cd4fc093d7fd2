// The level's fog blend reaching the picture: the fog manager hands its blend to the platform's
// OpenGL ES 2.0 driver, and a quad drawn with the demo's "solid" technique (its material's fog
// switched on) takes the fog colour or keeps its own by where the camera stands.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "game/level/FogMgr.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"

namespace gles2_test {
namespace {

class FogBlendPixelTest : public GLES2Test {
 protected:
  void SetUp() override {
    m_previous = host::BundleDir();
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    GLES2Test::SetUp();
  }
  void TearDown() override {
    FogMgr::Destroy();
    GLES2Test::TearDown();
    host::SetBundleDir(m_previous);
  }
  std::string m_previous;
};

TEST_F(FogBlendPixelTest, TheBlendOfTheCamerasPlaceColoursTheQuad) {
  Technique* solid = new Technique(InternedString(""));
  m_techniques.emplace_back(solid);
  ASSERT_TRUE(solid->Load(InternedString("solid.xml")));
  driver->AddTechnique(solid);
  Texture* texture = LoadTexture(driver, PvrRGBA8(1, 1, {0xFFFFFFFFu}));

  // The default fog is thick red everywhere (its far distance lies behind the camera); the
  // volume's is so far out that nothing near is fogged.
  FogParams thick, clear;
  thick.m_enabled = clear.m_enabled = true;
  thick.m_colour = 0xFFFF0000u;
  thick.m_nearDistance = -10.0f;
  thick.m_farDistance = -5.0f;
  clear.m_colour = 0xFF0000FFu;
  clear.m_nearDistance = 100.0f;
  clear.m_farDistance = 200.0f;
  clear.m_position = Vector3(50.0f, 0.0f, 0.0f);
  clear.m_innerRadiusSq = 1.0f;
  clear.m_outerRadiusSq = 4.0f;
  FogMgr* fog = FogMgr::Get();
  fog->SetDefault(&thick);
  fog->Register(&clear);
  {
    Quad quad(driver);
    Material material;
    material.SetTechnique(solid);
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(texture);
    const int fogSlot = solid->GetPass(0)->m_materialBlock->FindUniform(InternedString("MaterialFog"));
    ASSERT_GE(fogSlot, 0);
    material.values[0][static_cast<size_t>(fogSlot)].SetInt(1);
    quad.item->SetMaterial(&material);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);

    const struct {
      float cameraX;
      int red, blue;
    } kCases[] = {{0.0f, 255, 0}, {50.0f, 255, 255}};
    for (const auto& c : kCases) {
      const float camera[3] = {c.cameraX, 0.0f, 0.0f};
      ASSERT_TRUE(fog->Update(camera));
      EXPECT_TRUE(driver->IsFogEnabled());
      BeginFrame(0xFF000000u);
      driver->QueueRenderItem(quad.item);
      EndFrame();
      std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
      EXPECT_NEAR(p[0], c.red, 2) << c.cameraX;
      EXPECT_NEAR(p[1], c.blue, 2) << c.cameraX << ": white unfogged, red fogged";
      EXPECT_NEAR(p[2], c.blue, 2) << c.cameraX;
    }
    material.textureBindings[0][0].SetTexture(nullptr);
  }
  delete texture;
}

}  // namespace
}  // namespace gles2_test
