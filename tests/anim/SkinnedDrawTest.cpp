// The skinned arm drawn on real OpenGL ES 2.0 and 1.1 contexts through the showcase: packs made with
// the baker's writers (the demo's arm and its wave source), the animation set to two times, and
// the picture and the skinned pose read back: the arm leans left at 0 ms and right at 800 ms.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "support/SkinnedShowcase.h"
#include "host/Paths.h"
#include "render/RenderDriver.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshLodSet.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/GLTestContext.h"
#include "support/TempDir.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

class SkinnedDrawTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(GetParam(), 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES " << GetParam() << " context on this machine";
    SetPrintSink(Quiet);
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_platform = std::make_unique<Platform>();
    g_platform = m_platform.get();
    g_contextIsGLES2 = GetParam() == 2 ? 1 : 0;
    m_driver = g_platform->CreateRenderDriver();

    const std::string dir = ss_test::TempDir("skinneddraw");
    bake::PackWriter models;
    models.Add(SkinnedShowcase::kModelName, bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
    ASSERT_TRUE(models.WriteTo(dir + "/models"));
    std::ifstream file(std::string(SS_SOURCE_DIR) + "/assets/demo/anims/arm_wave.anim");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    bake::AnimRecord wave;
    std::string error;
    ASSERT_TRUE(bake::ParseAnimSource(source, &wave, &error)) << error;
    bake::PackWriter anims;
    anims.Add(SkinnedShowcase::kAnimationName, bake::BuildAnimation(wave));
    ASSERT_TRUE(anims.WriteTo(dir + "/anims"));
    m_previousBundle = host::BundleDir();
    host::SetBundleDir(dir);
  }
  void TearDown() override {
    if (!m_surface) return;
    m_showcase.Shutdown();
    ModelCache::Clear();
    MeshRegistry::Clear();
    delete m_driver;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    if (!m_previousBundle.empty()) host::SetBundleDir(m_previousBundle);
    SetPrintSink(nullptr);
  }

  // Mean x of the pixels that are not the black background, or -1 when there are none.
  double LitCentroid(int* count) {
    const std::vector<uint8_t> rgba = m_surface->ReadLandscape();
    double sum = 0;
    *count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      if (rgba[i] + rgba[i + 1] + rgba[i + 2] < 60) continue;
      sum += static_cast<double>((i / 4) % 480);
      ++*count;
    }
    return *count ? sum / *count : -1.0;
  }

  double DrawAt(int ms, int* count) {
    m_showcase.SetTime(ms);
    m_driver->SetClearColor(0xFF000000u);
    EXPECT_TRUE(m_driver->BeginFrame());
    m_showcase.Draw();
    EXPECT_TRUE(m_driver->EndFrame());
    return LitCentroid(count);
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 1;
  RenderDriver* m_driver = nullptr;
  std::string m_previousBundle;
  SkinnedShowcase m_showcase;
};

TEST_P(SkinnedDrawTest, TheArmMovesBetweenTwoAnimationTimes) {
  ASSERT_NE(m_driver, nullptr);
  ASSERT_TRUE(m_showcase.Init());
  AnimatedModel* model = m_showcase.GetModel();
  ASSERT_NE(model, nullptr);
  MeshInstance* skin = model->GetLodSet(0)->GetLevel(1);
  ASSERT_NE(skin, nullptr);

  int early = 0;
  const double leanLeft = DrawAt(0, &early);
  ASSERT_GT(early, 200) << "the arm is on screen";
  // The skinned pose of the last draw: the top row sits at the hand dummy's world position.
  const float* pose = skin->GetPositions(0);
  ASSERT_NE(pose, nullptr);
  const int top = skin->GetVertexCount(0) - 2;
  const Vector3 hand = model->FindNode("Hand_Dummy")->GetWorldPosition();
  const Vector3 root = model->GetNode(0)->GetWorldPosition();
  EXPECT_NEAR((pose[top * 3] + pose[top * 3 + 3]) * 0.5f, hand.x, 1e-3f);
  EXPECT_NEAR((pose[top * 3 + 1] + pose[top * 3 + 4]) * 0.5f, hand.y, 1e-3f);
  EXPECT_LT(hand.x, root.x - 0.5f) << "upper arm turned -35 degrees about z";
  EXPECT_NEAR(pose[1], root.y, 1e-4f) << "the rigid bottom row stays on the root";

  int late = 0;
  const double leanRight = DrawAt(800, &late);
  ASSERT_GT(late, 200);
  EXPECT_GT(model->FindNode("Hand_Dummy")->GetWorldPosition().x, root.x + 0.5f);
  EXPECT_GT(leanRight - leanLeft, 20.0) << "the arm's pixels move right between 0 and 800 ms";

  // Looping on: a whole period later the picture is the 0 ms one again.
  m_showcase.Advance(800);
  int again = 0;
  m_driver->SetClearColor(0xFF000000u);
  ASSERT_TRUE(m_driver->BeginFrame());
  m_showcase.Draw();
  ASSERT_TRUE(m_driver->EndFrame());
  EXPECT_NEAR(LitCentroid(&again), leanLeft, 0.5);
  EXPECT_EQ(model->m_loopCount, 1);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, SkinnedDrawTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });

}  // namespace
}  // namespace anim_test
