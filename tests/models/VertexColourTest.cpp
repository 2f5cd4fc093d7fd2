// Vertex colours on the OpenGL ES 2.0 back end after a class-4 device has dropped the CPU
// copies at load: a static quad and the skinned arm, both coloured per vertex, drawn with the
// demo's "solid" technique, read back in their own colour, not white.
#include <gtest/gtest.h>

#include "core/EngineHooks.h"
#include "host/Paths.h"
#include "render/Technique.h"
#include "scene/AnimatedModel.h"
#include "render/gles2/GLES2VertexData.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SubMesh.h"
#include "tests/models/ModelFixture.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace models_test {
namespace {

// Bytes in memory order red, green, blue, alpha.
constexpr uint8_t kRed = 40, kGreen = 200, kBlue = 90;
constexpr uint32_t kVertexColour = 0xFF000000u | (kBlue << 16) | (kGreen << 8) | kRed;

class VertexColourTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (!m_surface) return;
    EngineHooks::SetDeviceClass(4);
    const std::string previous = host::BundleDir();
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    m_solid = std::make_unique<Technique>(InternedString(""));
    const bool loaded = m_solid->Load(InternedString("solid.xml"));
    host::SetBundleDir(previous);
    ASSERT_TRUE(loaded);
  }

  // Draws the level-1 instance of the model's first LOD set with "solid" and counts the lit
  // pixels: those of the vertex colour and any others.
  void DrawAndCount(StaticModel& model, int* coloured, int* other) {
    MeshInstance* instance = model.GetLodSet(0)->GetLevel(1);
    ASSERT_NE(instance, nullptr);
    instance->GetMaterial(0)->SetTechnique(m_solid.get());
    m_driver->SetMatrix(kMatrixView, nullptr);
    m_driver->SetMatrix(kMatrixProjection, nullptr);
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    instance->Render();
    ASSERT_TRUE(m_driver->EndFrame());
    const std::vector<uint8_t> rgba = m_surface->ReadPixels();
    *coloured = *other = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
      if (r + g + b == 0) continue;
      if (std::abs(r - kRed) <= 2 && std::abs(g - kGreen) <= 2 && std::abs(b - kBlue) <= 2) ++*coloured;
      else ++*other;
    }
  }

  std::unique_ptr<Technique> m_solid;
};

TEST_F(VertexColourTest, StaticMeshKeepsItsColoursAfterTheCopiesAreDropped) {
  bake::ModelRecord record = QuadModel(0x11);
  bake::SubMeshRecord& quad = record.lodSets[0].levels[0].mesh.subMeshes[0];
  quad.vertexCount = 4;
  quad.positions = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  quad.colors.assign(4, kVertexColour);
  quad.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both windings
  bake::FitBox(&record.lodSets[0].levels[0].mesh);
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  SubMesh* sub = model->GetLodSet(0)->GetLevel(1)->GetMeshData()->GetSubMesh(0);
  EXPECT_TRUE(sub->m_colors.empty());
  EXPECT_TRUE(sub->m_positions.empty());
  EXPECT_TRUE(static_cast<GLES2VertexData*>(sub->m_vertexData)->HasStream(2));

  int coloured = 0, other = 0;
  DrawAndCount(*model, &coloured, &other);
  EXPECT_EQ(coloured, 320 * 480);
  EXPECT_EQ(other, 0);
}

TEST_F(VertexColourTest, SkinnedMeshKeepsItsColoursAfterTheCopiesAreDropped) {
  bake::SkinnedModelRecord record = bake::MakeSkinnedArm("arm_skin", 4);
  // The arm is 4 high; a quarter of it fills the upper half of the unit view.
  for (float& s : record.nodes[0].scale) s = 0.25f;
  bake::SkinnedMeshRecord& mesh = record.skinnedSets[0].second;
  mesh.format |= 0x10;
  bake::SkinnedSubMeshRecord& sub = mesh.subMeshes[0];
  sub.base.colors.assign(sub.base.vertexCount, kVertexColour);
  const size_t n = sub.base.indices.size();
  for (size_t i = 0; i + 2 < n; i += 3) {
    sub.base.indices.insert(sub.base.indices.end(),
                            {sub.base.indices[i], sub.base.indices[i + 2], sub.base.indices[i + 1]});
  }
  AnimatedModel::RegisterMakers();
  std::unique_ptr<StaticModel> model = Read(bake::BuildSkinnedModel(record));
  ASSERT_NE(model, nullptr);
  SubMesh* loaded = model->GetLodSet(0)->GetLevel(1)->GetMeshData()->GetSubMesh(0);
  EXPECT_TRUE(loaded->m_colors.empty());

  int coloured = 0, other = 0;
  DrawAndCount(*model, &coloured, &other);
  EXPECT_GT(coloured, 1000);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace models_test
