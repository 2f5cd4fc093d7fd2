// The demo models drawn through the real OpenGL ES 2.0 driver: the showcase loads the textured
// cube from packs built from assets/demo/models/models.txt, draws it turning, and the picture
// shows both checker colours of its texture in the middle of the screen. Also the demo source
// itself: every model loads, and the post's dummies come out in order.
#include <gtest/gtest.h>

#include "support/ModelShowcase.h"
#include "scene/MeshLodSet.h"
#include "tests/models/ModelFixture.h"

namespace models_test {
namespace {

class DemoModels : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (!m_surface) return;
    bool ok = false;
    std::string path = std::string(SS_SOURCE_DIR) + "/assets/demo/models/models.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) m_text.append(buffer, n);
    std::fclose(f);
    std::string error;
    ok = bake::ParseModelSource(m_text, &m_source, &error);
    ASSERT_TRUE(ok) << error;
    bake::PackWriter models;
    for (const auto& model : m_source.models) models.Add(model.first, bake::BuildModel(model.second));
    bake::PackWriter textures;
    for (const bake::TextureSource& t : m_source.textures) textures.Add(t.name, bake::BuildTexturePvr(t, 1));
    // The packs under the names the showcase opens, in a bundle folder of their own.
    ASSERT_NE(OpenPack(models, "models"), nullptr);
    ASSERT_NE(OpenPack(textures, "gameTextures"), nullptr);
  }

  struct Tally {
    int light = 0;  // the crate texture's light squares
    int dark = 0;   // its dark squares
    int other = 0;  // anything neither black nor crate-coloured
  };
  static Tally Count(const std::vector<uint8_t>& rgba) {
    Tally t;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
      if (r == 0 && g == 0 && b == 0) continue;
      if (r > 150 && g > 90 && g < 160 && b < 100) ++t.light;
      else if (r > 60 && r < 130 && g < 80 && b < 60 && r > g && g > b) ++t.dark;
      else ++t.other;
    }
    return t;
  }

  std::string m_text;
  bake::ModelSource m_source;
};

TEST_F(DemoModels, ShowcaseDrawsTheTexturedCubeTurning) {
  ModelShowcase showcase;
  ASSERT_TRUE(showcase.Load());
  ASSERT_TRUE(showcase.IsLoaded());
  m_driver->SetClearColor(0xFF000000u);

  ASSERT_TRUE(m_driver->BeginFrame());
  showcase.Draw(0);
  ASSERT_TRUE(m_driver->EndFrame());
  const std::vector<uint8_t> first = m_surface->ReadLandscape();
  Tally a = Count(first);
  EXPECT_GT(a.light, 1000);
  EXPECT_GT(a.dark, 1000);
  // Mipmaps and the edges blend the two colours a little; nothing else is drawn.
  EXPECT_LT(a.other, (a.light + a.dark) / 4);

  // The cube sits in the middle of the landscape picture.
  int minX = 480, maxX = -1;
  for (size_t i = 0; i + 3 < first.size(); i += 4) {
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 0) continue;
    const int x = static_cast<int>((i / 4) % 480);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  EXPECT_GT(minX, 120);
  EXPECT_LT(maxX, 360);
  EXPECT_NEAR((minX + maxX) / 2, 240, 12);

  // An eighth of a turn later the picture has changed.
  ASSERT_TRUE(m_driver->BeginFrame());
  showcase.Draw(1000);
  ASSERT_TRUE(m_driver->EndFrame());
  const std::vector<uint8_t> later = m_surface->ReadLandscape();
  EXPECT_NE(first, later);
  Tally b = Count(later);
  EXPECT_GT(b.light + b.dark, 2000);

  showcase.Unload();
  EXPECT_EQ(ModelCache::InstanceCount(), 0u);
  EXPECT_EQ(ModelCache::GetPack(), nullptr);
}

TEST_F(DemoModels, ShowcaseRefusesAMissingModel) {
  ModelShowcase showcase;
  EXPECT_FALSE(showcase.Load(InternedString("NoSuchModel")));
  EXPECT_FALSE(showcase.IsLoaded());
  EXPECT_EQ(ModelCache::GetPack(), nullptr);
}

TEST_F(DemoModels, EveryDemoModelLoadsAndThePostHasOrderedDummies) {
  ASSERT_GE(m_source.models.size(), 3u);
  for (const auto& model : m_source.models) {
    SCOPED_TRACE(model.first);
    EXPECT_NE(Read(bake::BuildModel(model.second)), nullptr);
  }
  std::unique_ptr<StaticModel> post;
  for (const auto& model : m_source.models) {
    if (model.first == "Post") post = Read(bake::BuildModel(model.second));
  }
  ASSERT_NE(post, nullptr);
  const auto& dummies = post->GetDummies();
  ASSERT_EQ(dummies.size(), 5u) << "two grab points, the lamp hook and two landing points";
  EXPECT_EQ(dummies[0]->baseName, InternedString("Grab_Dummy"));
  EXPECT_EQ(dummies[0]->number, 1);
  EXPECT_EQ(dummies[1]->number, 2);
  EXPECT_EQ(dummies[2]->baseName, InternedString("Lamp_Dummy"));
  EXPECT_EQ(post->GetLodSet(0)->m_highestLevel, 3);
}

}  // namespace
}  // namespace models_test
