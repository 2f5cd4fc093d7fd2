// A level material on a model: a one-box model whose single material slot draws a white
// texture, loaded through the model cache into a ModelInstance and drawn by a scene of the
// test's own, on the material tests' headless context.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/PackArchive.h"
#include "game/level/ModelInstance.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"
#include "support/TempDir.h"
#include "tests/materials/MaterialFixture.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace materials_test {

class MaterialModelTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (!m_surface || HasFatalFailure()) return;
    bake::ModelSource source;
    std::string error;
    ASSERT_TRUE(bake::ParseModelSource("texture white rgba8888 4 4 checker 1 FFFFFFFF FFFFFFFF\n"
                                       "model Box\nnode Root - 0 0 0\nbox Root 1 boxskin white 1 1 1\n",
                                       &source, &error))
        << error;
    m_bundle = std::make_unique<ss_test::ScopedTempDir>("materials");
    host::SetBundleDir(m_bundle->Path());
    bake::PackWriter models, textures;
    models.Add("Box", bake::BuildModel(source.models[0].second));
    textures.Add("white", bake::BuildTexturePvr(source.textures[0], 1));
    ASSERT_TRUE(models.WriteTo(m_bundle->Path() + "/models"));
    ASSERT_TRUE(textures.WriteTo(m_bundle->Path() + "/gameTextures"));
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    ASSERT_TRUE(m_textures.Open(InternedString("gameTextures")));
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    TextureLibrary::SetPack(&m_textures);
    m_camera.SetAspectRatio(480.0f / 320.0f);
    m_scene.SetCamera(&m_camera);
  }
  void TearDown() override {
    if (m_instance.GetModel()) m_instance.GetModel()->SetScene(nullptr);
    m_instance.ReleaseModel();
    ModelCache::Clear();
    ModelCache::Reset();
    MeshRegistry::Clear();
    TextureLibrary::SetPack(nullptr);
    MaterialTest::TearDown();
    TextureLibrary::Clear();
  }
  // The box five units in front of the camera, drawn in one frame; RGBA of the screen centre.
  std::vector<uint8_t> DrawModel() {
    AnimatedModel* model = m_instance.GetModel();
    model->SetScene(&m_scene);
    model->GetNode(0)->SetPosition(Vector3(0.0f, 0.0f, -5.0f));
    driver->SetClearColor(0xFF000000u);
    EXPECT_TRUE(driver->BeginFrame());
    m_scene.RenderAll();
    EXPECT_TRUE(driver->EndFrame());
    return ss_test::GLTestContext::Pixel(m_surface, 160, 240);
  }

  std::unique_ptr<ss_test::ScopedTempDir> m_bundle;
  PackArchive m_models;
  PackArchive m_textures;
  Scene m_scene;
  Camera m_camera;
  ModelInstance m_instance;
};

}  // namespace materials_test
